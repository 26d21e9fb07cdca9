/*
 * Speaks JSON over HTTP with the central gateway. Each request is built as an ordered object and
 * passes through `exchange`, which turns transport failures into user-readable errors; the callers
 * then judge the status and decode the body. The sign-up, update and delete calls throw on
 * failure, while presence, configuration and domain checks swallow errors raised during the
 * exchange and return an empty reply or false. Settings and the device description are
 * process-wide state, replaced together by `configure`.
 */
#include "gateway_service.h"

#include "app/config/brand.h"
#include "platform/app_clock.h"
#include "platform/debug_log.h"
#include "platform/json_reader.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <algorithm>

using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace zadi::app {

namespace {

GatewayService::Settings& mutableSettings() {
    static GatewayService::Settings settings;
    return settings;
}

// Holds the description once it has been read, so the system is not queried for every presence
// beat.
std::optional<DeviceMeta>& keptDeviceMeta() {
    static std::optional<DeviceMeta> meta;
    return meta;
}

platform::Clock& clock() {
    platform::Clock* configured = GatewayService::settings().clock;
    return configured ? *configured : platform::appClock();
}

// The timeout is set as the connect timeout only.
HttpRequest jsonPost(const QString& url, const ordered_json& body, platform::Duration timeout) {
    HttpRequest request;
    request.url = QUrl(url);
    request.jsonBody = GatewayService::dumpJson(body);
    request.connectTimeout = timeout;
    return request;
}

std::string utf8(const QString& text) {
    return text.toStdString();
}

ordered_json deviceMetaJson(const DeviceMeta& meta) {
    ordered_json json = ordered_json::object();
    json["model"] = utf8(meta.model);
    json["os"] = utf8(meta.os);
    json["app_version"] = utf8(meta.appVersion);
    json["brand"] = utf8(meta.brand);
    return json;
}

// The prefix must bring the opening parenthesis: "Falha ao salvar (" with 500 becomes "Falha ao
// salvar (500).".
QString statusMessage(const char* prefix, int status) {
    return QString::fromUtf8(prefix) + QString::number(status) + QStringLiteral(").");
}

const platform::DeviceInfo& deviceInfo() {
    static const platform::SystemDeviceInfo system;
    const platform::DeviceInfo* configured = GatewayService::settings().deviceInfo;
    return configured ? *configured : system;
}

} // namespace

void GatewayService::configure(Settings settings) {
    mutableSettings() = std::move(settings);
    // The new settings may name another device source, so the description made from the old one
    // must go.
    keptDeviceMeta().reset();
}

const GatewayService::Settings& GatewayService::settings() {
    // Filled in on access rather than in `configure`, so settings installed without a fallback
    // address still get the brand's.
    Settings& settings = mutableSettings();
    if (settings.fallbackBaseUrl.isEmpty())
        settings.fallbackBaseUrl = Brand::gatewayFallbackUrl();
    return settings;
}

// Expects a bare host name: scheme and port are added here, so a host that already carries a port
// would end up with two. The fallback address is returned unchanged.
QString GatewayService::baseUrl(const QString& host) {
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        return settings().fallbackBaseUrl;
    return QStringLiteral("https://") + trimmed + QStringLiteral(":8090");
}

DeviceMeta GatewayService::describeDevice(const platform::DeviceInfo& info) {
    DeviceMeta meta;
    // Two separate attempts, so that failing to read the system does not lose the application
    // version, and the reverse. Model and system are cleared together, which leaves no half-read
    // pair.
    try {
        QString os = info.operatingSystemName();
        if (const QString version = info.operatingSystemDisplayVersion(); !version.isEmpty())
            os += QLatin1Char(' ') + version;
        meta.model = info.computerName();
        meta.os = os;
    } catch (const std::exception&) {
        meta.model.clear();
        meta.os.clear();
    }
    try {
        meta.appVersion = info.applicationVersion();
    } catch (const std::exception&) {
        meta.appVersion.clear();
    }
    meta.brand = QStringLiteral("quorvix");
    return meta;
}

QString GatewayService::platformName() {
    return deviceInfo().platform();
}

const DeviceMeta& GatewayService::deviceMeta() {
    // Described on first use and kept until `configure` clears it; the returned reference is valid
    // only until then.
    std::optional<DeviceMeta>& kept = keptDeviceMeta();
    if (!kept)
        kept = describeDevice(deviceInfo());
    return *kept;
}

QByteArray GatewayService::dumpJson(const ordered_json& value) {
    return QByteArray::fromStdString(value.dump());
}

namespace {

// The reply body as a JSON value; raises on bytes that are not UTF-8, on text that is not JSON and
// on a value past the reader's limits.
ordered_json readReply(const QByteArray& body) {
    // Stateless makes a sequence cut off at the end of the body an error instead of a remainder
    // kept for a next chunk. The decoder works only when its result is converted to a `QString`,
    // so `text` is needed for `hasError` to mean anything.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw std::runtime_error("resposta não é UTF-8 válido");
    std::string failure;
    // Parses the original bytes; the decoding above serves only as the check.
    std::optional<ordered_json> value =
        platform::readJson(std::string_view(body.constData(), std::size_t(body.size())),
                           platform::json_limits::reply, &failure);
    if (!value)
        throw std::runtime_error(failure);
    return std::move(*value);
}

} // namespace

// Throws what `readReply` throws, so callers need a handler of their own. The value is shared and
// constant: copies of the reply are cheap and none can alter it for the others.
JsonReply GatewayService::decodeJson(const QByteArray& body) {
    return std::make_shared<const ordered_json>(readReply(body));
}

QCoro::Task<HttpReply> GatewayService::exchange(HttpRequest request) {
    // A configured exchange replaces the network entirely, and what it throws goes out without the
    // translation below.
    if (settings().exchange)
        co_return co_await settings().exchange(std::move(request));
    // Copied now because `request` is moved away before the failure handler needs the flag.
    const bool sendOnce = request.sendOnce;
    HttpClientSettings client;
    client.clock = &clock();
    client.extraCaCertificates = settings().extraCaCertificates;
    try {
        co_return co_await runHttpExchange(std::move(request), std::move(client));
    } catch (const HttpFailure& failure) {
        switch (failure.kind()) {
        case HttpFailure::Kind::Unreachable:
            throw GatewayError(gateway_text::noConnection);
        case HttpFailure::Kind::TimedOut:
            throw GatewayError(gateway_text::timedOut);
        // The connection closed before any answer. A request marked `sendOnce` reports this as no
        // connection; for others the transport's own text is thrown below.
        case HttpFailure::Kind::ClosedUnheard:
            if (sendOnce)
                throw GatewayError(gateway_text::noConnection);
            break;
        case HttpFailure::Kind::Refused:
        case HttpFailure::Kind::Other:
            break;
        }
        throw std::runtime_error(failure.what());
    }
}

// Parameters are taken by value, here and in the other coroutines, because references could dangle
// once the coroutine has suspended.
QCoro::Task<JsonReply> GatewayService::sendPresence(PresenceBeat beat) {
    const DeviceMeta meta = deviceMeta();
    const platform::SteadyTime started = clock().steadyNow();
    try {
        ordered_json body = ordered_json::object();
        body["extension"] = utf8(beat.extension);
        body["platform"] = utf8(platformName());
        // Merges model, system, version and brand into the top level of the body, not as a nested
        // object.
        body.update(deviceMetaJson(meta));
        body["rtt_ms"] = beat.rttMs;
        body["in_call"] = beat.inCall;
        body["call_rtt_ms"] = beat.callRttMs;
        body["jitter_ms"] = beat.jitterMs;
        body["loss_pct"] = beat.lossPct;
        // Left out altogether when unknown, rather than sent as an empty string; the echo
        // canceller below is treated alike.
        if (!beat.deviceId.isEmpty())
            body["device_id"] = utf8(beat.deviceId);
        body["applied_settings_version"] = beat.appliedSettingsVersion;
        body["applied_provision_version"] = beat.appliedProvisionVersion;
        body["perms_missing"] = ordered_json::array();
        std::string audioFailure;
        // The audio report arrives as JSON text and is parsed so that it is embedded as a value,
        // not as a quoted string. Text that cannot be read abandons the beat before anything is
        // sent, with a log line.
        std::optional<ordered_json> audio =
            platform::readJson(beat.audioJson, platform::json_limits::stored, &audioFailure);
        if (!audio)
            throw std::runtime_error(audioFailure);
        body["audio"] = std::move(*audio);
        if (!beat.echoCanceller.isEmpty())
            body["echo_canceller"] = utf8(beat.echoCanceller);

        HttpRequest request = jsonPost(baseUrl(beat.host) + QStringLiteral("/presence"), body, 8s);
        if (!beat.deviceToken.isEmpty())
            request.headers.append({"X-Device-Token", beat.deviceToken.toUtf8()});
        const HttpReply reply = co_await exchange(std::move(request));
        // Refusals and replies that are no object give an empty reply without a log line; only
        // exceptions are logged.
        if (reply.status >= 400)
            co_return JsonReply{};
        ordered_json decoded = readReply(reply.body);
        if (!decoded.is_object())
            co_return JsonReply{};
        // Measured from before the body was built until after the reply was decoded, so it is
        // slightly more than the network time. From 1000 ms to 1120 ms on the steady clock,
        // `_rtt_ms` is 120. It overwrites a member of that name sent by the server.
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock().steadyNow() - started);
        decoded["_rtt_ms"] = static_cast<qint64>(elapsed.count());
        co_return std::make_shared<const ordered_json>(std::move(decoded));
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("Presence falhou: ") + QString::fromUtf8(error.what()));
    }
    co_return JsonReply{};
}

