/*
 * Pairs the device with the central server and carries out what its replies ask for. init()
 * restores the stored state and sets the device id that the requests then send as it stands.
 * startPairing() obtains a code, poll() turns a bound answer into a token, and both poll() and
 * onPresenceReply() pass replies to _applyDesired(), which compares versions and runs the two
 * handlers. Requests go through _post(), which turns failures into an empty reply; a version of
 * the wrong type instead throws MalformedReply, which the QML entry points catch.
 */
#include "remote_config.h"

#include "platform/debug_log.h"
#include "platform/json_reader.h"

#include <nlohmann/json.hpp>

#include <limits>

using nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace zadi::app {

namespace {

// The member's text form, or "" when it is absent or null.
QString textOf(const ordered_json& object, const char* key) {
    const auto member = object.find(key);
    if (member == object.end() || member->is_null())
        return {};
    return jsonTextForm(*member);
}

// An optional integer member: -1 (or `absent`) when missing or null; anything but an integer
// fails the whole reply.
qint64 integerOf(const ordered_json& object, const char* key, qint64 absent) {
    const auto member = object.find(key);
    if (member == object.end() || member->is_null())
        return absent;
    // The JSON library holds a non-negative literal as unsigned, so a plain 7 takes this branch. A
    // value above 9223372036854775807 fails the bound and also the next test, and so throws
    // instead of wrapping to a negative version.
    if (member->is_number_unsigned() &&
        member->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max()))
        return qint64(member->get<std::uint64_t>());
    // is_number_integer() is true for unsigned values too; without the second condition an
    // oversized one would be converted here. What remains is negative integers, while 7.0 and "7"
    // fall through to the throw.
    if (member->is_number_integer() && !member->is_number_unsigned())
        return member->get<qint64>();
    throw MalformedReply(std::string("resposta malformada: \"") + key + "\" não é inteiro");
}

// -1 stands for a version the reply does not carry, the same value the applied versions start
// with.
struct DesiredVersions {
    qint64 settings;
    qint64 provision;
};

// Reads both members before returning, so one of the wrong type throws before a caller has acted
// on the other.
DesiredVersions desiredVersions(const ordered_json& reply) {
    return {integerOf(reply, "settings_version", -1), integerOf(reply, "provision_version", -1)};
}

// A JSON value as QML reads it (the same types as QJsonValue::toVariant). The reader bounds the
// depth of every value, so the recursion is bounded too.
QVariant toVariant(const ordered_json& value) {
    switch (value.type()) {
    case ordered_json::value_t::boolean:
        return value.get<bool>();
    case ordered_json::value_t::number_integer:
        return qlonglong(value.get<std::int64_t>());
    case ordered_json::value_t::number_unsigned:
        if (value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qlonglong>::max()))
            return qlonglong(value.get<std::uint64_t>());
        // Too large for a signed 64-bit integer, so precision is given up rather than the sign:
        // 18446744073709551615 becomes about 1.8e19.
        return double(value.get<std::uint64_t>());
    case ordered_json::value_t::number_float:
        return value.get<double>();
    case ordered_json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case ordered_json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const ordered_json& element : value)
            list.append(toVariant(element));
        return list;
    }
    case ordered_json::value_t::object: {
        QVariantMap map;
        // QVariantMap sorts by key, so the member order that ordered_json kept is lost here.
        for (const auto& [key, member] : value.items())
            map.insert(QString::fromStdString(key), toVariant(member));
        return map;
    }
    default:
        // Null becomes a valid QVariant holding nullptr, which keeps the member in its map and
        // distinct from an invalid QVariant.
        return QVariant::fromValue(nullptr);
    }
}

// A value that is not an object would give an empty map, so both callers check is_object() first.
QVariantMap toVariantMap(const ordered_json& object) {
    return toVariant(object).toMap();
}

QString describe(const std::exception& error) {
    if (const auto* gateway = dynamic_cast<const GatewayError*>(&error))
        return gateway->message();
    return QString::fromUtf8(error.what());
}

} // namespace

