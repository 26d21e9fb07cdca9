#pragma once
// How a line makes the media of a new call: a session with the devices and processing of the
// constraints, or null when none can be made.

#include <functional>
#include <memory>

namespace zadi::media {
class MediaSession;
struct AudioConstraints;
} // namespace zadi::media

namespace zadi::sip {

using MediaSessionFactory =
    std::function<std::unique_ptr<media::MediaSession>(const media::AudioConstraints&)>;

} // namespace zadi::sip
