#pragma once
// The contacts tab's list (QML `ContactList`): the contact book in display order, filtered by
// the search text, kept up to date row by row as the book changes.

#include "app/models/keyed_list_model.h"

#include <QPointer>
#include <QString>

Q_MOC_INCLUDE("app/services/contacts/contacts_service.h")

namespace zadi::app {

class ContactsService;

// The base is named in full: QML's tooling finds a base class of another library by its full name
// only.
class ContactList : public zadi::app::KeyedListModel {
    Q_OBJECT
    // The book to follow; the screen sets the singleton `ContactsService`.
    Q_PROPERTY(
        zadi::app::ContactsService* service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)

public:
    explicit ContactList(QObject* parent = nullptr);

    ContactsService* service() const { return service_; }
    void setService(ContactsService* service);
    const QString& search() const { return search_; }
    void setSearch(const QString& search);

    // Whether a contact (a map of its fields) matches the search: a blank search matches all;
    // else the name and the company lower-cased, or the number as stored, contain the search
    // lower-cased (not trimmed). E-mail and notes are not searched.
    static bool matches(const QVariantMap& contact, const QString& search);

signals:
    void serviceChanged();
    void searchChanged();

protected:
    QList<Row> currentRows() const override;

private:
    QPointer<ContactsService> service_;
    QString search_;
};

} // namespace zadi::app
