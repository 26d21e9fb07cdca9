/*
 * Runs gst_init_check inside the initialiser of a static, which C++ executes once even with
 * concurrent callers, and keeps the outcome as text.
 */
#include "gst/setup.h"

#include <gst/gst.h>

namespace zadi::gst {

bool ensureInitialized(std::string* error) {
    static const std::string failure = [] {
        GError* gerror = nullptr;
        if (gst_init_check(nullptr, nullptr, &gerror))
            return std::string();
        std::string text = gerror && gerror->message ? gerror->message : "";
        g_clear_error(&gerror);
        // Empty text means success, so a failure without a message needs this fallback.
        return text.empty() ? std::string("GStreamer could not start") : text;
    }();
    if (error)
        *error = failure;
    return failure.empty();
}

} // namespace zadi::gst
