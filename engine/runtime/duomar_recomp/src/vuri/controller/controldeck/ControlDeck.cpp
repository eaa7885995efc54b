/*
 * Passes keyboard and mouse button events on to the controllers in the ports and decides when the
 * game must not see input. The port list starts empty and is filled by a derived deck's
 * constructor, so Init has to run after that. Blocker ids stop every kind of input at once, while
 * the GUI state adds a separate rule for gamepad, keyboard and mouse.
 */
#include "vuri/controller/controldeck/ControlDeck.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <spdlog/spdlog.h>

#include "vuri/controller/controldevice/controller/Controller.h"
#include "vuri/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"
#include "vuri/controller/physicaldevice/GlobalSDLDeviceSettings.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/window/WindowLink.h"
#include "vuri/window/gui/Gui.h"

namespace Vuri {

ControlDeck::ControlDeck(std::vector<uint32_t> /*additionalBitmasks*/,
                         std::shared_ptr<ControllerDefaultMappings> controllerDefaultMappings,
                         std::unordered_map<uint32_t, std::string> buttonNames)
    : mConnectedPhysicalDeviceManager(std::make_shared<ConnectedPhysicalDeviceManager>()),
      mGlobalSDLDeviceSettings(std::make_shared<GlobalSDLDeviceSettings>()),
      mControllerDefaultMappings(controllerDefaultMappings != nullptr ? std::move(controllerDefaultMappings)
                                                                      : std::make_shared<ControllerDefaultMappings>()),
      mButtonNames(std::move(buttonNames)) {}

ControlDeck::~ControlDeck() {
    SPDLOG_TRACE("destruct control deck");
}

// The pointer must not be null, as bit 0 of its byte is set at once and the other bits are kept.
// Ports with a stored configuration reload it; of those without one, only port 0 gets defaults.
void ControlDeck::Init(uint8_t* controllerBits) {
    mControllerBits = controllerBits;
    *mControllerBits |= 1;
    for (const auto& port : mPorts) {
        const auto controller = port->GetConnectedController();
        if (controller != nullptr && controller->HasConfig()) {
            controller->ReloadAllMappingsFromConfig();
        }
    }
    const auto first = GetControllerByPort(0);
    // Tested once for all three calls: the first AddDefaultMappings already sets the HasConfig
    // flag, so a test between them would stop after the keyboard.
    if (first != nullptr && !first->HasConfig()) {
        first->AddDefaultMappings(PhysicalDeviceType::Keyboard);
        first->AddDefaultMappings(PhysicalDeviceType::Mouse);
        first->AddDefaultMappings(PhysicalDeviceType::SDLGamepad);
    }
}

bool ControlDeck::ProcessKeyboardEvent(KbEventType eventType, KbScancode scancode) {
    bool handled = false;
    for (const auto& port : mPorts) {
        if (const auto controller = port->GetConnectedController()) {
            // The call stands left of the ||, so a controller that used the event does not keep it
            // from the later ports.
            handled = controller->ProcessKeyboardEvent(eventType, scancode) || handled;
        }
    }
    return handled;
}

bool ControlDeck::ProcessMouseButtonEvent(bool isPressed, MouseBtn button) {
    bool handled = false;
    for (const auto& port : mPorts) {
        if (const auto controller = port->GetConnectedController()) {
            handled = controller->ProcessMouseButtonEvent(isPressed, button) || handled;
        }
    }
    return handled;
}

bool ControlDeck::AllGameInputBlocked() {
    return !mGameInputBlockers.empty();
}

bool ControlDeck::GamepadGameInputBlocked() {
    if (AllGameInputBlocked()) {
        return true;
    }
    // A visible menu alone does not block the gamepad; .ControlNav must also be non-zero.
    const auto gui = ContextGui();
    if (gui == nullptr || !gui->GetMenuOrMenubarVisible()) {
        return false;
    }
    const auto variables = ContextConsoleVariables();
    return variables != nullptr && variables->GetInteger(".ControlNav", 0) != 0;
}

bool ControlDeck::KeyboardGameInputBlocked() {
    if (AllGameInputBlocked()) {
        return true;
    }
    // Without a GUI frame there is nothing that could take the keys.
    const auto gui = ContextGui();
    if (gui == nullptr || ImGui::GetCurrentContext() == nullptr) {
        return false;
    }
    const ImGuiWindow* activeWindow = ImGui::GetCurrentContext()->ActiveIdWindow;
    if (activeWindow != nullptr && activeWindow->ID != gui->GetMainGameWindowID()) {
        return true;  // typing into a GUI field
    }
    // An open modal popup blocks the keys even when none of its fields is active.
    return ImGui::GetTopMostPopupModal() != nullptr;
}

bool ControlDeck::MouseGameInputBlocked() {
    const auto gui = ContextGui();
    const ImGuiWindow* hovered =
        ImGui::GetCurrentContext() != nullptr ? ImGui::GetCurrentContext()->HoveredWindow : nullptr;
    // The mouse reaches the game only while the main game window is hovered. With no ImGui context
    // it counts as blocked, whereas the keyboard does not.
    if (hovered == nullptr || AllGameInputBlocked()) {
        return true;
    }
    return gui == nullptr || hovered->ID != gui->GetMainGameWindowID();
}

void ControlDeck::BlockGameInput(int32_t blockerId) {
    // Ids are not counted: blocking twice with id 1 takes one unblock, but with ids 1 and 2
    // blocked, removing 1 leaves input blocked.
    mGameInputBlockers[blockerId] = true;
}

void ControlDeck::UnblockGameInput(int32_t blockerId) {
    mGameInputBlockers.erase(blockerId);
}

// Null for a port past the end, and for one whose device is not a controller.
std::shared_ptr<Controller> ControlDeck::GetControllerByPort(uint8_t port) {
    if (port >= mPorts.size() || mPorts[port] == nullptr) {
        return nullptr;
    }
    return mPorts[port]->GetConnectedController();
}

// A mask without a name gives its decimal text, 0x40 for example "64". Buttons build their
// variable names from this result, so renaming one makes its stored mapping list unreachable.
std::string ControlDeck::GetButtonNameForBitmask(uint32_t bitmask) {
    const auto name = mButtonNames.find(bitmask);
    return name != mButtonNames.end() ? name->second : std::to_string(bitmask);
}

}  // namespace Vuri
