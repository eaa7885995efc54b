// The engine context's audio step lives beside the audio service it creates.
#include <spdlog/spdlog.h>

#include "vuri/Context.h"
#include "vuri/audio/Audio.h"

namespace Vuri {

bool Context::InitAudio(AudioSettings settings) {
    if (mAudio != nullptr) {
        return true;
    }
    mAudio = std::make_shared<Audio>(settings);
    if (mAudio == nullptr) {
        spdlog::error("Failed to initialize audio");
        return false;
    }
    // A device that fails to open leaves the service on its Null player; the step still succeeds.
    mAudio->Init();
    return true;
}

}  // namespace Vuri
