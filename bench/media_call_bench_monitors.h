#pragma once
// Records the monitors of several sound-server sinks in one pipeline on one clock, so that the
// times of their samples compare across sinks, and finds when a sound started on each.

#include <gst/gst.h>

#include <string>
#include <utility>
#include <vector>

namespace zadi::media::bench {

class TimedMonitors {
public:
    explicit TimedMonitors(const std::vector<std::string>& sinks);
    ~TimedMonitors();
    TimedMonitors(const TimedMonitors&) = delete;
    TimedMonitors& operator=(const TimedMonitors&) = delete;

    // The running time in seconds now, on the clock of onsets().
    double now() const;
    // Forgets what was recorded so far.
    void reset();
    // For each sink, in the order given: the running time in seconds of the first sample
    // recorded since the last reset whose magnitude reaches `threshold` (full scale 1.0), or -1.
    std::vector<double> onsets(double threshold);

    // For each sink: how many 5 ms blocks recorded since the last reset peak below `threshold`
    // (gaps in a steady tone), and how many blocks there were.
    std::vector<std::pair<int, int>> quietBlocks(double threshold);

private:
    // Hands each buffer of `sink` recorded since the last reset to `use`, then drops it.
    template <typename Use> void drain(std::size_t sink, Use use);

    GstElement* pipeline_;
    std::vector<GstElement*> appsinks_;
};

} // namespace zadi::media::bench
