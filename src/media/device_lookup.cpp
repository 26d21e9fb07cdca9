/*
 * Asks a GStreamer device monitor for the current sources or sinks and compares their
 * "internal-name" with the id; an empty id, or a monitor that does not start, gives false.
 */
#include "device_lookup.h"

#include <gst/gst.h>

namespace zadi::media {

bool deviceExists(DeviceRole role, const std::string& id) {
    if (id.empty())
        return false;
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(
        monitor, role == DeviceRole::Capture ? "Audio/Source" : "Audio/Sink", nullptr);
    bool found = false;
    if (gst_device_monitor_start(monitor)) {
        GList* devices = gst_device_monitor_get_devices(monitor);
        for (GList* it = devices; it && !found; it = it->next) {
            GObject* device = G_OBJECT(it->data);
            // Not each device class has this property, and reading an absent one makes GLib print
            // a warning.
            if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name"))
                continue;
            gchar* name = nullptr;
            g_object_get(device, "internal-name", &name, nullptr);
            found = name && id == name;
            g_free(name);
        }
        // The list and a reference to each device belong to the caller, so both are released, even
        // after an early match.
        g_list_free_full(devices, gst_object_unref);
        gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
    return found;
}

} // namespace zadi::media
