#pragma once

// The native UI actions: the eleven game actions native code can have the guest carry out (inventory,
// equipment, HUD visibility, the save flow), the nine of them a backend may request, and the two the native
// side starts itself. Every action type names its kind; the variants hold them in kind-independent orders,
// and UiNativeActionKindOf maps any of them back to the kind. The payloads carry nothing yet: no operation
// reads them.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

namespace wexor::ui {

enum class UiNativeActionKind : std::uint8_t {
    ChangeHudVisibility = 0,
    TryEquipCategorySlot = 1,
    ContinueSaveFlow = 2,
    ReplaceInventoryItem = 3,
    ChangeEquipment = 4,
    SwapPauseInventorySlots = 5,
    RefreshPauseInventory = 6,
    ChangeUpgrade = 7,
    ChangeAmmo = 8,
    DeleteEquipment = 9,
    UpdateBottleItem = 10,
};
inline constexpr std::size_t kUiNativeActionKindCount = 11;

// Who starts an action: a backend's request, the native frame continuing the game's own flow, or native
// maintenance.
enum class UiNativeActionInvocation : std::uint8_t {
    BackendRequest = 0,
    NativeFrameContinuation = 1,
    NativeMaintenance = 2,
};
inline constexpr std::size_t kUiNativeActionInvocationCount = 3;

// What the action's guest function returns.
enum class UiNativeActionResultKind : std::uint8_t {
    None = 0,
    Boolean = 1,
    ItemId = 2,
};
inline constexpr std::size_t kUiNativeActionResultKindCount = 3;

std::string_view UiNativeActionKindName(UiNativeActionKind kind);
std::string_view UiNativeActionInvocationName(UiNativeActionInvocation invocation);
std::string_view UiNativeActionResultKindName(UiNativeActionResultKind result);

struct ChangeHudVisibilityRequest {
    static constexpr UiNativeActionKind kKind = UiNativeActionKind::ChangeHudVisibility;
};
struct TryEquipCategorySlotRequest {
    static constexpr UiNativeActionKind kKind = UiNativeActionKind::TryEquipCategorySlot;
};
struct ContinueSaveFlowOperation {
    static constexpr UiNativeActionKind kKind = UiNativeActionKind::ContinueSaveFlow;
};
struct ReplaceInventoryItemRequest {
    static constexpr UiNativeActionKind kKind = UiNativeActionKind::ReplaceInventoryItem;
};
struct ChangeEquipmentRequest {
    static constexpr UiNativeActionKind kKind = UiNativeActionKind::ChangeEquipment;
};
struct SwapPauseInventorySlotsRequest {
    static constexpr UiNativeActionKind kKind = UiNativeActionKind::SwapPauseInventorySlots;
};
struct RefreshPauseInventoryOperation {
    static constexpr UiNativeActionKind kKind = UiNativeActionKind::RefreshPauseInventory;
};
struct ChangeUpgradeRequest {
    static constexpr UiNativeActionKind kKind = UiNativeActionKind::ChangeUpgrade;
};
struct ChangeAmmoRequest {
    static constexpr UiNativeActionKind kKind = UiNativeActionKind::ChangeAmmo;
};
struct DeleteEquipmentRequest {
    static constexpr UiNativeActionKind kKind = UiNativeActionKind::DeleteEquipment;
};
struct UpdateBottleItemRequest {
    static constexpr UiNativeActionKind kKind = UiNativeActionKind::UpdateBottleItem;
};

// What a backend may ask for.
using UiNativeActionRequest =
    std::variant<ChangeHudVisibilityRequest, TryEquipCategorySlotRequest, ReplaceInventoryItemRequest,
                 ChangeEquipmentRequest, SwapPauseInventorySlotsRequest, ChangeUpgradeRequest, ChangeAmmoRequest,
                 DeleteEquipmentRequest, UpdateBottleItemRequest>;

// What the native side starts itself.
using UiNativeActionOperation = std::variant<ContinueSaveFlowOperation, RefreshPauseInventoryOperation>;

// Every action, in kind order: the alternative index is the kind.
using UiNativeAction = std::variant<ChangeHudVisibilityRequest, TryEquipCategorySlotRequest, ContinueSaveFlowOperation,
                                    ReplaceInventoryItemRequest, ChangeEquipmentRequest, SwapPauseInventorySlotsRequest,
                                    RefreshPauseInventoryOperation, ChangeUpgradeRequest, ChangeAmmoRequest,
                                    DeleteEquipmentRequest, UpdateBottleItemRequest>;
static_assert(std::variant_size_v<UiNativeAction> == kUiNativeActionKindCount);

// The kind of the action held. A valueless variant is a caller's fault and throws std::bad_variant_access.
UiNativeActionKind UiNativeActionKindOf(const UiNativeActionRequest& request);
UiNativeActionKind UiNativeActionKindOf(const UiNativeActionOperation& operation);
UiNativeActionKind UiNativeActionKindOf(const UiNativeAction& action);

}  // namespace wexor::ui
