#pragma once
// What an audio player is opened with, and the names of the channel modes and output backends.
#include <cstdint>
#include <string>

namespace Vuri {

// Values outside the named ones can arrive from callers; they are reported as "Unknown".
enum class AudioChannelsSetting : std::int32_t { Stereo = 0, Matrix51 = 1, Raw51 = 2 };

// Stored in the configuration as "wasapi", "sdl", "coreaudio" and "null".
enum class AudioBackend : std::int32_t { Wasapi = 0, Sdl = 1, CoreAudio = 2, Null = 3 };

struct AudioSettings {
    std::int32_t SampleRate = 44100;
    std::int32_t SampleLength = 1024;     // carried for callers; no player uses it
    std::int32_t DesiredBuffered = 2480;  // frames queued before the SDL player starts playing
    AudioChannelsSetting AudioChannels = AudioChannelsSetting::Stereo;
};

// "Stereo", "5.1 Matrix", "5.1 Raw", else "Unknown".
const char* AudioChannelsSettingName(AudioChannelsSetting setting);
// The configuration text of a backend; empty for a value outside the four.
std::string AudioBackendText(AudioBackend backend);

}  // namespace Vuri
