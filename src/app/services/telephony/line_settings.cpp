#include "app/services/telephony/line_settings.h"

namespace zadi::app {

sip::UserAgentSettings lineSettings(const SipAccount& account, bool acceptInvalidCertificates) {
    sip::UserAgentSettings settings;
    settings.wsUrl = QUrl(account.wsUrl);
    settings.httpUserAgent = QByteArrayLiteral("Quorvix Zadi/0.1");
    settings.acceptInvalidCertificates = acceptInvalidCertificates;
    settings.pinnedCertificateSha256 = account.pinnedCertificate;
    settings.sipUri = account.sipUri();
    settings.authUser = account.authUser;
    settings.password = account.password;
    settings.displayName = account.displayName.isEmpty() ? account.authUser : account.displayName;
    settings.userAgent = QStringLiteral("Quorvix Zadi Qt 0.1");
    settings.registerAtStart = true;
    settings.registerExpires = 600;
    settings.watchMessageSummary = true;
    return settings;
}

} // namespace zadi::app
