/*
 * Lets a test stand in for the user agent below a service written against Line, PhoneCall and
 * MediaSession. FakeLines::factory() builds the lines: each new FakeLine takes the caller's
 * Handlers, is entered in `live`, and leaves that list from its own destructor. Requests come in
 * through the overridden methods, which mostly store their arguments and return an answer the test
 * has preset. Events go out through the report methods, which call the stored handlers directly,
 * before they return. The FakeLines object must outlive its lines, because their hooks capture its
 * address.
 */
#pragma once
// A line and calls without a network, for tests of the telephony service: every request is
// recorded, and the test reports events through the handlers the service gave the line.

#include "app/services/telephony/line.h"
#include "media/media_session.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace zadi::app::test {

// A call's media that records what the service asks of it.
class FakeMedia final : public media::MediaSession {
public:
    // The three SDP coroutines finish without suspending, each with a default-constructed result,
    // so awaiting them needs no help from the test.
    QCoro::Task<media::SdpResult> createOffer() override { co_return media::SdpResult{}; }
    QCoro::Task<media::SdpResult> createAnswer(std::string) override {
        co_return media::SdpResult{};
    }
    QCoro::Task<media::SdpResult> applyAnswer(std::string) override {
        co_return media::SdpResult{};
    }
    void setDirection(media::MediaDirection d) override { direction_ = d; }
    media::MediaDirection direction() const override { return direction_; }
    void setMuted(bool) override {}
    void setVolume(double v) override { volume = v; }
    bool selectCaptureDevice(const std::string&) override { return true; }
    bool selectPlayoutDevice(const std::string&) override { return true; }
    bool setSpeakerphone(bool on) override {
        speakerphone.push_back(on);
        return true;
    }
    bool sendDtmf(char, std::chrono::milliseconds) override { return true; }
    QCoro::Task<std::vector<media::StatsReport>> statistics() override {
        ++statisticsAsked;
        // `stats` is copied out, so the same reports answer the next query too, until the test
        // changes them.
        co_return stats;
    }
    void close() override {}

    // Stays -1 until setVolume() is called, which tells an untouched volume from one set to 0.
    double volume = -1;
    std::vector<bool> speakerphone;
    std::vector<media::StatsReport> stats;
    int statisticsAsked = 0;

private:
    media::MediaDirection direction_ = media::MediaDirection::SendRecv;
};

// A call whose identity is fixed at construction and whose state never moves by itself: answer()
// and hangup() are only recorded, and a test that wants the service to see a result must send it
// with FakeLine::reportCall().
class FakeCall final : public PhoneCall {
public:
    FakeCall(QString id, sip::CallDirection direction, QString displayName = {}, QString user = {})
        : id_(std::move(id))
        , direction_(direction)
        , displayName_(std::move(displayName))
        , user_(std::move(user)) {}

    QString id() const override { return id_; }
    sip::CallDirection direction() const override { return direction_; }
    QString remoteDisplayName() const override { return displayName_; }
    QString remoteUser() const override { return user_; }
    QString sipCallId() const override { return sipCallId_; }
    QString localTag() const override { return localTag_; }
    QString remoteTag() const override { return remoteTag_; }

    void answer(const media::AudioConstraints& constraints) override {
        answered.push_back(constraints);
    }
    void hangup() override { ++hangups; }
    // These operations share `ops`, which keeps their relative order: hold() followed by
    // sendDtmf("5") leaves {"hold", "dtmf 5"}. Answers, hangups and transfers are recorded
    // elsewhere, so their order against these is not kept.
    void hold() override { ops.push_back(QStringLiteral("hold")); }
    void unhold() override { ops.push_back(QStringLiteral("unhold")); }
    void mute() override { ops.push_back(QStringLiteral("mute")); }
    void unmute() override { ops.push_back(QStringLiteral("unmute")); }
    void sendDtmf(const QString& tones) override { ops.push_back(QStringLiteral("dtmf ") + tones); }
    bool refer(const QString& target, const std::optional<sip::ReplacesInfo>& replaces) override {
        // Recorded before the answer is given, so a transfer refused through `referAccepted` still
        // appears in `refers`.
        refers.push_back({target, replaces});
        return referAccepted;
    }
    void acceptRefer() override { ++refersAccepted; }
    QString takesOverFrom() const override { return takesOver; }
    media::MediaSession* media() const override { return mediaSession; }

    struct Refer {
        QString target;
        std::optional<sip::ReplacesInfo> replaces;
    };
    std::vector<media::AudioConstraints> answered;
    int hangups = 0;
    QStringList ops;
    std::vector<Refer> refers;
    bool referAccepted = true;
    int refersAccepted = 0;
    QString takesOver;
    // Not owned: the test keeps the media object alive for as long as the call may hand it out.
    // Null until set.
    media::MediaSession* mediaSession = nullptr;
    QString sipCallId_;
    QString localTag_;
    QString remoteTag_;

private:
    QString id_;
    sip::CallDirection direction_;
    QString displayName_;
    QString user_;
};

