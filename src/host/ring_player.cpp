/*
 * Builds a GStreamer pipeline for one sound file, brings it to playing in two awaited steps and
 * reacts to its messages. start() stops the earlier pipeline, prerolls the new one in PAUSED,
 * seeks if it is to loop, then goes to PLAYING. Because stop(), another start() or the destructor
 * can run while it waits, it compares a shared generation counter after each wait before touching
 * members again. onMessage() keeps the loop going or ends playback.
 */
#include "host/ring_player.h"

#include "gst/element.h"
#include "gst/setup.h"

#include <QFileInfo>

#include <stdexcept>

namespace zadi::host {

namespace {

constexpr platform::Duration startTimeout{3000};

// The segment flag makes the end of the file arrive as SEGMENT_DONE instead of EOS, which
// onMessage() relies on to loop. Start 0 with no stop position covers the whole file.
bool seekToStart(GstElement* pipeline, bool flush) {
    const auto flags = static_cast<GstSeekFlags>(
        GST_SEEK_FLAG_SEGMENT | (flush ? GST_SEEK_FLAG_FLUSH : GST_SEEK_FLAG_NONE));
    return gst_element_seek(pipeline, 1.0, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, 0,
                            GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
}

GstElement* buildPipeline(const QString& path, const QString& device) {
    GstElement* pipeline = gst_pipeline_new("ringtone");
    GstElement* source = gst::makeElement("filesrc");
    GstElement* parse = gst::makeElement("wavparse");
    GstElement* convert = gst::makeElement("audioconvert");
    GstElement* resample = gst::makeElement("audioresample");
    GstElement* sink = gst::makeElement("pulsesink");
    g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
    if (!device.isEmpty()) {
        g_object_set(sink, "device", device.toUtf8().constData(), nullptr);
    }
    gst_bin_add_many(GST_BIN(pipeline), source, parse, convert, resample, sink, nullptr);
    if (!gst_element_link_many(source, parse, convert, resample, sink, nullptr)) {
        // The bin owns the elements once they are added, so dropping the pipeline frees them too.
        gst_object_unref(pipeline);
        throw std::runtime_error("não foi possível montar a campainha");
    }
    return pipeline;
}

} // namespace

RingPlayer::RingPlayer(platform::Clock& clock)
    : clock_(clock) {}

RingPlayer::~RingPlayer() {
    stop();
}

void RingPlayer::stop() {
    ++*generation_;
    retire(std::move(runner_));
}

QCoro::Task<QString> RingPlayer::start(QString path, QString device, bool loop) {
    stop();
    // The copied pointer keeps the counter alive even if the player is destroyed during a wait.
    // Its value is read after stop() has bumped it; read earlier, it would make this start look
    // overtaken.
    const auto generation = generation_;
    const auto mine = *generation;
    const QFileInfo file(path);
    if (!file.isAbsolute() || !file.isFile() || !file.isReadable()) {
        co_return QStringLiteral("arquivo de som inexistente ou ilegível: %1").arg(path);
    }
    if (std::string failure; !gst::ensureInitialized(&failure)) {
        co_return QString::fromStdString(failure);
    }
    QString error;
    GstElement* pipeline = nullptr;
    try {
        pipeline = buildPipeline(path, device);
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    runner_ = std::make_unique<PipelineRunner>(pipeline, [this](GstMessage* m) { onMessage(m); });
    loop_ = loop;

    error = co_await runner_->changeState(GST_STATE_PAUSED, clock_, startTimeout);
    // Overtaken: runner_ may be gone or belong to a newer start, so only locals are used from here
    // on.
    if (*generation != mine) {
        co_return error.isEmpty() ? interrupted() : error;
    }
    // Seeking needs the prerolled pipeline, hence PAUSED first. Without loop no segment is set up
    // and the file ends in EOS.
    if (error.isEmpty() && loop && !seekToStart(runner_->pipeline(), true)) {
        error = QStringLiteral("o arquivo de som não permite repetição");
    }
    if (error.isEmpty()) {
        error = co_await runner_->changeState(GST_STATE_PLAYING, clock_, startTimeout);
        if (*generation != mine) {
            co_return error.isEmpty() ? interrupted() : error;
        }
    }
    if (!error.isEmpty()) {
        stop();
    }
    co_return error;
}

void RingPlayer::onMessage(GstMessage* message) {
    if (!runner_) {
        return;
    }
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_SEGMENT_DONE:
        seekToStart(runner_->pipeline(), false);
        break;
    case GST_MESSAGE_EOS:
    case GST_MESSAGE_ERROR:
        // The file ended (no loop) or the device went away: nothing plays any more.
        stop();
        break;
    default:
        break;
    }
}

} // namespace zadi::host
