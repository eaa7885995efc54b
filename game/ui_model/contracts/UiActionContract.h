#pragma once

// The eleven guest functions that carry out the native UI actions, one per UiNativeActionKind and in kind
// order, so that native code can invoke them. A caller treats a missing contract, or one a backend may not
// request, as the action being unavailable.

#include <array>
#include <cstdint>

#include "game/ui_model/UiNativeAction.h"
#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/UiSeamPhase.h"

namespace wexor::ui {

struct UiActionContract {
    std::uint32_t kind = 0;  // a UiNativeActionKind, equal to the contract's index
    std::uint32_t guest_pc = 0;
    std::uint32_t guest_size = 0;
    UiSubsystem subsystem = UiSubsystem::GameplayHud;
    UiSemanticMechanic mechanic = UiSemanticMechanic::HudVisibility;
    UiNativeActionInvocation invocation = UiNativeActionInvocation::BackendRequest;
    std::uint8_t aux = 0;      // 1 for replace_inventory_item, 2 for delete_equipment; not interpreted
    std::uint32_t result = 0;  // a UiNativeActionResultKind
};

const std::array<UiActionContract, kUiNativeActionKindCount>& WexorNativeUiActionContracts();

// The contract of the kind; null above 10.
const UiActionContract* FindWexorNativeUiActionContract(UiNativeActionKind kind);

// The kind has a contract that a backend's request starts.
bool IsUiNativeActionRequestableByBackend(UiNativeActionKind kind);

}  // namespace wexor::ui
