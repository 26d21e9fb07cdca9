#include "sip/ua/reconnect_backoff.h"

#include <algorithm>

namespace zadi::sip {

platform::Duration ReconnectBackoff::next() {
    // Attempt n waits a random time in [ceiling/2, ceiling], ceiling = 4 s * 2^n capped at 30 s,
    // never less than 2 s.
    const auto ceiling = std::min<std::int64_t>(kMaximum.count(), 4000LL << std::min(attempt_, 4));
    const auto floor = std::max<std::int64_t>(kMinimum.count(), ceiling / 2);
    ++attempt_;
    const auto span = static_cast<double>(ceiling - floor);
    return platform::Duration(floor + static_cast<std::int64_t>(randomUnit(random_) * span));
}

} // namespace zadi::sip
