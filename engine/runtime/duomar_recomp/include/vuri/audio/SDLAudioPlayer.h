#pragma once
// Plays through the default SDL2 output device, fed from a prebuffering ring that fades in and out
// around underruns. The ring is guarded by SDL's device lock, which SDL holds during the callback.
#include <cstdint>

#include "vuri/audio/AudioPlayer.h"
#include "vuri/audio/PcmBuffer.h"

namespace Vuri {

class SDLAudioPlayer : public AudioPlayer {
public:
    explicit SDLAudioPlayer(AudioSettings settings) : AudioPlayer(settings) {}
    ~SDLAudioPlayer() override;

    std::int32_t Buffered() override;
    std::uint64_t OutputUnderruns() override;

protected:
    bool DoInit() override;
    void DoClose() override;
    void DoPlay(const std::uint8_t* data, std::size_t bytes) override;
    void DoFlush() override;

private:
    static void AudioCallback(void* userData, std::uint8_t* stream, int length);

    Solvane::PcmBuffer mBuffer;
    std::uint32_t mDevice = 0;
    std::int32_t mNumChannels = 2;
    bool mSubsystemStarted = false;
};

}  // namespace Vuri
