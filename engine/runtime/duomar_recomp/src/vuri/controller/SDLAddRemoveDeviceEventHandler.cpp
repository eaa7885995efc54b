#include "vuri/controller/SDLAddRemoveDeviceEventHandler.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

namespace Vuri {

namespace {

// Takes every queued event of one type; SDL_PeepEvents returns 0 once none is left, -1 when SDL's event
// system is not running.
template <typename Handler>
void DrainEvents(Uint32 type, Handler handle) {
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, type, type) > 0) {
        handle(event.cdevice.which);
    }
}

}  // namespace

void SDLAddRemoveDeviceEventHandler::UpdateElement() {
    DrainEvents(SDL_CONTROLLERDEVICEADDED, [](Sint32 index) { spdlog::debug("Controller added at index {}", index); });
    DrainEvents(SDL_CONTROLLERDEVICEREMOVED, [](Sint32 instance) { spdlog::debug("Controller {} removed", instance); });
}

}  // namespace Vuri
