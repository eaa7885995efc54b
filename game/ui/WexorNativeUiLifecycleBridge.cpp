/*
 * Turns entries into guest UI functions into a per-frame picture of which screens are up.
 * BeginHostFrame advances a counter; the first matched entry after it clears the previous
 * subsystem marks, where the composition hook has not done so already, and captures the guest's UI
 * state. The presentation queries and the shadow builder then work from those marks and that
 * capture, while texture identities are read from guest memory on demand. Two frame stamps,
 * compared with the counter, keep the clearing and the capture to once per frame.
 */
#include "game/ui/WexorNativeUiLifecycleBridge.h"

#include <algorithm>
#include <string>

#include "game/topscreen/items/TopScreenWideItemsRuntime.h"
#include "game/topscreen/routing/TopScreenCursorReaders.h"
#include "game/topscreen/song/TopScreenVelloruState.h"
#include "game/ui/render/NativeA32UiMemoryReader.h"
#include "game/ui_model/contracts/UiFunctionContract.h"
#include "game/ui_model/state/WexorUiStateCapture.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

using wexor::ui::UiSeamPhase;
using wexor::ui::UiSubsystem;

constexpr std::uint32_t kPauseSharedTextureTable = 0x0055B490;  // sixteen texture object words
constexpr std::uint32_t kTextureImageOffset = 0x4C;
constexpr std::string_view kPauseSharedKeyPrefix = "wexor/native/pause_shared/";

std::size_t Index(UiSubsystem subsystem) {
    return static_cast<std::size_t>(subsystem);
}

// A word that could not be read counts as zero, so a failed read never makes a screen appear to
// run.
bool ReadNonZero(const wexor::ui::SemanticWord& word) {
    return word.IsRead() && word.value != 0;
}

// Whether the guest function of a matched entry keeps running: everything the guest must keep does, and
// otherwise the plan of the contract's subsystem says so for the contract's phase.
bool GuestRuns(const wexor::ui::UiFunctionContract& contract, const wexor::ui::UiFramePlan& plan) {
    // The plan is consulted only for replaceable contracts outside the action and query phases;
    // those two phases keep running even when marked replaceable.
    if (contract.disposition != wexor::ui::UiNativeDisposition::Replaceable || contract.phase == UiSeamPhase::Action ||
        contract.phase == UiSeamPhase::Query) {
        return true;
    }
    switch (contract.phase) {
        case UiSeamPhase::Draw:
        case UiSeamPhase::Submit:
        case UiSeamPhase::Composite:
            return plan.guest_presentation;
        case UiSeamPhase::Input:
            return plan.guest_input;
        default:
            return plan.guest_update;
    }
}

}  // namespace

bool BeginsNativeGameplayUiPresentation(const NativeUiLifecycleObservation& observation) {
    if (!observation.matched || observation.contract == nullptr) {
        return false;
    }
    const wexor::ui::UiFunctionContract& contract = *observation.contract;
    const bool presents = contract.phase == UiSeamPhase::Draw || contract.phase == UiSeamPhase::Submit ||
                          contract.phase == UiSeamPhase::Composite;
    // A drawing phase alone is not enough: the contract's effect mask must also carry the drawing
    // bit.
    return contract.subsystem == UiSubsystem::GameplayHud && presents &&
           (contract.effects & wexor::ui::kUiEffectEmitsDrawing) != 0;
}

// The two holds rest at different values: the shortcut count at -1, the gear hold at slot -1 with
// count 0.
void ReturnTopScreenDpadPickerToIdle(TopScreenWideItemsRuntime& items) {
    items.picker = TopScreenDpadPickerState{};
    items.pickerDraw = TopScreenDpadPickerDrawState{};
    items.shortcuts.holdCount = -1;
    items.gearHoldSlot = -1;
    items.gearHoldCount = 0;
}

