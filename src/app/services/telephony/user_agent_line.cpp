#include "app/services/telephony/user_agent_line.h"

#include "media/media_session.h"
#include "sip/call/call.h"

#include <QPointer>

namespace zadi::app {

namespace {

std::vector<QPointer<QObject>>& closing() {
    static std::vector<QPointer<QObject>> agents;
    return agents;
}

// A call of our user agent behind the application's call interface. The user agent owns the
// call and deletes it after its end; what the call last told stays readable, and every
// operation then does nothing.
class UserAgentCall final : public PhoneCall {
public:
    explicit UserAgentCall(sip::Call* call)
        : call_(call)
        , direction_(call->direction()) {
        remember();
        // Known when the call is announced; the other call may be gone later.
        if (sip::Call* other =
                call->transferredFrom() ? call->transferredFrom() : call->replacedCall())
            takesOverFrom_ = other->id();
    }

    // Takes what the call tells now (its dialog is filled in as it progresses).
    void remember() {
        if (!call_)
            return;
        id_ = call_->id();
        displayName_ = call_->remoteDisplayName();
        user_ = call_->remoteUser();
        sipCallId_ = call_->sipCallId();
        localTag_ = call_->localTag();
        remoteTag_ = call_->remoteTag();
    }

    QString id() const override { return call_ ? call_->id() : id_; }
    sip::CallDirection direction() const override { return direction_; }
    QString remoteDisplayName() const override {
        return call_ ? call_->remoteDisplayName() : displayName_;
    }
    QString remoteUser() const override { return call_ ? call_->remoteUser() : user_; }
    QString sipCallId() const override { return call_ ? call_->sipCallId() : sipCallId_; }
    QString localTag() const override { return call_ ? call_->localTag() : localTag_; }
    QString remoteTag() const override { return call_ ? call_->remoteTag() : remoteTag_; }

    void answer(const media::AudioConstraints& constraints) override {
        if (call_)
            call_->answer(constraints);
    }
    void hangup() override {
        if (call_)
            call_->hangup();
    }
    void hold() override {
        if (call_)
            call_->hold();
    }
    void unhold() override {
        if (call_)
            call_->unhold();
    }
    void mute() override {
        if (call_)
            call_->mute();
    }
    void unmute() override {
        if (call_)
            call_->unmute();
    }
    void sendDtmf(const QString& tones) override {
        if (call_)
            call_->sendDtmf(tones);
    }
    bool refer(const QString& target, const std::optional<sip::ReplacesInfo>& replaces) override {
        return call_ && call_->refer(target, replaces);
    }
    void acceptRefer() override {
        if (call_)
            call_->acceptRefer();
    }
    QString takesOverFrom() const override { return takesOverFrom_; }
    media::MediaSession* media() const override { return call_ ? call_->media() : nullptr; }

private:
    QPointer<sip::Call> call_;
    sip::CallDirection direction_;
    QString id_;
    QString displayName_;
    QString user_;
    QString sipCallId_;
    QString localTag_;
    QString remoteTag_;
    QString takesOverFrom_;
};

} // namespace

UserAgentLine::UserAgentLine(platform::Clock& clock, CallMediaFactory media, Handlers handlers)
    : handlers_(std::move(handlers))
    , media_(std::move(media))
    , ua_(new sip::UserAgent(clock)) {
    connect(ua_, &sip::UserAgent::registrationStateChanged, this,
            [this](sip::RegistrationState state) {
                if (handlers_.registration)
                    handlers_.registration(state);
            });
    connect(ua_, &sip::UserAgent::transportStateChanged, this, [this](sip::TransportState state) {
        if (handlers_.transport)
            handlers_.transport(state);
    });
    connect(ua_, &sip::UserAgent::notifyReceived, this,
            [this](sip::SubscriptionId, const QString&, const QByteArray& body) {
                if (handlers_.notify)
                    handlers_.notify(body);
            });
    connect(ua_, &sip::UserAgent::messageSummaryReceived, this,
            [this](const sip::MessageSummary& summary) {
                if (handlers_.messageSummary)
                    handlers_.messageSummary(summary);
            });
    connect(ua_, &sip::UserAgent::newCall, this, &UserAgentLine::adopt);
}

UserAgentLine::~UserAgentLine() {
    ua_->disconnect(this);
    // A user agent that still talks to its server is let go once the connection has closed,
    // so that the removal of the bindings reaches the server.
    const auto state = ua_->transportState();
    if (state == sip::TransportState::Connected || state == sip::TransportState::Connecting) {
        sip::UserAgent* ua = ua_;
        std::erase_if(closing(), [](const QPointer<QObject>& agent) { return agent.isNull(); });
        closing().emplace_back(ua);
        connect(ua, &sip::UserAgent::transportStateChanged, ua, [ua](sip::TransportState now) {
            if (now == sip::TransportState::Disconnected || now == sip::TransportState::None)
                ua->deleteLater();
        });
        ua->stop();
    } else {
        delete ua_;
    }
}

void UserAgentLine::adopt(sip::Call* call) {
    auto adapter = std::make_shared<UserAgentCall>(call);
    connect(call, &sip::Call::event, this, [this, adapter](const sip::CallEvent& event) {
        adapter->remember();
        if (handlers_.call)
            handlers_.call(adapter, event);
    });
    connect(call, &sip::Call::transferProgress, this,
            [this, weak = std::weak_ptr<UserAgentCall>(adapter)](int status, bool final) {
                if (const auto referred = weak.lock(); referred && handlers_.transferProgress)
                    handlers_.transferProgress(referred, status, final);
            });
}

std::optional<QString> UserAgentLine::start(const sip::UserAgentSettings& settings) {
    ua_->setMediaFactory(
        [media = media_, servers = settings.iceServers](
            const media::AudioConstraints& constraints) { return media(constraints, servers); });
    return ua_->start(settings);
}

bool UserAgentLine::registerNow() {
    return ua_->registerNow();
}

void UserAgentLine::stop() {
    ua_->unregister();
    ua_->stop();
}

bool UserAgentLine::subscribe(const QString& target, const QString& event) {
    return ua_->subscribe(target, event) != 0;
}

bool UserAgentLine::call(const QString& target, const media::AudioConstraints& constraints) {
    return ua_->call(target, constraints) != nullptr;
}

sip::RegistrationState UserAgentLine::registrationState() const {
    return ua_->registrationState();
}

std::vector<QPointer<QObject>> closingUserAgents() {
    std::erase_if(closing(), [](const QPointer<QObject>& agent) { return agent.isNull(); });
    return closing();
}

LineFactory userAgentLines(platform::Clock& clock, CallMediaFactory media) {
    return [&clock, media](Line::Handlers handlers) -> std::unique_ptr<Line> {
        return std::make_unique<UserAgentLine>(clock, media, std::move(handlers));
    };
}

} // namespace zadi::app
