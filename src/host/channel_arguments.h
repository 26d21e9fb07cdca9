#pragma once
// Reads and checks the argument of a method-channel call. Every key a method lists is required
// with its type (extra keys are ignored); a method without an argument takes only null. A wrong
// shape throws ChannelError("bad_arguments") naming the method and the key.

#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace zadi::host {

void requireNoArgument(const QString& method, const QVariant& argument);
QVariantMap requireMap(const QString& method, const QVariant& argument);
QString requireText(const QString& method, const QVariantMap& map, const QString& key);
bool requireBool(const QString& method, const QVariantMap& map, const QString& key);

} // namespace zadi::host
