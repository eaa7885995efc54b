// The interior-sun tool mode of a build without the room-shadow worker.

#include "game/environment/InteriorSunTool.h"

#include <cstdio>

namespace WexorNativeGame {

int InteriorSunToolMain(int /*argc*/, char** /*argv*/) {
    std::fputs("wexor_native_game: --prebuild-interior-sun is not available in this build\n", stderr);
    return 1;
}

}  // namespace WexorNativeGame
