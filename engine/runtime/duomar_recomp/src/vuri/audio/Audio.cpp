// The audio service: backend and channel choice from the configuration, and the player it opens.

#include "vuri/audio/Audio.h"

#include <spdlog/spdlog.h>

#include "vuri/Context.h"
#include "vuri/audio/NullAudioPlayer.h"
#include "vuri/audio/SDLAudioPlayer.h"
#include "vuri/config/Config.h"
#if defined(__APPLE__)
#include "vuri/audio/CoreAudioAudioPlayer.h"
#endif

namespace Vuri {

namespace {

constexpr const char* kBackendKey = "Window.AudioBackend";
constexpr const char* kChannelsKey = "CVars.gAudioChannelsSetting";

// Any number other than 1 or 2 means Stereo, including the 3 that GetSavedAudioChannelsSetting
// passes when nothing is stored.
AudioChannelsSetting ChannelsFromSaved(std::int32_t saved) {
    switch (saved) {
        case 1:
            return AudioChannelsSetting::Matrix51;
        case 2:
            return AudioChannelsSetting::Raw51;
        default:
            return AudioChannelsSetting::Stereo;
    }
}

}  // namespace

Audio::Audio(AudioSettings settings) : mAudioSettings(settings) {}

Audio::~Audio() {
    spdlog::trace("destruct audio");
}

// Must run before the service is used, since it creates the player. The player first opens with
// the channel mode given to the constructor and is reopened when the saved mode differs.
void Audio::Init() {
    if (Context* context = Context::GetRawInstance(); context != nullptr) {
        mConfig = context->GetConfig();
    }

    // The CoreAudio player exists on macOS only; elsewhere "coreaudio" is served by SDL and not offered.
    mAvailableAudioBackends = std::make_shared<std::vector<AudioBackend>>();
#if defined(__APPLE__)
    mAvailableAudioBackends->push_back(AudioBackend::CoreAudio);
#endif
    mAvailableAudioBackends->push_back(AudioBackend::Sdl);
    mAvailableAudioBackends->push_back(AudioBackend::Null);

    // Also writes the choice back: an unrecognized backend name in the configuration is read as
    // Sdl and stored as "sdl".
    SetCurrentAudioBackend(GetSavedAudioBackend());

    const AudioChannelsSetting saved = GetSavedAudioChannelsSetting();
    if (saved != mAudioSettings.AudioChannels) {
        mAudioSettings.AudioChannels = saved;
        // The player is non-null here, because InitAudioPlayer leaves at least a NullAudioPlayer
        // behind.
        mAudioPlayer->SetAudioChannels(saved);
    }
}

// Changing the backend replaces the player object, so a pointer kept from before keeps the old
// player alive. Fetch it again after SetCurrentAudioBackend.
std::shared_ptr<AudioPlayer> Audio::GetAudioPlayer() {
    return mAudioPlayer;
}

AudioBackend Audio::GetCurrentAudioBackend() {
    return mAudioBackend;
}

std::shared_ptr<std::vector<AudioBackend>> Audio::GetAvailableAudioBackends() {
    return mAvailableAudioBackends;
}

AudioChannelsSetting Audio::GetAudioChannels() {
    return mAudioSettings.AudioChannels;
}

// The choice is saved before the device is opened, and InitAudioPlayer does not touch the
// configuration. A failed open therefore changes mAudioBackend to Null while the file keeps what
// was asked for.
void Audio::SetCurrentAudioBackend(AudioBackend backend) {
    mAudioBackend = backend;
    if (mConfig != nullptr) {
        mConfig->SetString(kBackendKey, AudioBackendText(backend));
        mConfig->Save();
    }
    InitAudioPlayer();
}

void Audio::InitAudioPlayer() {
    switch (mAudioBackend) {
        case AudioBackend::Sdl:
            mAudioPlayer = std::make_shared<SDLAudioPlayer>(mAudioSettings);
            break;
        case AudioBackend::CoreAudio:
#if defined(__APPLE__)
            mAudioPlayer = std::make_shared<CoreAudioAudioPlayer>(mAudioSettings);
#else
            mAudioPlayer = std::make_shared<SDLAudioPlayer>(mAudioSettings);
#endif
            break;
        default:
            mAudioPlayer = std::make_shared<NullAudioPlayer>(mAudioSettings);
            break;
    }
    // By now the assignment above has dropped this service's reference to the previous player, so
    // unless someone else holds it, the old one is gone before the new one opens its device.
    if (mAudioPlayer->Init()) {
        return;
    }

    // A device that is missing or refused keeps this run silent, but the user's choice stays in the
    // configuration so the device is tried again next time.
    spdlog::error("Audio backend \"{}\" could not open its device; this run continues without sound",
                  AudioBackendText(mAudioBackend));
    mAudioBackend = AudioBackend::Null;
    mAudioPlayer = std::make_shared<NullAudioPlayer>(mAudioSettings);
    mAudioPlayer->Init();
}

// Maps the stored text to a backend. Missing or unknown text, or no configuration at all, gives
// Sdl.
AudioBackend Audio::GetSavedAudioBackend() {
    const std::string text = mConfig != nullptr ? mConfig->GetString(kBackendKey, "") : std::string();
    if (text == "wasapi") {
        return AudioBackend::Wasapi;
    }
    if (text == "pulse") {
        // "pulse" is replaced in the file by "sdl", so this branch is taken once per stored value.
        // mConfig needs no test here, since without it the text would be empty.
        mConfig->SetString(kBackendKey, "sdl");
        mConfig->Save();
        return AudioBackend::Sdl;
    }
    if (text == "coreaudio") {
        return AudioBackend::CoreAudio;
    }
    if (text == "null") {
        return AudioBackend::Null;
    }
    if (text == "sdl") {
        return AudioBackend::Sdl;
    }
    spdlog::trace("Could not find AudioBackend matching value from config file ({}). Returning default AudioBackend.",
                  text);
    return AudioBackend::Sdl;
}

// Changes the running service and leaves the stored channel key alone. Before Init there is no
// player; the new mode is then just remembered and passed to the player when it is built.
void Audio::SetAudioChannels(AudioChannelsSetting setting) {
    if (setting == mAudioSettings.AudioChannels) {
        return;
    }
    mAudioSettings.AudioChannels = setting;
    if (mAudioPlayer != nullptr) {
        mAudioPlayer->SetAudioChannels(setting);
    }
}

AudioChannelsSetting Audio::GetSavedAudioChannelsSetting() {
    const std::int32_t saved = mConfig != nullptr ? mConfig->GetInt(kChannelsKey, 3) : 3;
    return ChannelsFromSaved(saved);
}

}  // namespace Vuri
