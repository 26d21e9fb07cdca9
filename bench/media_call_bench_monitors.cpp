/*
 * Runs one GStreamer pipeline with a capture branch per sink, each ending in an appsink that
 * queues mono float samples until they are pulled. The reading methods empty those queues without
 * waiting for more, so onsets() and quietBlocks() both consume the recording: called one after the
 * other, the second sees only what arrived in between. Buffer times and now() count from the same
 * pipeline's base time, which lets a caller compare them.
 */
#include "media_call_bench_monitors.h"

#include <gst/app/gstappsink.h>

#include <algorithm>
#include <cmath>

namespace zadi::media::bench {

TimedMonitors::TimedMonitors(const std::vector<std::string>& sinks)
    : pipeline_(gst_pipeline_new(nullptr)) {
    // Every branch follows the same clock: the system clock, not one of the sources'.
    GstClock* clock = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(pipeline_), clock);
    gst_object_unref(clock);
    for (const std::string& sink : sinks) {
        // Both times are in microseconds: a 20 ms buffer read in 5 ms pieces. With sync=false the
        // appsink hands buffers over as they arrive instead of holding them until their timestamp.
        const std::string description =
            "pulsesrc device=" + sink +
            ".monitor provide-clock=false buffer-time=20000 latency-time=5000 ! audioconvert "
            "! audio/x-raw,format=F32LE,channels=1 ! appsink name=out sync=false";
        GstElement* branch = gst_parse_bin_from_description(description.c_str(), FALSE, nullptr);
        gst_bin_add(GST_BIN(pipeline_), branch);
        // The pipeline owns the branch, but this lookup returns a reference of its own, which the
        // destructor gives back. The name "out" can repeat because each branch is searched
        // separately.
        appsinks_.push_back(gst_bin_get_by_name(GST_BIN(branch), "out"));
    }
    // Capture may start some time after this call returns, hence the wait below of up to 5 s per
    // branch.
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    // Recording has begun once every branch delivered its first samples.
    for (GstElement* appsink : appsinks_)
        if (GstSample* first = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink), 5 * GST_SECOND))
            gst_sample_unref(first);
}

TimedMonitors::~TimedMonitors() {
    // Elements must be in the NULL state before their last reference goes; this also stops the
    // streaming threads that feed the appsinks.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    for (GstElement* appsink : appsinks_)
        gst_object_unref(appsink);
    gst_object_unref(pipeline_);
}

double TimedMonitors::now() const {
    GstClock* clock = gst_pipeline_get_clock(GST_PIPELINE(pipeline_));
    // Running time is clock time minus base time, in nanoseconds: a clock at 105 s with a base of
    // 100 s gives 5.0.
    const GstClockTime time = gst_clock_get_time(clock) - gst_element_get_base_time(pipeline_);
    gst_object_unref(clock);
    return static_cast<double>(time) / GST_SECOND;
}

void TimedMonitors::reset() {
    for (GstElement* appsink : appsinks_)
        while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(appsink), 0))
            gst_sample_unref(sample);
}

template <typename Use> void TimedMonitors::drain(std::size_t sink, Use use) {
    // A zero timeout returns null as soon as the queue is empty, which ends the loop.
    while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(appsinks_[sink]), 0)) {
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        int rate = 0;
        GstMapInfo map;
        // A buffer without a timestamp or rate, or one that cannot be mapped, is released without
        // reaching `use`.
        if (GST_BUFFER_PTS_IS_VALID(buffer) &&
            gst_structure_get_int(gst_caps_get_structure(gst_sample_get_caps(sample), 0), "rate",
                                  &rate) &&
            gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            use(static_cast<double>(GST_BUFFER_PTS(buffer)) / GST_SECOND,
                reinterpret_cast<const float*>(map.data), map.size / sizeof(float), rate);
            gst_buffer_unmap(buffer, &map);
        }
        gst_sample_unref(sample);
    }
}

std::vector<double> TimedMonitors::onsets(double threshold) {
    std::vector<double> found;
    for (std::size_t sink = 0; sink < appsinks_.size(); ++sink) {
        double onset = -1;
        // Once an onset is found the inner loop stops scanning, but the drain still empties the
        // queue. Sample 480 of a 48000 Hz buffer starting at 2.0 s gives 2.01.
        drain(sink, [&](double start, const float* data, std::size_t count, int rate) {
            for (std::size_t i = 0; i < count && onset < 0; ++i)
                if (std::fabs(data[i]) >= threshold)
                    onset = start + static_cast<double>(i) / rate;
        });
        found.push_back(onset);
    }
    return found;
}

std::vector<std::pair<int, int>> TimedMonitors::quietBlocks(double threshold) {
    std::vector<std::pair<int, int>> found;
    for (std::size_t sink = 0; sink < appsinks_.size(); ++sink) {
        std::vector<float> samples;
        // Replaced by the rate of the last buffer; the initial value stays only when nothing was
        // delivered, and the result is then {0, 0}.
        int sampleRate = 48000;
        drain(sink, [&](double, const float* data, std::size_t count, int rate) {
            samples.insert(samples.end(), data, data + count);
            sampleRate = rate;
        });
        // A 200th of a second: 240 samples at 48000 Hz. An incomplete block at the end is not
        // counted, so 1000 samples make 4 blocks and the last 40 are ignored.
        const auto block = static_cast<std::size_t>(sampleRate / 200);
        std::pair<int, int> counted{0, 0};
        for (std::size_t start = 0; start + block <= samples.size(); start += block) {
            float peak = 0;
            for (std::size_t i = start; i < start + block; ++i)
                peak = std::max(peak, std::fabs(samples[i]));
            counted.first += peak < threshold ? 1 : 0;
            ++counted.second;
        }
        found.push_back(counted);
    }
    return found;
}

} // namespace zadi::media::bench
