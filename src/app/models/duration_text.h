#pragma once
// How long something has lasted, as the screens write it: "0:07", "12:34", "1:02:03" (a call, a
// recorded call), or with two-digit minutes "00:07" (a busy lamp's timer). Whole seconds, cut;
// nothing below zero.

#include <QString>

namespace zadi::app {

enum class MinuteDigits { AsNeeded, Two };

QString durationText(qint64 seconds, MinuteDigits minutes = MinuteDigits::AsNeeded);

} // namespace zadi::app
