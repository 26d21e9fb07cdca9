// The gateway API client against the central server simulator: bytes on the wire, status
// mappings, connection failures and the connection time-out.

#include "service_fixture.h"

#include "app/services/central/gateway_service.h"
#include "doubles/fake_device_info.h"

#include <QJsonDocument>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using zadi::app::GatewayError;
using zadi::app::GatewayService;
using zadi::test::CentralSim;
using zadi::test::ServiceTest;

namespace {

// Calls GatewayService's static methods against a simulated central server and checks both what
// went over the wire and how each reply is reported. A test scripts a path through sim(), runs the
// call with wait() and reads back the recorded requests. The self-service calls report trouble by
// throwing, which failureOf() turns into text; presence, configuration and domain checks answer
// with an empty or false result instead. Time limits run on a manual clock, so tests let the real
// network work catch up before they advance it.
const char* audioReport = R"({"inputs":[{"id":"mic1","label":"Microfone"}],"outputs":[],)"
                          R"("selected":{"input":"mic1"},"defaults":{},)"
                          R"("mic":{"muted":false,"volume":1.0}})";

// Fills the optional fields too, so that the exact-body test sees them all. Tests about absent
// values clear the ones they need.
zadi::app::PresenceBeat fullBeat(const QString& host) {
    zadi::app::PresenceBeat beat;
    beat.extension = QStringLiteral("201");
    beat.host = host;
    beat.deviceId = QStringLiteral("0123456789abcdef0123456789abcdef");
    beat.deviceToken = QStringLiteral("tok-1");
    beat.rttMs = 12;
    beat.inCall = true;
    beat.callRttMs = 43;
    beat.jitterMs = 3;
    beat.lossPct = 0.5;
    beat.echoCanceller = "engine";
    beat.appliedSettingsVersion = 2;
    beat.appliedProvisionVersion = -1;
    // Already JSON text. The exact-body test expects it inside the request unchanged, down to the
    // volume written as 1.0.
    beat.audioJson = audioReport;
    return beat;
}

// Runs `call` and returns the message of the GatewayError it raises ("" when none, "other: ..."
// for any other failure).
template <typename Call> QString failureOf(Call call) {
    try {
        call();
    } catch (const GatewayError& error) {
        return error.message();
    } catch (const std::exception& error) {
        // The prefix keeps an unexpected exception from passing for one of the gateway's own
        // messages, even if the texts were the same.
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
    return {};
}

class GatewayTest : public ServiceTest {};

TEST_F(GatewayTest, PresenceSendsTheExactBodyAndTokenHeader) {
    sim().script("/presence", {{"json", QJsonObject{{"auth", "ok"}}}});
    const auto reply = zadi::test::wait(GatewayService::sendPresence(fullBeat(sim().host())));
    ASSERT_TRUE(reply);

    const auto requests = sim().requests("/presence");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0]["method"].toString(), "POST");
    // Compared as text rather than parsed, which also fixes the order of the keys and the way
    // numbers are written. A version of -1 and an empty "perms_missing" are sent, not left out.
    EXPECT_EQ(requests[0]["body"].toString().toStdString(),
              R"({"extension":"201","platform":"linux","model":"pc-1",)"
              R"("os":"Debian GNU/Linux 12 bookworm","app_version":"0.1","brand":"quorvix",)"
              R"("rtt_ms":12,"in_call":true,"call_rtt_ms":43,"jitter_ms":3,"loss_pct":0.5,)"
              R"("device_id":"0123456789abcdef0123456789abcdef","applied_settings_version":2,)"
              R"("applied_provision_version":-1,"perms_missing":[],"audio":)" +
                  std::string(audioReport) + R"(,"echo_canceller":"engine"})");
    EXPECT_EQ(CentralSim::header(requests[0], "Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(CentralSim::header(requests[0], "X-Device-Token"), "tok-1");
}

TEST_F(GatewayTest, PresenceLeavesOutAnEmptyDeviceIdAndToken) {
    auto beat = fullBeat(sim().host());
    beat.deviceId.clear();
    beat.deviceToken.clear();
    // Only an empty device id, token and echo canceller make their fields disappear. A loss of
    // zero is still a measurement and is sent.
    beat.inCall = false;
    beat.lossPct = 0.0;
    beat.echoCanceller.clear();
    zadi::test::wait(GatewayService::sendPresence(beat));

    const auto requests = sim().requests("/presence");
    ASSERT_EQ(requests.size(), 1);
    const auto body = ordered_json::parse(requests[0]["body"].toString().toStdString());
    EXPECT_FALSE(body.contains("device_id"));
    EXPECT_FALSE(body.contains("echo_canceller"));
    // nlohmann keeps integers and floating-point numbers apart, so dump() shows that the client
    // wrote 0.0; a plain 0 would come back as "0".
    EXPECT_EQ(body["loss_pct"].dump(), "0.0");
    EXPECT_TRUE(CentralSim::header(requests[0], "X-Device-Token").isNull());
}

// The connection time-out limits only getting connected: a server that takes longer than that
// to answer, within the exchange's deadline, is waited for, and the reply carries the measured
// exchange time, which a step of the system's date and time meanwhile does not change.
TEST_F(GatewayTest, PresenceWaitsPastTheConnectTimeoutForASlowServerAndMeasuresIt) {
    // The reply is held back until the "release" command below.
    sim().script("/presence", {{"hang", true}, {"json", QJsonObject{{"auth", "none"}}}});
    auto task = GatewayService::sendPresence(fullBeat(sim().host()));
    ASSERT_TRUE(sim().waitForRequests("/presence", 1));
    // The client saw its request go out: only the deadline is left.
    ASSERT_TRUE(zadi::test::spinUntil([&] { return clock().pendingTimers() == 1; }));
    // 20 s lies past the 15 s allowed for connecting and within the 30 s allowed for the whole
    // exchange.
    clock().advance(20s);
    // Measured by the system's date and time, the exchange would now seem to have lasted 20 s less
    // an hour, or -3580 s. The expected 20000 ms can only come from a clock that does not follow
    // this step.
    clock().setWallTime(clock().now() - 1h);
    sim().command({{"cmd", "release"}});
    const auto reply = zadi::test::wait(std::move(task));
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["auth"], "none");
    EXPECT_EQ((*reply)["_rtt_ms"], 20000);
}

// Whatever the server does, an exchange ends 30 s after it began: the phone lets go of the
// connection, and the caller hears why.
TEST_F(GatewayTest, AnExchangeEndsAtItsDeadline) {
    sim().command({{"cmd", "signup_code"}, {"code", "SIGN-1"}});
    // The reply keeps trickling in, so a limit counted from the last byte received would not end
    // the exchange. The deadline counts from its beginning.
    sim().script("/self-provision", {{"stream", "drip"}, {"interval", 0.05}});
    bool finished = false;
    QString message;
    // Runs beside the test and notes how the call ended. Waiting for the call directly would block
    // the code below that has to move the clock.
    auto watcher = [&]() -> QCoro::Task<void> {
        try {
            co_await GatewayService::selfProvision(sim().host(), "Acme", "Recepção", "SIGN-1",
                                                   "pbx.acme", "s3cret", 5060, "201");
        } catch (const GatewayError& error) {
            message = error.message();
        }
        finished = true;
    }();
    ASSERT_TRUE(sim().waitForRequests("/self-provision", 1));
    ASSERT_TRUE(zadi::test::spinUntil([&] { return clock().pendingTimers() == 1; }));
    // Stops 100 ms short of the deadline, and the real pause after it gives a premature end time
    // to show. The next advance completes exactly 30 s.
    clock().advance(29'900ms);
    zadi::test::spinFor(100ms);
    EXPECT_FALSE(finished);
    clock().advance(100ms);
    ASSERT_TRUE(zadi::test::spinUntil([&] { return finished; }));
    EXPECT_EQ(message, "O servidor não respondeu a tempo.");
    // The server finds the connection gone long before its reply is out.
    ASSERT_TRUE(zadi::test::spinUntil(
        [&] { return sim().requests("/self-provision")[0].contains("streamed"); }));
    EXPECT_LT(sim().requests("/self-provision")[0]["streamed"].toInt(), 100);
}

// Replies far too large, endless or nested too deep: each is refused at the limit it passes,
// the phone stops reading there (the server could send little of what it meant to), and the
// heartbeat logs why.
struct HostileReply {
    // `name` becomes the test's name, `script` tells the simulator what to stream, and `logged` is
    // the reason expected after the "Presence falhou: " prefix.
    const char* name;
    QJsonObject script;
    QString logged;
};

class HostileReplyTest : public ServiceTest, public testing::WithParamInterface<HostileReply> {};

// A refused reply reaches the caller of sendPresence() as no reply at all, and the reason appears
// only in the log. The count of one line also shows that a single failure is not reported twice.
TEST_P(HostileReplyTest, IsRefusedAtItsLimit) {
    sim().script("/presence", GetParam().script);
    EXPECT_FALSE(zadi::test::wait(GatewayService::sendPresence(fullBeat(sim().host()))));
    ASSERT_EQ(log().lines.size(), 1u);
    EXPECT_EQ(log().lines[0], QStringLiteral("Presence falhou: ") + GetParam().logged);
    // The simulator adds "streamed" to its record of the request after the reply has gone out, so
    // the test has to wait for it.
    ASSERT_TRUE(
        zadi::test::spinUntil([&] { return sim().requests("/presence")[0].contains("streamed"); }));
    // The bound of 16 MiB is far above the client's own 1 MiB limit, because buffers on the way
    // can take in data that the client never reads. It is still a small part of the 300 or 400 MB
    // replies.
    EXPECT_LT(sim().requests("/presence")[0]["streamed"].toDouble(), 16 << 20);
}

// Written as a double because that is how numbers are held in a QJsonObject.
const double kHuge = 400e6;

// The two nested replies reach different limits: 300,000 levels are more than 1 MiB and are
// refused by size, while 150,000 fit and are refused by the parser for their depth. This holds as
// long as a level takes between about 3.5 and 7 bytes. The gzip case has a message of its own
// because its size counts after decompression.
INSTANTIATE_TEST_SUITE_P(Streams, HostileReplyTest,
                         testing::Values(HostileReply{"Body400MB",
                                                      {{"stream", "body"}, {"bytes", kHuge}},
                                                      "Resposta do servidor acima de 1 MiB."},
                                         HostileReply{"EndlessChunks",
                                                      {{"stream", "chunked"}},
                                                      "Resposta do servidor acima de 1 MiB."},
                                         HostileReply{"BodyUntilClose",
                                                      {{"stream", "until_close"}, {"bytes", kHuge}},
                                                      "Resposta do servidor acima de 1 MiB."},
                                         HostileReply{"HeaderLine300MB",
                                                      {{"stream", "header_line"}, {"bytes", 300e6}},
                                                      "Linha da resposta acima de 8 KiB."},
                                         HostileReply{"ManyHeaders",
                                                      {{"stream", "headers"}, {"bytes", 2.4e6}},
                                                      "Mais de 100 cabeçalhos na resposta."},
                                         HostileReply{"EndlessContinue",
                                                      {{"stream", "continue"}},
                                                      "Cabeçalhos da resposta acima de 64 KiB."},
                                         HostileReply{"EndlessChunkSize",
                                                      {{"stream", "chunk_size_line"}},
                                                      "Linha da resposta acima de 8 KiB."},
                                         HostileReply{
                                             "GzipTo1GB",
                                             {{"stream", "gzip"}, {"bytes", 1e9}},
                                             "Resposta do servidor acima de 1 MiB descomprimida."},
                                         HostileReply{"Nested300000",
                                                      {{"stream", "deep"}, {"depth", 300'000}},
                                                      "Resposta do servidor acima de 1 MiB."},
                                         HostileReply{"Nested150000",
                                                      {{"stream", "deep"}, {"depth", 150'000}},
                                                      "JSON aninhado além de 64 níveis"}),
                         zadi::test::CaseName());

// The sign-up code travels in a header, where a line break would end the value and turn the rest
// into a header of its own. The call is refused before anything is sent, and with an error that is
// not a GatewayError, hence the "other: " prefix.
TEST_F(GatewayTest, ALineBreakInAHeaderValueSendsNothing) {
    QString failure = failureOf([&] {
        zadi::test::wait(GatewayService::selfProvision(sim().host(), "Acme", "Recepção",
                                                       "SIGN-1\r\nX-Admin: 1", "pbx.acme", "s3cret",
                                                       5060, "201"));
    });
    EXPECT_EQ(failure, "other: Pedido com quebra de linha num cabeçalho.");
    EXPECT_TRUE(sim().requests().isEmpty());
}

// A reply that sendPresence() must turn into "no reply". `logged` tells whether it also counts as
// a failure worth a log line.
struct PresenceFailure {
    const char* name;
    QJsonObject script;
    bool logged;
};

class PresenceFailureTest : public ServiceTest,
                            public testing::WithParamInterface<PresenceFailure> {};

// Replies that arrive whole but say nothing useful, such as another status or JSON that is not an
// object, are dropped silently. Replies that cannot be read or never arrive are logged.
TEST_P(PresenceFailureTest, GivesNoReply) {
    sim().script("/presence", GetParam().script);
    const auto reply = zadi::test::wait(GatewayService::sendPresence(fullBeat(sim().host())));
    EXPECT_FALSE(reply);
    if (GetParam().logged) {
        ASSERT_EQ(log().lines.size(), 1u);
        EXPECT_TRUE(log().lines[0].startsWith("Presence falhou: ")) << log().lines[0].toStdString();
    } else {
        EXPECT_TRUE(log().lines.empty());
    }
}

// Status500NotJson logs nothing although its body would not parse, so the status is looked at
// before the body. NotUtf8 is written as hex because a QString holds text and cannot carry bytes
// that are not valid UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Replies, PresenceFailureTest,
    testing::Values(
        PresenceFailure{
            "Status404", {{"status", 404}, {"json", QJsonObject{{"auth", "ok"}}}}, false},
        PresenceFailure{"Status500NotJson", {{"status", 500}, {"body", "oops"}}, false},
        PresenceFailure{"JsonArray", {{"json", QJsonArray{1, 2}}}, false},
        PresenceFailure{"JsonText", {{"body", "\"ok\""}}, false},
        PresenceFailure{"NotJson", {{"body", "<html>"}}, true},
        PresenceFailure{"TruncatedJson", {{"body", "{\"auth\":\"o"}}, true},
        PresenceFailure{"NotUtf8", {{"body_hex", "7b2261757468223a22ff227d"}}, true},
        PresenceFailure{"CutOff", {{"body", "{\"auth\":\"ok\"}"}, {"truncate", true}}, true},
        PresenceFailure{"ClosedWithoutReply", {{"close", true}}, true}),
    zadi::test::CaseName());

TEST_F(GatewayTest, PresenceToAnUnreachableServerLogsTheConnectionMessage) {
    auto beat = fullBeat(sim().command({{"cmd", "closed_host"}})["host"].toString());
    // sendPresence() does not throw when the server is out of reach: the caller gets no reply, and
    // the message goes to the log.
    EXPECT_FALSE(zadi::test::wait(GatewayService::sendPresence(beat)));
    ASSERT_EQ(log().lines.size(), 1u);
    EXPECT_EQ(log().lines[0], "Presence falhou: Sem conexão com o servidor.");
}

// Every way of not reaching the server gives the one connection message.
TEST_F(GatewayTest, UnreachableServersGiveTheConnectionMessage) {
    const QString closed = sim().command({{"cmd", "closed_host"}})["host"].toString();
    EXPECT_EQ(failureOf([&] { zadi::test::wait(GatewayService::selfDelete(closed, "pw", "201")); }),
              "Sem conexão com o servidor.");
    // Names under .invalid are reserved and never resolve, so this attempt ends at the name
    // lookup, while the one above gets as far as a port that refuses it.
    EXPECT_EQ(failureOf([&] {
                  zadi::test::wait(GatewayService::selfDelete("no-such-host.invalid", "pw", "201"));
              }),
              "Sem conexão com o servidor.");

    // A listener that never completes the connection: the 15 s limit ends the attempt.
    const QString silent = sim().command({{"cmd", "silent_listener"}})["host"].toString();
    auto task = GatewayService::selfDelete(silent, "pw", "201");
    bool finished = false;
    QString message;
    // Awaits the running call beside the test, so that the clock can be moved meanwhile and the
    // outcome read afterwards.
    auto watcher = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const GatewayError& error) {
            message = error.message();
        }
        finished = true;
    }();
    // Real time for the client to begin connecting and set its timer. If the clock moved first,
    // the limit would be counted from a later moment and the sums below would be off.
    zadi::test::spinFor(200ms);
    // 14.9 s must not end the attempt; the 100 ms added further down make the full 15 s.
    clock().advance(14'900ms);
    zadi::test::spinFor(200ms);
    EXPECT_FALSE(finished);
    clock().advance(100ms);
    ASSERT_TRUE(zadi::test::spinUntil([&] { return finished; }));
    EXPECT_EQ(message, "Sem conexão com o servidor.");
}

TEST_F(GatewayTest, AServerCertificateFromAnUntrustedAuthorityIsRefused) {
    // Starts from a copy of the current settings, so only the extra certificate authorities are
    // dropped and the rest of the fixture's setup stays in force.
    GatewayService::Settings settings = GatewayService::settings();
    settings.extraCaCertificates.clear();
    GatewayService::configure(settings);
    const QString failure =
        failureOf([&] { zadi::test::wait(GatewayService::selfDelete(sim().host(), "pw", "201")); });
    // A refused certificate is reported differently from an unreachable server: it does not become
    // the connection message. The empty request list shows that no password was sent first.
    EXPECT_TRUE(failure.startsWith("other: ")) << failure.toStdString();
    EXPECT_TRUE(sim().requests().isEmpty());
}

// Shared by the sign-up, update and delete tables. The same status can be an error for one call
// and a success for another, so each has a table of its own.
struct StatusCase {
    const char* name;
    int status;
    QString body;
    QString expected; // "" for success
};

class SelfProvisionStatusTest : public ServiceTest,
                                public testing::WithParamInterface<StatusCase> {};

TEST_P(SelfProvisionStatusTest, MapsTheReply) {
    sim().script("/self-provision", {{"status", GetParam().status}, {"body", GetParam().body}});
    QString text;
    const QString failure = failureOf([&] {
        text = zadi::test::wait(GatewayService::selfProvision(
            sim().host(), "Acme", "Recepção", "SIGN-1", "pbx.acme", "s3cret", 5060, "201"));
    });
    if (GetParam().expected == "other: ") {
        EXPECT_TRUE(failure.startsWith("other: ")) << failure.toStdString();
    } else {
        EXPECT_EQ(failure, GetParam().expected);
    }
    if (GetParam().expected.isEmpty()) {
        // The provisioning text is JSON carried inside a JSON string. It must come back with one
        // level of escaping removed and otherwise as it was sent, not parsed.
        EXPECT_EQ(text, "{\"sipusername\":\"201\"}");
    }
}

// Sign-up needs a usable "provisioning_text" as well as a good status: an empty, null or absent
// one is an invalid reply even with 200. Here 201 counts as success, unlike for myConfig() and
// domainAllowed(). 401 and 503 share one message, and statuses without a message of their own show
// their number.
INSTANTIATE_TEST_SUITE_P(
    Statuses, SelfProvisionStatusTest,
    testing::Values(
        StatusCase{"Unauthorized", 401, "{}", "Cadastro indisponível nesta versão do app."},
        StatusCase{"Unavailable", 503, "{}", "Cadastro indisponível nesta versão do app."},
        StatusCase{"Forbidden", 403, "{}", "Este PBX não está autorizado para cadastro."},
        StatusCase{"ServerError", 500, "{}", "Falha no cadastro (500)."},
        StatusCase{"NotFound", 404, "", "Falha no cadastro (404)."},
        StatusCase{"EmptyText", 200, R"({"provisioning_text":""})",
                   "Resposta inválida da central."},
        StatusCase{"NullText", 200, R"({"provisioning_text":null})",
                   "Resposta inválida da central."},
        StatusCase{"NoText", 200, R"({"ok":true})", "Resposta inválida da central."},
        StatusCase{"Array", 200, R"(["x"])", "Resposta inválida da central."},
        StatusCase{"NotJson", 200, "<html>", "Resposta inválida da central."},
        StatusCase{"Created", 201, R"({"provisioning_text":"{\"sipusername\":\"201\"}"})", ""}),
    zadi::test::CaseName());

TEST_F(GatewayTest, SelfProvisionSendsTheSignupCodeAndTheFormInOrder) {
    // Makes the simulator accept the code. The path is not scripted here, so the reply is the
    // simulator's own answer to a valid sign-up.
    sim().command({{"cmd", "signup_code"}, {"code", "SIGN-1"}});
    const QString text = zadi::test::wait(GatewayService::selfProvision(
        sim().host(), "Acme Ltda", "Recepção", "SIGN-1", "pbx.acme", "s3cret", 5060, "201"));
    // The space after the colon is the simulator's formatting, which a client that parsed and
    // rewrote the text would lose.
    EXPECT_TRUE(text.contains("\"sipusername\": \"201\"")) << text.toStdString();

    const auto requests = sim().requests("/self-provision");
    ASSERT_EQ(requests.size(), 1);
    // The text comparison fixes the order of the keys. It also shows that the sign-up code stays
    // out of the body and travels only in its header.
    EXPECT_EQ(
        requests[0]["body"].toString(),
        R"({"client_name":"Acme Ltda","sip_host":"pbx.acme","sip_user":"201",)"
        R"("sip_pass":"s3cret","sip_port":5060,"display_name":"Recepção","brand":"quorvix"})");
    EXPECT_EQ(CentralSim::header(requests[0], "X-Signup-Token"), "SIGN-1");
    EXPECT_EQ(CentralSim::header(requests[0], "Content-Type"), "application/json; charset=utf-8");
}

class SelfUpdateStatusTest : public ServiceTest, public testing::WithParamInterface<StatusCase> {};

// Only the status decides the outcome of an update. The body of a success is not interpreted, so
// text that is not JSON does no harm.
TEST_P(SelfUpdateStatusTest, MapsTheStatus) {
    sim().script("/self-update", {{"status", GetParam().status}, {"body", GetParam().body}});
    EXPECT_EQ(failureOf([&] {
                  zadi::test::wait(GatewayService::selfUpdate("Recepção", sim().host(), "pbx.acme",
                                                              "s3cret", 5061, "301", "pw", "201"));
              }),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, SelfUpdateStatusTest,
    testing::Values(StatusCase{"Ok", 200, "not json, drained", ""},
                    StatusCase{"NoContent", 204, "", ""},
                    StatusCase{"Unauthorized", 401, "{}", "Credencial inválida."},
                    StatusCase{"Forbidden", 403, "{}", "Este PBX não está autorizado."},
                    StatusCase{"ServerError", 500, "{}", "Falha ao salvar (500)."},
                    // Statuses from every range of Qt's own error codes keep their message.
                    StatusCase{"BadRequest", 400, "{}", "Falha ao salvar (400)."},
                    StatusCase{"NotAllowed", 405, "{}", "Falha ao salvar (405)."},
                    StatusCase{"ProxyAuthentication", 407, "{}", "Falha ao salvar (407)."},
                    StatusCase{"Conflict", 409, "{}", "Falha ao salvar (409)."},
                    StatusCase{"Teapot", 418, "{}", "Falha ao salvar (418)."},
                    StatusCase{"BadGateway", 502, "{}", "Falha ao salvar (502)."},
                    StatusCase{"Unknown", 599, "{}", "Falha ao salvar (599)."}),
    zadi::test::CaseName());

class SelfDeleteStatusTest : public ServiceTest, public testing::WithParamInterface<StatusCase> {};

// Unlike an update, a delete takes 401 as done. Other error statuses, 403 included, get the
// general message with their number.
TEST_P(SelfDeleteStatusTest, MapsTheStatus) {
    sim().script("/self-delete", {{"status", GetParam().status}, {"body", GetParam().body}});
    EXPECT_EQ(
        failureOf([&] { zadi::test::wait(GatewayService::selfDelete(sim().host(), "pw", "201")); }),
        GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Statuses, SelfDeleteStatusTest,
                         testing::Values(StatusCase{"Ok", 200, "", ""},
                                         StatusCase{"UnauthorizedCountsAsDone", 401, "", ""},
                                         StatusCase{"NotFound", 404, "", "Falha ao excluir (404)."},
                                         StatusCase{"Forbidden", 403, "",
                                                    "Falha ao excluir (403)."}),
                         zadi::test::CaseName());

// A server that acted on a request and then closed the connection without a reply: the request
// is not sent a second time (a second sign-up, or a delete answered "401, done").
TEST_F(GatewayTest, SelfServiceRequestsGoOutOnceWhenTheConnectionDropsBeforeTheReply) {
    sim().command({{"cmd", "signup_code"}, {"code", "SIGN-1"}});
    // The entries need one common type. selfProvision() returns a text, so a small coroutine
    // awaits it and drops the result, while the other two already return a task without a value.
    const struct {
        const char* path;
        std::function<QCoro::Task<void>()> call;
    } cases[] = {
        {"/self-provision",
         [&]() -> QCoro::Task<void> {
             co_await GatewayService::selfProvision(sim().host(), "Acme", "Recepção", "SIGN-1",
                                                    "pbx.acme", "s3cret", 5060, "201");
         }},
        {"/self-update",
         [&] {
             return GatewayService::selfUpdate("Nova", sim().host(), "pbx.acme", "s3", 5060, "301",
                                               "pw", "201");
         }},
        {"/self-delete", [&] { return GatewayService::selfDelete(sim().host(), "pw", "201"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Empties the simulator for each round, so the count below covers one call. The account is
        // then created again, since the update and the delete need one to act on.
        sim().command({{"cmd", "clear"}});
        sim().command({{"cmd", "account"}, {"wss_user", "201"}, {"wss_pass", "pw"}});
        // "act" makes the simulator carry the request out before it closes the connection. A
        // repeated delete would find the account gone, be answered 401 and be reported as a
        // success, and the lost reply would go unnoticed.
        sim().script(c.path, {{"act", true}, {"close", true}});
        EXPECT_EQ(failureOf([&] { zadi::test::wait(c.call()); }), "Sem conexão com o servidor.");
        // Exactly one: the request did go out, and it was not repeated.
        EXPECT_EQ(sim().requests(c.path).size(), 1);
    }
}

TEST_F(GatewayTest, SelfServiceBodiesAreInWireOrder) {
    sim().command({{"cmd", "account"},
                   {"wss_user", "201"},
                   {"wss_pass", "pw"},
                   {"sip_host", "pbx.acme"},
                   {"sip_user", "301"},
                   {"sip_port", 5060},
                   {"display_name", "Recepção"}});
    // Takes user, password and host in that order, while selfDelete() takes the host first. All
    // are strings, so the compiler does not notice a swap.
    const auto config = zadi::test::wait(GatewayService::myConfig("201", "pw", sim().host()));
    ASSERT_TRUE(config);
    EXPECT_EQ((*config)["sip_host"], "pbx.acme");
    // Each wait() finishes before the next call starts, so the recorded requests can be read by
    // index in this order.
    zadi::test::wait(GatewayService::selfUpdate("Nova", sim().host(), "pbx2.acme", "s3", 5070,
                                                "302", "pw", "201"));
    zadi::test::wait(GatewayService::selfDelete(sim().host(), "pw", "201"));

    const auto requests = sim().requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0]["path"].toString(), "/my-config");
    EXPECT_EQ(requests[0]["body"].toString(), R"({"wss_user":"201","wss_pass":"pw"})");
    EXPECT_EQ(requests[1]["path"].toString(), "/self-update");
    // Shows where each argument of selfUpdate() ends up: "Nova" is the display name, "302" the new
    // SIP user and "s3" its password, while the trailing "pw" and "201" are the credentials that
    // identify the account.
    EXPECT_EQ(requests[1]["body"].toString(),
              R"({"wss_user":"201","wss_pass":"pw","sip_host":"pbx2.acme","sip_user":"302",)"
              R"("sip_pass":"s3","sip_port":5070,"display_name":"Nova"})");
    EXPECT_EQ(requests[2]["path"].toString(), "/self-delete");
    EXPECT_EQ(requests[2]["body"].toString(), R"({"wss_user":"201","wss_pass":"pw"})");
}

TEST_F(GatewayTest, MyConfigAcceptsOnlyStatus200WithAnObject) {
    const struct {
        int status;
        QString body;
        bool present;
    } cases[] = {{200, R"({"sip_host":"pbx"})", true},
                 {201, R"({"sip_host":"pbx"})", false},
                 {204, "", false},
                 {200, "[1]", false},
                 {200, "nope", false},
                 {401, "{}", false}};
    for (const auto& c : cases) {
        sim().script("/my-config", {{"status", c.status}, {"body", c.body}});
        const auto config = zadi::test::wait(GatewayService::myConfig("201", "pw", sim().host()));
        EXPECT_EQ(bool(config), c.present) << c.status << " " << c.body.toStdString();
    }
    const QString closed = sim().command({{"cmd", "closed_host"}})["host"].toString();
    EXPECT_FALSE(zadi::test::wait(GatewayService::myConfig("201", "pw", closed)));
    // Covers the whole test, the unreachable server included: myConfig() gives an empty result
    // without a log line, whereas a failed presence is logged.
    EXPECT_TRUE(log().lines.empty());
}

TEST_F(GatewayTest, DomainAllowedIsTrueOnlyForABooleanTrue) {
    // A host of nothing but spaces counts as not given. The answer is then true without asking
    // anyone, so no request is recorded.
    EXPECT_TRUE(zadi::test::wait(GatewayService::domainAllowed("pbx.acme", "  ")));
    EXPECT_TRUE(sim().requests().isEmpty());

    const struct {
        int status;
        QString body;
        bool allowed;
    } cases[] = {{200, R"({"allowed":true})", true},
                 {200, R"({"allowed":"true"})", false},
                 {200, R"({"allowed":1})", false},
                 {201, R"({"allowed":true})", false},
                 {500, R"({"allowed":true})", false},
                 {200, R"([true])", false},
                 {200, "yes", false}};
    for (const auto& c : cases) {
        sim().script("/domain-allowed", {{"status", c.status}, {"body", c.body}});
        EXPECT_EQ(zadi::test::wait(GatewayService::domainAllowed("pbx.acme", sim().host())),
                  c.allowed)
            << c.status << " " << c.body.toStdString();
    }
    const QString closed = sim().command({{"cmd", "closed_host"}})["host"].toString();
    // An unreachable server also means not allowed, and the caller gets false rather than an
    // exception.
    EXPECT_FALSE(zadi::test::wait(GatewayService::domainAllowed("pbx.acme", closed)));
}

TEST_F(GatewayTest, DomainAllowedSendsTheDomainAsAnEncodedQueryValue) {
    sim().command({{"cmd", "allow_domain"}, {"host", "a b&c=d.acme"}});
    EXPECT_TRUE(zadi::test::wait(GatewayService::domainAllowed("a b&c=d.acme", sim().host())));
    EXPECT_FALSE(zadi::test::wait(GatewayService::domainAllowed("other.acme", sim().host())));
    const auto requests = sim().requests("/domain-allowed");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0]["method"].toString(), "GET");
    // The space, '&' and '=' are escaped as %20, %26 and %3D. Left as it is, the '&' would end the
    // value at "a b" and start a second parameter named c.
    EXPECT_EQ(requests[0]["target"].toString(), "/domain-allowed?host=a%20b%26c%3Dd.acme");
}

// The host is trimmed before it is tested for being empty, so spaces alone lead to the fallback
// just as an empty text does. A given host gets https and the port added, while the fallback
// address keeps a scheme of its own.
TEST_F(GatewayTest, BaseUrlTrimsTheHostOrFallsBack) {
    EXPECT_EQ(GatewayService::baseUrl(" pbx1.acme \t"), "https://pbx1.acme:8090");
    EXPECT_EQ(GatewayService::baseUrl(""), "http://10.0.0.9:8090");
    EXPECT_EQ(GatewayService::baseUrl("   "), "http://10.0.0.9:8090");
}

// These calls finish without any network traffic, and the trunk status is a fixed "unknown". The
// registration text can still be built and is checked as text, which fixes the order of its keys.
TEST_F(GatewayTest, DeviceRegistrationAndTrunkStatusMakeNoRequest) {
    EXPECT_EQ(zadi::test::wait(GatewayService::trunkStatus("201")), "unknown");
    zadi::test::wait(GatewayService::registerDevice("201", "push-1", sim().host()));
    zadi::test::wait(GatewayService::removeDevice("201", sim().host()));
    EXPECT_TRUE(sim().requests().isEmpty());
    EXPECT_EQ(GatewayService::deviceRegistration("201", "push-1").toStdString(),
              R"({"extension":"201","token":"push-1","platform":"linux","model":"pc-1",)"
              R"("os":"Debian GNU/Linux 12 bookworm","app_version":"0.1","brand":"quorvix"})");
}

TEST(DeviceMeta, DescribesTheDeviceAndEmptiesWhatFailed) {
    using zadi::app::DeviceMeta;
    zadi::platform::FakeDeviceInfo info;
    info.computer = "pc-1";
    info.osName = "Windows 11 Pro";
    info.osVersion = "23H2";
    info.appVersion = "1.2.3";
    EXPECT_EQ(GatewayService::describeDevice(info),
              (DeviceMeta{"pc-1", "Windows 11 Pro 23H2", "1.2.3", "quorvix"}));
    // Without a version the name stands alone; the comparison would catch a space left at its end.
    info.osVersion = "";
    EXPECT_EQ(GatewayService::describeDevice(info),
              (DeviceMeta{"pc-1", "Windows 11 Pro", "1.2.3", "quorvix"}));
    // The two sources fail separately: losing the device empties the model and the system but
    // keeps the version, and losing the package empties only the version. The brand depends on
    // neither.
    info.deviceFails = true;
    EXPECT_EQ(GatewayService::describeDevice(info), (DeviceMeta{"", "", "1.2.3", "quorvix"}));
    info.deviceFails = false;
    info.packageFails = true;
    EXPECT_EQ(GatewayService::describeDevice(info),
              (DeviceMeta{"pc-1", "Windows 11 Pro", "", "quorvix"}));
}

TEST(DeviceMeta, IsComputedOncePerProcess) {
    zadi::platform::FakeDeviceInfo info;
    info.computer = "pc-1";
    GatewayService::Settings settings;
    settings.deviceInfo = &info;
    GatewayService::configure(settings);
    const auto first = GatewayService::deviceMeta();
    // Changes the source after the first reading. Equal results therefore mean that the second
    // call answered from the stored value.
    info.computer = "pc-2";
    EXPECT_EQ(GatewayService::deviceMeta(), first);
    EXPECT_EQ(first.model, "pc-1");
    // The settings point to `info`, a local of this test, so they are reset before it is
    // destroyed.
    GatewayService::configure({});
}

} // namespace
