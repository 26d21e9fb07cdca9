/*
 * Cross-connects two sessions by giving each the other's far-end audio as its send mix, and
 * empties both mixes on destruction. The sessions are not owned: a QPointer turns null when its
 * session is deleted, so the destructor skips that one.
 */
#include "local_conference.h"

namespace zadi::media {

std::unique_ptr<LocalConference> LocalConference::join(MediaSession& first, MediaSession& second) {
    auto firstFar = first.farAudio();
    auto secondFar = second.farAudio();
    if (&first == &second || !firstFar || !secondFar)
        return nullptr;
    if (!first.setSendMix({secondFar}))
        return nullptr;
    if (!second.setSendMix({firstFar})) {
        // Take back the first half, so a failed join leaves no one-way mix.
        first.setSendMix({});
        return nullptr;
    }
    return std::unique_ptr<LocalConference>(new LocalConference(first, second));
}

LocalConference::LocalConference(MediaSession& first, MediaSession& second)
    : first_(&first)
    , second_(&second) {}

LocalConference::~LocalConference() {
    for (const auto& session : {first_, second_})
        if (session)
            session->setSendMix({});
}

bool LocalConference::includes(const MediaSession* session) const {
    return session && (session == first_.data() || session == second_.data());
}

} // namespace zadi::media