RemoteConfig::RemoteConfig(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , deps_(std::move(dependencies)) {
    // Filled in once here, so init() can use the pointer without a check.
    if (!deps_.random)
        deps_.random = &platform::systemSecureRandom();
}

QCoro::Task<void> RemoteConfig::init() {
    platform::Preferences& store = *deps_.preferences;
    deviceId_ = store.getString(remote_config_keys::deviceId).value_or(QString());
    // An empty stored id counts as missing. A new one is written at once, so that the next start
    // reads the same id.
    if (deviceId_.isEmpty()) {
        deviceId_ = deps_.random->hex(16);
        store.setString(remote_config_keys::deviceId, deviceId_);
    }

    settings_.clear();
    if (const auto stored = store.getString(remote_config_keys::settings)) {
        const std::optional<ordered_json> value =
            platform::readJson(stored->toStdString(), platform::json_limits::stored);
        // Unreadable text or a value that is not an object leaves the settings empty. The applied
        // versions are not stored, so after a restart settings that arrive with a version are
        // handed to the handler again even if they equal these.
        if (value && value->is_object())
            settings_ = toVariantMap(*value);
    }

    // Last: the token's key comes from the credential store, which may wait for its user.
    token_.clear();
    if (const auto stored = store.getString(remote_config_keys::deviceToken);
        stored && !stored->isEmpty()) {
        // When no token comes back the device counts as unpaired, but the stored form stays in the
        // preferences for a later start.
        token_ = (co_await deps_.tokenProtector->unprotect(*stored)).value_or(QString());
        platform::DebugLog::registerSecret(token_);
    }
}

// An exception, a status of 400 or more and a body that is not an object all give the same empty
// reply, so callers cannot tell them apart. The parameters are taken by value because the
// coroutine still needs them after it has been suspended.
QCoro::Task<JsonReply> RemoteConfig::_post(QString path, QByteArray body) {
    try {
        HttpRequest request;
        request.url =
            QUrl(QStringLiteral("https://") + deps_.centralHost + QStringLiteral(":8090") + path);
        request.jsonBody = std::move(body);
        request.connectTimeout = 10s;
        const HttpReply reply = co_await GatewayService::exchange(std::move(request));
        if (reply.status >= 400) {
            platform::debugLog(QStringLiteral("RemoteConfig ") + path + QStringLiteral(" -> ") +
                               QString::number(reply.status));
            co_return JsonReply{};
        }
        JsonReply decoded = GatewayService::decodeJson(reply.body);
        if (decoded->is_object())
            co_return decoded;
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("RemoteConfig ") + path + QStringLiteral(" falhou: ") +
                           describe(error));
    }
    co_return JsonReply{};
}

QCoro::Task<bool> RemoteConfig::startPairing() {
    if (!available())
        co_return false;
    const DeviceMeta& meta = GatewayService::deviceMeta();
    ordered_json body = ordered_json::object();
    body["device_id"] = deviceId_.toStdString();
    body["platform"] = GatewayService::platformName().toStdString();
    body["model"] = meta.model.toStdString();
    body["os"] = meta.os.toStdString();
    body["app_version"] = meta.appVersion.toStdString();
    body["brand"] = meta.brand.toStdString();

    const JsonReply reply =
        co_await _post(QStringLiteral("/pair/start"), GatewayService::dumpJson(body));
    if (!reply)
        co_return false;
    // The device is already bound, so there is no code to show and true comes with an empty code_.
    // The token is not read here; it arrives through poll().
    if (textOf(*reply, "status") == QLatin1String("bound")) {
        code_.clear();
        emit changed();
        co_return true;
    }
    const QString code = textOf(*reply, "code");
    // A wrong type throws at this point, before code_ is touched.
    integerOf(*reply, "expires_in", 0); // checked for its type only
    // Twelve characters pass and thirteen are refused; the code held before then stays as it was.
    if (code.size() > pairingCodeLength) {
        // Nobody reads out a code that does not fit on the screen.
        platform::debugLog(
            QStringLiteral("RemoteConfig /pair/start: código de %1 caracteres").arg(code.size()));
        co_return false;
    }
    code_ = code;
    emit changed();
    co_return !code_.isEmpty();
}

QCoro::Task<QString> RemoteConfig::poll() {
    if (!available())
        co_return QStringLiteral("unavailable");
    // The pairing screen polls every 5 s; a server slower than that would otherwise collect one
    // more waiting connection every tick.
    if (polling_)
        co_return QStringLiteral("aguardando");
    polling_ = true;
    // The destructor clears the flag on every way out, including an exception from the code below.
    // Otherwise a single malformed reply would make each later poll answer "aguardando".
    struct PollEnd {
        bool& polling;
        ~PollEnd() { polling = false; }
    } pollEnd{polling_};
    ordered_json body = ordered_json::object();
    body["device_id"] = deviceId_.toStdString();
    const JsonReply reply =
        co_await _post(QStringLiteral("/pair/poll"), GatewayService::dumpJson(body));
    if (!reply)
        co_return QStringLiteral("erro");

    const QString status = textOf(*reply, "status");
    if (status == QLatin1String("bound")) {
        desiredVersions(*reply); // a malformed reply changes nothing, not even the token
        const QString token = textOf(*reply, "token");
        // The token is stored before the handlers run, so they already find the device paired. A
        // reply without a token leaves the present one in place.
        if (!token.isEmpty())
            co_await storeToken(token);
        co_await _applyDesired(reply);
        emit changed();
    } else if (status == QLatin1String("revoked") || status == QLatin1String("unknown")) {
        co_await _forgetToken();
    }
    co_return status;
}

