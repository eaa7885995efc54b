#pragma once

// The window session's one view of the game's own user interface. The game's UI code runs as guest code;
// the bridge watches the entries of its 63 UI functions, marks which UI subsystems ran in the current host
// frame, captures the game's UI state from guest memory at most once per host frame and feeds it to the
// integrated UI runtime. On that it answers which native screen is shown (the gameplay HUD, a touch page,
// a front-end screen, the version choice), builds the shadow presentation of a subsystem, names the
// pause-shared textures, and keeps the per-frame working state the single-screen HUD hooks share. Nothing
// of it throws on guest data: failed reads are missing fields, a cleared selector or default bounds.
// Main thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "game/topscreen/TopScreenExtendedInputFrame.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/hud/TopScreenItemsHint.h"
#include "game/topscreen/hud/TopScreenPauseEdgeGeometry.h"
#include "game/topscreen/hud/TopScreenQuestBButtonCopies.h"
#include "game/topscreen/hud/TopScreenTouchDynamicState.h"
#include "game/topscreen/items/TopScreenDpadPickerHoldCursor.h"
#include "game/topscreen/pause/TopScreenPauseProjection.h"
#include "game/topscreen/song/TopScreenVelloruBrowser.h"
#include "game/ui/NativeOmoteUraSelectorState.h"
#include "game/ui/WexorNativeUiLifecycleStats.h"
#include "game/ui/integrated/OrbinIntegratedUiRuntime.h"
#include "game/ui/integrated/UiRuntimeRouter.h"
#include "game/ui_model/UiBackend.h"
#include "game/ui_model/UiPrimitive.h"
#include "game/ui_model/resources/WexorLocalizedMenuTexture.h"
#include "game/ui_model/state/WexorUiGuestRoots.h"
#include "game/ui_model/state/WexorUiSemanticState.h"

namespace wexor::ui {
struct UiFunctionContract;
}

namespace WexorNativeGame {

class NativeA32Memory;
class TopScreenWideItemsRuntime;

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

// Puts the wide items runtime's D-pad picker back to idle: picker and picker draw state at rest, no
// shortcut hold, no gear hold.
void ReturnTopScreenDpadPickerToIdle(TopScreenWideItemsRuntime& items);

class WexorNativeUiLifecycleBridge {
public:
    // Built once guest memory exists; every later read of the game's UI state goes through `memory`.
    explicit WexorNativeUiLifecycleBridge(NativeA32Memory& memory);
    // The guest memory the bridge reads.
    NativeA32Memory& Memory() const { return memory_; }

    WexorNativeUiLifecycleBridge(const WexorNativeUiLifecycleBridge&) = delete;
    WexorNativeUiLifecycleBridge& operator=(const WexorNativeUiLifecycleBridge&) = delete;

    // Once per host frame, before any guest code of the frame runs.
    void BeginHostFrame(std::uint32_t hostFrame);
    std::uint32_t HostFrame() const { return stats_.host_frame; }

    // The block-entry policy reports every filtered block entry; a PC that is no UI function's entry
    // changes nothing. `guest_runs` is advice: the bridge never stops guest code itself.
    NativeUiLifecycleObservation ObserveGuestEntry(std::uint32_t pc);
    // The guest PCs of the UI function contracts, sorted, without duplicates (63 entries); their block
    // entries must reach the block-entry policy.
    static const std::vector<std::uint32_t>& GuestEntryPoints();
    // The native block dispatch ran the gameplay composition block: the gameplay HUD is shown this frame.
    void ObserveGameplayComposition();

