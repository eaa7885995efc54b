#pragma once
// The engine's audio output service: picks the backend from the configuration
// ("Window.AudioBackend"), creates its player and keeps the channel setting
// ("CVars.gAudioChannelsSetting").
#include <memory>
#include <vector>

#include "vuri/audio/AudioPlayer.h"
#include "vuri/audio/AudioSettings.h"

namespace Vuri {

class Config;

class Audio {
public:
    explicit Audio(AudioSettings settings);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Reads the backend and channel setting from the engine context's configuration and opens the player.
    void Init();

    std::shared_ptr<AudioPlayer> GetAudioPlayer();
    AudioBackend GetCurrentAudioBackend();
    std::shared_ptr<std::vector<AudioBackend>> GetAvailableAudioBackends();
    AudioChannelsSetting GetAudioChannels();

    // Stores the choice in the configuration, saves it, then opens the matching player.
    void SetCurrentAudioBackend(AudioBackend backend);
    // Replaces the player with one for the current backend. A device that fails to open leaves this
    // run on the Null player; the configured backend is not rewritten.
    void InitAudioPlayer();
    AudioBackend GetSavedAudioBackend();
    void SetAudioChannels(AudioChannelsSetting setting);
    AudioChannelsSetting GetSavedAudioChannelsSetting();

private:
    std::shared_ptr<AudioPlayer> mAudioPlayer;
    AudioBackend mAudioBackend = AudioBackend::Sdl;
    AudioSettings mAudioSettings;
    std::shared_ptr<std::vector<AudioBackend>> mAvailableAudioBackends;
    std::shared_ptr<Config> mConfig;
};

}  // namespace Vuri
