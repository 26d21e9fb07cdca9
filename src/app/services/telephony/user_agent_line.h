#pragma once
// A line on our SIP user agent: starts it with the account's settings, forwards its
// registration, transport, call and NOTIFY events, and keeps a stopped user agent alive until
// its removal of bindings has gone out.

#include "app/services/telephony/line.h"
#include "media/ice_servers.h"
#include "sip/ua/user_agent.h"

#include <QObject>
#include <QPointer>

#include <vector>

namespace zadi::app {

// Makes the media of a call: the devices and processing of the constraints, through the STUN
// and TURN servers of the line's account.
using CallMediaFactory = std::function<std::unique_ptr<media::MediaSession>(
    const media::AudioConstraints&, const media::IceServers&)>;

class UserAgentLine final : public QObject, public Line {
    Q_OBJECT
public:
    // `clock` drives the user agent's own timers; `media` makes the media of its calls.
    UserAgentLine(platform::Clock& clock, CallMediaFactory media, Handlers handlers);
    ~UserAgentLine() override;

    std::optional<QString> start(const sip::UserAgentSettings& settings) override;
    bool registerNow() override;
    void stop() override;
    bool subscribe(const QString& target, const QString& event) override;
    bool call(const QString& target, const media::AudioConstraints& constraints) override;
    sip::RegistrationState registrationState() const override;

    // The user agent itself, for diagnostics and tests.
    sip::UserAgent& userAgent() { return *ua_; }

private:
    void adopt(sip::Call* call);

    Handlers handlers_;
    CallMediaFactory media_;
    sip::UserAgent* ua_;
};

// The user agents of lines already let go that still close their connection (removing their
// bindings first); each is deleted once closed.
std::vector<QPointer<QObject>> closingUserAgents();

// The production line factory: one UserAgentLine per account, calls with media from `media`.
LineFactory userAgentLines(platform::Clock& clock, CallMediaFactory media);

} // namespace zadi::app
