/*
 * Makes GStreamer elements and bins so that the caller gets either a floating object or an
 * exception, never null. A fixed table ties factory names to plugin and package, and the text of a
 * MissingPlugin comes from looking the factory up there. makeElement already knows the name to
 * report, while makeBin has to get it from the parser.
 */
#include "gst/element.h"

#include <array>
#include <utility>

namespace zadi::gst {

namespace {

constexpr std::string_view kCore = "libgstreamer1.0-0";
constexpr std::string_view kBase = "gstreamer1.0-plugins-base";
constexpr std::string_view kGood = "gstreamer1.0-plugins-good";
constexpr std::string_view kBad = "gstreamer1.0-plugins-bad";

// The views point at string literals, so a copied entry stays valid for the whole run. Lookup
// stops at the first entry that matches a factory.
constexpr std::array kSources{
    PluginSource{"capsfilter", "coreelements", kCore},
    PluginSource{"fakesink", "coreelements", kCore},
    PluginSource{"filesink", "coreelements", kCore},
    PluginSource{"filesrc", "coreelements", kCore},
    PluginSource{"queue", "coreelements", kCore},
    PluginSource{"tee", "coreelements", kCore},
    PluginSource{"valve", "coreelements", kCore},
    PluginSource{"appsrc", "app", kBase},
    PluginSource{"audioconvert", "audioconvert", kBase},
    PluginSource{"audioresample", "audioresample", kBase},
    PluginSource{"audiotestsrc", "audiotestsrc", kBase},
    PluginSource{"opusdec", "opus", kBase},
    PluginSource{"oggmux", "ogg", kBase},
    PluginSource{"opusenc", "opus", kBase},
    PluginSource{"volume", "volume", kBase},
    PluginSource{"alawdec", "alaw", kGood},
    PluginSource{"alawenc", "alaw", kGood},
    PluginSource{"level", "level", kGood},
    PluginSource{"mulawdec", "mulaw", kGood},
    PluginSource{"mulawenc", "mulaw", kGood},
    PluginSource{"pulsesink", "pulseaudio", kGood},
    PluginSource{"pulsesrc", "pulseaudio", kGood},
    PluginSource{"rtpdtmfdepay", "dtmf", kGood},
    PluginSource{"rtpopusdepay", "rtp", kGood},
    PluginSource{"rtpopuspay", "rtp", kGood},
    PluginSource{"rtppcmadepay", "rtp", kGood},
    PluginSource{"rtppcmapay", "rtp", kGood},
    PluginSource{"rtppcmudepay", "rtp", kGood},
    PluginSource{"rtppcmupay", "rtp", kGood},
    PluginSource{"wavenc", "wavenc", kGood},
    PluginSource{"wavparse", "wavparse", kGood},
    PluginSource{"dtlsdec", "dtls", kBad},
    PluginSource{"webrtcbin", "webrtc", kBad},
    PluginSource{"webrtcdsp", "webrtcdsp", kBad},
};

// For "opusenc" this gives "plugin opus missing: install package gstreamer1.0-plugins-base"; a
// factory outside the table gets a text naming only the element.
std::string missingText(const std::string& factory) {
    if (const auto from = pluginSource(factory))
        return "plugin " + std::string(from->plugin) + " missing: install package " +
               std::string(from->package);
    return "plugin with element " + factory +
           " missing: install the GStreamer plugins package that has it";
}

} // namespace

std::span<const PluginSource> knownFactories() {
    return kSources;
}

std::optional<PluginSource> pluginSource(std::string_view factory) {
    for (const PluginSource& source : kSources)
        if (source.factory == factory)
            return source;
    return std::nullopt;
}

// The base is initialised before factory_, so the text is built before the string is moved from.
MissingPlugin::MissingPlugin(std::string factory)
    : std::runtime_error(missingText(factory))
    , factory_(std::move(factory)) {}

GstElement* makeElement(const char* factory) {
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw MissingPlugin(factory);
    return element;
}

GstElement* makeBin(const std::string& description) {
    GstParseContext* context = gst_parse_context_new();
    GError* error = nullptr;
    // Without the fatal-errors flag the parser may return a partly built bin and set an error as
    // well, so a non-null bin alone does not mean success.
    GstElement* bin = gst_parse_bin_from_description_full(description.c_str(), TRUE, context,
                                                          GST_PARSE_FLAG_NONE, &error);
    gchar** missing = gst_parse_context_get_missing_elements(context);
    // Copied before the list is freed; when several elements are missing, only the first is
    // reported.
    const std::string firstMissing = missing && missing[0] ? missing[0] : "";
    g_strfreev(missing);
    gst_parse_context_free(context);
    const std::string reason = error ? error->message : "";
    g_clear_error(&error);
    if (!firstMissing.empty() || !bin || !reason.empty()) {
        // The bin is still floating: sinking it makes the reference an owned one, which the unref
        // then drops.
        if (bin)
            gst_object_unref(gst_object_ref_sink(bin));
        // Tested before the general error, because a missing element makes the parser set an error
        // too.
        if (!firstMissing.empty())
            throw MissingPlugin(firstMissing);
        throw std::runtime_error("unusable pipeline \"" + description + "\": " + reason);
    }
    return bin;
}

} // namespace zadi::gst
