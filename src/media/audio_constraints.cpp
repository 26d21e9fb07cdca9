/*
 * Turns a loosely typed constraint value into a plain struct, where a missing or wrongly typed
 * entry falls back to its default without an error.
 */
#include "audio_constraints.h"

#include <QVariantList>
#include <QVariantMap>

namespace zadi::media {

namespace {

// Only a real bool counts: the text "false" or the number 0 leaves the fallback in place.
bool flag(const QVariantMap& map, const char* key, bool fallback) {
    const QVariant v = map.value(QString::fromLatin1(key));
    return v.typeId() == QMetaType::Bool ? v.toBool() : fallback;
}

std::string text(const QVariant& v) {
    return v.typeId() == QMetaType::QString ? v.toString().toStdString() : std::string();
}

} // namespace

AudioConstraints AudioConstraints::fromValue(const QVariant& value) {
    AudioConstraints out;
    // A plain `true` leaves here too, with the defaults untouched.
    if (value.typeId() != QMetaType::QVariantMap)
        return out;
    const QVariantMap map = value.toMap();
    const QVariantList optional = map.value(QStringLiteral("optional")).toList();
    // Only the first entry of the list is looked at.
    if (!optional.isEmpty())
        out.captureDevice = text(optional.front().toMap().value(QStringLiteral("sourceId")));
    out.playoutDevice = text(map.value(QStringLiteral("deviceId")));
    out.echoCancellation = flag(map, "echoCancellation", true);
    out.noiseSuppression = flag(map, "noiseSuppression", true);
    out.autoGainControl = flag(map, "autoGainControl", true);
    return out;
}

} // namespace zadi::media