const std::vector<std::uint32_t>& WexorNativeUiLifecycleBridge::GuestEntryPoints() {
    static const std::vector<std::uint32_t> entries = [] {
        std::vector<std::uint32_t> pcs;
        pcs.reserve(wexor::ui::kWexorNativeUiFunctionContractCount);
        for (const wexor::ui::UiFunctionContract& contract : wexor::ui::WexorNativeUiFunctionContracts()) {
            pcs.push_back(contract.guest_pc);
        }
        // The order matters twice: unique removes only neighbouring duplicates, and
        // ObserveGuestEntry searches this list by bisection.
        std::sort(pcs.begin(), pcs.end());
        pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
        return pcs;
    }();
    return entries;
}

// router_ is constructed from runtime_, so runtime_ has to stay declared before it in the class.
WexorNativeUiLifecycleBridge::WexorNativeUiLifecycleBridge(NativeA32Memory& memory)
    : memory_(memory),
      guestRoots_(wexor::ui::BuildVerifiedWexorUiGuestRoots(wexor::ui::kWexorLiveSaveRecordAddress)),
      router_(runtime_) {
    pauseProjection_.visible = topScreenConfig_.minimap_visible;
}

// Frame stamps are compared with the bridge's own count, not with the caller's number, which is
// only kept for reporting and may therefore repeat or jump.
void WexorNativeUiLifecycleBridge::BeginHostFrame(std::uint32_t hostFrame) {
    ++hostFrames_;
    stats_.host_frame = hostFrame;
}

// Clearing is lazy: marks from the last observed frame stay readable until something is observed
// in a new one. The initial stamp, kNoFrame, differs from the count, so the first call clears too.
void WexorNativeUiLifecycleBridge::BeginObservationFrameIfNeeded() {
    if (observationFrame_ == hostFrames_) {
        return;
    }
    activeSubsystems_.fill(false);
    lastObservedSubsystem_.reset();
    observationFrame_ = hostFrames_;
}

NativeUiLifecycleObservation WexorNativeUiLifecycleBridge::ObserveGuestEntry(std::uint32_t pc) {
    NativeUiLifecycleObservation observation;
    // Every guest block entry of the filter comes here: a miss costs one bisection and touches nothing.
    const std::vector<std::uint32_t>& entries = GuestEntryPoints();
    const auto entry = std::lower_bound(entries.begin(), entries.end(), pc);
    if (entry == entries.end() || *entry != pc) {
        return observation;
    }
    const auto& contracts = wexor::ui::WexorNativeUiFunctionContracts();
    // If several contracts share a PC, the first in table order decides the subsystem, phase and
    // plan.
    const auto contract = std::find_if(contracts.begin(), contracts.end(),
                                       [pc](const wexor::ui::UiFunctionContract& c) { return c.guest_pc == pc; });
    if (contract == contracts.end()) {
        return observation;
    }
    BeginObservationFrameIfNeeded();
    observation.matched = true;
    observation.contract = &*contract;
    // The plan is requested before the capture below, so the frame's first matched entry is
    // planned before the router has been shown this frame's state.
    observation.plan = router_.PlanFrame(contract->subsystem);
    activeSubsystems_[Index(contract->subsystem)] = true;
    lastObservedSubsystem_ = contract->subsystem;
    observation.guest_runs = GuestRuns(*contract, observation.plan);

    ++stats_.matched_entries;
    stats_.last_guest_entry = pc;
    ++stats_.calls_by_subsystem[Index(contract->subsystem)];
    ++stats_.calls_by_phase[static_cast<std::size_t>(contract->phase)];
    // Exactly one of the two counters grows, so together they add up to matched_entries.
    ++(observation.guest_runs ? stats_.guest_routed_entries : stats_.host_routed_entries);
    // The capture reads some 276 guest values: once per host frame, however many UI functions run.
    if (captureFrame_ != hostFrames_) {
        CaptureState();
        captureFrame_ = hostFrames_;
    }
    return observation;
}

