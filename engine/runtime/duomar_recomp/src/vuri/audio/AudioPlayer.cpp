// The player base: opening, buffering and the optional matrix decoding shared by every backend.

#include "vuri/audio/AudioPlayer.h"

#include <spdlog/spdlog.h>

#include "vuri/audio/SoundMatrixDecoder.h"

namespace Vuri {

AudioPlayer::AudioPlayer(AudioSettings settings) : mSettings(settings) {}

AudioPlayer::~AudioPlayer() {
    spdlog::trace("destruct audio player");
}

// The decoder is created for Matrix51 alone and before the device opens, so Play finds it ready.
// The result is remembered because Flush does nothing until an open has succeeded.
bool AudioPlayer::Init() {
    if (mSettings.AudioChannels == AudioChannelsSetting::Matrix51) {
        spdlog::info("Initializing sound matrix decoder for surround");
        mSoundMatrixDecoder = std::make_unique<SoundMatrixDecoder>(mSettings.SampleRate);
    }
    mInitialized = DoInit();
    return mInitialized;
}

// Stereo and Raw51 blocks reach the backend unchanged. In Matrix51 mode the decoder produces a new
// block with its own byte count, and that is what gets queued; without a decoder the block is
// dropped and an error logged.
void AudioPlayer::Play(const std::uint8_t* data, std::size_t bytes) {
    if (mSettings.AudioChannels != AudioChannelsSetting::Matrix51) {
        DoPlay(data, bytes);
        return;
    }
    if (mSoundMatrixDecoder == nullptr) {
        spdlog::error("AudioPlayer: Matrix 5.1 mode enabled but SoundMatrixDecoder is not initialized");
        return;
    }
    const auto [samples, outputBytes] = mSoundMatrixDecoder->Process(data, bytes);
    DoPlay(reinterpret_cast<const std::uint8_t*>(samples), outputBytes);
}

void AudioPlayer::Flush() {
    if (!mInitialized) {
        return;
    }
    DoFlush();
    if (mSoundMatrixDecoder != nullptr) {
        // The decoder carries state from one block to the next; without the reset, sound from
        // before the flush could leak into what follows.
        mSoundMatrixDecoder->ResetState();
    }
}

// Reopens the device in the new mode, or returns true untouched if the mode is the same. The close
// comes first, while the settings still describe the open device, and DoInit comes last because
// backends read the new mode there.
bool AudioPlayer::SetAudioChannels(AudioChannelsSetting setting) {
    if (setting == mSettings.AudioChannels) {
        return true;
    }
    spdlog::info("Changing audio channels from {} to {}", AudioChannelsSettingName(mSettings.AudioChannels),
                 AudioChannelsSettingName(setting));
    DoClose();
    mSettings.AudioChannels = setting;
    if (setting == AudioChannelsSetting::Matrix51) {
        if (mSoundMatrixDecoder == nullptr) {
            mSoundMatrixDecoder = std::make_unique<SoundMatrixDecoder>(mSettings.SampleRate);
        }
    } else {
        mSoundMatrixDecoder.reset();
    }
    return DoInit();
}

// Channels sent to the device, not those passed to Play: Matrix51 counts as 6 because the decoder
// runs before output.
std::int32_t AudioPlayer::GetNumOutputChannels() const {
    switch (mSettings.AudioChannels) {
        case AudioChannelsSetting::Matrix51:
        case AudioChannelsSetting::Raw51:
            return 6;
        default:
            return 2;
    }
}

}  // namespace Vuri
