/*
 * Runs the real services on doubles and turns short commands from QML into the reports a line
 * would make. Commands about calls, lamps and voicemail go through activeLine(), so they need a
 * signed-in account and do nothing without one. call_ is the call that later commands act on,
 * while calls_ keeps those made since the last reset so that reset() can end them. Time is the
 * manual clock shared by the services: it moves when a command advances it. build() runs once;
 * between tests reset() empties the same service objects.
 */
#include "stage/screen_stage.h"

#include "app/models/sip_account.h"
#include "app/services/central/gateway_service.h"
#include "app/services/central/presence_service.h"
#include "app/services/desktop/app_links.h"
#include "app/services/telephony/sip_service.h"
#include "platform/app_clock.h"

#include <QCoro/QCoroTask>
#include <QDesktopServices>
#include <QVariantMap>

#include <chrono>

namespace zadi::test {

namespace {

using app::test::FakeCall;
using app::test::FakeMedia;
using sip::CallState;

QVariantMap device(const QString& id, const QString& label) {
    return {{QStringLiteral("id"), id}, {QStringLiteral("label"), label}};
}

CallState stateNamed(const QString& name) {
    static const std::map<QString, CallState> states{
        {QStringLiteral("progress"), CallState::Progress},
        {QStringLiteral("connecting"), CallState::Connecting},
        {QStringLiteral("accepted"), CallState::Accepted},
        {QStringLiteral("confirmed"), CallState::Confirmed},
        {QStringLiteral("hold"), CallState::Hold},
        {QStringLiteral("unhold"), CallState::Unhold},
        {QStringLiteral("muted"), CallState::Muted},
        {QStringLiteral("unmuted"), CallState::Unmuted},
        {QStringLiteral("ended"), CallState::Ended},
        {QStringLiteral("failed"), CallState::Failed}};
    const auto found = states.find(name);
    // An unlisted name gives CallState::None instead of an error, and callEvent() reports that as
    // it is.
    return found == states.end() ? CallState::None : found->second;
}

} // namespace

// The clock and the scripted replies come before build(), which creates the services and waits for
// audio_->init().
ScreenStage::ScreenStage() {
    platform::setAppClock(&clock);
    scriptAudio();
    scriptGateway();
    build();
}

void ScreenStage::scriptAudio() {
    audioHost.reply(
        QStringLiteral("devices"),
        QVariantMap{
            {QStringLiteral("inputs"),
             QVariantList{
                 device(QStringLiteral("headset_mic"), QStringLiteral("Microfone do headset")),
                 device(QStringLiteral("webcam_mic"), QStringLiteral("Microfone da webcam"))}},
            {QStringLiteral("outputs"),
             QVariantList{device(QStringLiteral("speakers"), QStringLiteral("Alto-falantes")),
                          device(QStringLiteral("usb_headset"), QStringLiteral("Headset USB"))}}});
    // The default input is the second microphone listed, so a screen showing the default differs
    // from one showing the first entry.
    audioHost.reply(QStringLiteral("defaults"),
                    QVariantMap{{QStringLiteral("input"), QStringLiteral("webcam_mic")},
                                {QStringLiteral("output"), QStringLiteral("speakers")},
                                {QStringLiteral("ringer"), QStringLiteral("speakers")}});
    audioHost.reply(QStringLiteral("micInfo"),
                    QVariantMap{{QStringLiteral("muted"), false}, {QStringLiteral("volume"), 0.8}});
    audioHost.reply(QStringLiteral("ringStart"), true);
    audioHost.reply(QStringLiteral("ringStop"), QVariant());
    audioHost.reply(QStringLiteral("micTestStart"), true);
    audioHost.reply(QStringLiteral("micTestStop"), QVariant());
    audioHost.reply(QStringLiteral("micLevel"), 0.0);
    audioHost.reply(QStringLiteral("micSetMute"), true);
}

// The URL handler, the opener, the gateway configuration and the clock are process-wide and would
// outlive the stage, so they are taken back here. The clock goes last, after teardown() has
// disposed the SIP service. The services themselves are destroyed after this body, before the
// clock, stores and lines they point to, because those members are declared first.
ScreenStage::~ScreenStage() {
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    app::AppLinks::setDefaultAppsOpener({});
    app::GatewayService::configure({});
    teardown();
    platform::setAppClock(nullptr);
}

void ScreenStage::build() {
    app::PresenceService::Settings presence;
    presence.clock = &clock;
    // Presence beats end here with an empty reply, so none reaches a network.
    presence.send = [](app::PresenceBeat) -> QCoro::Task<app::JsonReply> { co_return {}; };
    app::PresenceService::configure(presence);
    remoteConfig_ = std::make_unique<app::RemoteConfig>(
        app::RemoteConfig::Dependencies{&preferences, QString(), nullptr, nullptr});
    contacts_ = std::make_unique<app::ContactsService>(preferences);
    audio_ = std::make_unique<app::AudioDevices>(audioHost, preferences, clock,
                                                 QStringLiteral("/nonexistent/ringtone.wav"));
    app::SipService::Dependencies deps;
    deps.clock = &clock;
    deps.preferences = &preferences;
    deps.credentials = &credentials;
    // Accounts get their lines from this factory, which is how activeLine() can later find them in
    // `lines`.
    deps.lines = lines.factory();
    deps.remoteConfig = remoteConfig_.get();
    deps.centralHost = centralHost();
    deps.recordingsFolder = recordings_.path();
    deps.recorder = [](media::MediaSession&, const std::string&,
                       std::string&) -> std::unique_ptr<media::Recording> {
        // A recording that writes nothing and reports success when finished.
        struct Done final : media::Recording {
            bool finish() override { return true; }
        };
        return std::make_unique<Done>();
    };
    sip_ = std::make_unique<app::SipService>(std::move(deps));
    boot_ = std::make_unique<app::AppBoot>(*sip_, *contacts_, false);
    app::AppLifetime::Dependencies life;
    life.preferences = &preferences;
    life.clock = &clock;
    life.autostartEnabled = [this] { return autostart_; };
    // An empty optional means the change worked; a string is the error text. On failure autostart_
    // keeps its old value, so autostartOn() shows that nothing changed.
    life.setAutostart = [this](bool on) -> std::optional<QString> {
        if (autostartFails_)
            return QStringLiteral("pasta só de leitura");
        autostart_ = on;
        return std::nullopt;
    };
    lifetime_ = std::make_unique<app::AppLifetime>(std::move(life));
    // The singletons are plain pointers; the stage's unique_ptr members keep ownership.
    app::AppLifetime::setInstance(lifetime_.get());
    app::SipService::setInstance(sip_.get());
    app::RemoteConfig::setInstance(remoteConfig_.get());
    app::ContactsService::setInstance(contacts_.get());
    app::AudioDevices::setInstance(audio_.get());
    app::AppBoot::setInstance(boot_.get());
    // waitFor runs an event loop until the task ends, so the audio service is initialised and the
    // contacts are loaded when the constructor returns.
    QCoro::waitFor(audio_->init());
    QCoro::waitFor(contacts_->load());
}

void ScreenStage::teardown() {
    // AppBoot refers to the SIP service, so it goes before that service is disposed.
    call_.reset();
    calls_.clear();
    boot_.reset();
    if (sip_)
        sip_->dispose();
}

void ScreenStage::reset() {
    // The singletons QML holds stay the same objects: they are emptied, not replaced.
    preferences.failWrites = false;
    if (audio_->callRinging())
        QCoro::waitFor(audio_->ringStop());
    // A pending or running consultation is cancelled while its calls are still up, before they are
    // reported as ended below.
    if (sip_->awaitingConsult() || sip_->hasConsultCall())
        sip_->attendedCancel();
    // This has to come before clearAccount(): activeLine() finds the line through the active
    // account.
    if (app::test::FakeLine* line = activeLine())
        for (const auto& call : calls_)
            line->reportCall(call, CallState::Ended);
    QCoro::waitFor(sip_->clearAccount());
    sip_->unregister();
    // Cleared after the calls were ended, so that whatever their ending added to the history goes
    // too.
    QCoro::waitFor(sip_->clearHistory());
    sip_->markHistorySeen();
    QCoro::waitFor(sip_->setBlfExts({}));
    lifetime_->setKeepRunning(true);
    autostart_ = false;
    autostartFails_ = false;
    for (const app::Contact& contact : contacts_->contacts())
        QCoro::waitFor(contacts_->remove(contact.id));
    // media_ and nextCall_ are left as they are: calls point into media_ without owning it, and
    // call ids stay unique across resets.
    call_.reset();
    calls_.clear();
    resetAccountsStage();
}

// Lines are looked up by authUser, which signIn() sets to the extension. The result is null
// without an active account, so callers check it.
app::test::FakeLine* ScreenStage::activeLine() const {
    const auto& active = sip_->activeAccount();
    return active ? lines.of(active->authUser) : nullptr;
}

void ScreenStage::signIn(const QString& ext, const QString& displayName, const QString& state) {
    app::SipAccount account;
    account.id = QStringLiteral("acc-") + ext;
    account.wsUrl = QStringLiteral("wss://pbx.example.com.br:8443");
    account.domain = QStringLiteral("pbx.example.com.br");
    account.authUser = ext;
    account.password = QStringLiteral("secret") + ext;
    account.displayName = displayName;
    account.extension = ext;
    // The account must be in place before registration() runs, because that reports on the active
    // account's line. For extension 200 the id is "acc-200" and the password "secret200".
    QCoro::waitFor(sip_->addAccount(account));
    registration(state);
}

void ScreenStage::registration(const QString& state) {
    app::test::FakeLine* line = activeLine();
    if (!line)
        return;
    if (state == QLatin1String("registered"))
        line->reportRegistration(sip::RegistrationState::Registered);
    else if (state == QLatin1String("failed")) {
        // Shown as failed once the registration's grace period is over.
        line->reportRegistration(sip::RegistrationState::RegistrationFailed);
        // This moves the shared clock as well: now() is 13000 higher after a failed registration.
        clock.advance(std::chrono::seconds(13));
    } else if (state == QLatin1String("unregistered"))
        line->reportRegistration(sip::RegistrationState::Unregistered);
}

std::shared_ptr<FakeCall> ScreenStage::newCall(sip::CallDirection direction, const QString& name,
                                               const QString& user) {
    auto call = std::make_shared<FakeCall>(QStringLiteral("call-%1").arg(++nextCall_), direction,
                                           name, user);
    // media_ owns the session and the call gets a plain pointer to it.
    media_.push_back(std::make_unique<FakeMedia>());
    call->mediaSession = media_.back().get();
    calls_.push_back(call);
    return call;
}

void ScreenStage::incoming(const QString& name, const QString& user) {
    if (app::test::FakeLine* line = activeLine()) {
        // A further call takes over call_, so callEvent() then acts on the newer one; the older
        // stays in calls_ until reset().
        call_ = newCall(sip::CallDirection::Incoming, name, user);
        line->reportCall(call_, CallState::CallInitiation);
    }
}

void ScreenStage::outgoing(const QString& name, const QString& user) {
    if (app::test::FakeLine* line = activeLine()) {
        call_ = newCall(sip::CallDirection::Outgoing, name, user);
        line->reportCall(call_, CallState::CallInitiation, sip::Originator::Local);
    }
}

void ScreenStage::callEvent(const QString& state, bool local) {
    app::test::FakeLine* line = activeLine();
    if (!line || !call_)
        return;
    // call_ stays set even after "ended" or "failed", so callOps() can still tell what that call
    // was asked to do.
    line->reportCall(call_, stateNamed(state),
                     local ? sip::Originator::Local : sip::Originator::Remote);
}

void ScreenStage::transferredTo(const QString& name, const QString& user) {
    app::test::FakeLine* line = activeLine();
    if (!line || !call_)
        return;
    line->reportCall(call_, CallState::Refer);
    auto target = newCall(sip::CallDirection::Outgoing, name, user);
    // takesOver is set before the first report, so the new call is already tied to the old one
    // when the service hears of it. From here on call_ is the new call, and later events go to it.
    target->takesOver = call_->id();
    call_ = target;
    line->reportCall(target, CallState::CallInitiation, sip::Originator::Local);
    line->reportCall(target, CallState::Progress);
}

void ScreenStage::consult(const QString& user, bool answered) {
    app::test::FakeLine* line = activeLine();
    if (!line || !call_)
        return;
    // The transfer is started first, then the line confirms the hold and reports the consultation
    // call.
    QCoro::waitFor(sip_->attendedStart(user));
    line->reportCall(call_, CallState::Hold, sip::Originator::Local);
    // The consultation call does not become call_: callEvent() and callOps() still mean the
    // original call. It is in calls_, so reset() ends it as well.
    auto consultation = newCall(sip::CallDirection::Outgoing, QString(), user);
    line->reportCall(consultation, CallState::CallInitiation, sip::Originator::Local);
    line->reportCall(consultation, CallState::Progress);
    if (answered)
        line->reportCall(consultation, CallState::Confirmed);
}

void ScreenStage::callStats(double rttMs, double jitterMs, double lost, double received,
                            const QString& echoCanceller) {
    if (!call_)
        return;
    // The cast holds because call_ comes from newCall(), which attaches a FakeMedia.
    auto* media = static_cast<FakeMedia*>(call_->mediaSession);
    // This replaces the earlier statistics as a whole. WebRTC statistics give times in seconds, so
    // a round trip of 85 ms is stored as 0.085.
    media->stats = {
        {QStringLiteral("remote-inbound-rtp"), {{QStringLiteral("roundTripTime"), rttMs / 1000.0}}},
        {QStringLiteral("inbound-rtp"),
         {{QStringLiteral("jitter"), jitterMs / 1000.0},
          {QStringLiteral("packetsLost"), lost},
          {QStringLiteral("packetsReceived"), received}}},
        {QStringLiteral("media-source"), {{QStringLiteral("echoCanceller"), echoCanceller}}}};
}

QStringList ScreenStage::callOps() const {
    if (!call_)
        return {};
    // Grouped by kind, not by time: a call answered, held and hung up reads "hold", "hangup",
    // "answer".
    QStringList ops = call_->ops;
    for (const auto& refer : call_->refers)
        ops << QStringLiteral("refer ") + refer.target;
    for (int i = 0; i < call_->hangups; ++i)
        ops << QStringLiteral("hangup");
    for (std::size_t i = 0; i < call_->answered.size(); ++i)
        ops << QStringLiteral("answer");
    return ops;
}

QStringList ScreenStage::placed() const {
    app::test::FakeLine* line = activeLine();
    return line ? line->placed : QStringList();
}

void ScreenStage::pastCall(const QString& kind, const QString& name, const QString& user,
                           int seconds, int afterSeconds) {
    app::test::FakeLine* line = activeLine();
    if (!line)
        return;
    // Direction and answer are read separately: "missed" is incoming without an answer, and a name
    // that is none of the first three becomes an unanswered outgoing call.
    const bool incomingCall = kind == QLatin1String("incoming") || kind == QLatin1String("missed");
    const bool answered = kind == QLatin1String("incoming") || kind == QLatin1String("outgoing");
    auto call = newCall(incomingCall ? sip::CallDirection::Incoming : sip::CallDirection::Outgoing,
                        name, user);
    line->reportCall(call, CallState::CallInitiation,
                     incomingCall ? sip::Originator::Remote : sip::Originator::Local);
    if (answered) {
        line->reportCall(call, CallState::Confirmed);
        // `seconds` counts for answered calls alone. With 60 and 300, "incoming" moves the clock
        // 360 seconds and "missed" 300.
        clock.advance(std::chrono::seconds(seconds));
    }
    line->reportCall(call, CallState::Ended);
    clock.advance(std::chrono::seconds(afterSeconds));
}

void ScreenStage::voicemail(bool waiting, int fresh, const QString& account) {
    app::test::FakeLine* line = activeLine();
    if (!line)
        return;
    sip::MessageSummary summary;
    summary.waiting = waiting;
    summary.account = account.toStdString();
    // Zero is still sent as a count of no new messages; a negative number leaves the voice counts
    // unset.
    if (fresh >= 0)
        summary.voice = sip::MessageCounts{std::uint32_t(fresh), 0, 0, 0};
    line->reportMessageSummary(summary);
}

void ScreenStage::lamp(const QString& ext, const QString& state, const QString& peer) {
    app::test::FakeLine* line = activeLine();
    if (!line)
        return;
    // A state other than these three reads as available. Busy and ringing share the basic status
    // "open", so the note is what tells them apart.
    const QString note = state == QLatin1String("busy")      ? QStringLiteral("On the phone")
                         : state == QLatin1String("ringing") ? QStringLiteral("Ringing")
                         : state == QLatin1String("offline") ? QStringLiteral("Offline")
                                                             : QStringLiteral("Available");
    const QString basic =
        state == QLatin1String("offline") ? QStringLiteral("closed") : QStringLiteral("open");
    line->reportNotify(QStringLiteral("<presence entity=\"sip:%1@pbx.example.com.br\"><tuple "
                                      "id=\"t\"><status><basic>%2</basic></status><note>%3</note>"
                                      "</tuple></presence>")
                           .arg(ext, basic, note)
                           .toUtf8());
    // The presence document has no place for the other party, so a second NOTIFY names it. `peer`
    // fills both the display name and the user part of the address.
    if (!peer.isEmpty() && (state == QLatin1String("busy") || state == QLatin1String("ringing")))
        line->reportNotify(
            QStringLiteral("<dialog-info entity=\"sip:%1@pbx.example.com.br\"><dialog id=\"d\">"
                           "<state>confirmed</state><remote><identity display=\"%2\">"
                           "sip:%2@pbx.example.com.br</identity></remote></dialog></dialog-info>")
                .arg(ext, peer)
                .toUtf8());
}

QString ScreenStage::storedContacts() const {
    // Read from the store and not from the contacts service, so a failed write shows up as
    // unchanged text.
    return preferences.getString(app::contacts_keys::contacts).value_or(QString());
}

void ScreenStage::advance(int milliseconds) {
    clock.advance(std::chrono::milliseconds(milliseconds));
}

double ScreenStage::now() const {
    return double(clock.nowMicrosSinceEpoch() / 1000);
}

} // namespace zadi::test
