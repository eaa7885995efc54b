/*
 * Keeps the SDL gamepads open and decides which ports may use them. Handles and names are stored
 * by SDL instance id, and a separate set of ignored instance ids is kept for each port. Initialize
 * has to succeed first, because a refresh does nothing before that. Connect and disconnect notices
 * both lead to the same refresh, which closes detached gamepads and then opens new ones. A port
 * lookup returns the open gamepads minus those the port ignores.
 */
#include "vuri/controller/physicaldevice/ConnectedPhysicalDeviceManager.h"

#include <cstdlib>
#include <filesystem>

#include <SDL.h>
#include <spdlog/spdlog.h>

namespace Vuri {
namespace {

constexpr uint8_t kPortCount = 4;

std::string GuidText(SDL_JoystickGUID guid) {
    // A GUID has 16 bytes, so its text needs 32 hex digits plus the terminator.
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

// Has to run before the controller subsystem starts, since SDL reads several of these hints while
// it initializes its joystick drivers. At these priorities an environment variable of the same
// name still wins.
void SetJoystickHints() {
    // SDL services joysticks on its own thread; the input poll only reads their state.
    SDL_SetHintWithPriority("SDL_JOYSTICK_THREAD", "1", SDL_HINT_NORMAL);
    SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI", "1", SDL_HINT_DEFAULT);
    // The final 0 keeps a value the user has already put in the environment.
    setenv("SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD", "1", 0);
    SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS4_RUMBLE", "1", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority("SDL_JOYSTICK_HIDAPI_PS5_RUMBLE", "1", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority("SDL_ACCELEROMETER_AS_JOYSTICK", "0", SDL_HINT_DEFAULT);
}

void LoadMappingDatabase(const std::string& path) {
    // SDL opens a directory and then asks for a buffer of its bogus size: turn it away first.
    std::error_code error;
    // The error_code overload does not throw; a missing path simply yields false and is reported
    // by the open below.
    if (std::filesystem::is_directory(path, error)) {
        spdlog::warn("Controller mappings unavailable at '{}': {}. SDL built-in mappings remain active.", path,
                     "it is a directory");
        return;
    }
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    // The database only adds mappings: without it SDL still knows its built-in ones.
    const int added = file != nullptr ? SDL_GameControllerAddMappingsFromRW(file, 1) : -1;
    if (added < 0) {
        spdlog::warn("Controller mappings unavailable at '{}': {}. SDL built-in mappings remain active.", path,
                     SDL_GetError());
        return;
    }
    spdlog::info("Loaded {} SDL controller mappings from '{}'", added, path);
}

}  // namespace

ConnectedPhysicalDeviceManager::~ConnectedPhysicalDeviceManager() {
    Shutdown();
}

// A repeated call returns true at once and ignores the new path. A failed SDL start leaves
// mInitialized false, so the call can be tried again. An unusable mapping database is only logged
// and does not make this fail.
bool ConnectedPhysicalDeviceManager::Initialize(const std::string& databasePath) {
    if (mInitialized) {
        return true;
    }
    mDatabasePath = databasePath;
    SetJoystickHints();
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        spdlog::error("SDL controller initialization failed: {}", SDL_GetError());
        return false;
    }
    // Set before the refresh, which returns early while this is false.
    mInitialized = true;
    if (!databasePath.empty()) {
        LoadMappingDatabase(databasePath);
    }
    RefreshConnectedSDLGamepads();
    spdlog::info("SDL controllers initialized: {} joystick(s), {} mapped gamepad(s)", SDL_NumJoysticks(),
                 mGamepads.size());
    return true;
}

// May run more than once, for example explicitly and then from the destructor: the maps are empty
// the second time and mInitialized is false.
void ConnectedPhysicalDeviceManager::Shutdown() {
    // After SDL itself has quit, the handles are gone already and must not be closed again.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) != 0) {
        for (const auto& [id, controller] : mGamepads) {
            SDL_GameControllerClose(controller);
        }
        // SDL counts subsystem starts, so only the one made by Initialize is given back.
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
    // Detached gamepads go first. The id is still needed to clean the name and ignore sets, so the
    // map entry is erased last, and erase supplies the next iterator.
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

// Runs over all devices on each refresh, so a joystick without a mapping is reported again each
// time.
void ConnectedPhysicalDeviceManager::OpenNewGamepads() {
    // The count is read again after each index: opening a device may let SDL notice others.
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        const SDL_JoystickGUID guid = SDL_JoystickGetDeviceGUID(index);
        if (IsZeroGuid(guid)) {
            spdlog::warn(
                "Calling SDL JoystickGetDeviceGUID with index ({:d}) returned zero GUID. This is likely due "
                "to an invalid index. Refer to SDL's documentation of SDL_JoystickGetDeviceGUID for more "
                "information.",
                index);
            continue;
        }
        const std::string guidText = GuidText(guid);
        if (SDL_IsGameController(index) != SDL_TRUE) {
            spdlog::warn(
                "SDL Joystick (GUID: {}) not recognized as gamepad.This is likely due to a missing mapping "
                "string in gamecontrollerdb.txt.Refer to SDL's public database of game controller mappings "
                "for more information.",
                guidText);
            continue;
        }
        // Opening a known gamepad again would raise SDL's reference count, and the single close
        // would no longer release it. It would also undo port choices made since through
        // UnignoreInstanceIdForPort.
        if (mGamepads.contains(SDL_JoystickGetDeviceInstanceID(index))) {
            continue;
        }
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (controller == nullptr) {
            spdlog::error("SDL GameControllerOpen error (GUID: {}): {}", guidText, SDL_GetError());
            continue;
        }
        // The device index shifts as devices come and go, so the instance id, which stays fixed
        // while the device is connected, is the key.
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
        if (id < 0) {
            spdlog::error("SDL JoystickInstanceID error (GUID: {}): {}", guidText, SDL_GetError());
            SDL_GameControllerClose(controller);
            continue;
        }
        const char* name = SDL_GameControllerName(controller);
        if (name == nullptr) {
            spdlog::warn("SDL_GameControllerName returned null. Setting name to GUID \"{}\" instead.", guidText);
        }
        mGamepads[id] = controller;
        mGamepadNames[id] = name != nullptr ? name : guidText;
        // Starting at 1 leaves a new gamepad to port 0; ports 1 to 3 ignore it until it is
        // unignored for them.
        for (uint8_t port = 1; port < kPortCount; ++port) {
            mIgnoredInstanceIds[port].insert(id);
        }
    }
}

// The map is a copy but the handles still belong to the manager, so they must not be closed by the
// caller or kept across a refresh or shutdown.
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

// A port without an entry ignores nothing, and find avoids creating one.
bool ConnectedPhysicalDeviceManager::PortIsIgnoringInstanceId(uint8_t portIndex, int32_t instanceId) const {
    const auto port = mIgnoredInstanceIds.find(portIndex);
    return port != mIgnoredInstanceIds.end() && port->second.contains(instanceId);
}

std::set<int32_t> ConnectedPhysicalDeviceManager::GetIgnoredInstanceIdsForPort(uint8_t portIndex) {
    return mIgnoredInstanceIds[portIndex];
}

void ConnectedPhysicalDeviceManager::IgnoreInstanceIdForPort(uint8_t portIndex, int32_t instanceId) {
    mIgnoredInstanceIds[portIndex].insert(instanceId);
}

void ConnectedPhysicalDeviceManager::UnignoreInstanceIdForPort(uint8_t portIndex, int32_t instanceId) {
    mIgnoredInstanceIds[portIndex].erase(instanceId);
}

// The index is not needed because the refresh compares the whole device list. SDL passes a device
// index on connect but an instance id on disconnect.
void ConnectedPhysicalDeviceManager::HandlePhysicalDeviceConnect(int32_t /*sdlDeviceIndex*/) {
    RefreshConnectedSDLGamepads();
}

void ConnectedPhysicalDeviceManager::HandlePhysicalDeviceDisconnect(int32_t /*sdlJoystickInstanceId*/) {
    RefreshConnectedSDLGamepads();
}

}  // namespace Vuri
