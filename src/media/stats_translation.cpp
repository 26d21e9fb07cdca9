/*
 * Flattens the engine's nested statistics structure into a list of reports with W3C names.
 * translateStats() puts a candidate-pair report first, then has GStreamer call visit() for each
 * field of the structure; visit() picks the RTP entries by their type and copies chosen numbers
 * through copy() and number(). Entries of other types are passed over, and a missing number leaves
 * its member out instead of making it 0.
 */
#include "stats_translation.h"

#include <gst/webrtc/webrtc.h>

#include <algorithm>
#include <optional>

namespace zadi::media {

namespace {

// Widens the numeric GValue types to double, so callers need not know which one the engine used
// for a field. A missing field or any other type gives nullopt. 64-bit counters are exact up to
// 2^53.
std::optional<double> number(const GstStructure* s, const char* field) {
    const GValue* v = gst_structure_get_value(s, field);
    if (!v)
        return std::nullopt;
    switch (G_VALUE_TYPE(v)) {
    case G_TYPE_DOUBLE:
        return g_value_get_double(v);
    case G_TYPE_INT:
        return g_value_get_int(v);
    case G_TYPE_UINT:
        return g_value_get_uint(v);
    case G_TYPE_INT64:
        return static_cast<double>(g_value_get_int64(v));
    case G_TYPE_UINT64:
        return static_cast<double>(g_value_get_uint64(v));
    default:
        return std::nullopt;
    }
}

void copy(QVariantMap& out, const GstStructure* s, const char* from, const char* to,
          bool clampAtZero = false) {
    // With clampAtZero a reading of -1 becomes 0 and 7 stays 7; without it the value passes
    // unchanged.
    if (auto n = number(s, from))
        out.insert(QString::fromLatin1(to), clampAtZero ? std::max(0.0, *n) : *n);
}

// The RTP source's own counters, where the engine leaves a W3C member out.
const GstStructure* nested(const GstStructure* s, const char* field) {
    const GValue* v = gst_structure_get_value(s, field);
    // The result points into `s` and is not owned by the caller, so it must not be freed or kept
    // beyond the life of `s`.
    return v && G_VALUE_TYPE(v) == GST_TYPE_STRUCTURE ? gst_value_get_structure(v) : nullptr;
}

// Carries the output vector through the untyped user data of the C callback. It borrows a vector
// local to translateStats(), which is fine as the iteration ends before that returns.
struct Walk {
    std::vector<StatsReport>* out;
};

gboolean visit(GQuark, const GValue* value, gpointer data) {
    // TRUE means "go on": returning FALSE would end gst_structure_foreach() and lose the remaining
    // entries, so skipped fields return TRUE as well.
    if (G_VALUE_TYPE(value) != GST_TYPE_STRUCTURE)
        return TRUE;
    const GstStructure* s = gst_value_get_structure(value);
    GstWebRTCStatsType type;
    if (!gst_structure_get(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr))
        return TRUE;
    StatsReport report;
    switch (type) {
    case GST_WEBRTC_STATS_INBOUND_RTP:
        report.type = QStringLiteral("inbound-rtp");
        copy(report.values, s, "ssrc", "ssrc");
        copy(report.values, s, "jitter", "jitter");
        copy(report.values, s, "packets-lost", "packetsLost", true);
        // The fallback is read only if the member is still absent, so the engine's own value takes
        // precedence over the nested one.
        if (!report.values.contains(QStringLiteral("packetsLost")))
            if (const GstStructure* source = nested(s, "gst-rtpsource-stats"))
                copy(report.values, source, "packets-lost", "packetsLost", true);
        copy(report.values, s, "packets-received", "packetsReceived");
        copy(report.values, s, "bytes-received", "bytesReceived");
        break;
    case GST_WEBRTC_STATS_OUTBOUND_RTP:
        report.type = QStringLiteral("outbound-rtp");
        copy(report.values, s, "ssrc", "ssrc");
        copy(report.values, s, "packets-sent", "packetsSent");
        copy(report.values, s, "bytes-sent", "bytesSent");
        break;
    case GST_WEBRTC_STATS_REMOTE_INBOUND_RTP:
        report.type = QStringLiteral("remote-inbound-rtp");
        copy(report.values, s, "ssrc", "ssrc");
        copy(report.values, s, "round-trip-time", "roundTripTime");
        copy(report.values, s, "jitter", "jitter");
        copy(report.values, s, "packets-lost", "packetsLost", true);
        copy(report.values, s, "fraction-lost", "fractionLost");
        break;
    default:
        return TRUE;
    }
    static_cast<Walk*>(data)->out->push_back(std::move(report));
    return TRUE;
}

} // namespace

std::vector<StatsReport> translateStats(const GstStructure* stats, bool iceConnected) {
    std::vector<StatsReport> out;
    // The engine reports no pair state and no STUN round-trip time; the state follows ICE.
    out.push_back({QStringLiteral("candidate-pair"),
                   {{QStringLiteral("state"),
                     iceConnected ? QStringLiteral("succeeded") : QStringLiteral("in-progress")},
                    {QStringLiteral("nominated"), iceConnected}}});
    // A null `stats` still yields the candidate-pair report.
    if (stats) {
        Walk walk{&out};
        gst_structure_foreach(stats, visit, &walk);
    }
    return out;
}

} // namespace zadi::media
