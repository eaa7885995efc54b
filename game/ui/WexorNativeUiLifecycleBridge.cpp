#include "game/ui/WexorNativeUiLifecycleBridge.h"

#include <algorithm>

#include "game/ui_model/contracts/UiFunctionContract.h"

namespace WexorNativeGame {

bool BeginsNativeGameplayUiPresentation(const NativeUiLifecycleObservation& observation) {
    if (!observation.matched || observation.contract == nullptr) {
        return false;
    }
    const wexor::ui::UiFunctionContract& contract = *observation.contract;
    const bool presents = contract.phase == wexor::ui::UiSeamPhase::Draw ||
                          contract.phase == wexor::ui::UiSeamPhase::Submit ||
                          contract.phase == wexor::ui::UiSeamPhase::Composite;
    return contract.subsystem == wexor::ui::UiSubsystem::GameplayHud && presents &&
           (contract.effects & wexor::ui::kUiEffectEmitsDrawing) != 0;
}

const std::vector<std::uint32_t>& WexorNativeUiLifecycleBridge::GuestEntryPoints() {
    static const std::vector<std::uint32_t> entries = [] {
        std::vector<std::uint32_t> pcs;
        for (const wexor::ui::UiFunctionContract& contract : wexor::ui::WexorNativeUiFunctionContracts()) {
            pcs.push_back(contract.guest_pc);
        }
        std::sort(pcs.begin(), pcs.end());
        pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
        return pcs;
    }();
    return entries;
}

void WexorNativeUiLifecycleBridge::SetTopScreenConfig(const TopScreenUiConfig& config) {
    topScreenConfig_ = config;
    pauseProjection_.visible = config.minimap_visible;
}

void WexorNativeUiLifecycleBridge::ResetAfterStateLoad(std::uint32_t) {
    hostFrame_ = 0;
}

std::optional<std::uint32_t> WexorNativeUiLifecycleBridge::NativePauseSharedTextureGuestAddress(std::uint32_t) const {
    return std::nullopt;
}

WexorNativeUiLifecycleBridge::WexorNativeUiLifecycleBridge(NativeA32Memory& memory) : memory_(memory) {}

bool WexorNativeUiLifecycleBridge::NativeGameplayPresentationActive() const {
    return false;
}

bool WexorNativeUiLifecycleBridge::NativeFrontendPresentationActive() const {
    return false;
}

bool WexorNativeUiLifecycleBridge::NativeTouchPresentationActive() const {
    return false;
}

bool WexorNativeUiLifecycleBridge::NativeVersionChoiceAwaitingReveal() const {
    return false;
}

bool WexorNativeUiLifecycleBridge::NativeVersionChoicePrompting() const {
    return false;
}

}  // namespace WexorNativeGame
