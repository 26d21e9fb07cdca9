#pragma once
// Installs a manual clock as the program clock for the lifetime of a test.

#include "doubles/manual_clock.h"
#include "platform/app_clock.h"

#include <QString>

namespace zadi::app::test {

class AppClockOverride {
public:
    AppClockOverride() { platform::setAppClock(&clock); }
    ~AppClockOverride() { platform::setAppClock(nullptr); }
    AppClockOverride(const AppClockOverride&) = delete;
    AppClockOverride& operator=(const AppClockOverride&) = delete;

    QString nowId() const { return QString::number(clock.nowMicrosSinceEpoch()); }

    platform::ManualClock clock;
};

} // namespace zadi::app::test
