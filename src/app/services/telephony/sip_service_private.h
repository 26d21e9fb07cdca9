#pragma once
// Index of SipService's implementation, one file per concern:
//   sip_service.cpp           construction, start-up, lifecycle, the QML-facing wrappers
//   sip_service_accounts.cpp  the account list, the active account, the stored accounts
//   account_passwords.cpp     the accounts' passwords in the credential store (a class of its own)
//   sip_service_lines.cpp     one line per account, registration, grace and retry, status
//   sip_service_calls.cpp     placing and answering calls, every call event, hold, mute, DTMF
//   call.cpp                  the call on the screen, with its own signals (a class of its own)
//   call_quality.cpp          the quality estimate the call shows from its media figures
//   sip_service_transfer.cpp  blind and attended transfer, and being transferred
//   sip_service_recording.cpp recording the current call
//   sip_service_blf.cpp       busy-lamp subscriptions and NOTIFY bodies
//   sip_service_history.cpp   the call history and the count of missed calls not yet seen
//   sip_service_voicemail.cpp the accounts' mailboxes (message waiting)
//   sip_service_remote.cpp    remote accounts and settings, device registration, trunk watch,
//                             call statistics for the heartbeat
//   sip_service_views.cpp     the state as QML reads it (maps, lists, names)
// and what they share below.

#include "app/services/telephony/sip_service.h"

#include <QDateTime>

namespace zadi::app {

// One account's line: its user agent, and whether the service still listens to it.
struct SipService::AccountConn {
    SipAccount account;
    std::unique_ptr<Line> line;
    std::shared_ptr<bool> listening = std::make_shared<bool>(true);

    // Removes the bindings and closes the connection, then stops listening: the ends of the
    // calls the user agent hangs up on the way still reach the service. Failures are ignored.
    void stop() {
        line->stop();
        *listening = false;
    }
};

inline QDateTime dateTimeOf(platform::WallTime time) {
    return QDateTime::fromMSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count());
}

namespace sip_service_text {
inline const QString offline = QStringLiteral("Desconectado");
inline const QString badPassword = QStringLiteral("Senha inválida");
inline const QString online = QStringLiteral("Online");
inline const QString registering = QStringLiteral("Registrando…");
inline const QString registrationFailed = QStringLiteral("Falha no registro");
inline const QString passwordNeeded = QStringLiteral("Senha necessária");
inline const QString recordingFailed = QStringLiteral("Não foi possível gravar: ");
inline const QString consulting = QStringLiteral("Em consulta");
inline const QString callingAttendant = QStringLiteral("Chamando atendente…");
inline const QString badProvisioning = QStringLiteral("provisionamento inválido");
inline const QString nothingToDial = QStringLiteral("Digite um número ou endereço para ligar.");
// Followed by the number, then a full stop.
inline const QString callInProgress =
    QStringLiteral("Há uma chamada em andamento; encerre-a antes de ligar para ");
inline const QString transferNotSent = QStringLiteral("Não foi possível transferir a chamada.");
// Followed by what was typed.
inline const QString badTransferTarget = QStringLiteral("Destino inválido para transferência: ");
} // namespace sip_service_text

namespace sip_service_keys {
inline const QString accounts = QStringLiteral("sip_accounts");
inline const QString activeAccountId = QStringLiteral("active_account_id");
inline const QString legacyAccount = QStringLiteral("sip_account");
inline const QString dnd = QStringLiteral("pref_dnd");
inline const QString autoAnswer = QStringLiteral("pref_aa");
inline const QString volume = QStringLiteral("pref_vol");
inline const QString blfExts = QStringLiteral("blf_exts");
inline const QString history = QStringLiteral("call_history");
inline const QString missedUnseen = QStringLiteral("missed_unseen");
} // namespace sip_service_keys

// Two records of the same account: the same user on the same server.
inline bool sameAccount(const SipAccount& a, const SipAccount& b) {
    return a.authUser == b.authUser && a.serverHost() == b.serverHost();
}

} // namespace zadi::app