// Shares the observation stamp with ObserveGuestEntry, so a UI function matched later in the same
// frame adds its mark without wiping this one. It takes no capture: the semantic state stays as
// the last matched entry left it.
void WexorNativeUiLifecycleBridge::ObserveGameplayComposition() {
    if (observationFrame_ != hostFrames_) {
        std::fill(activeSubsystems_.begin() + 1, activeSubsystems_.end(), false);
        observationFrame_ = hostFrames_;
    }
    activeSubsystems_[Index(UiSubsystem::GameplayHud)] = true;
    lastObservedSubsystem_ = UiSubsystem::GameplayHud;
}

// Refreshes everything derived from guest state in one pass. The semantic state is replaced whole
// even when some values failed to read; the failures are only counted.
void WexorNativeUiLifecycleBridge::CaptureState() {
    const NativeA32UiMemoryReader reader(memory_);
    const wexor::ui::UiStateCaptureResult capture = wexor::ui::CaptureWexorUiState(reader, guestRoots_);
    ++stats_.state_captures;
    stats_.fields_read += capture.read_values;
    stats_.fields_missing += capture.failed_values;
    semanticState_ = capture.state;
    // Has to be set before the selector is examined, since VersionChoicePresented answers false
    // without it and the first capture would go uncounted.
    semanticStateCaptured_ = true;

    if (!ReadNativeOmoteUraSelectorState(memory_, &versionChoiceSelector_)) {
        // The reader leaves its output untouched on failure, so without this reset an earlier
        // version choice would seem to be still on screen.
        versionChoiceSelector_ = {};
    } else if (VersionChoicePresented()) {
        ++stats_.version_choice_captures;
        stats_.version_choice_last_selection = versionChoiceSelector_.selection;
    }
    router_.ObserveState(semanticState_);
    if (wide_items != nullptr) {
        wide_items->ObserveDpadPickerPage();
    }
    TopScreenItemsHintCursorBounds bounds;
    if (!ReadTopScreenItemsHintCursorBounds(memory_, &bounds, nullptr)) {
        bounds = TopScreenItemsHintCursorBounds{};
    }
    // Advances even when the bounds could not be read, then with default bounds, so the hint state
    // takes one step per capture.
    AdvanceTopScreenItemsHintState(itemsHintState_, bounds);
}

// The presence word and the actor address are separate guest values and both must be set. An
// active selector in state 2 answers false, in state 3 true.
bool WexorNativeUiLifecycleBridge::VersionChoicePresented() const {
    const NativeOmoteUraSelectorState& selector = versionChoiceSelector_;
    return semanticStateCaptured_ && selector.present && selector.instance_address != 0 && selector.active == 1 &&
           selector.state >= 3 && selector.state <= 8;
}

// Stricter than NativePresentationActive: with the save word at 1, a non-zero file-select
// controller answers false here but true there.
bool WexorNativeUiLifecycleBridge::FrontEndMenuPresented() const {
    const wexor::ui::SemanticWord& saveWord = semanticState_.save.word_14e4;
    return saveWord.IsRead() && saveWord.value >= 2 &&
           (ReadNonZero(semanticState_.file_select.controller_state) ||
            ReadNonZero(semanticState_.name_entry.controller_state));
}

// Rests on the observation mark alone and needs no capture, unlike the other presentation queries.
bool WexorNativeUiLifecycleBridge::NativeGameplayPresentationActive() const {
    return activeSubsystems_[Index(UiSubsystem::GameplayHud)];
}

bool WexorNativeUiLifecycleBridge::NativePresentationActive(UiSubsystem subsystem) const {
    if (!semanticStateCaptured_) {
        return false;
    }
    switch (subsystem) {
        case UiSubsystem::FileSelect:
            return ReadNonZero(semanticState_.file_select.controller_state);
        case UiSubsystem::NameEntry:
            return ReadNonZero(semanticState_.name_entry.controller_state);
        // Other subsystems answer false even while marked active; the gameplay HUD has its own
        // query above.
        default:
            return false;
    }
}

