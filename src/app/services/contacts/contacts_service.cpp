/*
 * Holds the contact book in memory and writes it back whole after each edit. save() and remove()
 * load the stored book first if that has not happened, then change the list and end in
 * persistAndNotify(), which stores before it announces. Display goes through contacts(), a sorted
 * copy that leaves the stored order alone. The QML entry points convert maps to contacts and run
 * the same operations through outcome(), which turns a store failure into text.
 */
#include "contacts_service.h"

#include "app/models/decode_error.h"
#include "app/models/time_based_id.h"
#include "platform/debug_log.h"

#include <algorithm>

namespace zadi::app {

namespace {

// "" once the operation is done, or the message of the store's failure.
QCoro::Task<QString> outcome(QCoro::Task<void> operation) {
    // A QCoro task starts when it is called and keeps its exception until it is awaited, so the
    // await has to be inside the try. Exceptions other than PreferencesError pass through.
    try {
        co_await std::move(operation);
    } catch (const platform::PreferencesError& error) {
        const QString message = QString::fromUtf8(error.what());
        platform::debugLog(QStringLiteral("contatos: gravar falhou: ") + message);
        co_return message;
    }
    co_return QString();
}

} // namespace

ContactsService::ContactsService(platform::Preferences& preferences, QObject* parent)
    : QObject(parent)
    , preferences_(preferences) {}

QCoro::Task<void> ContactsService::load() {
    if (loaded_)
        co_return;
    readStored();
    emit changed();
}

void ContactsService::readStored() {
    // Set before reading, so a text that cannot be decoded also counts as loaded and is not read
    // again.
    loaded_ = true;
    if (!preferences_.contains(contacts_keys::contacts))
        return;
    list_.clear();
    try {
        const std::optional<QString> text = preferences_.getString(contacts_keys::contacts);
        if (!text)
            throw DecodeError(QStringLiteral("the stored value is not a text"));
        // Assigned only if decoding succeeds; a DecodeError leaves the list empty as cleared
        // above.
        list_ = Contact::decodeList(*text);
    } catch (const DecodeError& error) {
        platform::debugLog(QStringLiteral("contatos: carregar falhou: ") + error.message());
    }
}

QList<Contact> ContactsService::contacts() const {
    QList<Contact> shown = list_;
    // The stable sort keeps insertion order for names that differ only in case. With "bia", "Ana"
    // and the favourite "Zeca" the result is Zeca, Ana, bia.
    std::stable_sort(shown.begin(), shown.end(), [](const Contact& a, const Contact& b) {
        if (a.favorite != b.favorite)
            return a.favorite;
        return a.name.toLower() < b.name.toLower();
    });
    return shown;
}

QCoro::Task<void> ContactsService::save(Contact contact) {
    if (!loaded_)
        co_await load();
    const auto found = std::find_if(list_.begin(), list_.end(),
                                    [&](const Contact& c) { return c.id == contact.id; });
    if (found == list_.end())
        list_.push_back(std::move(contact));
    else
        *found = std::move(contact);
    persistAndNotify();
}

QCoro::Task<void> ContactsService::remove(QString id) {
    if (!loaded_)
        co_await load();
    list_.removeIf([&](const Contact& c) { return c.id == id; });
    persistAndNotify();
}

QCoro::Task<void> ContactsService::toggleFavorite(Contact contact) {
    // The mark is inverted from the contact passed in, not from the stored one, and save() writes
    // the other fields of that copy too.
    const bool favorite = !contact.favorite;
    co_await save(contact.copyWith(favorite));
}

void ContactsService::persistAndNotify() {
    preferences_.setString(contacts_keys::contacts, Contact::encodeList(list_));
    emit changed();
}

// A missing key gives an empty text or false. "initials" is ignored, because toMap() derives it
// anew each time.
Contact ContactsService::fromMap(const QVariantMap& map) {
    const auto text = [&map](const char* key) { return map.value(QLatin1String(key)).toString(); };
    return Contact{
        .id = text("id"),
        .name = text("name"),
        .number = text("number"),
        .favorite = map.value(QStringLiteral("favorite")).toBool(),
        .email = text("email"),
        .company = text("company"),
        .notes = text("notes"),
    };
}

QVariantMap ContactsService::toMap(const Contact& contact) {
    return {
        {QStringLiteral("id"), contact.id},
        {QStringLiteral("name"), contact.name},
        {QStringLiteral("number"), contact.number},
        {QStringLiteral("favorite"), contact.favorite},
        {QStringLiteral("email"), contact.email},
        {QStringLiteral("company"), contact.company},
        {QStringLiteral("notes"), contact.notes},
        {QStringLiteral("initials"), contact.initials()},
    };
}

QVariantList ContactsService::contactList() const {
    QVariantList list;
    for (const Contact& contact : contacts())
        list.push_back(toMap(contact));
    return list;
}

QString ContactsService::newId() const {
    return timeBasedId();
}

QCoro::QmlTask ContactsService::saveContact(const QVariantMap& contact) {
    // fromMap() builds a Contact before save() starts, so the operation does not depend on the
    // caller's map while it waits.
    return QCoro::QmlTask(outcome(save(fromMap(contact))));
}

QCoro::QmlTask ContactsService::removeContact(const QString& id) {
    return QCoro::QmlTask(outcome(remove(id)));
}

QCoro::QmlTask ContactsService::toggleFavoriteOf(const QVariantMap& contact) {
    return QCoro::QmlTask(outcome(toggleFavorite(fromMap(contact))));
}

} // namespace zadi::app
