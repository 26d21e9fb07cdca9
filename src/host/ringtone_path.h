#pragma once
// Where the packaged ringtone lives. Beside the executable first, in its data folder
// (<exe dir>/data/assets/ringtone.wav: the build tree and a portable install), then in the
// installed shared data folder (<exe dir>/../share/quorvix-zadi/assets/ringtone.wav).

#include <QString>

namespace zadi::host {

// The first candidate under `executableDir` that exists; the first candidate when none does.
QString ringtonePathFor(const QString& executableDir);
// ringtonePathFor the running executable's folder. Always an absolute path.
QString ringtonePath();

} // namespace zadi::host
