#pragma once
// An audio output: accepts blocks of interleaved signed 16-bit PCM from the producer thread and hands
// them to the device from the device's own thread. In the "5.1 Matrix" mode the stereo input is first
// decoded to six channels.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "vuri/audio/AudioSettings.h"

namespace Vuri {

class SoundMatrixDecoder;

class AudioPlayer {
public:
    explicit AudioPlayer(AudioSettings settings);
    virtual ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Frames queued and not yet played.
    virtual std::int32_t Buffered() = 0;
    virtual std::uint64_t OutputUnderruns() { return 0; }

    bool Init();
    // Interleaved i16 little-endian: stereo frames in the "Stereo" and "5.1 Matrix" modes, six-channel
    // frames in "5.1 Raw".
    void Play(const std::uint8_t* data, std::size_t bytes);
    void Flush();
    // Closes the device and opens it again in the new mode; the initialised flag is left as it was.
    bool SetAudioChannels(AudioChannelsSetting setting);
    std::int32_t GetNumOutputChannels() const;

    bool IsInitialized() const { return mInitialized; }
    std::int32_t GetSampleRate() const { return mSettings.SampleRate; }
    std::int32_t GetSampleLength() const { return mSettings.SampleLength; }
    std::int32_t GetDesiredBuffered() const { return mSettings.DesiredBuffered; }
    AudioChannelsSetting GetAudioChannels() const { return mSettings.AudioChannels; }
    // These do not reopen the device.
    void SetSampleRate(std::int32_t rate) { mSettings.SampleRate = rate; }
    void SetSampleLength(std::int32_t length) { mSettings.SampleLength = length; }
    void SetDesiredBuffered(std::int32_t frames) { mSettings.DesiredBuffered = frames; }

protected:
    virtual bool DoInit() = 0;
    virtual void DoClose() = 0;
    virtual void DoPlay(const std::uint8_t* data, std::size_t bytes) = 0;
    virtual void DoFlush() = 0;

private:
    std::unique_ptr<SoundMatrixDecoder> mSoundMatrixDecoder;  // only in the "5.1 Matrix" mode
    AudioSettings mSettings;
    bool mInitialized = false;
};

}  // namespace Vuri