// Returns the finished bytes, with the device description merged beside the extension, token and
// platform.
QByteArray GatewayService::deviceRegistration(const QString& extension, const QString& pushToken) {
    ordered_json body = ordered_json::object();
    body["extension"] = utf8(extension);
    body["token"] = utf8(pushToken);
    body["platform"] = utf8(platformName());
    body.update(deviceMetaJson(deviceMeta()));
    return dumpJson(body);
}

QCoro::Task<void> GatewayService::registerDevice(QString extension, QString pushToken,
                                                 QString host) {
    co_await _send(baseUrl(host), QStringLiteral("/devices"),
                   deviceRegistration(extension, pushToken));
}

QCoro::Task<void> GatewayService::removeDevice(QString device, QString host) {
    co_await _send(baseUrl(host), QStringLiteral("/devices/") + device);
}

QCoro::Task<void> GatewayService::_send(QString, QString, QByteArray) {
    co_return;
}

QCoro::Task<QString> GatewayService::trunkStatus(QString) {
    co_return QStringLiteral("unknown");
}

// Returns the provisioning text and never an empty one: each way of not getting it ends in an
// exception.
QCoro::Task<QString> GatewayService::selfProvision(QString centralHost, QString clientName,
                                                   QString displayName, QString signupCode,
                                                   QString sipHost, QString sipPassword,
                                                   int sipPort, QString sipUser) {
    ordered_json body = ordered_json::object();
    body["client_name"] = utf8(clientName);
    body["sip_host"] = utf8(sipHost);
    body["sip_user"] = utf8(sipUser);
    body["sip_pass"] = utf8(sipPassword);
    body["sip_port"] = sipPort;
    body["display_name"] = utf8(displayName);
    body["brand"] = "quorvix";
    HttpRequest request =
        jsonPost(baseUrl(centralHost) + QStringLiteral("/self-provision"), body, 15s);
    request.headers.append({"X-Signup-Token", signupCode.toUtf8()});
    // Makes `exchange` report a connection closed without an answer as no connection.
    request.sendOnce = true;

    const HttpReply reply = co_await exchange(std::move(request));
    // The specific statuses must be tested before the general check for 400 and above, which would
    // otherwise catch them with a bare number.
    if (reply.status == 401 || reply.status == 503)
        throw GatewayError(gateway_text::signupUnavailable);
    if (reply.status == 403)
        throw GatewayError(gateway_text::pbxNotAllowedSignup);
    if (reply.status >= 400)
        throw GatewayError(statusMessage("Falha no cadastro (", reply.status));

    // A body that is not JSON (a proxy's error page, say) is an invalid reply like any other:
    // the user gets the Portuguese message, never the parser's.
    JsonReply decoded;
    try {
        decoded = decodeJson(reply.body);
    } catch (const std::exception&) {
        throw GatewayError(gateway_text::invalidCentralReply);
    }
    QString text;
    // A reply that is no object, lacks the member or has it as null leaves `text` empty, and all
    // three end in the same error below.
    if (decoded->is_object()) {
        const auto member = decoded->find("provisioning_text");
        if (member != decoded->end() && !member->is_null())
            text = jsonTextForm(*member);
    }
    if (text.isEmpty())
        throw GatewayError(gateway_text::invalidCentralReply);
    co_return text;
}

