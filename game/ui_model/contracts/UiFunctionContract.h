#pragma once

// The game's 63 UI functions as native code knows them: where each lies in guest code, which subsystem and
// mechanic it serves, what it does in a frame and whether native code may take its work over. The
// lifecycle bridge watches guest execution for these entries; the phase picks the route owner that governs
// a function (update, initialize, reset, helper: update_owner; draw, submit, composite:
// presentation_owner; input: input_owner), while action and query functions, and every function whose
// disposition is not Replaceable, always run in the guest.

#include <array>
#include <cstddef>
#include <cstdint>

#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/UiSeamPhase.h"

namespace wexor::ui {

// Bits of UiFunctionContract::effects.
inline constexpr std::uint32_t kUiEffectAnswersQuery = 0x01;
inline constexpr std::uint32_t kUiEffectChangesUiState = 0x02;
inline constexpr std::uint32_t kUiEffectConsumesInput = 0x04;
inline constexpr std::uint32_t kUiEffectEmitsDrawing = 0x08;
inline constexpr std::uint32_t kUiEffectManagesResources = 0x10;
inline constexpr std::uint32_t kUiEffectPerformsGameAction = 0x20;

struct UiFunctionContract {
    std::uint32_t guest_pc = 0;
    std::uint32_t guest_size = 0;
    UiSubsystem subsystem = UiSubsystem::GameplayHud;
    UiSemanticMechanic mechanic = UiSemanticMechanic::HudVisibility;
    UiSeamPhase phase = UiSeamPhase::Update;
    UiNativeDisposition disposition = UiNativeDisposition::Replaceable;
    std::uint32_t effects = 0;
};

inline constexpr std::size_t kWexorNativeUiFunctionContractCount = 63;

// Every guest PC occurs once; the order is the table's own, not the PCs'.
const std::array<UiFunctionContract, kWexorNativeUiFunctionContractCount>& WexorNativeUiFunctionContracts();

}  // namespace wexor::ui
