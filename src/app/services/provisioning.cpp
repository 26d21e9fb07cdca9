/*
 * Turns provisioning text, pasted or read from a file, into SIP accounts. `parseProvisioning`
 * checks the size, parses the JSON, brings its accepted shapes to one list of entries and maps
 * each object in it to an account, leaving out those without enough data. `readProvisioningFile`
 * runs the same parser as a check but hands back the text, not the accounts. Problems with the
 * input are returned as messages rather than raised.
 */
#include "provisioning.h"

#include "app/services/gateway_service.h"
#include "platform/app_clock.h"

#include <QFile>
#include <QUrl>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace zadi::app {

// The order of `keys` is their priority. Missing, null and blank members are passed over, so
// {"user": " ", "ramal": 200} asked for "user" and then "ramal" gives "200".
QString usableText(const ordered_json& object, std::initializer_list<const char*> keys,
                   const QString& fallback) {
    if (!object.is_object())
        return fallback;
    for (const char* key : keys) {
        const auto member = object.find(key);
        if (member == object.end() || member->is_null())
            continue;
        const QString text = jsonTextForm(*member).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return fallback;
}

// The second test matters for text outside ASCII: "é" is one unit but two bytes, so slightly more
// than half the limit in such letters is already too large.
bool overLargestProvisioningText(const QString& text) {
    // Every UTF-16 unit takes at least one byte of UTF-8: a long text is refused uncounted.
    return text.size() > largestProvisioningText || text.toUtf8().size() > largestProvisioningText;
}

// Absent means the URL could not be parsed. A URL without a host part gives an empty text instead:
// "pbx" alone is read as a path.
std::optional<QString> lenientHost(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.host();
}

namespace {

// One account entry read from `entry` (an object), or absent when it has no user, or neither a
// domain, a proxy nor a WebSocket host. `index` goes into the account id.
std::optional<SipAccount> mapAccount(const ordered_json& entry, int index) {
    const QString user =
        usableText(entry, {"sipusername", "authUser", "username", "user", "extension", "ramal"});
    const QString password =
        usableText(entry, {"sippassword", "password", "pass", "secret", "senha"});
    QString domain = usableText(entry, {"subdomain", "domain", "realm", "dominio"});
    const QString proxy = usableText(entry, {"sipproxy", "proxy", "server", "host", "servidor"});
    QString wsUrl = usableText(entry, {"wss", "wsUrl", "ws", "websocket"});
    const QString displayName =
        usableText(entry, {"displayname", "displayName", "name", "label", "nome"});
    QString extension = usableText(entry, {"extension", "ramal"});
    const QString pbxHost = usableText(entry, {"pbxhost", "pbxHost"});

    const QString wsHost = wsUrl.isEmpty() ? QString() : lenientHost(wsUrl).value_or(QString());
    if (user.isEmpty() || (domain.isEmpty() && proxy.isEmpty() && wsHost.isEmpty()))
        return std::nullopt;
    // The check above guarantees that one of the three is present. With proxy "pbx" and no domain,
    // the domain becomes "pbx".
    if (domain.isEmpty())
        domain = proxy.isEmpty() ? wsHost : proxy;
    // An empty `wsUrl` also means an empty `wsHost`, so here a domain or proxy exists. The proxy
    // is preferred as the machine to connect to, with port 8443.
    if (wsUrl.isEmpty())
        wsUrl =
            QStringLiteral("wss://") + (proxy.isEmpty() ? domain : proxy) + QStringLiteral(":8443");
    // An extension that only repeats the user is not kept. This happens whenever the user itself
    // was taken from "extension" or "ramal".
    if (extension == user)
        extension.clear();

    SipAccount account;
    // The index keeps apart entries for the same user that are read within the same microsecond:
    // one id goes on with "_0_200", the next with "_1_200".
    account.id = QString::number(platform::appClock().nowMicrosSinceEpoch()) + QLatin1Char('_') +
                 QString::number(index) + QLatin1Char('_') + user;
    account.wsUrl = wsUrl;
    account.domain = domain;
    account.authUser = user;
    account.password = password;
    account.displayName = displayName;
    account.extension = extension;
    account.pbxHost = pbxHost;
    account.remote = false;
    account.pinnedCertificate = usableText(entry, {"pinnedCertificate"});
    return account;
}

} // namespace

ProvisioningResult parseProvisioning(const QString& text) {
    if (overLargestProvisioningText(text))
        return ProvisioningResult::failure(provisioning_text::tooLarge);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return ProvisioningResult::failure(provisioning_text::empty);
    // With exceptions switched off, bad JSON gives a discarded value, which the next line tests.
    const ordered_json value = ordered_json::parse(trimmed.toStdString(), nullptr, false);
    if (value.is_discarded())
        return ProvisioningResult::failure(provisioning_text::invalidJson);

    // Comes before the search for accounts, so an object with a "provision" value is refused even
    // if it also lists accounts.
    if (value.is_object()) {
        const auto provision = value.find("provision");
        if (provision != value.end() && !provision->is_null())
            return ProvisioningResult::failure(provisioning_text::tokenQr);
    }
    ordered_json entries;
    if (value.is_object()) {
        const auto list = value.find("sipaccounts");
        // An object without a "sipaccounts" array is itself taken as the only entry.
        entries = (list != value.end() && list->is_array()) ? *list : ordered_json::array({value});
    } else if (value.is_array()) {
        entries = value;
    } else {
        return ProvisioningResult::failure(provisioning_text::unknownFormat);
    }

    QList<SipAccount> accounts;
    int index = 0;
    for (const ordered_json& entry : entries) {
        if (!entry.is_object())
            continue;
        if (auto account = mapAccount(entry, index))
            accounts.append(std::move(*account));
        // Counts objects, also those that gave no account, but not other values: in [5, {},
        // {"user": "200", "domain": "pbx"}] the last entry gets index 1.
        ++index;
    }
    if (accounts.isEmpty())
        return ProvisioningResult::failure(provisioning_text::noAccount);
    return ProvisioningResult::success(std::move(accounts));
}

ProvisioningFile readProvisioningFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("não consegui ler ") + path};
    // One byte more than the limit is enough to recognise a file that is too large without loading
    // all of it.
    const QByteArray bytes = file.read(largestProvisioningText + 1);
    if (bytes.size() > largestProvisioningText)
        return {{}, provisioning_text::tooLarge};
    // Invalid bytes become U+FFFD, which takes three bytes in UTF-8, so the parser's own size
    // check can still refuse a file that passed the one above.
    const QString text = QString::fromUtf8(bytes);
    const ProvisioningResult result = parseProvisioning(text);
    if (!result.ok())
        return {{}, result.error.value_or(provisioning_text::noAccount)};
    return {text, {}};
}

} // namespace zadi::app
