/*
 * Turns provisioning text into SIP accounts, all or nothing: one refused entry refuses the whole
 * text. parseProvisioning checks the size, reads the JSON and picks the entries, which are the
 * elements of an array, those of "sipaccounts", or the object itself. Each entry passes through
 * readFields, which accepts several spellings of a key, then the length and ICE server checks, and
 * last mapAccount, which fills in what can be derived. readProvisioningFile runs the same parse on
 * a file but hands back its text, not the accounts.
 */
#include "provisioning.h"

#include "account_ice_servers.h"
#include "app/models/json_text_form.h"
#include "platform/app_clock.h"
#include "platform/json_reader.h"

#include <QFile>
#include <QUrl>

#include <algorithm>

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace zadi::app {

// The order of the keys is their priority, and null or blank values count as absent. With keys
// "user" and "ramal", {"user": " ", "ramal": "200"} gives "200". Anything but an object gives the
// fallback.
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

// The limit counts UTF-8 bytes, so "ã" counts as two; a text of exactly the limit passes.
bool overLargestProvisioningText(const QString& text) {
    // Every UTF-16 unit takes at least one byte of UTF-8: a long text is refused uncounted.
    return text.size() > largestProvisioningText || text.toUtf8().size() > largestProvisioningText;
}

// Absent only when the URL is invalid. A URL that parses but names no host gives an empty string:
// "pbx.example" without a scheme is read as a path. Callers have to expect both.
std::optional<QString> lenientHost(const QString& url) {
    const QUrl parsed(url, QUrl::TolerantMode);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.host();
}

namespace {

// The fields of one account entry, each from the first of its keys that gives a usable value.
struct EntryFields {
    QString user;
    QString password;
    QString domain;
    QString proxy;
    QString wsUrl;
    QString displayName;
    QString extension;
    QString pbxHost;
    QString pinnedCertificate;
    QString stunServer;
    QString turnServer;
    QString turnUser;
    QString turnPassword;
};

// The user falls back to the extension keys, so {"ramal": "200"} fills both user and extension
// with "200"; mapAccount later clears the duplicate.
EntryFields readFields(const ordered_json& entry) {
    return {
        .user = usableText(entry,
                           {"sipusername", "authUser", "username", "user", "extension", "ramal"}),
        .password = usableText(entry, {"sippassword", "password", "pass", "secret", "senha"}),
        .domain = usableText(entry, {"subdomain", "domain", "realm", "dominio"}),
        .proxy = usableText(entry, {"sipproxy", "proxy", "server", "host", "servidor"}),
        .wsUrl = usableText(entry, {"wss", "wsUrl", "ws", "websocket"}),
        .displayName = usableText(entry, {"displayname", "displayName", "name", "label", "nome"}),
        .extension = usableText(entry, {"extension", "ramal"}),
        .pbxHost = usableText(entry, {"pbxhost", "pbxHost"}),
        .pinnedCertificate = usableText(entry, {"pinnedCertificate"}),
        .stunServer = usableText(entry, {"stun", "stunServer", "stun_server"}),
        .turnServer = usableText(entry, {"turn", "turnServer", "turn_server"}),
        .turnUser = usableText(entry, {"turnUser", "turnusername", "turn_username"}),
        .turnPassword = usableText(entry, {"turnPassword", "turnpassword", "turn_password"}),
    };
}

// The WebSocket URL has a limit of its own, and all other fields share one. Lengths are in UTF-16
// units, unlike the byte limit on the whole text.
bool withinLimits(const EntryFields& fields) {
    const QString* texts[] = {&fields.user,       &fields.password,          &fields.domain,
                              &fields.proxy,      &fields.displayName,       &fields.extension,
                              &fields.pbxHost,    &fields.pinnedCertificate, &fields.stunServer,
                              &fields.turnServer, &fields.turnUser,          &fields.turnPassword};
    return fields.wsUrl.size() <= provisioning_limits::urlLength &&
           std::all_of(std::begin(texts), std::end(texts), [](const QString* text) {
               return text->size() <= provisioning_limits::fieldLength;
           });
}

// The account of one entry, or absent when it has no user, or neither a domain, a proxy nor a
// WebSocket host. `index` goes into the account id.
std::optional<SipAccount> mapAccount(EntryFields fields, int index) {
    const QString wsHost =
        fields.wsUrl.isEmpty() ? QString() : lenientHost(fields.wsUrl).value_or(QString());
    if (fields.user.isEmpty() ||
        (fields.domain.isEmpty() && fields.proxy.isEmpty() && wsHost.isEmpty()))
        return std::nullopt;
    // The proxy is preferred over the WebSocket host. The check above guarantees that one of them
    // is present when the domain is not.
    if (fields.domain.isEmpty())
        fields.domain = fields.proxy.isEmpty() ? wsHost : fields.proxy;
    if (fields.wsUrl.isEmpty())
        fields.wsUrl = QStringLiteral("wss://") +
                       (fields.proxy.isEmpty() ? fields.domain : fields.proxy) +
                       QStringLiteral(":8443");
    if (fields.extension == fields.user)
        fields.extension.clear();

    SipAccount account;
    // The index keeps ids apart when entries of one text are mapped within the same microsecond,
    // even for the same user.
    account.id = QString::number(platform::appClock().nowMicrosSinceEpoch()) + QLatin1Char('_') +
                 QString::number(index) + QLatin1Char('_') + fields.user;
    account.wsUrl = fields.wsUrl;
    account.domain = fields.domain;
    account.authUser = fields.user;
    account.password = fields.password;
    account.displayName = fields.displayName;
    account.extension = fields.extension;
    account.pbxHost = fields.pbxHost;
    account.remote = false;
    account.pinnedCertificate = fields.pinnedCertificate;
    account.stunServer = fields.stunServer;
    account.turnServer = fields.turnServer;
    account.turnUser = fields.turnUser;
    account.turnPassword = fields.turnPassword;
    return account;
}

} // namespace

ProvisioningResult parseProvisioning(const QString& text) {
    if (overLargestProvisioningText(text))
        return ProvisioningResult::failure(provisioning_text::tooLarge);
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return ProvisioningResult::failure(provisioning_text::empty);
    const std::optional<ordered_json> value =
        platform::readJson(trimmed.toStdString(), platform::json_limits::provisioning);
    if (!value)
        return ProvisioningResult::failure(provisioning_text::invalidJson);

    // The entries: a list of the text, or the one object the text is.
    const ordered_json* list = nullptr;
    if (value->is_object()) {
        // Checked before the accounts, so a non-null "provision" refuses the text even when
        // "sipaccounts" is present too.
        const auto provision = value->find("provision");
        if (provision != value->end() && !provision->is_null())
            return ProvisioningResult::failure(provisioning_text::tokenQr);
        // A "sipaccounts" that is not an array leaves list null, and the object is then read as a
        // single entry. The list points into value, which must outlive the loop below.
        const auto accounts = value->find("sipaccounts");
        if (accounts != value->end() && accounts->is_array())
            list = &*accounts;
    } else if (value->is_array()) {
        list = &*value;
    } else {
        return ProvisioningResult::failure(provisioning_text::unknownFormat);
    }

    QList<SipAccount> accounts;
    int index = 0;
    // The failure that refuses the whole text, or absent to go on.
    const auto take = [&](const ordered_json& entry) -> std::optional<QString> {
        EntryFields fields = readFields(entry);
        // This check and the next run before mapping, so an entry that would give no account can
        // still refuse the whole text.
        if (!withinLimits(fields))
            return provisioning_text::fieldTooLong;
        if (!iceServersOf(fields.stunServer, fields.turnServer, {}, {}))
            return provisioning_text::badIceServer;
        // The fields are moved away here, so any further check on them belongs above.
        if (auto account = mapAccount(std::move(fields), index)) {
            // Counts accounts kept, not entries seen, and only when one more is about to be added:
            // exactly the limit is accepted.
            if (accounts.size() == provisioning_limits::accounts)
                return provisioning_text::tooManyAccounts;
            accounts.append(std::move(*account));
        }
        // Advances for entries that gave no account as well, but not for non-object elements,
        // which never get here. In [3, {}, {"user": "200", "host": "pbx.example"}] the account
        // gets index 1.
        ++index;
        return std::nullopt;
    };
    if (!list) {
        if (auto refused = take(*value))
            return ProvisioningResult::failure(*refused);
    } else {
        for (const ordered_json& entry : *list)
            if (entry.is_object())
                if (auto refused = take(entry))
                    return ProvisioningResult::failure(*refused);
    }
    // Reached with nothing by an empty list and by one whose entries were all passed over.
    if (accounts.isEmpty())
        return ProvisioningResult::failure(provisioning_text::noAccount);
    return ProvisioningResult::success(std::move(accounts));
}

ProvisioningFile readProvisioningFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, QStringLiteral("não consegui ler ") + path};
    // The one extra byte tells a file over the limit from one exactly at it, without loading the
    // rest.
    const QByteArray bytes = file.read(largestProvisioningText + 1);
    if (bytes.size() > largestProvisioningText)
        return {{}, provisioning_text::tooLarge};
    const QString text = QString::fromUtf8(bytes);
    // Parsed only to refuse bad text early; the accounts are dropped, and a caller that wants them
    // parses the returned text.
    const ProvisioningResult result = parseProvisioning(text);
    if (!result.ok())
        return {{}, result.error.value_or(provisioning_text::noAccount)};
    return {text, {}};
}

} // namespace zadi::app