// The `wss_` pair identifies the account and the `sip_` fields carry the new settings. Nearly all
// parameters are strings, so swapped arguments would still compile.
QCoro::Task<void> GatewayService::selfUpdate(QString displayName, QString host, QString sipHost,
                                             QString sipPassword, int sipPort, QString sipUser,
                                             QString accountPassword, QString accountUser) {
    ordered_json body = ordered_json::object();
    body["wss_user"] = utf8(accountUser);
    body["wss_pass"] = utf8(accountPassword);
    body["sip_host"] = utf8(sipHost);
    body["sip_user"] = utf8(sipUser);
    body["sip_pass"] = utf8(sipPassword);
    body["sip_port"] = sipPort;
    body["display_name"] = utf8(displayName);
    HttpRequest request = jsonPost(baseUrl(host) + QStringLiteral("/self-update"), body, 15s);
    request.sendOnce = true;
    const HttpReply reply = co_await exchange(std::move(request));
    // Success is any status below 400; the reply's body is not read.
    if (reply.status == 403)
        throw GatewayError(gateway_text::pbxNotAllowed);
    if (reply.status == 401)
        throw GatewayError(gateway_text::badCredential);
    if (reply.status >= 400)
        throw GatewayError(statusMessage("Falha ao salvar (", reply.status));
}

