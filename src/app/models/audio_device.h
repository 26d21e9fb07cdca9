#pragma once
// One audio endpoint as the native audio channel reports it. An empty id stands for the
// system's default device of a role ("input", "output" or "ringer").

#include <QString>

namespace zadi::app {

struct AudioDevice {
    // The endpoint identifier the native side gives and accepts back (the media engine takes the
    // same text).
    QString id{};
    QString label{};

    bool operator==(const AudioDevice&) const = default;
};

} // namespace zadi::app
