// The silent player.

#include "vuri/audio/NullAudioPlayer.h"

#include <spdlog/spdlog.h>

namespace Vuri {

NullAudioPlayer::~NullAudioPlayer() {
    spdlog::trace("destruct Null audio player");
}

}  // namespace Vuri
