#pragma once
// The clock of the running program, for code that has no clock of its own to hand (record
// defaults such as time-based ids). Services get their clock through their constructor.

#include "clock.h"

namespace zadi::platform {

// The program's clock: a SystemClock unless a test installed another one.
Clock& appClock();
// Installs `clock` as the program's clock (nullptr restores the system clock). Tests only.
void setAppClock(Clock* clock);

} // namespace zadi::platform
