#pragma once

// How a guest UI function is classified: what kind of work it does in a frame (its seam phase), which game
// mechanic it serves, and whether native code may take its work over (its disposition). Each name function
// answers "invalid" for a value beyond the last one.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace wexor::ui {

enum class UiSeamPhase : std::uint8_t {
    Update = 0,
    Draw = 1,
    Submit = 2,
    Initialize = 3,
    Reset = 4,
    Input = 5,
    Composite = 6,
    Helper = 7,
    Action = 8,
    Query = 9,
};
inline constexpr std::size_t kUiSeamPhaseCount = 10;

enum class UiSemanticMechanic : std::uint8_t {
    HudVisibility = 0,
    HudAlpha = 1,
    PauseSession = 2,
    ItemSelection = 3,
    ItemAssignment = 4,
    ArrowTypeSelection = 5,
    EquipmentSelection = 6,
    QuestStatus = 7,
    MapNavigation = 8,
    SystemSave = 9,
    TouchControls = 10,
    FileSelection = 11,
    NameEntry = 12,
    InventoryItems = 13,
    InventoryEquipment = 14,
    InventoryUpgrades = 15,
    InventoryAmmo = 16,
    InventoryBottles = 17,
    InventoryLookup = 18,
    HudButtons = 19,
    HudHealth = 20,
    HudMagic = 21,
    HudMinimap = 22,
    HudActionLabel = 23,
    HudContextPrompt = 24,
    PlayerEnvironmentHazard = 25,
    GameplayFrame = 26,
};
inline constexpr std::size_t kUiSemanticMechanicCount = 27;

// Only Replaceable lets native code do the function's work; every other value keeps the guest function
// running, for the reason its name gives.
enum class UiNativeDisposition : std::uint8_t {
    Replaceable = 0,
    RetainActionSink = 1,
    RetainQuery = 2,
    RetainComposite = 3,
    RetainOrderingOwner = 4,
};
inline constexpr std::size_t kUiNativeDispositionCount = 5;

std::string_view UiSeamPhaseName(UiSeamPhase phase);
std::string_view UiSemanticMechanicName(UiSemanticMechanic mechanic);
std::string_view UiNativeDispositionName(UiNativeDisposition disposition);

}  // namespace wexor::ui
