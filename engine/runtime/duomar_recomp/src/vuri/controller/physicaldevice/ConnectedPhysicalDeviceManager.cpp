#include "vuri/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

#include <filesystem>

#include <SDL.h>
#include <spdlog/spdlog.h>

namespace Vuri {
namespace {

constexpr uint8_t kPortCount = 4;

std::string GuidText(SDL_JoystickGUID guid) {
    char text[33] = {};
    SDL_JoystickGetGUIDString(guid, text, sizeof(text));
    return text;
}

bool IsZeroGuid(const SDL_JoystickGUID& guid) {
    for (const Uint8 byte : guid.data) {
        if (byte != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

ConnectedPhysicalDeviceManager::~ConnectedPhysicalDeviceManager() {
    Shutdown();
}

bool ConnectedPhysicalDeviceManager::Initialize(const std::string& databasePath) {
    mDatabasePath = databasePath;
    if (!mInitialized) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            spdlog::error("Failed to start SDL game controllers: {}", SDL_GetError());
            return false;
        }
        mInitialized = true;
    }
    std::error_code error;
    // Without a database SDL still knows its built-in mappings.
    if (!databasePath.empty() && std::filesystem::exists(databasePath, error) &&
        SDL_GameControllerAddMappingsFromFile(databasePath.c_str()) < 0) {
        spdlog::error("Failed to read the gamepad database {}: {}", databasePath, SDL_GetError());
        return false;
    }
    RefreshConnectedSDLGamepads();
    return true;
}

void ConnectedPhysicalDeviceManager::Shutdown() {
    // After SDL itself has quit, the handles are gone already and must not be closed again.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) {
        for (const auto& [id, controller] : mGamepads) {
            SDL_GameControllerClose(controller);
        }
        if (mInitialized) {
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        }
    }
    mInitialized = false;
    mGamepads.clear();
    mGamepadNames.clear();
    mIgnoredInstanceIds.clear();
}

void ConnectedPhysicalDeviceManager::RefreshConnectedSDLGamepads() {
    if (!mInitialized) {
        return;
    }
    for (auto it = mGamepads.begin(); it != mGamepads.end();) {
        if (SDL_GameControllerGetAttached(it->second) == SDL_TRUE) {
            ++it;
            continue;
        }
        SDL_GameControllerClose(it->second);
        mGamepadNames.erase(it->first);
        for (auto& [port, ignored] : mIgnoredInstanceIds) {
            ignored.erase(it->first);
        }
        it = mGamepads.erase(it);
    }
    OpenNewGamepads();
}

void ConnectedPhysicalDeviceManager::OpenNewGamepads() {
    // The count is read again after each index: opening a device may let SDL notice others.
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
        if (IsZeroGuid(guid)) {
            spdlog::warn("Joystick {} reports no GUID; it is skipped.", index);
            continue;
        }
        const std::string guidText = GuidText(guid);
        if (SDL_IsGameController(index) != SDL_TRUE) {
            spdlog::warn("SDL joystick {} is not recognised as a gamepad: gamecontrollerdb.txt has no mapping for it.",
                         guidText);
            continue;
        }
        if (mGamepads.contains(SDL_JoystickGetDeviceInstanceID(index))) {
            continue;
        }
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (controller == nullptr) {
            spdlog::error("SDL GameControllerOpen error (GUID: {}): {}", guidText, SDL_GetError());
            continue;
        }
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        if (id < 0) {
            spdlog::error("SDL JoystickInstanceID error (GUID: {}): {}", guidText, SDL_GetError());
            SDL_GameControllerClose(controller);
            continue;
        }
        const char* name = SDL_GameControllerName(controller);
        mGamepads[id] = controller;
        mGamepadNames[id] = name != nullptr ? name : guidText;
        for (uint8_t port = 1; port < kPortCount; ++port) {
            mIgnoredInstanceIds[port].insert(id);
        }
    }
}

ConnectedPhysicalDeviceManager::GamepadMap ConnectedPhysicalDeviceManager::GetConnectedSDLGamepadsForPort(
    uint8_t portIndex) const {
    GamepadMap result;
    for (const auto& [id, controller] : mGamepads) {
        if (!PortIsIgnoringInstanceId(portIndex, id)) {
            result.emplace(id, controller);
        }
    }
    return result;
}

bool ConnectedPhysicalDeviceManager::PortIsIgnoringInstanceId(uint8_t portIndex, int32_t instanceId) const {
    const auto port = mIgnoredInstanceIds.find(portIndex);
    return port != mIgnoredInstanceIds.end() && port->second.contains(instanceId);
}

void ConnectedPhysicalDeviceManager::HandlePhysicalDeviceConnect(int32_t /*sdlDeviceIndex*/) {
    RefreshConnectedSDLGamepads();
}

void ConnectedPhysicalDeviceManager::HandlePhysicalDeviceDisconnect(int32_t /*sdlJoystickInstanceId*/) {
    RefreshConnectedSDLGamepads();
}

}  // namespace Vuri
