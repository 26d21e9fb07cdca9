/*
 * Runs a GStreamer pipeline that measures one microphone and keeps its latest level as a number
 * from 0.0 to 1.0. start stops any earlier meter, builds the pipeline, hands it to a
 * PipelineRunner and waits for the first level message. From then on onMessage updates the level,
 * and a bus error stops the meter. Each stop changes a shared generation number, which a suspended
 * start compares on waking to learn that it lost its runner.
 */
#include "host/mic_meter.h"

#include "gst/element.h"
#include "gst/setup.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace zadi::host {

namespace {

constexpr platform::Duration startTimeout{3000};
constexpr double meterFloorDb = -60.0;

bool isLevelMessage(GstMessage* message) {
    const GstStructure* structure = gst_message_get_structure(message);
    return GST_MESSAGE_TYPE(message) == GST_MESSAGE_ELEMENT && structure &&
           gst_structure_has_name(structure, "level");
}

// The highest per-channel RMS of a level message, in dBFS.
double loudestRms(GstMessage* message) {
    const GValue* rms = gst_structure_get_value(gst_message_get_structure(message), "rms");
    // Stays at minus infinity when there is no value to read; meterLevel turns that into 0.0.
    double loudest = -INFINITY;
    if (!rms) {
        return loudest;
    }
    if (GST_VALUE_HOLDS_LIST(rms) || GST_VALUE_HOLDS_ARRAY(rms)) {
        for (guint i = 0; i < gst_value_array_get_size(rms); ++i) {
            loudest = std::max(loudest, g_value_get_double(gst_value_array_get_value(rms, i)));
        }
        return loudest;
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (G_VALUE_HOLDS(rms, g_value_array_get_type())) {
        const auto* values = static_cast<const GValueArray*>(g_value_get_boxed(rms));
        for (guint i = 0; values && i < values->n_values; ++i) {
            loudest = std::max(loudest, g_value_get_double(&values->values[i]));
        }
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return loudest;
}

GstElement* buildPipeline(const QString& device) {
    GstElement* pipeline = gst_pipeline_new("mic-meter");
    GstElement* source = gst::makeElement("pulsesrc");
    GstElement* level = gst::makeElement("level");
    GstElement* sink = gst::makeElement("fakesink");
    if (!device.isEmpty()) {
        g_object_set(source, "device", device.toUtf8().constData(), nullptr);
    }
    g_object_set(level, "interval", static_cast<guint64>(50 * GST_MSECOND), "post-messages", TRUE,
                 nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    // The bin takes over the three elements, so dropping the pipeline on a failed link frees them
    // too.
    gst_bin_add_many(GST_BIN(pipeline), source, level, sink, nullptr);
    if (!gst_element_link_many(source, level, sink, nullptr)) {
        gst_object_unref(pipeline);
        throw std::runtime_error("não foi possível montar o medidor do microfone");
    }
    return pipeline;
}

} // namespace

double meterLevel(double rmsDb) {
    if (!std::isfinite(rmsDb) || rmsDb <= meterFloorDb) {
        return 0.0;
    }
    // -30 dB gives (-30 + 60) / 60 = 0.5; +3 dB would give 1.05 and is capped at 1.0.
    return std::min(1.0, (rmsDb - meterFloorDb) / -meterFloorDb);
}

MicMeter::MicMeter(platform::Clock& clock)
    : clock_(clock) {}

MicMeter::~MicMeter() {
    stop();
}

void MicMeter::stop() {
    // Changed before retire ends the wait, so a start resumed by it already finds itself
    // overtaken.
    ++*generation_;
    level_ = 0.0;
    retire(std::move(runner_));
}

QCoro::Task<QString> MicMeter::start(QString device) {
    stop();
    // Copying the shared pointer keeps the counter readable after the meter is destroyed; members
    // may be touched after the wait only if the number is unchanged.
    const auto generation = generation_;
    const auto mine = *generation;
    if (std::string failure; !gst::ensureInitialized(&failure)) {
        co_return QString::fromStdString(failure);
    }
    QString error;
    GstElement* pipeline = nullptr;
    try {
        pipeline = buildPipeline(device);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    runner_ = std::make_unique<PipelineRunner>(pipeline, [this](GstMessage* m) { onMessage(m); });
    // The task runs at once up to its first suspension, so the waiter is in place before the
    // pipeline starts.
    auto measured = runner_->waitFor(isLevelMessage, clock_, startTimeout);
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        error = QStringLiteral("o microfone recusou a abertura");
    } else {
        error = co_await measured;
    }
    if (*generation != mine) {
        // Stopped meanwhile: by a later call, or by the source's own error.
        co_return error.isEmpty() ? interrupted() : error;
    }
    // A refused or timed-out start still owns a runner; stopping it makes running() false.
    if (!error.isEmpty()) {
        stop();
    }
    co_return error;
}

void MicMeter::onMessage(GstMessage* message) {
    if (isLevelMessage(message)) {
        level_ = meterLevel(loudestRms(message));
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        // The source failed or was unplugged: the meter stops and reads 0.0.
        stop();
    }
}

} // namespace zadi::host