class FakeLine final : public Line {
public:
    // Inside the parentheses `handlers` is the parameter, outside it is the member.
    explicit FakeLine(Handlers handlers)
        : handlers(std::move(handlers)) {}
    // The hook runs in the destructor body, while the members still exist, so it may still read
    // the line it is given.
    ~FakeLine() override {
        if (onDestroyed)
            onDestroyed(this);
    }

    std::optional<QString> start(const sip::UserAgentSettings& given) override {
        // Stored before the answer, so FakeLines::of() finds a line by its user even when
        // `startProblem` refuses the start.
        settings = given;
        ++starts;
        return startProblem;
    }
    bool registerNow() override {
        // Attempts on a stopped line are counted too, although they return false.
        ++registers;
        return !stopped;
    }
    // Hangs up every call of `calls`, whose ends it reports, as the user agent does.
    void stop() override {
        // Set before the ends are reported, so a handler that calls registerNow() meanwhile
        // already gets false.
        stopped = true;
        // The list is emptied before any handler runs. A handler may therefore change `calls`
        // without disturbing this loop, and a second stop() does not report the same ends again.
        for (const auto& call : std::exchange(calls, {}))
            reportCall(call, sip::CallState::Ended, sip::Originator::Local, QStringLiteral("BYE"));
        if (onStopped)
            onStopped();
    }
    bool subscribe(const QString& target, const QString& event) override {
        // Target and event are joined by one space: "100" and "dialog" are recorded as "100
        // dialog".
        subscriptions.push_back(target + u' ' + event);
        return subscribeAccepted;
    }
    bool call(const QString& target, const media::AudioConstraints& constraints) override {
        // `placed` and `placedWith` grow together, so the same index in both describes one
        // attempt, refused ones included. No PhoneCall is created here; the test makes one and
        // introduces it with reportCall().
        placed.push_back(target);
        placedWith.push_back(constraints);
        return callAccepted;
    }
    sip::RegistrationState registrationState() const override { return state; }

    // Reports from the far side, as the user agent would.
    void reportRegistration(sip::RegistrationState s) {
        // Updated before the handler runs, so a registrationState() query from inside it sees the
        // new state.
        state = s;
        handlers.registration(s);
    }
    void reportTransport(sip::TransportState s) { handlers.transport(s); }
    // Leaves `calls` alone: a call reported as Ended here but still listed there is reported as
    // ended again by stop().
    void reportCall(const std::shared_ptr<PhoneCall>& call, sip::CallState s,
                    sip::Originator originator = sip::Originator::Remote, QString cause = {}) {
        handlers.call(call, sip::CallEvent{s, originator, std::move(cause), 0});
    }
    void reportNotify(const QByteArray& body) { handlers.notify(body); }
    void reportMessageSummary(const sip::MessageSummary& summary) {
        handlers.messageSummary(summary);
    }
    void reportTransfer(const std::shared_ptr<PhoneCall>& call, int status, bool final) {
        handlers.transferProgress(call, status, final);
    }

    Handlers handlers;
    sip::UserAgentSettings settings;
    std::optional<QString> startProblem;
    int starts = 0;
    int registers = 0;
    bool stopped = false;
    // The calls the line carries and ends when it stops (a test adds them).
    std::vector<std::shared_ptr<PhoneCall>> calls;
    QStringList subscriptions;
    bool subscribeAccepted = true;
    QStringList placed;
    std::vector<media::AudioConstraints> placedWith;
    bool callAccepted = true;
    sip::RegistrationState state = sip::RegistrationState::None;
    std::function<void(FakeLine*)> onDestroyed;
    // Runs at the end of each stop(), after the ends of the calls have been reported.
    std::function<void()> onStopped;
};

// Makes FakeLines and lists the ones the service still holds, oldest first.
class FakeLines {
public:
    LineFactory factory() {
        return [this](Line::Handlers handlers) -> std::unique_ptr<Line> {
            auto line = std::make_unique<FakeLine>(std::move(handlers));
            line->onDestroyed = [this](FakeLine* gone) { std::erase(live, gone); };
            line->onStopped = [this] { ++stops; };
            // Copied when the line is made, so a later change of the factory's `startProblem`
            // affects only lines made after it.
            line->startProblem = startProblem;
            // Only a plain pointer is kept; the unique_ptr returned below gives the caller
            // ownership, and `onDestroyed` removes the pointer when the line goes.
            live.push_back(line.get());
            ++made;
            return line;
        };
    }
    // The newest live line started for `authUser`; null when there is none.
    FakeLine* of(const QString& authUser) const {
        // Searched from the back so that, with two live lines for the same user, the later one is
        // found. A line's settings are filled in by start(), not at creation.
        for (auto it = live.rbegin(); it != live.rend(); ++it)
            if ((*it)->settings.authUser == authUser)
                return *it;
        return nullptr;
    }
    std::vector<FakeLine*> live;
    int made = 0;
    // Counts stop() calls, not lines: stopping one line twice adds two.
    int stops = 0;
    // What new lines answer when started (settings they refuse).
    std::optional<QString> startProblem;
};

} // namespace zadi::app::test
