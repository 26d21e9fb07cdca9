/*
 * Checks that ContactsService loads, sorts, edits and stores the contact book, using preferences
 * held in memory. Each operation is a coroutine that the fixture runs to its end through run(),
 * which reduces the result to a short text. The tests then compare four traces of it: the contact
 * list, the stored text, the number of changed signals and the number of writes. The stored text
 * keeps insertion order, while contacts() gives the display order.
 */
#include "app/services/contacts/contacts_service.h"
#include "doubles/memory_preferences.h"
#include "platform/debug_log.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

using zadi::app::Contact;
using zadi::app::ContactsService;
using zadi::platform::DebugLog;
using zadi::platform::MemoryLogSink;
using zadi::platform::MemoryPreferences;
using zadi::platform::PreferencesError;

namespace {

const QString key = QStringLiteral("contacts_v2");

Contact contact(const char* id, const char* name, bool favorite = false) {
    return Contact{
        .id = id, .name = QString::fromUtf8(name), .number = "201", .favorite = favorite};
}

QStringList names(const QList<Contact>& contacts) {
    QStringList result;
    for (const Contact& c : contacts)
        result << c.name;
    return result;
}

// What an operation did: "ok", or the kind of error it raised.
QCoro::Task<QString> outcome(QCoro::Task<void> operation) {
    try {
        // The task is awaited inside the try block because its exception comes out at this point.
        co_await std::move(operation);
        co_return QStringLiteral("ok");
    } catch (const PreferencesError&) {
        co_return QStringLiteral("PreferencesError");
    }
}

class ContactsServiceTest : public ::testing::Test {
protected:
    ContactsServiceTest() {
        QObject::connect(&service, &ContactsService::changed, [this] { ++notified; });
        DebugLog::setSink(log);
    }
    // The log sink is global, so it is detached here to keep later tests from writing to this
    // fixture's log.
    ~ContactsServiceTest() override { DebugLog::setSink(nullptr); }

    QString run(QCoro::Task<void> operation) {
        return QCoro::waitFor(outcome(std::move(operation)));
    }
    // Writes straight into the map and so does not raise writeCount, which leaves the counts to
    // the service alone.
    void store(const QString& text) { preferences.values[key] = text; }
    // Throws if nothing is stored or the value is not text, so use it only after a successful
    // write or store().
    QString stored() const { return std::get<QString>(preferences.values.at(key)); }

    MemoryPreferences preferences;
    ContactsService service{preferences};
    std::shared_ptr<MemoryLogSink> log = std::make_shared<MemoryLogSink>();
    int notified = 0;
};

} // namespace

TEST_F(ContactsServiceTest, LoadWithoutStoredBookIsEmptyAndNotifiesOnce) {
    EXPECT_EQ(run(service.load()), "ok");
    EXPECT_TRUE(service.loaded());
    EXPECT_TRUE(service.contacts().isEmpty());
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(preferences.writeCount, 0);
}

TEST_F(ContactsServiceTest, UnreadableStoredBookLoadsEmptyAndStaysInTheStore) {
    const QString cases[] = {
        "[]",
        "{}",
        "not json",
        R"([{"id":"1","name":"Ana","number":"201"},{"id":"2","name":"Bia","favorite":"true"}])",
        R"([{"id":"1","name":"Ana","number":"201"},null])",
    };
    for (const QString& text : cases) {
        SCOPED_TRACE(text.toStdString());
        // Each case gets its own store and service because a service loads only once.
        MemoryPreferences prefs;
        prefs.values[key] = text;
        ContactsService book(prefs);
        int count = 0;
        QObject::connect(&book, &ContactsService::changed, [&] { ++count; });
        EXPECT_EQ(run(book.load()), "ok");
        EXPECT_TRUE(book.contacts().isEmpty());
        EXPECT_EQ(count, 1);
        // The text must survive untouched: a write of the empty book here would destroy contacts
        // that could not be read.
        EXPECT_EQ(std::get<QString>(prefs.values.at(key)), text);
        EXPECT_EQ(prefs.writeCount, 0);
    }
    // Five cases but four lines: "[]" is a proper empty book and is not reported.
    EXPECT_EQ(log->lines.size(), 4u);
}

TEST_F(ContactsServiceTest, StoredValueOfAnotherKindLoadsEmpty) {
    preferences.values[key] = true;
    EXPECT_EQ(run(service.load()), "ok");
    EXPECT_TRUE(service.contacts().isEmpty());
    EXPECT_EQ(notified, 1);
}