    // The gameplay HUD was observed in the current observation frame.
    bool NativeGameplayPresentationActive() const;
    // The file-select or name-entry screen runs (its controller state was read and is non-zero).
    bool NativePresentationActive(wexor::ui::UiSubsystem subsystem) const;
    // A native front-end screen (the version choice, or a front-end menu page over a loaded save).
    bool NativeFrontendPresentationActive() const;
    // A screen that takes touch input: the pause menu or a front-end screen.
    bool NativeTouchPresentationActive() const;
    // The version choice is never held back: both answer false and revealing does nothing.
    bool NativeVersionChoiceAwaitingReveal() const { return false; }
    bool NativeVersionChoicePrompting() const { return false; }
    void RevealNativeVersionChoice() {}
    // The image data of the version-choice backdrop while that screen is presented.
    std::optional<std::uint32_t> NativeVersionChoiceBackdropGuestAddress() const;

    // The shadow presentation of a subsystem observed this frame, drawn by the integrated runtime.
    std::vector<wexor::ui::UiPrimitive> BuildShadowPresentation(wexor::ui::UiSubsystem subsystem);
    // A pause-shared texture as the game has it loaded now (read anew on every call).
    std::optional<wexor::ui::UiTextureIdentity> NativePauseSharedTextureIdentity(
        wexor::ui::UiPauseSharedTextureSlot slot) const;
    std::optional<std::uint32_t> NativePauseSharedTextureGuestAddress(wexor::ui::UiPauseSharedTextureSlot slot) const;
    std::optional<std::uint32_t> NativePauseSharedTextureGuestAddress(std::uint32_t slot) const {
        return NativePauseSharedTextureGuestAddress(static_cast<wexor::ui::UiPauseSharedTextureSlot>(slot));
    }

    // What the single-screen profile draws natively on the main screen for a UI subsystem: the gameplay HUD
    // with the pause strips, shortcuts, picker and hints (subsystem 0) or the instrument page (subsystem 9);
    // empty for every other subsystem. Guest memory is read anew on every call; a failed read or builder
    // skips its step and the rest still runs. It refills the two hold cursors, which the session draws.
    std::vector<wexor::ui::UiPrimitive> BuildTopScreenPresentation(wexor::ui::UiSubsystem subsystem);
    // The quest-status hooks that adapt the game's own quest page to the wide layout; true for their three
    // guest PCs whatever happened inside. They never change guest control flow.
    bool ApplyTopScreenGuestHook(std::uint32_t pc, std::uint32_t r0);
    // The file-select screen's active-slot texture as the game has it loaded now.
    std::optional<wexor::ui::UiTextureIdentity> NativeActiveFileSelectTextureIdentity() const;

    // Copies the configuration; its minimap flag becomes the pause projection's.
    void SetTopScreenConfig(const TopScreenUiConfig& config);
    const TopScreenUiConfig& TopScreenConfig() const { return topScreenConfig_; }
    // The frame's extended input; it also steps the instrument page's song browser while that page reads.
    void SetTopScreenInputFrame(const TopScreenExtendedInputFrame& frame);
    const TopScreenExtendedInputFrame& TopScreenInputFrame() const { return inputFrame_; }
    void SetTopScreenPauseEdgePresentation(const std::optional<TopScreenPauseEdgeGeometry>& edge) { pauseEdge_ = edge; }
    void SetTopScreenPausePageRedrawEdgePresentation(const std::optional<TopScreenPauseEdgeGeometry>& edge) {
        pausePageRedrawEdge_ = edge;
    }
    const std::optional<TopScreenPauseEdgeGeometry>& TopScreenPauseEdge() const { return pauseEdge_; }
    const std::optional<TopScreenPauseEdgeGeometry>& TopScreenPausePageRedrawEdge() const {
        return pausePageRedrawEdge_;
    }
    TopScreenPauseProjectionState& TopScreenPauseProjection() { return pauseProjection_; }
    // The instrument guide's sound this refresh asked for, taken once; 0 when none.
    std::uint32_t TakePendingVelloruGuideSound();

    // After a savestate load: the state of a freshly built bridge, except guest memory, the roots, the
    // configuration, the input frame, the wide items pointer and the quest button copies.
    void ResetAfterStateLoad(std::uint32_t hostFrame);

