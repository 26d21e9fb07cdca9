#pragma once
// The calls of one line: places new ones, turns incoming INVITEs into calls (or refuses them),
// and hands every request and late response of a call's dialog to that call.

#include "sip/call/call_context.h"
#include "sip/call/call_event.h"
#include "sip/call/replaces.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

namespace zadi::media {
struct AudioConstraints;
}

namespace zadi::sip {

class Call;
class Message;

class CallRegistry {
public:
    // Calls become children of `owner`; `announce` tells the application about each new call
    // before its first event.
    CallRegistry(QObject& owner, Endpoint& endpoint, const MediaSessionFactory& mediaFactory,
                 ReconnectQueue& reconnectQueue, std::function<void(Call*)> announce);
    ~CallRegistry();
    CallRegistry(const CallRegistry&) = delete;
    CallRegistry& operator=(const CallRegistry&) = delete;

    // Places a call to `targetUri` (already checked); `prepare`, when given, sees it before it is
    // announced.
    Call* place(const std::string& targetUri, const media::AudioConstraints& constraints,
                const std::function<void(Call&)>& prepare = {});
    // A received request that concerns calls; false when it is not for a call of ours.
    bool onRequest(const Message& request);
    // A response no transaction wanted: a retransmitted or forked answer to one of our INVITEs.
    bool onStrayResponse(const Message& response);
    // Ends every call (the line is going away).
    void hangupAll();
    // The line's connection dropped (before its open transactions are failed): calls keep their
    // media and wait to be reached again; an INVITE cut off while ringing is cancelled later.
    void connectionLost();
    // The line is connected and registered again: every call that lived through the drop tells
    // the far end where it is now (a re-INVITE with our Contact over the new connection).
    void retargetDialogs();
    std::vector<Call*> calls() const;

private:
    void onNewInvite(const Message& request);
    Call* add(CallDirection direction);
    Call* findDialog(const Message& request) const;
    Call* findInvite(const Message& cancel) const;
    // The call an INVITE with Replaces `info` takes over (RFC 3891): an answered dialog of ours,
    // or an early one we placed. Null, with the status to refuse the INVITE with, otherwise.
    Call* findReplaced(const ReplacesInfo& info, int& refusal) const;
    void refuse(const Message& request, int code);

    QObject& owner_;
    CallContext context_;
    std::function<void(Call*)> announce_;
    std::vector<QPointer<Call>> calls_;
};

} // namespace zadi::sip
