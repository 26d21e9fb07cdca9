// The audio device manager on a scripted native channel: lists, choices, the device actually
// used per role, remote choices, call constraints, device selection in a call, ringtone and
// microphone operations, the heartbeat report and hot-plug.

#include "audio_fixture.h"

#include "media/audio_constraints.h"
#include "media/media_session.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;
using zadi::app::AudioDevices;

namespace zadi::test {
namespace {

// Runs AudioDevices against a scripted channel: a test sets the host's replies, calls a method,
// waits for its task, then checks state, recorded calls, stored preferences and log lines. A
// refresh asks the host for devices, defaults and micInfo in that order; the stored choice, the
// lists and the defaults together decide the effective device that calls, ringing and unmuting
// use. Retries, pauses and hot-plug delays run on clock_, so tests step through them with advance.
// A scripted reply stays in force until another replaces it.
const QString input = QStringLiteral("input");
const QString output = QStringLiteral("output");
const QString ringer = QStringLiteral("ringer");

// Adds nothing to AudioTest; the name gives these cases a suite of their own, since gtest requires
// one fixture class per suite.
class AudioDevicesTest : public AudioTest {};

TEST_F(AudioDevicesTest, InitTakesTheStoredChoicesAndListsTheDevices) {
    // Choices have to be stored before init, which picks them up. The output choice is left out to
    // show that a role with nothing stored reads as an empty string, the same answer an unknown
    // role such as camera gets.
    preferences_.setString(QStringLiteral("audio_input"), QStringLiteral("headset_mic"));
    preferences_.setString(QStringLiteral("audio_ringer"), QStringLiteral("usb_headset"));
    QSignalSpy changed(&devices_, &AudioDevices::changed);

    wait(devices_.init());

    EXPECT_EQ(devices_.chosen(input), QStringLiteral("headset_mic"));
    EXPECT_EQ(devices_.chosen(output), QString());
    EXPECT_EQ(devices_.chosen(ringer), QStringLiteral("usb_headset"));
    EXPECT_EQ(devices_.chosen(QStringLiteral("camera")), QString());
    EXPECT_EQ(devices_.inputs().size(), 2);
    EXPECT_EQ(devices_.outputs().size(), 2);
    // The order is part of the check: micInfo comes last because its argument is the microphone in
    // use, which can be settled only once the lists and defaults are known.
    EXPECT_EQ(methods(), (QStringList{"devices", "defaults", "micInfo"}));
    // The microphone state describes the microphone actually used.
    EXPECT_EQ(lastArguments(QStringLiteral("micInfo")),
              (QVariantMap{{"deviceId", QStringLiteral("headset_mic")}}));
    EXPECT_FALSE(devices_.micMuted());
    EXPECT_DOUBLE_EQ(devices_.micVolume(), 0.8);
    // Choices, lists and microphone state are announced by a single signal, not one for each host
    // reply.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AudioDevicesTest, ReadsOddHostRepliesLeniently) {
    // Of the five entries the bare string and the number 42 are dropped, which leaves three. They
    // keep the host's order, mic_b before mic_a, so nothing is sorted. The reply has no outputs
    // key at all.
    channel_.reply(
        QStringLiteral("devices"),
        QVariantMap{{"inputs",
                     QVariantList{QStringLiteral("not a device"), device("mic_b", "B"), 42,
                                  QVariantMap{{"id", 7}, {"label", 8.5}}, device("mic_a", "A")}}});
    channel_.reply(QStringLiteral("defaults"), QVariant());
    // QVariant would convert the text "true" to the boolean true, so expecting false here means
    // the type is checked and not just the converted value.
    channel_.reply(QStringLiteral("micInfo"), QVariantMap{{"muted", QStringLiteral("true")}});
    wait(devices_.refresh());

    ASSERT_EQ(devices_.inputs().size(), 3) << "items that are not maps are skipped";
    EXPECT_EQ(devices_.inputs()[0].id, QStringLiteral("mic_b"));
    EXPECT_EQ(devices_.inputs()[1].id, QStringLiteral("7")) << "ids are taken as text";
    EXPECT_EQ(devices_.inputs()[1].label, QStringLiteral("8.5"));
    EXPECT_EQ(devices_.inputs()[2].id, QStringLiteral("mic_a"));
    EXPECT_TRUE(devices_.outputs().isEmpty()) << "a missing list counts as empty";
    EXPECT_TRUE(devices_.defaults().isEmpty()) << "null defaults count as none";
    EXPECT_FALSE(devices_.micMuted()) << "only the boolean true means muted";
    EXPECT_DOUBLE_EQ(devices_.micVolume(), 1.0) << "a missing volume counts as full";

    channel_.reply(QStringLiteral("devices"), QVariant());
    // The volume key is present but null here, while in the earlier reply it was absent; both must
    // give 1.0, not the 0.0 a plain conversion to double would give.
    channel_.reply(QStringLiteral("micInfo"), QVariantMap{{"muted", true}, {"volume", QVariant()}});
    wait(devices_.refresh());
    EXPECT_TRUE(devices_.inputs().isEmpty()) << "a null reply lists nothing";
    EXPECT_TRUE(devices_.micMuted());
    EXPECT_DOUBLE_EQ(devices_.micVolume(), 1.0);
    EXPECT_TRUE(logLines().isEmpty());
}

// Names the host step that fails and what the refresh must have stored by then. The flags follow
// the order of the calls: a failure in devices leaves both false, one in defaults lets only the
// lists through, and one in micInfo comes after both.
struct FailureCase {
    std::string name;
    QString failing;
    bool listsUpdated;
    bool defaultsUpdated;
};

class RefreshFailureTest : public AudioTest, public testing::WithParamInterface<FailureCase> {};

// One host step fails: what earlier steps stored stays, what later steps would store is the
// previous state, one log line says why, and listeners hear of it all the same.
TEST_P(RefreshFailureTest, KeepsWhatItHadAndLogs) {
    const FailureCase& c = GetParam();
    // A good refresh comes first so that there is a previous state to keep: headset_mic, speakers
    // and a volume of 0.8 are the values the assertions fall back to.
    wait(devices_.refresh());
    host({device("new_mic", "Novo")}, {device("new_box", "Nova")},
         {{"input", QStringLiteral("new_mic")}, {"output", QStringLiteral("new_box")}});
    // The new microphone state differs from the old one too. In all three cases it must not show
    // up afterwards, because either micInfo itself fails or an earlier step has already failed.
    channel_.reply(QStringLiteral("micInfo"), QVariantMap{{"muted", true}, {"volume", 0.3}});
    // This has to follow the reply above: in the micInfo case both script the same method, and a
    // reply set later would replace the failure.
    channel_.fail(c.failing, QStringLiteral("failed"), QStringLiteral("servidor de som caiu"));
    QSignalSpy changed(&devices_, &AudioDevices::changed);

    wait(devices_.refresh());

    EXPECT_EQ(devices_.inputs().front().id,
              c.listsUpdated ? QStringLiteral("new_mic") : QStringLiteral("headset_mic"));
    EXPECT_EQ(devices_.defaults().value(output),
              c.defaultsUpdated ? QStringLiteral("new_box") : QStringLiteral("speakers"));
    EXPECT_FALSE(devices_.micMuted());
    EXPECT_DOUBLE_EQ(devices_.micVolume(), 0.8);
    EXPECT_EQ(logLines(), QStringList{"audio: enumerar falhou: servidor de som caiu"});
    EXPECT_EQ(changed.count(), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, RefreshFailureTest,
                         testing::Values(FailureCase{"devices", "devices", false, false},
                                         FailureCase{"defaults", "defaults", true, false},
                                         FailureCase{"micInfo", "micInfo", true, true}),
                         CaseName());

TEST_F(AudioDevicesTest, AnUnpluggedChoiceFallsBackToTheDefaultAndReturnsWithItsDevice) {
    wait(devices_.init());
    wait(devices_.select(output, QStringLiteral("usb_headset")));
    EXPECT_EQ(devices_.effective(output), QStringLiteral("usb_headset"));

    // The host now has no inputs and no input default, so the input role ends up with nothing,
    // while the output role still has speakers to fall back to.
    host({}, {device("speakers", "Alto-falantes")},
         {{"output", QStringLiteral("speakers")}, {"ringer", QStringLiteral("speakers")}});
    wait(devices_.refresh());
    EXPECT_EQ(devices_.effective(output), QStringLiteral("speakers"));
    EXPECT_EQ(devices_.effective(input), QString()) << "no microphone, no default";
    // The fallback changes the effective device only. The choice stays usb_headset in memory and
    // in the preferences, which lets the headset come back into use later without a new select.
    EXPECT_EQ(devices_.chosen(output), QStringLiteral("usb_headset"));
    EXPECT_EQ(preferences_.getString(QStringLiteral("audio_output")),
              QStringLiteral("usb_headset"));

    // The defaults leave out the ringer this time and nothing is chosen for it, so its effective
    // device is empty: it does not borrow speakers from the output default.
    host({}, {device("speakers", "Alto-falantes"), device("usb_headset", "Headset USB")},
         {{"output", QStringLiteral("speakers")}});
    wait(devices_.refresh());
    EXPECT_EQ(devices_.effective(output), QStringLiteral("usb_headset"));
    // The ringer role searches the outputs too, and follows its own default.
    EXPECT_EQ(devices_.effective(ringer), QString());
}

TEST_F(AudioDevicesTest, SelectNotifiesAtOnceStoresAndRereadsTheMicrophoneOnlyForInput) {
    wait(devices_.init());
    // Turns an enumeration during the output choice into a test failure. standardHost puts the
    // normal replies back before the input choice, which does go to the host.
    channel_.handle(QStringLiteral("devices"), [](QVariant) -> QCoro::Task<QVariant> {
        ADD_FAILURE() << "an output choice re-enumerated";
        co_return QVariant();
    });
    QSignalSpy changed(&devices_, &AudioDevices::changed);
    // QCoro tasks start eagerly, so the signal and the stored preference must already be there
    // when select returns, with the task held in running and not awaited.
    auto running = devices_.select(output, QStringLiteral("usb_headset"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(preferences_.getString(QStringLiteral("audio_output")),
              QStringLiteral("usb_headset"));

    standardHost();
    wait(devices_.select(input, QStringLiteral("headset_mic")));
    EXPECT_EQ(lastArguments(QStringLiteral("micInfo")),
              (QVariantMap{{"deviceId", QStringLiteral("headset_mic")}}));
    EXPECT_EQ(preferences_.getString(QStringLiteral("audio_input")), QStringLiteral("headset_mic"));

    // A store that fails keeps the choice for this run and says so in the log.
    preferences_.failWrites = true;
    wait(devices_.select(ringer, QStringLiteral("usb_headset")));
    EXPECT_EQ(devices_.chosen(ringer), QStringLiteral("usb_headset"));
    EXPECT_EQ(logLines().size(), 1);
    // Only the prefix is compared, because the rest of the line is the store's own reason.
    EXPECT_TRUE(logLines().front().startsWith("audio: salvar escolha falhou: "));
}

TEST_F(AudioDevicesTest, LabelOfSearchesInputsThenOutputs) {
    // The id shared is in both lists and box is twice in the outputs, each time with another
    // label. The results therefore show the search order: inputs before outputs, and the first
    // match within a list. An unknown id gives an empty string, not the id itself.
    host({device("shared", "Como entrada")},
         {device("shared", "Como saída"), device("box", "Caixa"), device("box", "Outra caixa")},
         {});
    wait(devices_.refresh());
    EXPECT_EQ(devices_.labelOf(QStringLiteral("shared")), QStringLiteral("Como entrada"));
    EXPECT_EQ(devices_.labelOf(QStringLiteral("box")), QStringLiteral("Caixa"));
    EXPECT_EQ(devices_.labelOf(QStringLiteral("gone")), QString());
}

TEST_F(AudioDevicesTest, RemoteChoicesApplyOncePerServerValue) {
    wait(devices_.init());
    // One usable value among three that must be passed over: a number, a null and a key that is no
    // audio role. Only text is applied and recorded, so the stored JSON holds output alone.
    const QVariantMap settings{{"audio_output", QStringLiteral("usb_headset")},
                               {"audio_ringer", 3},
                               {"audio_input", QVariant()},
                               {"pref_dnd", true}};
    wait(devices_.applyRemote(settings));
    EXPECT_EQ(devices_.chosen(output), QStringLiteral("usb_headset"));
    EXPECT_EQ(devices_.chosen(ringer), QString()) << "a number is no device id";
    EXPECT_EQ(devices_.chosen(input), QString()) << "null is no device id";
    EXPECT_EQ(preferences_.getString(QStringLiteral("audio_last_remote")),
              QStringLiteral(R"({"output":"usb_headset"})"));

    // The user picks another device; the server repeating itself does not undo that.
    wait(devices_.select(output, QStringLiteral("speakers")));
    // Counted after the user's own choice has been written, so an equal count later proves the
    // repeated settings store nothing. The server value is compared with the last one it sent,
    // usb_headset, and not with the current choice, speakers; otherwise the repeat would look new
    // and override the user.
    const int writes = preferences_.writeCount;
    wait(devices_.applyRemote(settings));
    EXPECT_EQ(devices_.chosen(output), QStringLiteral("speakers"));
    EXPECT_EQ(preferences_.writeCount, writes) << "nothing changed, nothing stored";

    // A new server value wins again; "" means the system default.
    wait(devices_.applyRemote({{"audio_output", QString()}, {"audio_ringer", "usb_headset"}}));
    EXPECT_EQ(devices_.chosen(output), QString());
    EXPECT_EQ(devices_.chosen(ringer), QStringLiteral("usb_headset"));
    EXPECT_EQ(preferences_.getString(QStringLiteral("audio_last_remote")),
              QStringLiteral(R"({"output":"","ringer":"usb_headset"})"));
}

TEST_F(AudioDevicesTest, StoredRemoteValuesSurviveARestartAndUnreadableOnesCountAsNone) {
    // Each row pairs a stored text with whether it counts as a memory. The second lacks its
    // closing brace; the third and fourth are valid JSON but not objects. With the first row the
    // server's usb_headset is a repeat and the user's speakers stays; with the others it looks new
    // and replaces speakers.
    const std::pair<QString, bool> stored[] = {
        {QStringLiteral(R"({"output":"usb_headset"})"), true},
        {QStringLiteral(R"({"output":"usb_headset")"), false},
        {QStringLiteral(R"(["usb_headset"])"), false},
        {QStringLiteral(R"("usb_headset")"), false},
    };
    for (const auto& [text, remembered] : stored) {
        // A new store and a new manager for each row play the restart. The store is declared first
        // so that it outlives the manager built on it.
        platform::MemoryPreferences preferences;
        preferences.setString(QStringLiteral("audio_output"), QStringLiteral("speakers"));
        preferences.setString(QStringLiteral("audio_last_remote"), text);
        AudioDevices devices(channel_, preferences, clock_, ringtone_);
        wait(devices.init());
        wait(devices.applyRemote({{"audio_output", QStringLiteral("usb_headset")}}));
        EXPECT_EQ(devices.chosen(output),
                  remembered ? QStringLiteral("speakers") : QStringLiteral("usb_headset"))
            << text.toStdString();
    }
    EXPECT_TRUE(logLines().isEmpty());
}

// Pairs a host state with the answer callConstraints must give. The expected value is a QVariant
// because the answer has two shapes: plain true when no device is known, otherwise a map.
struct ConstraintCase {
    std::string name;
    QVariantList inputs;
    QVariantList outputs;
    QVariantMap defaults;
    QVariant expected;
};

class CallConstraintsTest : public AudioTest, public testing::WithParamInterface<ConstraintCase> {};

TEST_P(CallConstraintsTest, DescribeTheEffectiveDevices) {
    const ConstraintCase& c = GetParam();
    // The host is set but neither init nor refresh is called, so the devices described must come
    // from the enumeration callConstraints makes itself.
    host(c.inputs, c.outputs, c.defaults);
    const QVariant constraints = wait(devices_.callConstraints());
    EXPECT_EQ(constraints, c.expected);
    EXPECT_EQ(methods(), (QStringList{"devices", "defaults", "micInfo"}))
        << "devices plugged in since the last refresh count";
    // Reads the map back through the media side's own parser, so that writer and reader are held
    // to the same keys: sourceId becomes the capture device and deviceId the playout device.
    // Without an input the capture device is empty.
    if (constraints.typeId() == QMetaType::QVariantMap) {
        const auto read = media::AudioConstraints::fromValue(constraints);
        EXPECT_EQ(read.captureDevice, c.inputs.isEmpty() ? "" : "mic");
        EXPECT_EQ(read.playoutDevice, "box");
    }
}

const QVariantMap processing{
    {"echoCancellation", true}, {"noiseSuppression", true}, {"autoGainControl", true}};

INSTANTIATE_TEST_SUITE_P(
    Devices, CallConstraintsTest,
    testing::Values(ConstraintCase{"nothingKnown", {}, {}, {}, QVariant(true)},
                    ConstraintCase{"onlyAnOutput",
                                   {},
                                   {device("box", "Caixa")},
                                   {{"output", QStringLiteral("box")}},
                                   [] {
                                       // Works on a copy, since processing is shared by the cases.
                                       // With no microphone known the map has no optional key at
                                       // all, rather than an empty list.
                                       QVariantMap m = processing;
                                       m.insert("deviceId", QStringLiteral("box"));
                                       return QVariant(m);
                                   }()},
                    ConstraintCase{
                        "both",
                        {device("mic", "Microfone")},
                        {device("box", "Caixa")},
                        {{"input", QStringLiteral("mic")}, {"output", QStringLiteral("box")}},
                        [] {
                            QVariantMap m = processing;
                            m.insert("deviceId", QStringLiteral("box"));
                            // The two ids sit in different places: the output is deviceId at the
                            // top level, the microphone is sourceId in a map inside the optional
                            // list.
                            m.insert("optional", QVariantList{QVariantMap{
                                                     {"sourceId", QStringLiteral("mic")}}});
                            return QVariant(m);
                        }()}),
    CaseName());

// A media session that accepts or refuses device selection, recording each request.
class SelectingSession final : public media::MediaSession {
public:
    QCoro::Task<media::SdpResult> createOffer() override { co_return {}; }
    QCoro::Task<media::SdpResult> createAnswer(std::string) override { co_return {}; }
    QCoro::Task<media::SdpResult> applyAnswer(std::string) override { co_return {}; }
    void setDirection(media::MediaDirection) override {}
    media::MediaDirection direction() const override { return media::MediaDirection::SendRecv; }
    void setMuted(bool) override {}
    void setVolume(double) override {}
    // Records the request before answering, so refused requests count as well. The tests work out
    // the number of attempts from this list, at two entries per attempt, capture first.
    bool selectCaptureDevice(const std::string& id) override {
        requests.push_back("capture:" + id);
        return acceptCapture;
    }
    bool selectPlayoutDevice(const std::string& id) override {
        requests.push_back("playout:" + id);
        return acceptPlayout;
    }
    bool setSpeakerphone(bool) override { return true; }
    bool sendDtmf(char, std::chrono::milliseconds) override { return true; }
    QCoro::Task<std::vector<media::StatsReport>> statistics() override { co_return {}; }
    void close() override {}

    bool acceptCapture = true;
    bool acceptPlayout = true;
    std::vector<std::string> requests;
};

// Starts from an initialised manager with nothing chosen, so the devices to select are the host's
// defaults, webcam_mic and speakers.
class ApplyToCallTest : public AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        wait(devices_.init());
    }
    // applyToCall gets a callback and not a session because it asks again at each attempt:
    // flipping present makes the session appear while one task is running. The lambda holds this,
    // so the fixture must outlive that task.
    AudioDevices::MediaProvider provider() {
        return [this] { return present ? &session : nullptr; };
    }
    SelectingSession session;
    bool present = true;
};

TEST_F(ApplyToCallTest, SelectsBothDevicesOnce) {
    wait(devices_.applyToCall(provider()));
    EXPECT_EQ(session.requests,
              (std::vector<std::string>{"capture:webcam_mic", "playout:speakers"}));
    // No timer left means that success ends the task at once, without the pause that follows a
    // refused attempt.
    EXPECT_EQ(clock_.pendingTimers(), 0u);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(ApplyToCallTest, NothingKnownNothingAsked) {
    // SetUp has already read the standard devices, so the emptied host must be read again before
    // the call. With no effective device on either side nothing is requested, and that does not
    // count as a refusal to log.
    host({}, {}, {});
    wait(devices_.refresh());
    wait(devices_.applyToCall(provider()));
    EXPECT_TRUE(session.requests.empty());
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(ApplyToCallTest, ARefusalWithOneAttemptWaitsOncePauseThenLogs) {
    session.acceptCapture = false;
    // The pause follows the last attempt too: with a limit of one the task is still pending at 149
    // ms and finishes at 150 ms. The count stays at 2, so no second attempt was made.
    auto running = devices_.applyToCall(provider(), 1);
    EXPECT_EQ(session.requests,
              (std::vector<std::string>{"capture:webcam_mic", "playout:speakers"}))
        << "the playout device is asked for even after the capture device was refused";
    EXPECT_FALSE(running.isReady());
    clock_.advance(149ms);
    EXPECT_FALSE(running.isReady());
    clock_.advance(1ms);
    wait(std::move(running));
    EXPECT_EQ(session.requests.size(), 2u);
    EXPECT_EQ(logLines(),
              QStringList{"audio: WebRTC não aceitou o dispositivo escolhido; segue no padrão"});
}

TEST_F(ApplyToCallTest, RetriesEvery150MsUntilASessionAppearsAndTakesTheDevices) {
    present = false;
    auto running = devices_.applyToCall(provider());
    clock_.advance(300ms); // the first three attempts found no session
    EXPECT_TRUE(session.requests.empty());
    present = true;
    session.acceptPlayout = false;
    // At 450 ms the capture device is accepted and the playout device refused, which makes 2
    // requests. A half success is repeated whole: at 600 ms both are asked for again, giving 4.
    clock_.advance(150ms);
    EXPECT_EQ(session.requests.size(), 2u);
    session.acceptPlayout = true;
    clock_.advance(150ms);
    wait(std::move(running));
    EXPECT_EQ(session.requests.size(), 4u);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(ApplyToCallTest, GivesUpAfterTheLastAttemptAndItsPause) {
    session.acceptPlayout = false;
    auto running = devices_.applyToCall(provider());
    // The first attempt runs at 0 ms and 14 pauses bring 14 more, so 15 attempts with 2 requests
    // each make 30. The task is then waiting out the pause after the fifteenth; the last 150 ms
    // ends it without a new request.
    clock_.advance(150ms * 14);
    EXPECT_EQ(session.requests.size(), 30u);
    EXPECT_FALSE(running.isReady());
    clock_.advance(150ms);
    wait(std::move(running));
    EXPECT_EQ(session.requests.size(), 30u);
    EXPECT_EQ(logLines().size(), 1);
}

TEST_F(AudioDevicesTest, RingtoneStartsOnTheRingerOrTheGivenDevice) {
    preferences_.setString(QStringLiteral("audio_ringer"), QStringLiteral("usb_headset"));
    wait(devices_.init());
    channel_.reply(QStringLiteral("ringStart"), true);
    EXPECT_TRUE(wait(devices_.ringStart()));
    EXPECT_EQ(lastArguments(QStringLiteral("ringStart")),
              (QVariantMap{{"path", ringtone_}, {"deviceId", "usb_headset"}, {"loop", true}}));
    EXPECT_TRUE(wait(devices_.ringStart(QStringLiteral("speakers"))));
    EXPECT_EQ(lastArguments(QStringLiteral("ringStart")).value("deviceId"), "speakers");

    // Only the boolean true means the ringtone started. These three are answers from the host, so
    // they give false without a log line; the failed call further down gives false and is logged.
    const std::pair<QVariant, std::string> refused[] = {
        {QVariant(), "null"}, {false, "false"}, {QStringLiteral("true"), "text"}};
    for (const auto& [reply, what] : refused) {
        channel_.reply(QStringLiteral("ringStart"), reply);
        EXPECT_FALSE(wait(devices_.ringStart())) << what;
    }
    EXPECT_TRUE(logLines().isEmpty());

    channel_.fail(QStringLiteral("ringStart"), QStringLiteral("failed"), QStringLiteral("sem som"));
    EXPECT_FALSE(wait(devices_.ringStart()));
    EXPECT_EQ(logLines(), QStringList{"audio: campainha falhou: sem som"});
}

TEST_F(AudioDevicesTest, ATestToneStillStartingWhenACallRingsIsNoTest) {
    wait(devices_.init());
    bool hold = true;
    // Holds the answer back in 10 ms steps of the test clock, so that two starts can be under way
    // at once. The captures are references: hold must stay alive until both tasks are done.
    channel_.handle(QStringLiteral("ringStart"), [&](QVariant) -> QCoro::Task<QVariant> {
        while (hold)
            co_await clock_.sleep(10ms);
        co_return QVariant(true);
    });
    // The order is the point: the test tone asks first and the call second. The call counts as
    // ringing before the host has answered, and although the host then says true to both, only the
    // later start reports success.
    auto testing = devices_.ringTestStart(QStringLiteral("speakers"));
    auto ringing = devices_.ringStart();
    EXPECT_TRUE(devices_.callRinging());
    hold = false;
    clock_.advance(10ms);
    EXPECT_FALSE(wait(std::move(testing))) << "the call has the player";
    EXPECT_TRUE(wait(std::move(ringing)));
    // The test no longer owns the player, so stopping it must not reach the host; a ringStop here
    // would silence the ringing call.
    wait(devices_.ringTestStop());
    EXPECT_TRUE(channel_.callsOf(QStringLiteral("ringStop")).empty());
}

TEST_F(AudioDevicesTest, StopsAndMeterNeverFail) {
    // Unlike ringStart, these four swallow a failed call without logging it: the stops simply
    // finish, the microphone test reports false and the level reads 0.0.
    for (const char* method : {"ringStop", "micTestStop", "micTestStart", "micLevel"})
        channel_.fail(QString::fromLatin1(method), QStringLiteral("failed"), QStringLiteral("x"));
    wait(devices_.ringStop());
    wait(devices_.micTestStop());
    EXPECT_FALSE(wait(devices_.micTestStart(QStringLiteral("headset_mic"))));
    EXPECT_EQ(wait(devices_.micLevel()), 0.0);

    channel_.reply(QStringLiteral("micTestStart"), true);
    channel_.reply(QStringLiteral("micLevel"), 0.42);
    EXPECT_TRUE(wait(devices_.micTestStart(QStringLiteral("headset_mic"))));
    EXPECT_EQ(lastArguments(QStringLiteral("micTestStart")),
              (QVariantMap{{"deviceId", "headset_mic"}}));
    EXPECT_DOUBLE_EQ(wait(devices_.micLevel()), 0.42);

    // A null answer must give the same results as the failed calls above.
    channel_.reply(QStringLiteral("micTestStart"), QVariant());
    channel_.reply(QStringLiteral("micLevel"), QVariant());
    EXPECT_FALSE(wait(devices_.micTestStart(QStringLiteral("headset_mic"))));
    EXPECT_EQ(wait(devices_.micLevel()), 0.0);
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(AudioDevicesTest, UnmuteAsksForTheEffectiveMicrophoneAndRefreshesOnAnswer) {
    wait(devices_.init());
    channel_.reply(QStringLiteral("micSetMute"), true);
    // Base for the counts below. An answered unmute costs 4 calls: micSetMute, then devices,
    // defaults and micInfo. The null answer returns false but is still an answer, so the count
    // reaches 8 with a second refresh; the failed call adds only itself, giving 9.
    const auto before = channel_.calls().size();
    EXPECT_TRUE(wait(devices_.micUnmute()));
    EXPECT_EQ(lastArguments(QStringLiteral("micSetMute")),
              (QVariantMap{{"deviceId", "webcam_mic"}, {"muted", false}}));
    EXPECT_EQ(channel_.calls().size(), before + 4) << "the unmute, then a refresh";

    channel_.reply(QStringLiteral("micSetMute"), QVariant());
    EXPECT_FALSE(wait(devices_.micUnmute()));
    EXPECT_EQ(channel_.calls().size(), before + 8);

    channel_.fail(QStringLiteral("micSetMute"), QStringLiteral("failed"), QStringLiteral("x"));
    EXPECT_FALSE(wait(devices_.micUnmute()));
    EXPECT_EQ(channel_.calls().size(), before + 9) << "no refresh after a failed call";
}

TEST_F(AudioDevicesTest, ReportIsAFreshSnapshotInHeartbeatOrder) {
    preferences_.setString(QStringLiteral("audio_output"), QStringLiteral("usb_headset"));
    // The volume is the integer 1 here, yet the JSON must say 1.0: the value is held as a
    // floating-point number.
    channel_.reply(QStringLiteral("micInfo"), QVariantMap{{"muted", true}, {"volume", 1}});
    wait(devices_.init());

    // Compared as text because the key order counts. The selected part holds the choices, so roles
    // without one are empty even though the defaults part names a device for them.
    EXPECT_EQ(devices_.reportJson(),
              R"({"inputs":[{"id":"headset_mic","label":"Microfone do headset"},)"
              R"({"id":"webcam_mic","label":"Microfone da webcam"}],)"
              R"("outputs":[{"id":"speakers","label":"Alto-falantes"},)"
              R"({"id":"usb_headset","label":"Headset USB"}],)"
              R"("selected":{"input":"","output":"usb_headset","ringer":""},)"
              R"("defaults":{"input":"webcam_mic","output":"speakers","ringer":"speakers"},)"
              R"("mic":{"muted":true,"volume":1.0}})");

    QVariantMap report = devices_.report();
    // QVariantMap sorts its keys, so the heartbeat order is found only in the JSON text and not in
    // this form.
    EXPECT_EQ(report.keys(), (QStringList{"defaults", "inputs", "mic", "outputs", "selected"}));
    EXPECT_EQ(report.value("mic"), (QVariantMap{{"muted", true}, {"volume", 1.0}}));
    EXPECT_EQ(report.value("selected").toMap().value("output"), "usb_headset");
    EXPECT_EQ(report.value("inputs"), devices_.inputList());
    // Changing the snapshot changes nothing in the manager.
    report.insert("inputs", QVariantList{});
    EXPECT_EQ(devices_.inputs().size(), 2);
}

TEST_F(AudioDevicesTest, HotPlugBurstsRefreshOnceAndTellWhenTheDevicesInUseChange) {
    preferences_.setString(QStringLiteral("audio_output"), QStringLiteral("usb_headset"));
    wait(devices_.init());
    QSignalSpy moved(&devices_, &AudioDevices::effectiveDevicesChanged);
    QSignalSpy changed(&devices_, &AudioDevices::changed);
    const auto enumerations = [&] { return channel_.callsOf(QStringLiteral("devices")).size(); };
    const auto before = enumerations();

    // The USB headset is unplugged: the host reports the sink, its monitor and a new default.
    host({device("webcam_mic", "Microfone da webcam")}, {device("speakers", "Alto-falantes")},
         {{"input", QStringLiteral("webcam_mic")}, {"output", QStringLiteral("speakers")}});
    // The notices come at 0, 100 and 200 ms, and each starts the wait over. After the loop 300 ms
    // have passed but only 100 since the last notice, so nothing has run. Another 150 ms reaches
    // 450 ms, 250 after the last notice, and the single refresh has happened.
    for (int i = 0; i < 3; ++i) {
        devices_.onHostDevicesChanged();
        clock_.advance(100ms);
    }
    EXPECT_EQ(enumerations(), before) << "still inside the burst";
    clock_.advance(150ms);
    EXPECT_EQ(enumerations(), before + 1);
    EXPECT_EQ(devices_.effective(output), QStringLiteral("speakers"));
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(changed.count(), 1);

    // A change that leaves the devices in use alone is no reason to touch a call.
    host({device("webcam_mic", "Microfone da webcam")},
         {device("speakers", "Alto-falantes"), device("hdmi", "HDMI")},
         {{"input", QStringLiteral("webcam_mic")}, {"output", QStringLiteral("speakers")}});
    devices_.onHostDevicesChanged();
    clock_.advance(250ms);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(devices_.outputs().size(), 2);

    // Plugged back in: the kept choice is used again.
    standardHost();
    devices_.onHostDevicesChanged();
    clock_.advance(250ms);
    EXPECT_EQ(devices_.effective(output), QStringLiteral("usb_headset"));
    EXPECT_EQ(moved.count(), 2);
}

TEST_F(AudioDevicesTest, HotPlugDuringARefreshRunsOneMoreAfterIt) {
    wait(devices_.init());
    bool release = false;
    // Keeps a refresh open until release is set, polling on the test clock, so that a second
    // notice can arrive while the first is still being served.
    channel_.handle(QStringLiteral("devices"), [&](QVariant) -> QCoro::Task<QVariant> {
        while (!release)
            co_await clock_.sleep(10ms);
        co_return QVariantMap{};
    });
    devices_.onHostDevicesChanged();
    clock_.advance(250ms); // a hot-plug refresh waits for the host
    devices_.onHostDevicesChanged();
    clock_.advance(250ms); // another notice meanwhile
    // The 2 calls are the one from init and the one being held. The second notice's delay has run
    // out too, but it must not start an overlapping enumeration; it is remembered and becomes the
    // third call after the release.
    EXPECT_EQ(channel_.callsOf(QStringLiteral("devices")).size(), 2u);
    release = true;
    clock_.advance(10ms);
    EXPECT_EQ(channel_.callsOf(QStringLiteral("devices")).size(), 3u) << "one more, after it";
    clock_.advance(10ms);
    // The follow-up refresh clears the remembered notice, so it does not lead to a fourth.
    EXPECT_EQ(channel_.callsOf(QStringLiteral("devices")).size(), 3u);
}

TEST_F(AudioDevicesTest, ScreensReachItAsTheZadiServicesSingleton) {
    wait(devices_.init());
    channel_.reply(QStringLiteral("ringStart"), true);
    channel_.reply(QStringLiteral("micLevel"), 0.25);
    // Must be set before the component is created, because its bindings read the singleton as soon
    // as they are evaluated.
    AudioDevices::setInstance(&devices_);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // The inputs, output and muted properties are bindings that follow the manager. The ring and
    // level properties are filled by callbacks passed to then, so they show that the asynchronous
    // calls hand their results to QML.
    component.setData(R"(
        import QtQuick
        import Zadi.Services
        QtObject {
            id: root
            property var ring
            property real level: -1
            property string inputs: AudioDevices.inputs.map(d => d.label).join("|")
            // Reading a list makes the binding follow every change notice.
            property string output: AudioDevices.outputs,
                AudioDevices.effective("output") + "/" + AudioDevices.labelOf("speakers")
            property bool muted: AudioDevices.micMuted
            Component.onCompleted: {
                AudioDevices.startRing("usb_headset").then(ok => root.ring = ok)
                AudioDevices.readMicLevel().then(level => root.level = level)
            }
        })",
                      QUrl());
    // Declared after the engine and the component, so it is destroyed before them.
    const std::unique_ptr<QObject> screen(component.create());
    ASSERT_TRUE(screen) << component.errorString().toStdString();
    // Gives the then callbacks a turn of the event loop before ring and level are read; until they
    // run, level is still -1.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->property("ring"), true);
    EXPECT_DOUBLE_EQ(screen->property("level").toDouble(), 0.25);
    EXPECT_EQ(screen->property("inputs"), "Microfone do headset|Microfone da webcam");
    EXPECT_EQ(screen->property("output"), "speakers/Alto-falantes");
    EXPECT_EQ(lastArguments(QStringLiteral("ringStart")).value("deviceId"), "usb_headset");

    // A refresh that finds the microphone muted redraws what depends on it.
    channel_.reply(QStringLiteral("micInfo"), QVariantMap{{"muted", true}});
    host({device("usb_mic", "Microfone USB")}, {}, {});
    wait(devices_.refresh());
    EXPECT_EQ(screen->property("inputs"), "Microfone USB");
    // With no outputs and no defaults, both the effective device and the label are empty, which
    // leaves just the slash.
    EXPECT_EQ(screen->property("output"), "/");
    EXPECT_EQ(screen->property("muted"), true);
    // The instance pointer is static while devices_ belongs to this test's fixture, so leaving it
    // set would let it dangle after the test.
    AudioDevices::setInstance(nullptr);
}

} // namespace
} // namespace zadi::test
