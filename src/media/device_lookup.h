#pragma once
// Whether an audio device id names a capture or playout device of the sound server right now.

#include <string>

namespace zadi::media {

enum class DeviceRole { Capture, Playout };

bool deviceExists(DeviceRole role, const std::string& id);

} // namespace zadi::media
