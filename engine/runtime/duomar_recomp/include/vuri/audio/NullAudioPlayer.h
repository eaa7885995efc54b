#pragma once
// A player that accepts everything and plays nothing.
#include "vuri/audio/AudioPlayer.h"

namespace Vuri {

class NullAudioPlayer : public AudioPlayer {
public:
    explicit NullAudioPlayer(AudioSettings settings) : AudioPlayer(settings) {}
    ~NullAudioPlayer() override;

    std::int32_t Buffered() override { return 0; }

protected:
    bool DoInit() override { return true; }
    void DoClose() override {}
    void DoPlay(const std::uint8_t*, std::size_t) override {}
    void DoFlush() override {}
};

}  // namespace Vuri
