#pragma once
// Plays through a CoreAudio HAL output unit. Built on macOS only; elsewhere the "coreaudio" backend
// is served by the SDL player.
#if defined(__APPLE__)
#include <cstdint>
#include <mutex>

#include <AudioToolbox/AudioToolbox.h>

#include "vuri/audio/AudioPlayer.h"
#include "vuri/audio/CoreAudioRing.h"

namespace Vuri {

class CoreAudioAudioPlayer : public AudioPlayer {
public:
    explicit CoreAudioAudioPlayer(AudioSettings settings) : AudioPlayer(settings) {}
    ~CoreAudioAudioPlayer() override;

    std::int32_t Buffered() override;

protected:
    bool DoInit() override;
    void DoClose() override;
    void DoPlay(const std::uint8_t* data, std::size_t bytes) override;
    void DoFlush() override;

private:
    static OSStatus RenderCallback(void* context, AudioUnitRenderActionFlags* flags, const AudioTimeStamp* timeStamp,
                                   UInt32 bus, UInt32 frames, AudioBufferList* buffers);

    AudioComponentInstance mAudioUnit = nullptr;
    std::int32_t mNumChannels = 2;
    CoreAudioRing mRing;
    std::mutex mMutex;
    bool mStarted = false;
};

}  // namespace Vuri
#endif
