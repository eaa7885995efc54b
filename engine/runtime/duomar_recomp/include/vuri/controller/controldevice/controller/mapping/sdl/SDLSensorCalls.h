#pragma once
// The three SDL sensor calls the gyro mapping makes, through a table a test may replace: SDL's virtual
// joysticks have no sensors. Everything else calls SDL directly.
#include <SDL_gamecontroller.h>

namespace Vuri {

struct SDLSensorCalls {
    SDL_bool (*hasSensor)(SDL_GameController* gamepad, SDL_SensorType type);
    int (*setSensorEnabled)(SDL_GameController* gamepad, SDL_SensorType type, SDL_bool enabled);
    int (*getSensorData)(SDL_GameController* gamepad, SDL_SensorType type, float* data, int count);
};

// SDL's own calls unless a test replaced them.
const SDLSensorCalls& GetSDLSensorCalls();
// Null restores SDL's own calls. The table must outlive its use.
void SetSDLSensorCallsForTesting(const SDLSensorCalls* calls);

}  // namespace Vuri
