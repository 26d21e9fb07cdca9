/*
 * Translates a stored account into the settings its user agent starts with, adding the values that
 * are the same for every line. Unreadable STUN or TURN settings are logged and left out, so they
 * do not keep the line from getting its settings.
 */
#include "app/services/telephony/line_settings.h"

#include "app/services/central/account_ice_servers.h"
#include "platform/debug_log.h"

namespace zadi::app {

namespace {

// The account's STUN and TURN servers; none for a setting that cannot be read (a text from
// before the provisioning text checked them).
media::IceServers accountIceServers(const SipAccount& account) {
    // The servers are read as one set: a fault in either the STUN or the TURN text drops both. The
    // log line names the account but not the server texts or the password.
    if (auto servers = iceServersOf(account.stunServer, account.turnServer, account.turnUser,
                                    account.turnPassword))
        return *servers;
    platform::debugLog(QStringLiteral("conta ") + account.shownUser() +
                       QStringLiteral(": servidor STUN ou TURN inválido, ignorado"));
    return {};
}

} // namespace

sip::UserAgentSettings lineSettings(const SipAccount& account, bool acceptInvalidCertificates) {
    sip::UserAgentSettings settings;
    settings.wsUrl = QUrl(account.wsUrl);
    settings.httpUserAgent = QByteArrayLiteral("Quorvix Zadi/0.1");
    settings.acceptInvalidCertificates = acceptInvalidCertificates;
    settings.pinnedCertificateSha256 = account.pinnedCertificate;
    settings.sipUri = account.sipUri();
    settings.authUser = account.authUser;
    settings.password = account.password;
    // An account without a display name presents itself by its authentication user.
    settings.displayName = account.displayName.isEmpty() ? account.authUser : account.displayName;
    settings.userAgent = QStringLiteral("Quorvix Zadi Qt 0.1");
    settings.registerAtStart = true;
    settings.registerExpires = 600;
    settings.iceServers = accountIceServers(account);
    settings.watchMessageSummary = true;
    return settings;
}

} // namespace zadi::app
