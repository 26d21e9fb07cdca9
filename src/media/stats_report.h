#pragma once
// One statistics report of a connection: a W3C report type ("inbound-rtp", "candidate-pair",
// ...) and its members under their W3C names, times in seconds.

#include <QString>
#include <QVariantMap>

namespace zadi::media {

struct StatsReport {
    QString type;
    QVariantMap values;
};

} // namespace zadi::media
