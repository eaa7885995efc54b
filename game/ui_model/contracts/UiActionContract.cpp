/*
 * Holds a constant table of the guest functions behind the native UI actions and answers lookups
 * by kind. Lookup is plain indexing, which is correct only while each row sits at the position of
 * its kind; a compile-time check enforces that. Whether a backend may request an action is read
 * from the row's invocation, so the table is the one place to change it.
 */
#include "game/ui_model/contracts/UiActionContract.h"

#include <cstddef>

namespace wexor::ui {

namespace {

using K = UiNativeActionKind;
using S = UiSubsystem;
using M = UiSemanticMechanic;
using I = UiNativeActionInvocation;
using R = UiNativeActionResultKind;

// Widens the two enums to the integers the contract stores, so rows can be written with typed
// names and a swapped kind or result does not compile.
constexpr UiActionContract Row(K kind, std::uint32_t pc, std::uint32_t size, S subsystem, M mechanic, I invocation,
                               std::uint8_t aux, R result) {
    return {static_cast<std::uint32_t>(kind),  pc, size, subsystem, mechanic, invocation, aux,
            static_cast<std::uint32_t>(result)};
}

// clang-format off
constexpr std::array<UiActionContract, kUiNativeActionKindCount> kContracts = {{
    Row(K::ChangeHudVisibility, 0x34BE04, 0x28, S::GameplayHud, M::HudVisibility, I::BackendRequest, 0, R::None),
    Row(K::TryEquipCategorySlot, 0x2E9B4C, 0x210, S::Equipment, M::InventoryEquipment, I::BackendRequest, 0, R::None),
    Row(K::ContinueSaveFlow, 0x4392C8, 0x1914, S::SystemMenu, M::SystemSave, I::NativeFrameContinuation, 0, R::Boolean),
    Row(K::ReplaceInventoryItem, 0x316CEC, 0x84, S::Items, M::InventoryItems, I::BackendRequest, 1, R::Boolean),
    Row(K::ChangeEquipment, 0x33187C, 0x34, S::Equipment, M::InventoryEquipment, I::BackendRequest, 0, R::None),
    Row(K::SwapPauseInventorySlots, 0x33C1B8, 0x50, S::Items, M::InventoryItems, I::BackendRequest, 0, R::None),
    Row(K::RefreshPauseInventory, 0x33C25C, 0x4AC, S::Items, M::InventoryItems, I::NativeMaintenance, 0, R::None),
    Row(K::ChangeUpgrade, 0x33C730, 0x28, S::Equipment, M::InventoryUpgrades, I::BackendRequest, 0, R::None),
    Row(K::ChangeAmmo, 0x355830, 0x21C, S::Items, M::InventoryAmmo, I::BackendRequest, 0, R::None),
    Row(K::DeleteEquipment, 0x35D190, 0xB4, S::Equipment, M::InventoryEquipment, I::BackendRequest, 2, R::Boolean),
    Row(K::UpdateBottleItem, 0x4C1044, 0x48, S::Items, M::InventoryBottles, I::BackendRequest, 0, R::Boolean),
}};
// clang-format on

constexpr bool KindsAreIndexes() {
    // Runs at compile time. Besides a misplaced row it catches a missing one: the array's tail
    // would be filled with defaults, and kind 0 does not match the last index.
    for (std::size_t i = 0; i < kContracts.size(); ++i) {
        if (kContracts[i].kind != i) {
            return false;
        }
    }
    return true;
}
static_assert(KindsAreIndexes(), "an action contract's kind is its index");

}  // namespace

// The table has static storage, so references and pointers to its rows stay valid for the whole
// run and are not to be freed.
const std::array<UiActionContract, kUiNativeActionKindCount>& WexorNativeUiActionContracts() {
    return kContracts;
}

const UiActionContract* FindWexorNativeUiActionContract(UiNativeActionKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    // The bound matters because an enum can be cast from any number; 11 gives null rather than a
    // read past the table.
    return index < kContracts.size() ? &kContracts[index] : nullptr;
}

// A contract alone is not enough: ContinueSaveFlow and RefreshPauseInventory have rows but yield
// false, since their invocations are NativeFrameContinuation and NativeMaintenance.
bool IsUiNativeActionRequestableByBackend(UiNativeActionKind kind) {
    const UiActionContract* contract = FindWexorNativeUiActionContract(kind);
    return contract != nullptr && contract->invocation == UiNativeActionInvocation::BackendRequest;
}

}  // namespace wexor::ui
