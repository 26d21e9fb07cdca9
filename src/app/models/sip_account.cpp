/*
 * Reads, writes and compares SIP accounts and derives the texts shown for them. Both fromJson()
 * and decodeList() read through readAccount(), which makes an id when none is stored and reports
 * that it did. A single account keeps that id as it is, while a list checks made ids against the
 * others in a second pass. Writing has two forms: encodeList() keeps the passwords and
 * encodeStoredList() leaves them out.
 */
#include "sip_account.h"

#include "json_fields.h"
#include "time_based_id.h"

#include <QSet>
#include <QUrl>

namespace zadi::app {

namespace {

SipAccount readAccount(const json::Json& object, bool& idWasMissing) {
    json::requireObject(object, "an account");
    SipAccount account;
    account.id = json::text(object, "id");
    // Only an absent or null id counts as missing; an empty string is kept as the id.
    idWasMissing = json::member(object, "id") == nullptr;
    if (idWasMissing)
        account.id = timeBasedId();
    account.wsUrl = json::text(object, "wsUrl");
    account.domain = json::text(object, "domain");
    account.authUser = json::text(object, "authUser");
    account.password = json::text(object, "password");
    account.displayName = json::text(object, "displayName");
    account.extension = json::text(object, "extension");
    account.pbxHost = json::text(object, "pbxHost");
    const json::Json* remote = json::member(object, "remote");
    // Unlike the other members, a value of the wrong type does not fail the reading here: it
    // counts as false.
    account.remote = remote && remote->is_boolean() && remote->get<bool>();
    account.pinnedCertificate = json::text(object, "pinnedCertificate");
    account.stunServer = json::text(object, "stunServer");
    account.turnServer = json::text(object, "turnServer");
    account.turnUser = json::text(object, "turnUser");
    account.turnPassword = json::text(object, "turnPassword");
    return account;
}

// The next time-based value after `id` that no account of `taken` uses.
QString freeIdAfter(const QString& id, const QSet<QString>& taken) {
    // Counts up from the id read as a decimal number: with "500" and "501" taken, "500" becomes
    // "502". An id that is not taken comes back unchanged.
    qint64 candidate = id.toLongLong();
    QString text = id;
    while (taken.contains(text))
        text = QString::number(++candidate);
    return text;
}

} // namespace

QString SipAccount::sipUri() const {
    return QStringLiteral("sip:") + authUser + u'@' + domain;
}

QString SipAccount::shownUser() const {
    return extension.isEmpty() ? authUser : extension;
}

QString SipAccount::label() const {
    // A name of spaces only counts as blank, but any other name is returned with its spaces.
    return displayName.trimmed().isEmpty() ? shownUser() : displayName;
}

QString SipAccount::serverHost() const {
    const QUrl url(wsUrl, QUrl::TolerantMode);
    // An empty or unparsable wsUrl, or one without a host, falls back to the SIP domain.
    if (url.isValid() && !url.host().isEmpty())
        return url.host();
    return domain;
}

QString SipAccount::shownServer() const {
    return pbxHost.isEmpty() ? serverHost() : pbxHost;
}

// An absent change keeps the current value, while a present empty string clears it. id and
// authUser carry over from this account.
SipAccount SipAccount::copyWith(const Changes& changes) const {
    SipAccount copy = *this;
    copy.displayName = changes.displayName.value_or(displayName);
    copy.domain = changes.domain.value_or(domain);
    copy.extension = changes.extension.value_or(extension);
    copy.password = changes.password.value_or(password);
    copy.pbxHost = changes.pbxHost.value_or(pbxHost);
    copy.remote = changes.remote.value_or(remote);
    copy.wsUrl = changes.wsUrl.value_or(wsUrl);
    copy.pinnedCertificate = changes.pinnedCertificate.value_or(pinnedCertificate);
    copy.stunServer = changes.stunServer.value_or(stunServer);
    copy.turnServer = changes.turnServer.value_or(turnServer);
    copy.turnUser = changes.turnUser.value_or(turnUser);
    copy.turnPassword = changes.turnPassword.value_or(turnPassword);
    return copy;
}

bool SipAccount::needsReconnect(const SipAccount& other) const {
    // id, extension, pbxHost and remote are left out, so an edit to those alone returns false.
    // displayName counts, although it is also a shown text.
    return wsUrl != other.wsUrl || domain != other.domain || authUser != other.authUser ||
           password != other.password || displayName != other.displayName ||
           pinnedCertificate != other.pinnedCertificate || stunServer != other.stunServer ||
           turnServer != other.turnServer || turnUser != other.turnUser ||
           turnPassword != other.turnPassword;
}

SipAccount SipAccount::fromJson(const nlohmann::ordered_json& object) {
    bool idWasMissing = false;
    return readAccount(object, idWasMissing);
}

nlohmann::ordered_json SipAccount::toJson() const {
    json::Json object = json::Json::object();
    object["id"] = json::string(id);
    object["wsUrl"] = json::string(wsUrl);
    object["domain"] = json::string(domain);
    object["authUser"] = json::string(authUser);
    object["password"] = json::string(password);
    object["displayName"] = json::string(displayName);
    object["extension"] = json::string(extension);
    object["pbxHost"] = json::string(pbxHost);
    object["remote"] = remote;
    // The certificate and the four server fields below are written only when set; readAccount()
    // gives "" for the absent ones, so the account reads back the same.
    if (!pinnedCertificate.isEmpty())
        object["pinnedCertificate"] = json::string(pinnedCertificate);
    const std::pair<const char*, const QString*> optional[] = {{"stunServer", &stunServer},
                                                               {"turnServer", &turnServer},
                                                               {"turnUser", &turnUser},
                                                               {"turnPassword", &turnPassword}};
    for (const auto& [key, value] : optional)
        if (!value->isEmpty())
            object[key] = json::string(*value);
    return object;
}

SipAccount SipAccount::decode(const QString& text) {
    return fromJson(json::parse(text));
}

QString SipAccount::encodeList(const QList<SipAccount>& accounts) {
    return json::encodeArray(accounts);
}

QString SipAccount::encodeStoredList(const QList<SipAccount>& accounts) {
    json::Json array = json::Json::array();
    for (const SipAccount& account : accounts) {
        json::Json object = account.toJson();
        // Works on the finished object, so the other members stay the same as in toJson().
        // Accounts decoded from this text have both passwords empty, and the caller has to fill
        // them in from elsewhere.
        object.erase("password");
        // Erasing by key does nothing when the member is absent, as it is for an account without a
        // TURN password.
        object.erase("turnPassword");
        array.push_back(std::move(object));
    }
    return json::dump(array);
}

QList<SipAccount> SipAccount::decodeList(const QString& text) {
    const json::Json document = json::parse(text);
    if (!document.is_array())
        throw DecodeError(QStringLiteral("a list of accounts must be a JSON array"));
    QList<SipAccount> accounts;
    // Made ids wait until all the stored ones are known, because a later element may already hold
    // the same value.
    QList<qsizetype> madeIds;
    QSet<QString> storedIds;
    for (const json::Json& element : document) {
        bool idWasMissing = false;
        accounts.push_back(readAccount(element, idWasMissing));
        if (idWasMissing)
            madeIds.push_back(accounts.size() - 1);
        else
            storedIds.insert(accounts.back().id);
    }
    for (const qsizetype index : madeIds) {
        // If two accounts without ids were both given "500" and a third has "500" stored, the
        // stored one stays and the others become "501" and "502".
        accounts[index].id = freeIdAfter(accounts[index].id, storedIds);
        // Recording each chosen id keeps the next made one from taking it too. Stored ids are
        // never changed here, even when two are equal.
        storedIds.insert(accounts[index].id);
    }
    return accounts;
}

} // namespace zadi::app