QCoro::Task<void> GatewayService::selfDelete(QString host, QString accountPassword,
                                             QString accountUser) {
    ordered_json body = ordered_json::object();
    body["wss_user"] = utf8(accountUser);
    body["wss_pass"] = utf8(accountPassword);
    HttpRequest request = jsonPost(baseUrl(host) + QStringLiteral("/self-delete"), body, 15s);
    request.sendOnce = true;
    const HttpReply reply = co_await exchange(std::move(request));
    // A 401 counts as done, so the caller goes on as after a deletion, whereas 404 throws "Falha
    // ao excluir (404).".
    if (reply.status != 401 && reply.status >= 400)
        throw GatewayError(statusMessage("Falha ao excluir (", reply.status));
}

// The dynamic type decides, so the exception must be caught by reference; a copy made as
// `std::exception` would lose the gateway's message.
QString failureText(const std::exception& error) {
    if (const auto* gateway = dynamic_cast<const GatewayError*>(&error))
        return gateway->message();
    return QString::fromUtf8(error.what());
}

QCoro::Task<JsonReply> GatewayService::myConfig(QString accountUser, QString accountPassword,
                                                QString host) {
    try {
        ordered_json body = ordered_json::object();
        body["wss_user"] = utf8(accountUser);
        body["wss_pass"] = utf8(accountPassword);
        const HttpReply reply =
            co_await exchange(jsonPost(baseUrl(host) + QStringLiteral("/my-config"), body, 12s));
        // Only 200 will do here, so even a 204 gives an empty reply. Callers must test for null,
        // since refusal, network failure and malformed JSON all look the same.
        if (reply.status != 200)
            co_return JsonReply{};
        JsonReply decoded = decodeJson(reply.body);
        if (decoded->is_object())
            co_return decoded;
    } catch (const std::exception&) {
    }
    co_return JsonReply{};
}

QCoro::Task<bool> GatewayService::domainAllowed(QString domain, QString centralHost) {
    // Without a central host there is nobody to ask, and each domain is allowed. Once a host is
    // set, the rule turns round: whatever goes wrong means no.
    if (centralHost.trimmed().isEmpty())
        co_return true;
    try {
        HttpRequest request;
        // Encoding keeps characters such as "&" inside the parameter, so "a&b" is sent as "a%26b".
        // Strict mode stops `QUrl` from repairing a malformed address on its own.
        request.method = "GET";
        request.url = QUrl(baseUrl(centralHost) + QStringLiteral("/domain-allowed?host=") +
                               QString::fromLatin1(QUrl::toPercentEncoding(domain)),
                           QUrl::StrictMode);
        request.connectTimeout = 10s;
        const HttpReply reply = co_await exchange(std::move(request));
        if (reply.status != 200)
            co_return false;
        const JsonReply decoded = decodeJson(reply.body);
        if (!decoded->is_object())
            co_return false;
        const auto allowed = decoded->find("allowed");
        // Only a JSON `true` allows the domain; the string "true" or the number 1 does not. The
        // order matters, because the end iterator must not be dereferenced and `get<bool>` throws
        // on other types.
        co_return allowed != decoded->end() && allowed->is_boolean() && allowed->get<bool>();
    } catch (const std::exception&) {
    }
    co_return false;
}

} // namespace zadi::app
