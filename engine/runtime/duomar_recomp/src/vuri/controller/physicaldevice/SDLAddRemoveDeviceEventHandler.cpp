#include "vuri/controller/physicaldevice/SDLAddRemoveDeviceEventHandler.h"

#include <SDL.h>

#include "vuri/Context.h"
#include "vuri/controller/controldeck/ControlDeck.h"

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
    SDL_PumpEvents();
    Context* context = Context::GetRawInstance();
    const std::shared_ptr<ControlDeck> deck = context != nullptr ? context->GetControlDeck() : nullptr;
    const std::shared_ptr<ConnectedPhysicalDeviceManager> manager =
        deck != nullptr ? deck->GetConnectedPhysicalDeviceManager() : nullptr;
    // The events are taken even without a manager, so nothing else acts on them.
    DrainEvents(SDL_CONTROLLERDEVICEADDED, [&manager](Sint32 index) {
        if (manager != nullptr) {
            manager->HandlePhysicalDeviceConnect(index);
        }
    });
    DrainEvents(SDL_CONTROLLERDEVICEREMOVED, [&manager](Sint32 instance) {
        if (manager != nullptr) {
            manager->HandlePhysicalDeviceDisconnect(instance);
        }
    });
}

}  // namespace Vuri
