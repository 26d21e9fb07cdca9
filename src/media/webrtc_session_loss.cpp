// Following the link's loss during a call: the encoder's in-band redundancy from the share of
// our packets the far end reports lost (loss_protection.h).

#include "webrtc_session_private.h"

#include <QCoro/QCoroTask>

namespace zadi::media {

namespace {

using namespace std::chrono_literals;

// Receiver reports come every few seconds; each tells the loss since the one before.
constexpr auto kLossCheckPeriod = 4s;

} // namespace

void WebRtcSession::followLinkLoss() {
    lossTimer_ = clock_.periodic(kLossCheckPeriod, [this] {
        if (closed_ || !opusEncoder_)
            return;
        QCoro::connect(statistics(), this, [this](const std::vector<StatsReport>& reports) {
            followReportedLoss(reports);
        });
    });
}

void WebRtcSession::followReportedLoss(const std::vector<StatsReport>& reports) {
    if (closed_ || !opusEncoder_)
        return;
    for (const StatsReport& report : reports) {
        if (report.type != QLatin1String("remote-inbound-rtp"))
            continue;
        const QVariant fraction = report.values.value(QStringLiteral("fractionLost"));
        if (!fraction.isValid())
            continue;
        const int before = lossProtection_.percentage();
        const int now = lossProtection_.update(fraction.toDouble());
        if (now != before)
            g_object_set(opusEncoder_, "packet-loss-percentage", now, nullptr);
        return;
    }
}

} // namespace zadi::media
