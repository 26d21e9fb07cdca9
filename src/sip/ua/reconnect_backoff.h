#pragma once
// Waits between reconnection attempts: randomised, growing from 2 s up to 30 s, so that many
// phones losing the same server do not all come back in the same second.

#include "platform/clock.h"
#include "sip/core/random_source.h"

namespace zadi::sip {

class ReconnectBackoff {
public:
    static constexpr platform::Duration kMinimum = std::chrono::seconds(2);
    static constexpr platform::Duration kMaximum = std::chrono::seconds(30);

    explicit ReconnectBackoff(RandomSource random)
        : random_(std::move(random)) {}

    // The wait before the next attempt; each call counts one more failed attempt.
    platform::Duration next();
    // A connection succeeded: the next outage starts again from the shortest waits.
    void reset() { attempt_ = 0; }

private:
    RandomSource random_;
    int attempt_ = 0;
};

} // namespace zadi::sip
