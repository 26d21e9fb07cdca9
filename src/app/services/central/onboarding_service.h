#pragma once
// The gate for configuration text pasted by the user on the sign-in screen: classifies it,
// reads its accounts and asks the central server whether each account's server is allowed.

#include "app/models/provisioning_result.h"

#include <QString>

#include <QCoro/QCoroTask>
#include <nlohmann/json_fwd.hpp>

#include <initializer_list>

namespace zadi::app {

class OnboardingService {
public:
    // Never fails: every problem is a result with a message. Asks the build's central server.
    static QCoro::Task<ProvisioningResult> resolveConfig(QString text);
    static QCoro::Task<ProvisioningResult> resolveConfig(QString text, QString centralHost);

private:
    static bool _hasWss(const nlohmann::ordered_json& value);
    static bool _hasSip(const nlohmann::ordered_json& object);
    static QString _s(const nlohmann::ordered_json& object, std::initializer_list<const char*> keys,
                      const QString& fallback = {});
};

namespace onboarding_text {
inline const QString invalid = QStringLiteral("Não parece uma configuração válida.");
inline const QString domainNotAllowed = QStringLiteral("Domínio não autorizado: ");
inline const QString sipUnavailable = QStringLiteral("Cadastro por SIP indisponível nesta versão.");
inline const QString unrecognised = QStringLiteral("Configuração não reconhecida.");
} // namespace onboarding_text

} // namespace zadi::app
