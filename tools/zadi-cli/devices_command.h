#pragma once
// `zadi-cli devices`: the audio host's "devices" and "defaults" replies as one JSON line,
// {"devices": {...}, "defaults": {...}}.

namespace zadi::cli {

// Runs the event loop until the replies are printed; the exit status (1 when the sound server
// cannot be asked, with the channel error on stderr).
int runDevicesCommand();

} // namespace zadi::cli
