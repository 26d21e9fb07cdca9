#pragma once
// Echo cancellation in the sound server: a canceller between one microphone and one speaker,
// whose virtual source and sink the call then uses. Loaded for a call, unloaded with it.
// The sound server's canceller removes far more echo than one inside the call's pipeline,
// because it sees playback and capture on the server's own clock.

#include <memory>
#include <string>

namespace zadi::media {

class EchoCancelRoute {
public:
    // A canceller on `capture` and `playout` (empty: the server's defaults), with noise
    // suppression and gain control as asked; nothing when the server refuses, and why in
    // `refusal`. A server refuses, for one, a microphone that is the monitor of the speaker.
    static std::unique_ptr<EchoCancelRoute> create(const std::string& capture,
                                                   const std::string& playout,
                                                   bool noiseSuppression, bool autoGainControl,
                                                   std::string& refusal);
    ~EchoCancelRoute();
    EchoCancelRoute(const EchoCancelRoute&) = delete;
    EchoCancelRoute& operator=(const EchoCancelRoute&) = delete;

    const std::string& source() const { return source_; }
    const std::string& sink() const { return sink_; }

private:
    EchoCancelRoute(unsigned module, std::string source, std::string sink);
    unsigned module_;
    std::string source_;
    std::string sink_;
};

} // namespace zadi::media