bool WexorNativeUiLifecycleBridge::NativeFrontendPresentationActive() const {
    return semanticStateCaptured_ && (VersionChoicePresented() || FrontEndMenuPresented());
}

bool WexorNativeUiLifecycleBridge::NativeTouchPresentationActive() const {
    if (!semanticStateCaptured_) {
        return false;
    }
    const wexor::ui::SemanticFlag& open = semanticState_.pause.open;
    // An open flag that could not be read counts as closed, but a front-end screen can still make
    // the answer true.
    return (open.IsRead() && open.value) || VersionChoicePresented() || FrontEndMenuPresented();
}

std::optional<std::uint32_t> WexorNativeUiLifecycleBridge::NativeVersionChoiceBackdropGuestAddress() const {
    if (!VersionChoicePresented() || versionChoiceSelector_.backdrop_texture_address == 0) {
        return std::nullopt;
    }
    return versionChoiceSelector_.backdrop_texture_address;
}

std::vector<wexor::ui::UiPrimitive> WexorNativeUiLifecycleBridge::BuildShadowPresentation(UiSubsystem subsystem) {
    std::vector<wexor::ui::UiPrimitive> primitives;
    // The range test comes first because the last condition indexes the array with the same value.
    if (Index(subsystem) >= wexor::ui::kUiSubsystemCount || !semanticStateCaptured_ ||
        !activeSubsystems_[Index(subsystem)]) {
        return primitives;
    }
    if (subsystem == UiSubsystem::GameplayHud) {
        // Every call: the runtime always draws with the texture addresses the game has loaded this frame.
        const auto identity = [this](std::uint32_t slot) {
            return NativePauseSharedTextureIdentity(static_cast<wexor::ui::UiPauseSharedTextureSlot>(slot))
                .value_or(wexor::ui::UiTextureIdentity{});
        };
        wexor::ui::WexorHudTextureSources sources;
        sources.hud_atlas = identity(2);
        sources.item_icons = identity(10);
        sources.number_glyphs = identity(9);
        runtime_.SetHudTextureSources(std::move(sources));
    }
    runtime_.AppendPresentation(subsystem, wexor::ui::UiBackendStateView{&semanticState_}, primitives);
    // A presentation without primitives is not counted as a frame.
    if (!primitives.empty()) {
        ++stats_.shadow_presentation_frames;
        stats_.shadow_presentation_primitives += primitives.size();
    }
    return primitives;
}

std::optional<wexor::ui::UiTextureIdentity> WexorNativeUiLifecycleBridge::NativePauseSharedTextureIdentity(
    wexor::ui::UiPauseSharedTextureSlot slot) const {
    const auto index = static_cast<std::uint32_t>(slot);
    if (index >= wexor::ui::kUiPauseSharedTextureSlotCount) {
        return std::nullopt;
    }
    // Read anew every time: a texture the game reloaded elsewhere gets a new identity at once.
    std::uint32_t object = 0;
    std::uint32_t data = 0;
    // Slot 2 is looked up at 0x0055B490 + 8 = 0x0055B498. The short-circuit order matters: the
    // object word must be read and non-zero before the image word behind it is fetched.
    if (!memory_.Read32(kPauseSharedTextureTable + 4 * index, &object) || object == 0 ||
        !memory_.Read32(object + kTextureImageOffset, &data) || data == 0) {
        return std::nullopt;
    }
    const wexor::ui::WexorLocalizedMenuTextureDescriptor* descriptor =
        wexor::ui::WexorLocalizedMenuTextureDescriptorFor(wexor::ui::WexorPauseSharedTextureKind(slot));
    if (descriptor == nullptr || descriptor->name.empty()) {
        return std::nullopt;
    }
    wexor::ui::UiTextureIdentity identity;
    identity.object_address = object;
    identity.data_address = data;
    // The key comes from the slot's descriptor name, not from guest addresses; a texture loaded
    // elsewhere shows in the two address fields.
    identity.key = std::string(kPauseSharedKeyPrefix) + std::string(descriptor->name);
    return identity;
}

