// Names of the channel modes and output backends, as shown and as stored.

#include "vuri/audio/AudioSettings.h"

namespace Vuri {

const char* AudioChannelsSettingName(AudioChannelsSetting setting) {
    switch (setting) {
        case AudioChannelsSetting::Stereo:
            return "Stereo";
        case AudioChannelsSetting::Matrix51:
            return "5.1 Matrix";
        case AudioChannelsSetting::Raw51:
            return "5.1 Raw";
    }
    return "Unknown";
}

std::string AudioBackendText(AudioBackend backend) {
    switch (backend) {
        case AudioBackend::Wasapi:
            return "wasapi";
        case AudioBackend::Sdl:
            return "sdl";
        case AudioBackend::CoreAudio:
            return "coreaudio";
        case AudioBackend::Null:
            return "null";
    }
    return "";
}

}  // namespace Vuri
