#include "engine_echo_canceller.h"

namespace zadi::media {

std::optional<EngineEchoCanceller>
makeEngineEchoCanceller(const std::string& probeName, bool noiseSuppression, bool autoGainControl) {
    GstElement* probe = gst_element_factory_make("webrtcechoprobe", probeName.c_str());
    GstElement* processor = gst_element_factory_make("webrtcdsp", nullptr);
    if (!probe || !processor) {
        if (probe)
            gst_object_unref(gst_object_ref_sink(probe));
        if (processor)
            gst_object_unref(gst_object_ref_sink(processor));
        return std::nullopt;
    }
    // The element's own delay estimate (from the probe's timestamps) is kept: its delay-agnostic
    // mode and extended filter took 3 dB off a 30-60 ms echo where the estimate took 29 dB.
    g_object_set(processor, "probe", probeName.c_str(), "echo-cancel", TRUE, "noise-suppression",
                 noiseSuppression, "gain-control", autoGainControl, nullptr);
    return EngineEchoCanceller{processor, probe};
}

} // namespace zadi::media
