#pragma once

// The window session's one view of the game's own user interface: which native screen is shown (the
// gameplay HUD, a touch page, a front-end screen, the version choice). Nothing observes the game's UI
// functions yet, so no native screen is ever reported as shown; the bridge only keeps what the session
// hands it (the single-screen configuration, the pause projection) and the host frame number.

#include <cstdint>
#include <optional>
#include <vector>

#include "game/topscreen/pause/TopScreenPauseProjection.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/ui_model/UiBackend.h"
#include "game/ui_model/UiPrimitive.h"

namespace wexor::ui {
struct UiFunctionContract;
}

namespace WexorNativeGame {

class NativeA32Memory;

// What the bridge made of one guest block entry: whether the PC is a UI function's entry, whether the
// guest function keeps running, its contract and the frame plan. Default-constructed it is the answer for
// a PC that is no UI function's entry.
struct NativeUiLifecycleObservation {
    bool matched = false;
    bool guest_runs = true;
    const wexor::ui::UiFunctionContract* contract = nullptr;
    wexor::ui::UiFramePlan plan{true, true, true, true, false, false, false, false};
};

// The observation begins the native gameplay HUD's presentation: a matched gameplay-HUD contract of the
// draw, submit or composite phase that emits drawing.
bool BeginsNativeGameplayUiPresentation(const NativeUiLifecycleObservation& observation);

class WexorNativeUiLifecycleBridge {
public:
    // Built once guest memory exists; every later read of the game's UI state goes through `memory`.
    explicit WexorNativeUiLifecycleBridge(NativeA32Memory& memory);

    WexorNativeUiLifecycleBridge(const WexorNativeUiLifecycleBridge&) = delete;
    WexorNativeUiLifecycleBridge& operator=(const WexorNativeUiLifecycleBridge&) = delete;

    // The gameplay HUD is presented.
    bool NativeGameplayPresentationActive() const;
    // A native front-end screen (the version choice or a front-end menu page) is presented.
    bool NativeFrontendPresentationActive() const;
    // A screen that takes touch input (a touch page, the version choice or a front-end menu page).
    bool NativeTouchPresentationActive() const;
    // The version choice is presented and its options are not revealed yet.
    bool NativeVersionChoiceAwaitingReveal() const;
    bool NativeVersionChoicePrompting() const;
    void RevealNativeVersionChoice() {}
    // The instrument guide's sound waiting to be played, taken once; 0 when none. No native page asks for
    // one in this build.
    std::uint32_t TakePendingVelloruGuideSound() { return 0; }
    // The guest address of the version-choice backdrop texture while that screen is shown.
    std::optional<std::uint32_t> NativeVersionChoiceBackdropGuestAddress() const { return std::nullopt; }
    // The guest address of a pause-shared texture slot's texture, if any.
    std::optional<std::uint32_t> NativePauseSharedTextureGuestAddress(std::uint32_t slot) const;
    // What the single-screen profile draws natively for a UI subsystem, and what the other profiles redraw
    // of the game's own UI; with no native screen observed both are empty.
    std::vector<wexor::ui::UiPrimitive> BuildTopScreenPresentation(wexor::ui::UiSubsystem) const { return {}; }
    std::vector<wexor::ui::UiPrimitive> BuildShadowPresentation(wexor::ui::UiSubsystem) const { return {}; }

    // The guest PCs of the UI function contracts, sorted, without duplicates (63 entries); their block
    // entries must reach the block-entry policy.
    static const std::vector<std::uint32_t>& GuestEntryPoints();

    void BeginHostFrame(std::uint32_t hostFrame) { hostFrame_ = hostFrame; }
    // The block-entry policy reports every block entry it sees. Nothing observes the game's UI functions
    // in this build, so every PC gets the observation of a PC that is no UI function's entry.
    NativeUiLifecycleObservation ObserveGuestEntry(std::uint32_t /*pc*/) { return {}; }
    // The single-screen quest-status hooks at their guest PCs; true when `pc` is one of them. None runs in
    // this build, so the game's own quest page stays as it is.
    bool ApplyTopScreenGuestHook(std::uint32_t /*pc*/, std::uint32_t /*r0*/) { return false; }
    // The native block dispatch ran the gameplay composition block: the gameplay HUD is shown this frame.
    // Nothing is presented natively in this build, so there is nothing to mark.
    void ObserveGameplayComposition() {}
    std::uint32_t HostFrame() const { return hostFrame_; }

    // Stores the single-screen configuration; its minimap flag becomes the projection's `visible`.
    void SetTopScreenConfig(const TopScreenUiConfig& config);
    const TopScreenUiConfig& TopScreenConfig() const { return topScreenConfig_; }
    TopScreenPauseProjectionState& TopScreenPauseProjection() { return pauseProjection_; }

    // Clears the bridge's frame state after a savestate load.
    void ResetAfterStateLoad(std::uint32_t guestFrame);

private:
    NativeA32Memory& memory_;
    std::uint32_t hostFrame_ = 0;
    TopScreenUiConfig topScreenConfig_;
    TopScreenPauseProjectionState pauseProjection_;
};

}  // namespace WexorNativeGame
