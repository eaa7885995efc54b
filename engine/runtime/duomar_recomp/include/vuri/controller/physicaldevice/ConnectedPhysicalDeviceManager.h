#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

struct _SDL_GameController;

namespace Vuri {

// The connected gamepads: every attached joystick that SDL recognises as a game controller, opened, by
// SDL joystick instance id. A gamepad opened by a refresh drives port 0 only: ports 1 to 3 ignore it.
class ConnectedPhysicalDeviceManager {
public:
    using GamepadMap = std::unordered_map<int32_t, _SDL_GameController*>;

    virtual ~ConnectedPhysicalDeviceManager();
    // Starts SDL's game-controller subsystem, adds the mappings of the database at the path (an empty
    // path, a missing or unreadable file only cost those mappings) and opens the attached gamepads.
    // False only when the subsystem cannot start; once started, a further call changes nothing.
    virtual bool Initialize(const std::string& databasePath);
    // Closes the gamepads and stops the subsystem this manager started.
    virtual void Shutdown();
    // The database of the Initialize that started the subsystem; empty before.
    const std::string& GetDatabasePath() const { return mDatabasePath; }

    // Closes detached gamepads and opens newly attached ones; nothing before Initialize.
    void RefreshConnectedSDLGamepads();
    // The open gamepads that the port does not ignore.
    GamepadMap GetConnectedSDLGamepadsForPort(uint8_t portIndex) const;
    bool PortIsIgnoringInstanceId(uint8_t portIndex, int32_t instanceId) const;
    std::map<int32_t, std::string> GetConnectedSDLGamepadNames() const { return mGamepadNames; }
    std::set<int32_t> GetIgnoredInstanceIdsForPort(uint8_t portIndex);
    void IgnoreInstanceIdForPort(uint8_t portIndex, int32_t instanceId);
    void UnignoreInstanceIdForPort(uint8_t portIndex, int32_t instanceId);
    // Both refresh; the argument is not used.
    void HandlePhysicalDeviceConnect(int32_t sdlDeviceIndex);
    void HandlePhysicalDeviceDisconnect(int32_t sdlJoystickInstanceId);

private:
    void OpenNewGamepads();

    std::string mDatabasePath;
    bool mInitialized = false;
    GamepadMap mGamepads;
    std::map<int32_t, std::string> mGamepadNames;
    std::map<uint8_t, std::set<int32_t>> mIgnoredInstanceIds;
};

}  // namespace Vuri
