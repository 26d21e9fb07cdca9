/*
 * Supplies a keyed list model with the contacts that match a search text. Following the service is
 * left to the base class's follow(), while currentRows() computes the filtered rows from the
 * service and the search text as they stand.
 */
#include "app/services/contacts/contact_list.h"

#include "app/services/contacts/contacts_service.h"

namespace zadi::app {

ContactList::ContactList(QObject* parent)
    : KeyedListModel(parent) {}

void ContactList::setService(ContactsService* service) {
    if (follow(service_, service, &ContactsService::changed))
        emit serviceChanged();
}

void ContactList::setSearch(const QString& search) {
    if (search_ == search)
        return;
    search_ = search;
    // Runs before the signal, so listeners find the rows already filtered.
    refresh();
    emit searchChanged();
}

bool ContactList::matches(const QVariantMap& contact, const QString& search) {
    if (search.trimmed().isEmpty())
        return true;
    // Spaces count: " ana" does not match the name "Ana", while "a s" matches "Ana Silva".
    const QString needle = search.toLower();
    const auto field = [&contact](const char* name) {
        return contact.value(QString::fromLatin1(name)).toString();
    };
    return field("name").toLower().contains(needle) || field("number").contains(needle) ||
           field("company").toLower().contains(needle);
}

QList<KeyedListModel::Row> ContactList::currentRows() const {
    QList<Row> rows;
    if (!service_)
        return rows;
    for (const QVariant& value : service_->contactList()) {
        const QVariantMap contact = value.toMap();
        if (matches(contact, search_))
            rows.push_back({contact.value(QStringLiteral("id")).toString(), contact});
    }
    return rows;
}

} // namespace zadi::app
