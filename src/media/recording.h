#pragma once
// A recording of a call under way, as the application holds it: finish() completes the file.

namespace zadi::media {

class Recording {
public:
    virtual ~Recording() = default;
    // Stops taking audio and completes the file; true when the file holds the call.
    virtual bool finish() = 0;
};

} // namespace zadi::media
