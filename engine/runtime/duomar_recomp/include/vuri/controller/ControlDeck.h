#pragma once
// The engine's control deck, implemented by the input layer; the engine context stores it and the
// engine window routes keyboard and mouse-button events to it. Until the input layer maps them, a deck
// uses no event (every Process* answers false) and its device manager only loads the gamepad database.
#include <cstdint>
#include <memory>
#include <string>

namespace Vuri {

enum class KbEventType : int { KeyDown = 0, KeyUp = 1, AllKeysUp = 2 };
using KbScancode = int;
// 0 left, 1 middle, 2 right, 3 and 4 the extra buttons; mappings compare it for equality only.
using MouseBtn = int;

// The connected gamepads.
class ConnectedPhysicalDeviceManager {
public:
    virtual ~ConnectedPhysicalDeviceManager() = default;
    // Loads SDL's gamepad database at the path and opens SDL's game-controller subsystem; false when the
    // subsystem cannot start or the database exists and cannot be read.
    virtual bool Initialize(const std::string& databasePath);
    virtual void Shutdown();
    // The database of the last Initialize; empty before.
    const std::string& GetDatabasePath() const { return mDatabasePath; }

private:
    std::string mDatabasePath;
    bool mInitialized = false;
};

class ControlDeck {
public:
    ControlDeck();
    virtual ~ControlDeck() = 0;

    // True when a connected controller used the event.
    virtual bool ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode);
    virtual bool ProcessMouseButtonEvent(bool pressed, MouseBtn button);
    std::shared_ptr<ConnectedPhysicalDeviceManager> GetConnectedPhysicalDeviceManager() const {
        return mConnectedPhysicalDeviceManager;
    }

private:
    std::shared_ptr<ConnectedPhysicalDeviceManager> mConnectedPhysicalDeviceManager;
};

inline ControlDeck::~ControlDeck() = default;

}  // namespace Vuri
