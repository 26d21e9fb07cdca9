#pragma once
// One voice call of a line, as the user agent hands it to the application: who is at the other
// end, which way it was placed, the operations on it (answer, hang up, hold, mute, DTMF, REFER)
// and the events it reports. The user agent owns it; it deletes itself some time after its final
// event, so keep a QPointer.

#include "sip/call/call_event.h"
#include "sip/call/replaces.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <string>

namespace zadi::media {
class MediaSession;
struct AudioConstraints;
} // namespace zadi::media

namespace zadi::sip {

class Endpoint;
class Message;
struct CallContext;

class Call : public QObject {
    Q_OBJECT
public:
    ~Call() override;

    // The SIP Call-ID followed by the local tag: unique per call of one line.
    QString id() const;
    CallDirection direction() const;
    // The far end's display name and the user part of its URI ("" when absent), and its URI.
    QString remoteDisplayName() const;
    QString remoteUser() const;
    QString remoteUri() const;
    // The dialog: Call-ID, local tag, remote tag ("" until the far end answered).
    QString sipCallId() const;
    QString localTag() const;
    QString remoteTag() const;

    bool isEstablished() const;
    bool isEnded() const;
    bool isMuted() const;
    // Held by us (we sent a hold), or by the far end.
    bool isOnHoldLocally() const;
    bool isOnHoldRemotely() const;
    // The call's media; null before it exists and after the end.
    media::MediaSession* media() const;
    // An incoming call that takes over one of ours (INVITE with Replaces): that call, which
    // ends once this one is confirmed. Null otherwise.
    Call* replacedCall() const;

    // Answers an incoming call that rings, with these devices and processing.
    void answer(const media::AudioConstraints& constraints);
    // Ends the call however far it got: rejects (480) or cancels an unanswered call, sends BYE to
    // an established one. Idempotent.
    void hangup();
    // Rejects an incoming call that rings with `code` (4xx-6xx; 480 when out of range).
    void reject(int code = 480);
    // Hold and resume by re-INVITE; false when the call is not established or already so.
    bool hold();
    bool unhold();
    void mute();
    void unmute();
    // Sends the DTMF characters of `tones` (0-9, *, #, A-D; others ignored) as RFC 4733 events,
    // one after the other.
    void sendDtmf(const QString& tones);
    // Asks the far end to call `target` (a SIP URI), naming `replaces` for an attended transfer.
    // The transfer's progress arrives as transferProgress; a 2xx final status ends this call.
    // False when the call is not established or the target is not a usable SIP URI.
    bool refer(const QString& target, const std::optional<ReplacesInfo>& replaces = {});
    // An incoming REFER (reported as the Refer event) is declined (603) unless this is called
    // from the handler of that event. Then the user agent follows it: this call is held, a call
    // to the target (with the REFER's Referred-By and Replaces) is placed with this call's
    // devices and announced by newCall, the far end hears how it goes by NOTIFY, and this call
    // ends once the target answers (or is resumed when the target cannot be reached).
    void acceptRefer();
    // A call placed because the far end of another one transferred us (a REFER we followed):
    // that call (null once it is gone), and who asked for the transfer (the REFER's Referred-By,
    // else the far end of that call). Null and "" for any other call.
    Call* transferredFrom() const;
    QString referredBy() const;

signals:
    void event(const zadi::sip::CallEvent& event);
    // A NOTIFY of our REFER: the status of the transfer call; `final` when it ended.
    void transferProgress(int statusCode, bool final);
    // An RFC 4733 event from the far end.
    void dtmfReceived(QChar tone);

private:
    friend class CallRegistry;
    struct Private;
    Call(CallContext& context, CallDirection direction, QObject* parent);

    std::unique_ptr<Private> d_;
};

} // namespace zadi::sip
