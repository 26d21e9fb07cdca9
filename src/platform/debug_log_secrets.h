#pragma once
// The debug log's secret filter: registered secret values, and the values of Authorization
// headers, digest responses, passwords, tokens and URI passwords, never reach a log sink.

#include <QString>

namespace zadi::platform {

// Secrets at least this long are masked wherever they appear; shorter ones only where they are
// the whole value of a credential field, so that masking them cannot garble unrelated text.
inline constexpr qsizetype kMinFreeTextSecret = 3;

// Removes secrets from a line: every registered secret value, and the values of Authorization
// headers, digest responses, passwords and tokens written as "key: value", "key=value",
// "key value" or JSON, and the password of a URI ("sip:201:pw@host", "wss://u:pw@host").
QString redactSecrets(const QString& line);
// A value that must never be written (a password, a device token). Empty values are ignored.
void registerLogSecret(const QString& value);

} // namespace zadi::platform