QCoro::QmlTask RemoteConfig::requestCode() {
    // The object is passed as a parameter and not captured: the lambda is gone once this function
    // returns, while parameters live on in the coroutine.
    return [](RemoteConfig* self) -> QCoro::Task<QVariant> {
        try {
            co_return QVariant(co_await self->startPairing());
        } catch (const std::exception& error) {
            platform::debugLog(QStringLiteral("RemoteConfig /pair/start falhou: ") +
                               QString::fromUtf8(error.what()));
            // An invalid QVariant reaches QML as undefined, which keeps a malformed reply apart
            // from a plain false.
            co_return QVariant();
        }
    }(this);
}

QCoro::Task<QString> RemoteConfig::pollAnswer() {
    try {
        co_return co_await poll();
    } catch (const std::exception& error) {
        platform::debugLog(QStringLiteral("RemoteConfig /pair/poll falhou: ") +
                           QString::fromUtf8(error.what()));
    }
    co_return QStringLiteral("erro");
}

QCoro::QmlTask RemoteConfig::pollStatus() {
    return [](RemoteConfig* self) -> QCoro::Task<QVariant> {
        co_return QVariant(co_await self->pollAnswer());
    }(this);
}

// An "auth" that is missing or has another value changes nothing. A malformed version in an "ok"
// reply throws to the caller, since nothing here catches it.
QCoro::Task<void> RemoteConfig::onPresenceReply(JsonReply reply) {
    if (!reply || !reply->is_object())
        co_return;
    const QString auth = textOf(*reply, "auth");
    if (auth == QLatin1String("revoked")) {
        co_await _forgetToken();
        emit changed();
    } else if (auth == QLatin1String("ok")) {
        co_await _applyDesired(std::move(reply));
    }
}

QCoro::Task<void> RemoteConfig::_applyDesired(JsonReply reply) {
    // Both versions are checked before a handler runs, so a malformed reply cannot be half
    // applied.
    const DesiredVersions versions = desiredVersions(*reply);
    const QString text = textOf(*reply, "provisioning_text");

    // The test is for a difference, not for a higher number: with 5 applied, 5 is skipped but 4 is
    // applied, so the server can go back to an earlier version.
    if (!text.isEmpty() && versions.provision != appliedProvisionVersion_) {
        try {
            if (onProvision)
                co_await onProvision(text);
            // Recorded only once the handler has finished. If it throws, the old version stays and
            // the next reply with this text tries again; with no handler set the version counts as
            // applied.
            appliedProvisionVersion_ = versions.provision;
        } catch (const std::exception& error) {
            platform::debugLog(QStringLiteral("provisionamento remoto falhou: ") + describe(error));
        }
    }

    // The iterator points into the reply, which this coroutine's own parameter keeps alive while
    // the handler waits.
    const auto desired = reply->find("settings");
    if (desired != reply->end() && desired->is_object() &&
        versions.settings != appliedSettingsVersion_) {
        // Replaced before the handler runs and kept even if it fails; only the applied version and
        // the stored copy wait for success.
        settings_ = toVariantMap(*desired);
        bool applied = false;
        try {
            if (onSettings)
                co_await onSettings(settings_);
            applied = true;
        } catch (const std::exception& error) {
            platform::debugLog(QStringLiteral("settings remoto falhou: ") + describe(error));
        }
        // Placed after the try block, so a failure of the store reaches the caller and is not
        // logged as a handler failure.
        if (applied) {
            appliedSettingsVersion_ = versions.settings;
            deps_.preferences->setString(remote_config_keys::settings,
                                         QString::fromStdString(desired->dump()));
        }
    }
    emit changed();
}

// Setting the versions back to -1 lets the next pairing apply its configuration even when the
// numbers are the same as before. The settings, in memory and stored, are left alone; reset()
// removes those.
QCoro::Task<void> RemoteConfig::_forgetToken() {
    token_.clear();
    appliedSettingsVersion_ = -1;
    appliedProvisionVersion_ = -1;
    deps_.preferences->remove(remote_config_keys::deviceToken);
    co_return;
}

// Listeners are told once, after everything is cleared, so they never see a half reset state.
// onSettings is not called with the emptied settings.
QCoro::Task<void> RemoteConfig::reset() {
    co_await _forgetToken();
    code_.clear();
    settings_.clear();
    deps_.preferences->remove(remote_config_keys::settings);
    emit changed();
}

// The token is registered with the log before the first wait, ahead of any message written
// meanwhile. token_ is set last: if protecting or storing throws, paired() does not report a token
// that was never saved.
QCoro::Task<void> RemoteConfig::storeToken(QString token) {
    platform::DebugLog::registerSecret(token);
    const QString protectedForm = co_await deps_.tokenProtector->protect(token);
    deps_.preferences->setString(remote_config_keys::deviceToken, protectedForm);
    token_ = token;
}

} // namespace zadi::app
