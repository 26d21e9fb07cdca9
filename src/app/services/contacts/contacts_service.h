#pragma once
// Keeper of the in-app contact book: the list in insertion order, stored as one JSON text in the
// preferences store and announced through `changed` after every change the store accepted.

#include "app/models/contact.h"
#include "app/models/startup_instance.h"
#include "platform/preferences.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

// moc does not need the coroutine types and cannot parse the C++20 headers behind them.
#ifndef Q_MOC_RUN
#include <QCoro/QCoroQmlTask>
#endif

namespace zadi::app {

class ContactsService : public QObject, public StartupInstance<ContactsService> {
    Q_OBJECT

    // The book in display order, each contact a map of its fields plus "initials".
    Q_PROPERTY(QVariantList contacts READ contactList NOTIFY changed)
    Q_PROPERTY(bool loaded READ loaded NOTIFY changed)

public:
    explicit ContactsService(platform::Preferences& preferences, QObject* parent = nullptr);

    // Fills the book from the store once per service and notifies (also when nothing is stored
    // or the stored text is unreadable: the book then stays empty and the text stays as it is).
    // Later calls do nothing.
    QCoro::Task<void> load();

    // A snapshot for display: favourites first, then the others; within each group by name
    // lower-cased, compared code unit by code unit.
    QList<Contact> contacts() const;
    bool loaded() const { return loaded_; }

    // Replaces the contact with the same id in place, or appends it; then stores the whole book
    // and notifies. A store failure (PreferencesError) reaches the caller; the change stays in
    // memory and nobody is notified.
    // Before the first load it loads, so a change never overwrites contacts not read yet.
    QCoro::Task<void> save(Contact contact);
    // Deletes every contact with this id (none is no error), stores and notifies as save does.
    QCoro::Task<void> remove(QString id);
    // Saves a copy of `contact` with the favourite mark inverted.
    QCoro::Task<void> toggleFavorite(Contact contact);

    // QML: contacts as maps of their fields; the waiting operations answer "" when done, or the
    // message to show.
    QVariantList contactList() const;
    // The id of a contact created now: the program clock in microseconds since 1970.
    Q_INVOKABLE QString newId() const;
    Q_INVOKABLE QCoro::QmlTask saveContact(const QVariantMap& contact);
    Q_INVOKABLE QCoro::QmlTask removeContact(const QString& id);
    Q_INVOKABLE QCoro::QmlTask toggleFavoriteOf(const QVariantMap& contact);
    static Contact fromMap(const QVariantMap& map);
    static QVariantMap toMap(const Contact& contact);

signals:
    void changed();

private:
    void readStored();
    void persistAndNotify();

    platform::Preferences& preferences_;
    QList<Contact> list_;
    bool loaded_ = false;
};

namespace contacts_keys {
inline const QString contacts = QStringLiteral("contacts_v2");
} // namespace contacts_keys

} // namespace zadi::app
