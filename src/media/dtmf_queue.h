#pragma once
// The one DTMF queue of a call: digits wait until the media is ready, then go out one at a time,
// each for its duration followed by a short pause, so that equal digits stay apart.

#include "platform/clock.h"

#include <chrono>
#include <deque>
#include <functional>

namespace zadi::media {

// RFC 4733 event number of a DTMF character (0-9, *, #, A-D in either case), or -1.
int dtmfEventNumber(char tone);
// The DTMF character of an event number 0-15, or '\0'.
char dtmfTone(int event);

class DtmfQueue {
public:
    static constexpr std::chrono::milliseconds kPause{70};
    static constexpr std::chrono::milliseconds kShortest{40};
    static constexpr std::chrono::milliseconds kLongest{6000};

    // `start` turns an event on, `stop` turns it off; both are called on the clock's thread.
    DtmfQueue(platform::Clock& clock, std::function<void(int event)> start,
              std::function<void()> stop);

    // Queues `tone` for `duration` (kept within kShortest..kLongest); false when it is no DTMF
    // character.
    bool push(char tone, std::chrono::milliseconds duration);
    // The media is connected: digits go out from now on, the queued ones first.
    void mediaConnected();
    // Drops the queued digits and ends the one on.
    void clear();

private:
    void startNext();

    platform::Clock& clock_;
    std::function<void(int)> start_;
    std::function<void()> stop_;
    std::deque<std::pair<int, std::chrono::milliseconds>> queued_;
    platform::TimerHandle timer_;
    bool on_ = false;
    bool connected_ = false;
};

} // namespace zadi::media
