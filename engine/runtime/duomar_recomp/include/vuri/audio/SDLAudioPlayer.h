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

    int32_t Buffered() override;
    uint64_t OutputUnderruns() override;

protected:
    bool DoInit() override;
    void DoClose() override;
    void DoPlay(const uint8_t* data, size_t bytes) override;
    void DoFlush() override;

private:
    static void AudioCallback(void* userData, uint8_t* stream, int length);

    Solvane::PcmBuffer mBuffer;
    uint32_t mDevice = 0;
    int32_t mNumChannels = 2;
    bool mSubsystemStarted = false;
};

}  // namespace Vuri