TEST_F(ContactsServiceTest, LoadsOnceOnly) {
    store(R"([{"id":"1","name":"Ana","number":"201"}])");
    run(service.load());
    // Changes the store behind the service. The second load must neither read it nor signal again.
    store(R"([{"id":"2","name":"Bia","number":"202"}])");
    run(service.load());
    EXPECT_EQ(names(service.contacts()), QStringList{"Ana"});
    EXPECT_EQ(notified, 1);
}

TEST_F(ContactsServiceTest, ShowsFavouritesFirstThenByLowerCasedName) {
    store(Contact::encodeList({contact("1", "Carla"), contact("2", "Ávila"), contact("3", "bruno"),
                               contact("4", "zeca"), contact("5", "beto", true),
                               contact("6", "Ana", true), contact("7", "ana")}));
    run(service.load());
    // Names compare by lower-cased code points, not by language rules, so "Ávila" comes after
    // "zeca" because á lies beyond z.
    EXPECT_EQ(names(service.contacts()),
              (QStringList{"Ana", "beto", "ana", "bruno", "Carla", "zeca", "Ávila"}));
}

TEST_F(ContactsServiceTest, SaveReplacesInPlaceOrAppendsAndStoresInInsertionOrder) {
    run(service.load());
    EXPECT_EQ(run(service.save(contact("1", "Zilda"))), "ok");
    EXPECT_EQ(run(service.save(contact("2", "Ana"))), "ok");
    Contact edited = contact("1", "Zilda Souza");
    edited.email = "zilda@example.com";
    EXPECT_EQ(run(service.save(edited)), "ok");

    // Contact 1 keeps its first place in the store after the edit, although it is shown second by
    // name.
    EXPECT_EQ(stored(), Contact::encodeList({edited, contact("2", "Ana")}));
    EXPECT_EQ(names(service.contacts()), (QStringList{"Ana", "Zilda Souza"}));
    // One signal from the load and one for each of the three saves. The load writes nothing, hence
    // three writes.
    EXPECT_EQ(notified, 4);
    EXPECT_EQ(preferences.writeCount, 3);
}

TEST_F(ContactsServiceTest, RemoveDeletesEveryContactWithTheId) {
    // Two contacts share the id 1, and a single remove must take out both.
    store(Contact::encodeList({contact("1", "Ana"), contact("2", "Bia"), contact("1", "Ana 2")}));
    run(service.load());
    EXPECT_EQ(run(service.remove("1")), "ok");
    EXPECT_EQ(stored(), Contact::encodeList({contact("2", "Bia")}));
    EXPECT_EQ(run(service.remove("unknown")), "ok");
    EXPECT_EQ(names(service.contacts()), QStringList{"Bia"});
    // Removing an unknown id still writes and signals: one load plus two removes gives 3 signals
    // and 2 writes.
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(preferences.writeCount, 2);
}

TEST_F(ContactsServiceTest, ToggleFavouriteTwiceGivesBackTheSameContactAndWritesTwice) {
    const Contact first = contact("1", "Bia");
    const Contact second = contact("2", "Ana");
    store(Contact::encodeList({first, second}));
    run(service.load());
    const QString before = stored();

    run(service.toggleFavorite(first));
    // Bia now leads the list because favourites sort ahead of Ana. The stored order below does not
    // move.
    EXPECT_EQ(service.contacts().first(), first.copyWith(true));
    EXPECT_EQ(stored(), Contact::encodeList({first.copyWith(true), second}));
    // Passes the contact as the service now holds it, with the favourite mark set, so this call
    // clears it.
    run(service.toggleFavorite(service.contacts().first()));

    EXPECT_EQ(stored(), before);
    EXPECT_EQ(preferences.writeCount, 2);
    EXPECT_EQ(notified, 3);
}

TEST_F(ContactsServiceTest, StoreFailureReachesTheCallerAndKeepsTheChangeInMemory) {
    run(service.load());
    preferences.failWrites = true;
    EXPECT_EQ(run(service.save(contact("1", "Ana"))), "PreferencesError");
    // Nothing matches this id, yet the call fails, which shows that remove writes even when the
    // list is unchanged.
    EXPECT_EQ(run(service.remove("other")), "PreferencesError");
    EXPECT_EQ(names(service.contacts()), QStringList{"Ana"});
    // Only the load has signalled: changed is not raised when the write fails, although Ana stays
    // in memory.
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(preferences.values.contains(key));
}

TEST_F(ContactsServiceTest, SaveBeforeLoadKeepsTheStoredBook) {
    store(Contact::encodeList({contact("1", "Ana")}));
    // The save has to load the book first. Otherwise the write would replace the stored text with
    // Bia alone and lose Ana.
    run(service.save(contact("2", "Bia")));
    EXPECT_EQ(stored(), Contact::encodeList({contact("1", "Ana"), contact("2", "Bia")}));
    EXPECT_TRUE(service.loaded());
}
