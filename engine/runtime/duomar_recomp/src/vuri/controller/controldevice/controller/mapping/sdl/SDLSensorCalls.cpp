/*
 * Reaches SDL's gamepad sensor functions through a replaceable table of pointers.
 */
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLSensorCalls.h"

namespace Vuri {
namespace {

const SDLSensorCalls kSdlCalls = {&SDL_GameControllerHasSensor, &SDL_GameControllerSetSensorEnabled,
                                  &SDL_GameControllerGetSensorData};
const SDLSensorCalls* sCalls = &kSdlCalls;

}  // namespace

const SDLSensorCalls& GetSDLSensorCalls() {
    return *sCalls;
}

// The table is not copied, so it must outlive its use; null restores the SDL functions.
void SetSDLSensorCallsForTesting(const SDLSensorCalls* calls) {
    sCalls = calls != nullptr ? calls : &kSdlCalls;
}

}  // namespace Vuri
