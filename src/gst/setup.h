#pragma once
// Starting GStreamer once for the process, with the failure as a text instead of an abort.

#include <string>

namespace zadi::gst {

// Initialises GStreamer on the first call; false, with the reason in `error` when given, when
// it cannot start. Later calls answer the same.
bool ensureInitialized(std::string* error = nullptr);

} // namespace zadi::gst
