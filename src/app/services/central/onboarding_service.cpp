/*
 * Sorts pasted configuration text into one of three outcomes: accounts whose hosts the central
 * server allows, a refusal for plain SIP credentials, or a refusal for anything else. The JSON
 * read here serves only to choose the route, and parseProvisioning then reads the same text again
 * to build the accounts. Each account's host is then put to GatewayService, and the parsed result
 * is returned only when none was refused.
 */
#include "onboarding_service.h"

#include "app/config/brand.h"
#include "app/services/central/gateway_service.h"
#include "app/services/central/provisioning.h"
#include "platform/json_reader.h"

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace zadi::app {

QString OnboardingService::_s(const ordered_json& object, std::initializer_list<const char*> keys,
                              const QString& fallback) {
    return usableText(object, keys, fallback);
}

bool OnboardingService::_hasWss(const ordered_json& value) {
    if (value.is_array())
        return true;
    if (!value.is_object())
        return false;
    const auto list = value.find("sipaccounts");
    if (list != value.end() && list->is_array())
        return true;
    // A lone "sipusername" is enough, so a single account entry without a WebSocket address still
    // takes the account route.
    return !_s(value, {"wss", "wsUrl", "ws", "websocket", "sipusername"}).isEmpty();
}

// Needs a host, a user and a password, one key from each group. resolveConfig asks this only after
// _hasWss said no, so adding "wss" to such an object moves it to the account route.
bool OnboardingService::_hasSip(const ordered_json& object) {
    return !_s(object, {"sip_host", "host"}).isEmpty() &&
           !_s(object, {"sip_user", "user", "ramal"}).isEmpty() &&
           !_s(object, {"sip_pass", "pass", "senha"}).isEmpty();
}

QCoro::Task<ProvisioningResult> OnboardingService::resolveConfig(QString text) {
    co_return co_await resolveConfig(std::move(text), Brand::centralHost());
}

QCoro::Task<ProvisioningResult> OnboardingService::resolveConfig(QString text,
                                                                 QString centralHost) {
    if (overLargestProvisioningText(text))
        co_return ProvisioningResult::failure(provisioning_text::tooLarge);
    const std::optional<ordered_json> value =
        platform::readJson(text.trimmed().toStdString(), platform::json_limits::provisioning);
    if (!value)
        co_return ProvisioningResult::failure(onboarding_text::invalid);

    if (_hasWss(*value)) {
        ProvisioningResult parsed = parseProvisioning(text);
        if (!parsed.ok())
            co_return parsed;
        // One after another: the first refusal decides and the rest is not asked.
        for (const SipAccount& account : parsed.accounts) {
            const QString host = lenientHost(account.wsUrl).value_or(account.domain);
            if (!co_await GatewayService::domainAllowed(host, centralHost))
                co_return ProvisioningResult::failure(onboarding_text::domainNotAllowed + host);
        }
        co_return parsed;
    }
    if (value->is_object() && _hasSip(*value))
        co_return ProvisioningResult::failure(onboarding_text::sipUnavailable);
    co_return ProvisioningResult::failure(onboarding_text::unrecognised);
}

} // namespace zadi::app
