#include "debug_log_secrets.h"

#include <QRegularExpression>

#include <map>
#include <set>

namespace zadi::platform {

namespace {

const QString kMask = QStringLiteral("***");
// The names under which a credential is written.
const QString kCredentialWords =
    QStringLiteral("password|passwd|senha|secret|token|device_token|sippassword|pass|response");

std::set<QString>& longSecrets() {
    static std::set<QString> values;
    return values;
}

// Each short secret with the pattern that finds it as the whole value of a credential field.
std::map<QString, QRegularExpression>& shortSecrets() {
    static std::map<QString, QRegularExpression> values;
    return values;
}

struct Pattern {
    QRegularExpression expression;
    QString replacement;
};

const std::vector<Pattern>& secretPatterns() {
    static const std::vector<Pattern> patterns = [] {
        const auto ci = QRegularExpression::CaseInsensitiveOption;
        return std::vector<Pattern>{
            // SIP and HTTP credentials headers: keep the scheme word, drop the rest of the line.
            {QRegularExpression(
                 QStringLiteral(R"re(((?:proxy-)?authorization\s*:\s*\w+)[^\r\n]*)re"), ci),
             QStringLiteral("\\1 ") + kMask},
            {QRegularExpression(QStringLiteral(R"re((x-device-token\s*:\s*)[^\r\n]*)re"), ci),
             QStringLiteral("\\1") + kMask},
            // key=value, key: value and "key": "value" for secret-looking keys.
            {QRegularExpression(
                 QStringLiteral(R"re(("?(?:%1)"?\s*[:=]\s*)("(?:[^"\\]|\\.)*"|[^\s,;&}]+))re")
                     .arg(kCredentialWords),
                 ci),
             QStringLiteral("\\1") + kMask},
            // The password of a URI's user part: sip:201:pw@host, wss://user:pw@host.
            {QRegularExpression(
                 QStringLiteral(
                     R"re(\b([a-z][a-z0-9+.\-]*:(?://)?[^\s:@/<>"';,]+:)[^\s@/<>"']+@)re"),
                 ci),
             QStringLiteral("\\1") + kMask + QLatin1Char('@')},
        };
    }();
    return patterns;
}

} // namespace

QString redactSecrets(const QString& line) {
    QString out = line;
    for (const QString& secret : longSecrets())
        out.replace(secret, kMask);
    for (const auto& [secret, field] : shortSecrets())
        out.replace(field, QStringLiteral("\\1") + kMask);
    for (const Pattern& pattern : secretPatterns())
        out.replace(pattern.expression, pattern.replacement);
    return out;
}

void registerLogSecret(const QString& value) {
    if (value.isEmpty())
        return;
    if (value.size() >= kMinFreeTextSecret) {
        longSecrets().insert(value);
        return;
    }
    // "senha ab", "password: ab", "pass='ab'": the value alone, right after the field's name.
    shortSecrets().try_emplace(
        value, QRegularExpression(QStringLiteral(R"re(((?:%1)"?\s*[:= ]\s*["']?)%2(?!\w))re")
                                      .arg(kCredentialWords, QRegularExpression::escape(value)),
                                  QRegularExpression::CaseInsensitiveOption));
}

} // namespace zadi::platform
