/*
 * Exchanges JSON with the gateway over HTTPS. A caller builds a request, `exchange` sends it, and
 * the caller then judges the status and decodes the body. A status such as 404 comes back from
 * `exchange` as an ordinary reply; it raises when the transfer itself failed. Presence,
 * configuration and domain queries turn such failures into an empty or false result, while
 * sign-up, update and deletion let them through as exceptions. The settings and the device
 * description are shared by the whole process: `configure` replaces the first and drops the
 * second.
 */
#include "gateway_service.h"

#include "app/config/brand.h"
#include "platform/app_clock.h"
#include "platform/debug_log.h"
#include "platform/json_reader.h"

#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringDecoder>

#include <QCoro/QCoroNetworkReply>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>

using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace zadi::app {

namespace {

// Being static inside a function, the settings are built on first use, whatever order the
// program's source files are initialised in.
GatewayService::Settings& mutableSettings() {
    static GatewayService::Settings settings;
    return settings;
}

// Empty until `deviceMeta` first fills it, and again after `configure`.
std::optional<DeviceMeta>& keptDeviceMeta() {
    static std::optional<DeviceMeta> meta;
    return meta;
}

// The configured clock is held as a plain pointer and not owned here, so it must outlive its use
// through the settings.
platform::Clock& clock() {
    platform::Clock* configured = GatewayService::settings().clock;
    return configured ? *configured : platform::appClock();
}

const QByteArray jsonContentType = "application/json; charset=utf-8";

// Failures of the exchange itself. Any other error of a reply that carries an HTTP status is
// Qt's name for that status (407 among the proxy errors, 5xx among the server errors, ...).
bool isTransportError(QNetworkReply::NetworkError error) {
    // The codes 1 to 199 are Qt's network and proxy errors. Proxy authentication is taken out
    // because it stands for the answered status 407. A 404 arrives as ContentNotFoundError, 203,
    // so it is outside the range and counts as an answer.
    const int code = error;
    return (code >= 1 && code <= 199 && error != QNetworkReply::ProxyAuthenticationRequiredError) ||
           error == QNetworkReply::ContentReSendError ||
           error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

// Failures to reach the server at all: name resolution, refused or unreachable connection.
bool isConnectionError(QNetworkReply::NetworkError error) {
    // `exchange` consults this only for a request that was not yet sent, because some of these
    // codes, TimeoutError among them, can also occur later in an exchange.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// A request body that cannot be rewound, so that Qt, which sends a request again by itself when
// the connection closes before any reply, reports ContentReSendError instead.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data)
        : data_(std::move(data)) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override {
        // `sent_` counts what has moved into QIODevice's own buffer, not what the reader took, so
        // both parts are added. With 10 bytes all moved to the buffer and 4 of them read, this
        // gives 0 + 6 = 6.
        return data_.size() - sent_ + QIODevice::bytesAvailable();
    }

protected:
    qint64 readData(char* out, qint64 most) override {
        // Never copies past the end: with 10 bytes held, 8 sent and 5 asked for, it copies 2. Once
        // all is sent the count is 0.
        const qint64 count = std::min(most, qint64(data_.size()) - sent_);
        std::memcpy(out, data_.constData() + sent_, size_t(count));
        sent_ += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 sent_ = 0;
};

// The method stays at the default of `HttpRequest`, and `timeout` limits only the connection
// phase, not the wait for the answer. Callers set headers and `sendOnce` on the result.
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

// The prefix brings the opening bracket and this adds the closing one: "Falha no cadastro (" with
// 500 gives "Falha no cadastro (500).".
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
    // The description may have come from the previous settings' `deviceInfo`, so it is dropped and
    // read anew at the next use.
    keptDeviceMeta().reset();
}

const GatewayService::Settings& GatewayService::settings() {
    Settings& settings = mutableSettings();
    // Filled in on reading rather than in `configure`, so settings that were never configured, or
    // were configured without a fallback, still get the brand's address.
    if (settings.fallbackBaseUrl.isEmpty())
        settings.fallbackBaseUrl = Brand::gatewayFallbackUrl();
    return settings;
}

// Expects a bare host name, since scheme and port are added here: " pbx " becomes host "pbx" on
// port 8090. A blank host selects the fallback address, which is used as it stands.
QString GatewayService::baseUrl(const QString& host) {
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        return settings().fallbackBaseUrl;
    return QStringLiteral("https://") + trimmed + QStringLiteral(":8090");
}

// Never fails on a standard exception: what cannot be read is left empty. Model and system stand
// or fall together, while the application version is read separately and survives their failure.
DeviceMeta GatewayService::describeDevice(const platform::DeviceInfo& info) {
    DeviceMeta meta;
    try {
        QString os = info.operatingSystemName();
        // The version is appended only when there is one, so no trailing blank appears: "Linux"
        // and "12" give "Linux 12".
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

// The system is asked once and the answer kept. The reference is valid only until `configure`
// drops the kept value, so code that suspends should hold a copy.
const DeviceMeta& GatewayService::deviceMeta() {
    std::optional<DeviceMeta>& kept = keptDeviceMeta();
    if (!kept)
        kept = describeDevice(deviceInfo());
    return *kept;
}

// A string gives its bare text, without JSON quotes; any other value gives its JSON form, so the
// number 5060 becomes "5060" and null becomes "null". Callers that want null to count as absent
// must test for it first.
QString jsonTextForm(const ordered_json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// `dump` raises on strings that are not valid UTF-8, which is why texts are put into a body
// through `utf8`.
QByteArray GatewayService::dumpJson(const ordered_json& value) {
    return QByteArray::fromStdString(value.dump());
}

namespace {

// The reply body as a JSON value; raises on bytes that are not UTF-8, on text that is not JSON and
// on a value past the reader's limits.
ordered_json readReply(const QByteArray& body) {
    // Stateless makes a sequence cut off at the end of the body an error, instead of holding it
    // back for a next block.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // `decode` does its work only on conversion to a string, so this assignment must come before
    // `hasError` is asked. The text itself is not used further; the JSON reader gets the original
    // bytes.
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw std::runtime_error("resposta não é UTF-8 válido");
    std::string failure;
    std::optional<ordered_json> value =
        platform::readJson(std::string_view(body.constData(), std::size_t(body.size())),
                           platform::json_limits::reply, &failure);
    if (!value)
        throw std::runtime_error(failure);
    return std::move(*value);
}

} // namespace

// Raises what `readReply` raises. The value is shared and constant, so holders can pass it on
// without copying the tree and none can change it for another.
JsonReply GatewayService::decodeJson(const QByteArray& body) {
    return std::make_shared<const ordered_json>(readReply(body));
}

QCoro::Task<HttpReply> GatewayService::exchange(HttpRequest request) {
    // A configured `exchange` replaces the whole network part, including the connection time-out
    // and the mapping of errors below.
    if (settings().exchange)
        co_return co_await settings().exchange(std::move(request));
    QNetworkAccessManager client;
    // Redirects are not followed, so a 302 reaches the caller as a status with its own body.
    client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);

    QNetworkRequest http(request.url);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!settings().extraCaCertificates.isEmpty())
        tls.addCaCertificates(settings().extraCaCertificates);
    http.setSslConfiguration(tls);
    http.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    if (request.jsonBody)
        http.setRawHeader("Content-Type", jsonContentType);
    // These come after the content type, so a caller's header of the same name would replace it.
    for (const auto& [name, value] : request.headers)
        http.setRawHeader(name, value);

    QNetworkReply* reply = nullptr;
    if (request.method == "GET") {
        reply = client.get(http);
    } else if (request.sendOnce) {
        // Streamed as it stands, with its length announced: nothing Qt could send again.
        const QByteArray body = request.jsonBody.value_or(QByteArray());
        http.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        // Without this Qt would first buffer the body of a sequential device, and could send that
        // copy again.
        http.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* device = new OneShotBody(body);
        reply = client.sendCustomRequest(http, request.method, device);
        // The reply exists only after the send call. It is a child of `client`, so the device goes
        // away with both when this coroutine ends, also when it ends by raising.
        device->setParent(reply);
    } else {
        reply =
            client.sendCustomRequest(http, request.method, request.jsonBody.value_or(QByteArray()));
    }

    // The time-out covers establishing the connection (TCP and TLS) only: the request is sent
    // once the connection is up, and from then on the exchange may take as long as it takes.
    bool connected = false;
    bool timedOut = false;
    // The callback refers to variables of this coroutine, so the timer is cancelled once the reply
    // is finished. The abort is queued, which lets the callback return before the reply reports
    // its end.
    platform::TimerHandle connectTimer =
        clock().singleShot(request.connectTimeout, [&timedOut, &connected, reply] {
            if (connected)
                return;
            timedOut = true;
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [&connected, &connectTimer] {
        connected = true;
        connectTimer.cancel();
    });

    co_await reply;
    // Needed when the exchange ended without `requestSent`, as after a refused connection, where
    // the timer would still be running.
    connectTimer.cancel();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested first because the abort gives the reply a cancellation error, which the tests below
    // would report as some other failure.
    if (timedOut)
        throw GatewayError(gateway_text::noConnection);
    // A status alone is not enough: when the connection breaks in the middle of a body the reply
    // carries 200 and a transport error, and the partial body must not pass for an answer.
    if (status.isValid() && !isTransportError(error))
        co_return HttpReply{status.toInt(), reply->readAll()};
    // The user is told there is no connection only if the request never went out, or if Qt wanted
    // to send a one-shot body again. Other failures, such as a failed TLS handshake, keep Qt's own
    // text.
    if ((!connected && isConnectionError(error)) || error == QNetworkReply::ContentReSendError)
        throw GatewayError(gateway_text::noConnection);
    throw std::runtime_error(reply->errorString().toStdString());
}

// Gives the reply object, or an empty pointer for a status from 400 up, a reply that is not an
// object, or any standard exception raised inside the `try`, which is only logged. One failed beat
// therefore does not disturb the caller.
QCoro::Task<JsonReply> GatewayService::sendPresence(PresenceBeat beat) {
    const DeviceMeta meta = deviceMeta();
    // Taken before the body is built, so the measured time covers building, sending and decoding.
    // A steady clock is used because changes of the wall time must not distort the difference.
    const platform::SteadyTime started = clock().steadyNow();
    try {
        ordered_json body = ordered_json::object();
        body["extension"] = utf8(beat.extension);
        body["platform"] = utf8(platformName());
        body.update(deviceMetaJson(meta));
        body["rtt_ms"] = beat.rttMs;
        body["in_call"] = beat.inCall;
        body["call_rtt_ms"] = beat.callRttMs;
        body["jitter_ms"] = beat.jitterMs;
        body["loss_pct"] = beat.lossPct;
        if (!beat.deviceId.isEmpty())
            body["device_id"] = utf8(beat.deviceId);
        body["applied_settings_version"] = beat.appliedSettingsVersion;
        body["applied_provision_version"] = beat.appliedProvisionVersion;
        body["perms_missing"] = ordered_json::array();
        std::string audioFailure;
        std::optional<ordered_json> audio =
            platform::readJson(beat.audioJson, platform::json_limits::stored, &audioFailure);
        // Audio data that cannot be read stops the beat before anything is sent; the reason goes
        // to the log.
        if (!audio)
            throw std::runtime_error(audioFailure);
        body["audio"] = std::move(*audio);
        if (!beat.echoCanceller.isEmpty())
            body["echo_canceller"] = utf8(beat.echoCanceller);

        HttpRequest request = jsonPost(baseUrl(beat.host) + QStringLiteral("/presence"), body, 8s);
        if (!beat.deviceToken.isEmpty())
            request.headers.append({"X-Device-Token", beat.deviceToken.toUtf8()});
        const HttpReply reply = co_await exchange(std::move(request));
        if (reply.status >= 400)
            co_return JsonReply{};
        ordered_json decoded = readReply(reply.body);
        if (!decoded.is_object())
            co_return JsonReply{};
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(clock().steadyNow() - started);
        // Added to the server's own members for the caller: a start at 1000 ms and a decoded reply
        // at 1042 ms give 42.
        decoded["_rtt_ms"] = static_cast<qint64>(elapsed.count());
        co_return std::make_shared<const ordered_json>(std::move(decoded));
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("Presence falhou: ") + QString::fromUtf8(error.what()));
    }
    co_return JsonReply{};
}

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

// Returns the provisioning text, never an empty one. The specific statuses are tested before the
// general limit of 400, which would otherwise catch them and show a bare number instead of their
// own message.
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
    // The request creates something on the server, so Qt must not repeat it by itself after a lost
    // connection.
    request.sendOnce = true;

    const HttpReply reply = co_await exchange(std::move(request));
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
    if (decoded->is_object()) {
        const auto member = decoded->find("provisioning_text");
        // A null member leaves `text` empty and so counts as an invalid reply. A provisioning text
        // sent as a JSON object instead of a string is accepted and turned into its JSON form.
        if (member != decoded->end() && !member->is_null())
            text = jsonTextForm(*member);
    }
    if (text.isEmpty())
        throw GatewayError(gateway_text::invalidCentralReply);
    co_return text;
}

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
    // A 401 ends the deletion without an error, unlike in `selfUpdate`; other statuses from 400 up
    // raise.
    if (reply.status != 401 && reply.status >= 400)
        throw GatewayError(statusMessage("Falha ao excluir (", reply.status));
}

// A `GatewayError` carries a text meant for the user; any other exception offers only its
// `what()`, read as UTF-8.
QString failureText(const std::exception& error) {
    if (const auto* gateway = dynamic_cast<const GatewayError*>(&error))
        return gateway->message();
    return QString::fromUtf8(error.what());
}

// Gives a pointer only for status 200 with a JSON object. Every other outcome, network failures
// included, is an empty pointer, so the caller cannot tell a wrong password from a missing
// connection.
QCoro::Task<JsonReply> GatewayService::myConfig(QString accountUser, QString accountPassword,
                                                QString host) {
    try {
        ordered_json body = ordered_json::object();
        body["wss_user"] = utf8(accountUser);
        body["wss_pass"] = utf8(accountPassword);
        const HttpReply reply =
            co_await exchange(jsonPost(baseUrl(host) + QStringLiteral("/my-config"), body, 12s));
        if (reply.status != 200)
            co_return JsonReply{};
        JsonReply decoded = decodeJson(reply.body);
        if (decoded->is_object())
            co_return decoded;
    } catch (const std::exception&) {
    }
    co_return JsonReply{};
}

// With a blank central host there is nobody to ask and the domain is allowed. Once a host is
// given, only a clear yes counts: failures, other statuses and odd replies all mean no.
QCoro::Task<bool> GatewayService::domainAllowed(QString domain, QString centralHost) {
    if (centralHost.trimmed().isEmpty())
        co_return true;
    try {
        HttpRequest request;
        request.method = "GET";
        // Encoding keeps the domain a single query value: "a&b" is sent as "a%26b" and cannot
        // start a second parameter.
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
        // Only the JSON value true passes; the string "true" or the number 1 does not.
        co_return allowed != decoded->end() && allowed->is_boolean() && allowed->get<bool>();
    } catch (const std::exception&) {
    }
    co_return false;
}

} // namespace zadi::app
