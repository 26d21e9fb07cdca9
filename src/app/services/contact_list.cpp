/*
 * Fills a keyed list model with the contacts that match a search text. A new service, a new search
 * text and a change of the book all lead to refresh(), which reads the whole list again, filters
 * it through matches() and hands the rows to the base class.
 */
#include "app/services/contact_list.h"

#include "app/services/contacts_service.h"

namespace zadi::app {

ContactList::ContactList(QObject* parent)
    : KeyedListModel(parent) {}

void ContactList::setService(ContactsService* service) {
    if (service_ == service)
        return;
    // Without this, changes of the former book would go on triggering refreshes.
    if (service_)
        disconnect(service_, nullptr, this, nullptr);
    service_ = service;
    if (service_)
        connect(service_, &ContactsService::changed, this, &ContactList::refresh);
    refresh();
    emit serviceChanged();
}

void ContactList::setSearch(const QString& search) {
    if (search_ == search)
        return;
    search_ = search;
    refresh();
    emit searchChanged();
}

bool ContactList::matches(const QVariantMap& contact, const QString& search) {
    if (search.trimmed().isEmpty())
        return true;
    const QString needle = search.toLower();
    const auto field = [&contact](const char* name) {
        return contact.value(QString::fromLatin1(name)).toString();
    };
    return field("name").toLower().contains(needle) || field("number").contains(needle) ||
           field("company").toLower().contains(needle);
}

void ContactList::refresh() {
    QList<Row> rows;
    // With no service the rows stay empty, so applying them clears the list.
    if (service_) {
        for (const QVariant& value : service_->contactList()) {
            const QVariantMap contact = value.toMap();
            if (matches(contact, search_))
                rows.push_back({contact.value(QStringLiteral("id")).toString(), contact});
        }
    }
    apply(std::move(rows));
}

} // namespace zadi::app
