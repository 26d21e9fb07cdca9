/*
 * Turns the service's state into the maps, lists and plain values that QML can read. Each call
 * builds its result afresh from s_ and the lookup methods, so what QML holds is a snapshot and
 * must be read again after a change signal. Missing values become an empty map, an empty string or
 * zero.
 */
#include "app/services/telephony/sip_service_private.h"

#include <QDateTime>

namespace zadi::app {

namespace {

// The fields common to the account list and the active account. The keys are the names QML reads,
// so renaming one breaks its readers without a compile error. The password is not among them.
QVariantMap accountMap(const SipAccount& account) {
    return {
        {QStringLiteral("id"), account.id},
        {QStringLiteral("wsUrl"), account.wsUrl},
        {QStringLiteral("domain"), account.domain},
        {QStringLiteral("authUser"), account.authUser},
        {QStringLiteral("displayName"), account.displayName},
        {QStringLiteral("extension"), account.extension},
        {QStringLiteral("pbxHost"), account.pbxHost},
        {QStringLiteral("remote"), account.remote},
        {QStringLiteral("pinnedCertificate"), account.pinnedCertificate},
        {QStringLiteral("sipUri"), account.sipUri()},
        {QStringLiteral("shownUser"), account.shownUser()},
        {QStringLiteral("label"), account.label()},
        {QStringLiteral("serverHost"), account.serverHost()},
        {QStringLiteral("shownServer"), account.shownServer()},
    };
}

} // namespace

QVariantList SipService::accountList() const {
    QVariantList list;
    for (const SipAccount& account : s_.accounts) {
        QVariantMap map = accountMap(account);
        map.insert(QStringLiteral("registration"), sip::toString(registrationOf(account.id)));
        map.insert(QStringLiteral("active"), isActive(account.id));
        map.insert(QStringLiteral("needsPassword"), needsPassword(account.id));
        // An account without a known mailbox shows as nothing waiting and a count of 0.
        const auto mailbox = mailboxOf(account.id);
        map.insert(QStringLiteral("voicemailWaiting"), mailbox && mailbox->waiting);
        map.insert(QStringLiteral("voicemailCount"), mailbox ? mailbox->newMessages : 0);
        list.push_back(map);
    }
    return list;
}

// Empty while no account is active. Registration, voicemail and the active mark are found in
// accountList() alone.
QVariantMap SipService::activeAccountMap() const {
    if (!s_.activeAccount)
        return {};
    QVariantMap map = accountMap(*s_.activeAccount);
    map.insert(QStringLiteral("needsPassword"), needsPassword(s_.activeAccount->id));
    return map;
}

// Keeps the order of the stored entries. The duration goes out as a double, the number type of
// JavaScript.
QVariantList SipService::historyList() const {
    QVariantList list;
    for (const CallLogEntry& entry : s_.historyEntries)
        list.push_back(QVariantMap{
            {QStringLiteral("number"), entry.number},
            {QStringLiteral("displayName"), entry.displayName},
            {QStringLiteral("direction"), callDirectionName(entry.direction)},
            {QStringLiteral("time"), dateTimeOf(entry.time)},
            {QStringLiteral("durationMs"), double(entry.duration.count())},
            {QStringLiteral("connected"), entry.connected},
            {QStringLiteral("label"), entry.label()},
            {QStringLiteral("recording"), entry.recording},
        });
    return list;
}

QString SipService::blfState(const QString& ext) const {
    return blfStateName(blfStateOf(ext));
}

QString SipService::blfPeer(const QString& ext) const {
    return blfPeerOf(ext).value_or(QString());
}

// Milliseconds since the epoch, ready for a JavaScript Date; 0 means that no start time is known,
// so callers must check for it before computing an elapsed time.
double SipService::blfSince(const QString& ext) const {
    const auto since = blfSinceOf(ext);
    return since ? double(dateTimeOf(*since).toMSecsSinceEpoch()) : 0.0;
}

} // namespace zadi::app