    const WexorNativeUiLifecycleStats& Stats() const { return stats_; }
    const wexor::ui::OrbinIntegratedUiRuntime& Runtime() const { return runtime_; }
    const wexor::ui::WexorUiSemanticState& SemanticState() const { return semanticState_; }
    bool SemanticStateCaptured() const { return semanticStateCaptured_; }
    const NativeOmoteUraSelectorState& VersionChoiceSelector() const { return versionChoiceSelector_; }
    const std::array<bool, wexor::ui::kUiSubsystemCount>& ActiveSubsystems() const { return activeSubsystems_; }
    std::optional<wexor::ui::UiSubsystem> LastObservedSubsystem() const { return lastObservedSubsystem_; }
    const TopScreenItemsHintRuntimeState& ItemsHintState() const { return itemsHintState_; }

private:
    struct TopScreenTextures;
    std::vector<wexor::ui::UiPrimitive> BuildTopScreenTouchControls();
    std::vector<wexor::ui::UiPrimitive> BuildTopScreenGameplayHud();
    void AppendTopScreenHudBlock(const TopScreenTextures& textures, std::vector<wexor::ui::UiPrimitive>& list);
    void AppendTopScreenTouchElements(const TopScreenTextures& textures, std::vector<wexor::ui::UiPrimitive>& list);
    void AppendTopScreenWideItems(const TopScreenTextures& textures, std::vector<wexor::ui::UiPrimitive>& list);
    void BeginObservationFrameIfNeeded();
    void CaptureState();
    bool VersionChoicePresented() const;
    bool FrontEndMenuPresented() const;

    static constexpr std::uint64_t kNoFrame = ~std::uint64_t{0};

    // The members in the order the bridge is built in.
    NativeA32Memory& memory_;
    wexor::ui::WexorUiGuestRoots guestRoots_;
    wexor::ui::OrbinIntegratedUiRuntime runtime_;
    wexor::ui::UiRuntimeRouter router_;
    WexorNativeUiLifecycleStats stats_;
    std::uint64_t hostFrames_ = 0;
    std::uint64_t observationFrame_ = kNoFrame;
    std::uint64_t captureFrame_ = kNoFrame;
    wexor::ui::WexorUiSemanticState semanticState_{};
    bool semanticStateCaptured_ = false;
    NativeOmoteUraSelectorState versionChoiceSelector_;
    std::array<bool, wexor::ui::kUiSubsystemCount> activeSubsystems_{};
    std::optional<wexor::ui::UiSubsystem> lastObservedSubsystem_;
    TopScreenPauseProjectionState pauseProjection_;

public:
    // Written by the top-screen presentation's quest hooks and drawn by it until the next quest submit.
    std::vector<TopScreenQuestCopiedQuad> quest_b_button_copies;

private:
    std::optional<TopScreenPauseEdgeGeometry> pauseEdge_;
    std::optional<TopScreenPauseEdgeGeometry> pausePageRedrawEdge_;

public:
    // Written by the block-entry policy: the pause menu is open this frame.
    bool pause_menu_observed = false;

private:
    TopScreenExtendedInputFrame inputFrame_;

public:
    // The instrument page's song browser; the session takes its pending sound once per refresh.
    TopScreenVelloruBrowser velloru_browser;

private:
    TopScreenItemsHintRuntimeState itemsHintState_;

public:
    // Set by the session's setup when the single-screen items runtime exists (not owned).
    TopScreenWideItemsRuntime* wide_items = nullptr;
    // Filled by the single-screen presentations; the session draws them.
    TopScreenDpadPickerHoldCursor dpad_picker_hold_cursor;
    TopScreenDpadPickerHoldCursor shortcut_hold_cursor;
    // Kept by the block-entry policy.
    TopScreenTouchCopyState touch_copy_state;
    float view_alpha = 1.0f;

private:
    TopScreenUiConfig topScreenConfig_;
};

}  // namespace WexorNativeGame
