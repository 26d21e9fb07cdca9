// Element creation: a missing plugin is an error that names what to install, never an abort.

#include "gst/element.h"
#include "gst/setup.h"

#include <gtest/gtest.h>

namespace zadi::gst {
namespace {

// Factories can be looked up only after GStreamer is initialized.
struct ElementTest : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(ensureInitialized()); }
};

TEST_F(ElementTest, AnInstalledElementIsMade) {
    GstElement* tee = makeElement("tee");
    ASSERT_NE(tee, nullptr);
    // A new element carries a floating reference. Sinking it makes it an owned one, and the unref
    // then drops the last reference and frees the element.
    gst_object_unref(gst_object_ref_sink(tee));
    GstElement* bin = makeBin("audioconvert ! audioresample");
    ASSERT_NE(bin, nullptr);
    gst_object_unref(gst_object_ref_sink(bin));
}

TEST_F(ElementTest, AMissingElementIsReportedWithWhatToInstall) {
    try {
        makeElement("zadinosuchelement");
        FAIL() << "no error for a missing element";
    } catch (const MissingPlugin& e) {
        EXPECT_EQ(e.factory(), "zadinosuchelement");
        EXPECT_EQ(std::string(e.what()), "plugin with element zadinosuchelement missing: install "
                                         "the GStreamer plugins package that has it");
    }
    // The missing element sits between two others, and the error must name that element alone, not
    // the whole description.
    try {
        makeBin("audioconvert ! zadinosuchelement ! fakesink");
        FAIL() << "no error for a description with a missing element";
    } catch (const MissingPlugin& e) {
        EXPECT_EQ(e.factory(), "zadinosuchelement");
    }
    // Here the description itself is malformed. EXPECT_THROW also accepts types derived from the
    // one it names.
    EXPECT_THROW(makeBin("audioconvert ! ! !"), std::runtime_error);
}

// The errors are built directly from a factory name, so the texts are checked without removing a
// plugin or initializing GStreamer.
TEST(PluginSource, KnownFactoriesNameTheirPluginAndPackage) {
    EXPECT_EQ(std::string(MissingPlugin("pulsesrc").what()),
              "plugin pulseaudio missing: install package gstreamer1.0-plugins-good");
    EXPECT_EQ(std::string(MissingPlugin("webrtcbin").what()),
              "plugin webrtc missing: install package gstreamer1.0-plugins-bad");
    EXPECT_EQ(std::string(MissingPlugin("valve").what()),
              "plugin coreelements missing: install package libgstreamer1.0-0");
}

// Every factory in the table exists here, under the plugin the table names: a typo in the table
// would send a user to the wrong package.
TEST(PluginSource, TheTableMatchesTheInstalledPlugins) {
    ASSERT_TRUE(ensureInitialized());
    for (const PluginSource& source : knownFactories()) {
        const std::string factory(source.factory);
        GstElementFactory* found = gst_element_factory_find(factory.c_str());
        // This has to be an assertion that ends the test, since the next check reads the plugin
        // name from the factory.
        ASSERT_NE(found, nullptr) << factory;
        EXPECT_EQ(std::string_view(gst_plugin_feature_get_plugin_name(GST_PLUGIN_FEATURE(found))),
                  source.plugin)
            << factory;
        // The lookup returned a reference of its own, which is released on each pass.
        gst_object_unref(found);
    }
}

} // namespace
} // namespace zadi::gst
