#pragma once
// The audio constraints of a new call: either `true` (engine defaults) or a map with the capture
// device as `optional[0].sourceId`, the playout device as `deviceId` and the processing switches
// `echoCancellation`, `noiseSuppression`, `autoGainControl`.

#include <QVariant>

#include <string>

namespace zadi::media {

struct AudioConstraints {
    std::string captureDevice; // empty: the system default
    std::string playoutDevice; // empty: the system default
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;

    // Reads `true` or a constraint map; anything else (false, a list, text) gives the defaults.
    static AudioConstraints fromValue(const QVariant& value);
};

} // namespace zadi::media
