#pragma once
// Making GStreamer elements where a missing plugin is an error to report, never an abort: the
// error names the plugin and the Debian package that installs it.

#include <gst/gst.h>

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zadi::gst {

// Where an element factory comes from.
struct PluginSource {
    std::string_view factory;
    std::string_view plugin;
    std::string_view package;
};
// The factories this program uses, each with its plugin and Debian package.
std::span<const PluginSource> knownFactories();
std::optional<PluginSource> pluginSource(std::string_view factory);

// An element could not be made because its plugin is not installed.
class MissingPlugin : public std::runtime_error {
public:
    explicit MissingPlugin(std::string factory);
    const std::string& factory() const { return factory_; }

private:
    std::string factory_;
};

// A new element of `factory` (floating reference); throws MissingPlugin when there is none.
GstElement* makeElement(const char* factory);

// A bin from a launch description with ghost pads for its unlinked pads (floating reference);
// throws MissingPlugin for an element that does not exist and std::runtime_error for a
// description that does not parse.
GstElement* makeBin(const std::string& description);

} // namespace zadi::gst
