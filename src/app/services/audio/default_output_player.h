#pragma once
// The fallback ringtone player on the sound server's default sink, through the host's own WAV
// looper (gapless repeat, WAV only), separate from the one behind the native audio channel.

#include "app/services/audio/fallback_player.h"
#include "host/ring_player.h"

namespace zadi::app {

class DefaultOutputPlayer final : public FallbackPlayer {
public:
    explicit DefaultOutputPlayer(platform::Clock& clock);

    void setLooping(bool looping) override { looping_ = looping; }
    QCoro::Task<void> play(QString path) override;
    QCoro::Task<void> stop() override;
    bool playing() const { return player_.playing(); }

private:
    host::RingPlayer player_;
    bool looping_ = false;
};

} // namespace zadi::app
