/*
 * Turns the program clock's reading into an id; equal readings give equal ids.
 */
#include "time_based_id.h"

#include "platform/app_clock.h"

namespace zadi::app {

QString timeBasedId() {
    return QString::number(platform::appClock().nowMicrosSinceEpoch());
}

} // namespace zadi::app
