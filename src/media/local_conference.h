#pragma once
// Two calls joined into a three-way conference on this computer: each far end hears the user
// and the other far end; the user hears both, as each call plays to the speaker anyway. Ending
// the conference (dropping it) splits the calls again; either call may end first.

#include "media_session.h"

#include <QPointer>

#include <memory>

namespace zadi::media {

class LocalConference {
public:
    // Null, and nothing changed, when either call's media cannot mix.
    static std::unique_ptr<LocalConference> join(MediaSession& first, MediaSession& second);
    ~LocalConference();
    LocalConference(const LocalConference&) = delete;
    LocalConference& operator=(const LocalConference&) = delete;

    // Whether `session` is one of the two calls.
    bool includes(const MediaSession* session) const;

private:
    LocalConference(MediaSession& first, MediaSession& second);

    QPointer<MediaSession> first_;
    QPointer<MediaSession> second_;
};

} // namespace zadi::media
