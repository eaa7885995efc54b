/*
 * Starts and stops SDL's game controller support and gives a control deck that reports every
 * keyboard and mouse button event as not handled. The deck creates its device manager but does not
 * call Initialize on it here.
 */
#include "vuri/controller/ControlDeck.h"

#include <filesystem>

#include <SDL.h>
#include <spdlog/spdlog.h>

namespace Vuri {

// False can also mean that only the database failed to load: SDL is then already running, so
// Shutdown is still needed. A second call skips the SDL start and only loads the database.
bool ConnectedPhysicalDeviceManager::Initialize(const std::string& databasePath) {
    mDatabasePath = databasePath;
    if (!mInitialized) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            spdlog::error("Failed to start SDL game controllers: {}", SDL_GetError());
            return false;
        }
        // SDL counts subsystem starts, so the flag pairs one start with one quit.
        mInitialized = true;
    }
    std::error_code error;
    if (databasePath.empty() || !std::filesystem::exists(databasePath, error)) {
        // Without a database SDL still knows its built-in mappings.
        return true;
    }
    if (SDL_GameControllerAddMappingsFromFile(databasePath.c_str()) < 0) {
        spdlog::error("Failed to read the gamepad database {}: {}", databasePath, SDL_GetError());
        return false;
    }
    return true;
}

void ConnectedPhysicalDeviceManager::Shutdown() {
    if (mInitialized) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        mInitialized = false;
    }
}

ControlDeck::ControlDeck() : mConnectedPhysicalDeviceManager(std::make_shared<ConnectedPhysicalDeviceManager>()) {}

bool ControlDeck::ProcessKeyboardEvent(KbEventType /*eventType*/, KbScancode /*scancode*/) {
    return false;
}

bool ControlDeck::ProcessMouseButtonEvent(bool /*pressed*/, MouseBtn /*button*/) {
    return false;
}

}  // namespace Vuri
