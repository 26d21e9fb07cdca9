/*
 * Checks call arguments strictly before a method uses them. Every mismatch ends in reject, which
 * throws, so a value that comes back has the type asked for. The map from requireMap feeds
 * requireText and requireBool, which both fetch through requireKey.
 */
#include "host/channel_arguments.h"

#include "host/method_channel.h"

namespace zadi::host {

namespace {

[[noreturn]] void reject(const QString& method, const QString& problem) {
    throw ChannelError(channel_error::badArguments,
                       QStringLiteral("argumento inválido em \"%1\": %2").arg(method, problem));
}

// An unset QVariant and one holding nullptr both count as null; an empty string or map does not.
bool isNull(const QVariant& value) {
    return !value.isValid() || value.typeId() == QMetaType::Nullptr;
}

QVariant requireKey(const QString& method, const QVariantMap& map, const QString& key) {
    const auto found = map.constFind(key);
    if (found == map.constEnd()) {
        reject(method, QStringLiteral("falta \"%1\"").arg(key));
    }
    return *found;
}

} // namespace

void requireNoArgument(const QString& method, const QVariant& argument) {
    if (!isNull(argument)) {
        reject(method, QStringLiteral("este método não recebe argumento"));
    }
}

QVariantMap requireMap(const QString& method, const QVariant& argument) {
    if (argument.typeId() != QMetaType::QVariantMap) {
        reject(method, QStringLiteral("esperava um mapa"));
    }
    return argument.toMap();
}

QString requireText(const QString& method, const QVariantMap& map, const QString& key) {
    const QVariant value = requireKey(method, map, key);
    // Compares the stored type, not convertibility: the number 5 could become "5" but is rejected.
    // An empty string passes.
    if (value.typeId() != QMetaType::QString) {
        reject(method, QStringLiteral("\"%1\" deve ser texto").arg(key));
    }
    return value.toString();
}

bool requireBool(const QString& method, const QVariantMap& map, const QString& key) {
    const QVariant value = requireKey(method, map, key);
    // Equally strict: 1 or "true" would convert to a bool but is refused.
    if (value.typeId() != QMetaType::Bool) {
        reject(method, QStringLiteral("\"%1\" deve ser booleano").arg(key));
    }
    return value.toBool();
}

} // namespace zadi::host