std::optional<std::uint32_t> WexorNativeUiLifecycleBridge::NativePauseSharedTextureGuestAddress(
    wexor::ui::UiPauseSharedTextureSlot slot) const {
    const std::optional<wexor::ui::UiTextureIdentity> identity = NativePauseSharedTextureIdentity(slot);
    if (!identity) {
        return std::nullopt;
    }
    return identity->data_address;
}

void WexorNativeUiLifecycleBridge::SetTopScreenConfig(const TopScreenUiConfig& config) {
    topScreenConfig_ = config;
    // Only the visible flag is overwritten; the rest of the pause projection carries on.
    pauseProjection_.visible = config.minimap_visible;
}

void WexorNativeUiLifecycleBridge::SetTopScreenInputFrame(const TopScreenExtendedInputFrame& frame) {
    // Stored before the guest read, so the input frame is current even when the song state cannot
    // be read and the browser is not stepped.
    inputFrame_ = frame;
    TopScreenVelloruState state;
    if (!ReadTopScreenVelloruState(memory_, &state)) {
        return;
    }
    const auto& flags = frame.flags;
    // Flags 12 and 13 are passed twice, merged with 4 and 5 and again alone. Flag 4 by itself sets
    // only the first switch; flag 12 by itself sets the first and the third.
    velloru_browser.Advance(state, flags[4] != 0 || flags[12] != 0, flags[5] != 0 || flags[13] != 0, flags[12] != 0,
                            flags[13] != 0, flags[15] != 0);
}

std::uint32_t WexorNativeUiLifecycleBridge::TakePendingVelloruGuideSound() {
    const std::uint32_t sound = velloru_browser.soundRequest;
    velloru_browser.soundRequest = 0;
    return sound;
}

// runtime_ is assigned in place, so it remains the object router_ was constructed with; router_
// itself is not assigned here.
void WexorNativeUiLifecycleBridge::ResetAfterStateLoad(std::uint32_t hostFrame) {
    // Everything learned of the game before the load describes a game that no longer exists.
    runtime_ = wexor::ui::OrbinIntegratedUiRuntime();
    stats_ = WexorNativeUiLifecycleStats{};
    // Replacing the statistics also wiped the frame number that HostFrame reports, so it is put
    // back at once.
    stats_.host_frame = hostFrame;
    hostFrames_ = 0;
    // Both stamps must be reset along with the count. A stamp left at 500 would match again once
    // the restarted count reached 500, and that frame would skip its clearing or its capture.
    observationFrame_ = kNoFrame;
    captureFrame_ = kNoFrame;
    semanticState_ = wexor::ui::WexorUiSemanticState{};
    semanticStateCaptured_ = false;
    versionChoiceSelector_ = {};
    activeSubsystems_.fill(false);
    lastObservedSubsystem_.reset();
    pauseProjection_ = TopScreenPauseProjectionState{};
    // A default projection does not know the configured minimap flag, so it is applied again, as
    // in the constructor.
    pauseProjection_.visible = topScreenConfig_.minimap_visible;
    pauseEdge_.reset();
    pausePageRedrawEdge_.reset();
    pause_menu_observed = false;
    itemsHintState_ = TopScreenItemsHintRuntimeState{};
    dpad_picker_hold_cursor = TopScreenDpadPickerHoldCursor{};
    shortcut_hold_cursor = TopScreenDpadPickerHoldCursor{};
    // The items runtime is not owned and may be absent; only its picker and hold state is reset
    // here.
    if (wide_items != nullptr) {
        ReturnTopScreenDpadPickerToIdle(*wide_items);
    }
    touch_copy_state = TopScreenTouchCopyState{};
    view_alpha = 1.0f;
    velloru_browser.Reset();
}

}  // namespace WexorNativeGame
