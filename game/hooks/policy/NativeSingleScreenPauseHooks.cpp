/*
 * Adapts the game's pause menu and input to a single screen by changing guest registers, guest
 * memory and host state when chosen blocks are entered. The entry hook latches input at the update
 * boundary and closes a child suppression at the pause draw's return; the pause hook picks one
 * step per PC. Steps pass data through the shared policy state: the draw command stores a target
 * plan and its owner, the target field step reads them, and the viewport step consumes them. The
 * pause UI draw saves the suppressed children in that state, so the return site must restore them
 * before another draw may suppress.
 */
#include "game/hooks/policy/NativeSingleScreenPauseHooks.h"

#include <optional>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "game/hooks/dispatch/TopScreenInputLatch.h"
#include "game/hooks/policy/NativeBlockEntryDiagnostics.h"
#include "game/hooks/policy/NativeBlockEntryGates.h"
#include "game/topscreen/hud/TopScreenPauseEdgeGeometry.h"
#include "game/topscreen/hud/TopScreenTouchDynamicState.h"
#include "game/topscreen/pause/TopScreenItemDescriptionRuntime.h"
#include "game/topscreen/pause/TopScreenPauseProjection.h"
#include "game/topscreen/pause/TopScreenPauseRouting.h"
#include "game/topscreen/pause/TopScreenPauseTransactionRuntime.h"
#include "game/topscreen/pause/TopScreenSystemPageRuntime.h"
#include "game/topscreen/pause/TopScreenWidePageState.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/song/TopScreenVelloruGeometry.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorA32Window {

using namespace WexorNativeGame;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::MemoryBus;

namespace {

constexpr std::uint32_t kPauseProjectionPc = 0x2FBC50;
// Compared with the link register, so the projection is applied for the one call that returns here
// and other callers of the same routine keep the game's values.
constexpr std::uint32_t kPauseProjectionReturn = 0x41EB2C;
constexpr std::uint32_t kPauseIconBuildPc = 0x2E6CD4;
constexpr std::uint32_t kPauseViewportPc = 0x2FEABC;
constexpr std::uint32_t kPauseDrawCommandPc = 0x300588;
constexpr std::uint32_t kPauseTargetFieldPc = 0x311364;
constexpr std::uint32_t kPauseUiDrawPc = 0x41EC50;

// Values of r1 at the draw command. Other routes still reach the plan resolver, but these two
// alone can take the front-end plan, and the main one alone drives the System page and the menu
// flag.
constexpr std::uint32_t kMainTargetRoute = 0x400;
constexpr std::uint32_t kSecondTargetRoute = 0x401;

// Any nonzero latch counts here, and a missing latch reads as false. The touch copy is stricter: a
// latch of 2 is true here but does not enable the copy, which wants exactly 1.
bool LatchByte(const NativeWidescreenProjectionState& state) {
    return state.touchRuntimeSceneLatch != nullptr && *state.touchRuntimeSceneLatch != 0;
}

// Step 1, items 3: the touch copy follows a pending pause transaction, else the play scene's copy byte
// while the touch runtime's scene latch is 1.
void UpdateTouchCopy(NativeWidescreenProjectionState& state, WexorNativeUiLifecycleBridge& bridge) {
    NativeA32Memory& memory = *state.memory;
    std::uint8_t copyByte = 0;
    std::uint32_t playState = 0;
    std::uint8_t sceneState = 0;
    // The scene byte is read only through a nonzero play pointer. With a zero pointer the reads
    // still succeed, sceneState stays 0 and the copy can only come from a pending transaction.
    if (!memory.Read8(0x5C3F71, &copyByte) || !memory.Read32(0x5043E0, &playState) ||
        (playState != 0 && !memory.Read8(playState + 0x100, &sceneState))) {
        throw std::runtime_error("TopScreen copy latch: cannot read the native scene");
    }
    // With no request pending, scene state 3, latch 1 and copy byte 5 give true; the same bytes
    // with scene state 2 give false. A pending request gives true whatever the three values are.
    bool active = false;
    if (state.pauseTransactionRuntime != nullptr &&
        state.pauseTransactionRuntime->Request() != TopScreenPauseRequest::None) {
        active = true;
    } else if (playState != 0 && sceneState == 3 && state.touchRuntimeSceneLatch != nullptr &&
               *state.touchRuntimeSceneLatch == 1) {
        active = copyByte != 0;
    }
    // The order matters: begin, finish with the decision, then advance the view alpha. The short
    // circuit stops at the first failure, so a later stage does not run on an update that an
    // earlier one left incomplete.
    NativeA32Memory& bridgeMemory = bridge.Memory();
    if (!BeginTopScreenTouchCopyUpdate(bridgeMemory, bridge.touch_copy_state) ||
        !FinishTopScreenTouchCopyUpdate(bridgeMemory, active, bridge.touch_copy_state) ||
        !AdvanceTopScreenViewAlpha(bridgeMemory, bridge.view_alpha)) {
        throw std::runtime_error("TopScreen copy latch: native update failed");
    }
}

// Step 1: the input update boundary.
void LatchInput(NativeWidescreenProjectionState& state) {
    const TopScreenVelloruTextRuntime* song = state.velloruTextRuntime;
    const TopScreenPauseTransactionRuntime* transaction = state.pauseTransactionRuntime;
    // While a song capture runs or a pause transaction has taken steps, the boundary can be
    // entered again for that work. Returning here keeps the input frame latched before, so the
    // input does not change in the middle of it.
    if ((song != nullptr && song->CaptureRunning()) || (transaction != nullptr && transaction->StepCount() != 0) ||
        state.topScreenInputLatch == nullptr || state.topScreenInputFrame == nullptr) {
        return;
    }
    *state.topScreenInputFrame = LatchTopScreenInput(*state.topScreenInputLatch);
    WexorNativeUiLifecycleBridge* bridge = state.uiBridge;
    if (bridge == nullptr) {
        return;
    }
    // The bridge receives the frame just latched, before the touch copy and the song text use the
    // bridge. Without a bridge the frame is still latched, but all the work below is skipped.
    bridge->SetTopScreenInputFrame(*state.topScreenInputFrame);
    if (state.memory != nullptr) {
        UpdateTouchCopy(state, *bridge);
    }
    // Geometry is read first because Prepare takes it; either failure ends the run with the text
    // left in error.
    if (state.velloruTextRuntime != nullptr) {
        TopScreenVelloruGeometry geometry;
        std::string error;
        if (!ReadTopScreenVelloruGeometry(bridge->Memory(), bridge->velloru_browser, &geometry, &error) ||
            !state.velloruTextRuntime->Prepare(geometry, &error)) {
            throw std::runtime_error("TopScreen song text preparation: " + error);
        }
    }
}

// Step 3.
void ApplyPauseProjection(const GuestState& guest, NativeWidescreenProjectionState& state) {
    if (state.uiBridge == nullptr || state.memory == nullptr) {
        return;
    }
    ++state.pauseProjectionCalls;
    // Must be taken before the projection is applied, because the record compares the extents on
    // both sides of the change. It is empty when no record is wanted, and the finish call below
    // receives that empty value.
    const std::optional<nlohmann::json> before = BeginPauseProjectionRecord(state);
    std::string error;
    const bool applied = ApplyTopScreenPauseProjection(*state.memory, state.uiBridge->TopScreenPauseProjection(),
                                                       &error, &state.topScreenConfig);
    // A failed projection is counted and recorded with its error, but does not stop the run.
    if (!applied) {
        ++state.pauseProjectionFailures;
    }
    FinishPauseProjectionRecord(before, guest.r[14], applied, error, state);
}

// Step 4.
void RewritePauseIconBuild(GuestState& guest, NativeWidescreenProjectionState& state) {
    NativeA32Memory& memory = *state.memory;
    const std::uint32_t sp = guest.r[13];
    // Under the ARM calling convention the first four arguments travel in r0 to r3 and the rest on
    // the stack, so x and y come from r2 and r3, and width and height from sp and sp + 4.
    TopScreenPauseIconBuild build{guest.r[2], guest.r[3], 0, 0};
    // The eight stack bytes are checked for writing before anything is resolved, so an icon that
    // cannot be stored back is left as the game built it.
    if (!memory.IsWritable(sp, 8) || !memory.Read32(sp, &build.width) || !memory.Read32(sp + 4, &build.height) ||
        !ResolveTopScreenPauseIconBuild(&build, state.topScreenConfig)) {
        return;
    }
    // The registers change only after both stack writes succeed, so the new position is not used
    // with a size that failed to store.
    if (memory.Write32(sp, build.width) && memory.Write32(sp + 4, build.height)) {
        guest.r[2] = build.x;
        guest.r[3] = build.y;
    }
}

// Step 5.
void ApplyPauseViewport(GuestState& guest, NativeWidescreenProjectionState& state) {
    if (state.pauseTargetPending != 1) {
        return;
    }
    const TopScreenPauseTargetPlan& plan = state.pauseTargetPlan;
    // The call takes y before x and height before width; swapping a pair would turn the viewport
    // on its side.
    guest.r[0] = plan.viewport_y;
    guest.r[1] = plan.viewport_x;
    guest.r[2] = plan.viewport_height;
    guest.r[3] = plan.viewport_width;
    // One plan serves one viewport call. Without this reset, later unrelated viewport calls would
    // take the same rectangle.
    state.pauseTargetPending = 0;
    state.pauseTargetOwner = 0;
    ++state.pauseTargetsApplied;
}

// Step 6, item 4: the System page's preparation for the main-screen target.
void PrepareSystemPage(bool visible, const TopScreenPauseDrawInputs& inputs, bool routeActive,
                       NativeWidescreenProjectionState& state) {
    TopScreenSystemPageRuntime& system = *state.systemPageRuntime;
    // The caller has already checked that the System page runtime exists. A hidden object, no
    // pause_owner_d or an active route withdraws the preparation, and no redraw inputs are read.
    if (!visible || inputs.pause_owner_d == 0 || routeActive) {
        system.Prepare(false);
        return;
    }
    TopScreenPausePageRedrawInputs redraw;
    if (!ReadTopScreenPausePageRedrawInputs(*state.memory, LatchByte(state), &redraw, nullptr)) {
        throw std::runtime_error("TopScreen System cannot read redraw inputs");
    }
    // The routing is a copy, so this early decision leaves the shared routing for the pause UI
    // draw to resolve itself. The page redraw state is the shared one, and it is touched only when
    // the draw action answers true.
    TopScreenPauseDrawRoutingState routing = state.pauseRouting;
    const bool redrawn = ResolveTopScreenPauseDrawAction(inputs, &routing) &&
                         ResolveTopScreenPausePageRedraw(redraw, &state.pausePageRedraw);
    system.Prepare(redrawn);
}

// Step 6: the pause draw command stores the composition target the next viewport call takes.
void ObservePauseDrawCommand(const GuestState& guest, NativeWidescreenProjectionState& state) {
    NativeA32Memory& memory = *state.memory;
    // Any unused plan is dropped first, so each early return below leaves the next viewport call
    // with the game's own arguments.
    state.pauseTargetPending = 0;
    state.pauseTargetOwner = 0;
    const std::uint32_t object = guest.r[0];
    const std::uint32_t route = guest.r[1];
    std::uint8_t visibleByte = 0;
    std::uint8_t compactByte = 0;
    if (object == 0 || !memory.Read8(object + 4, &visibleByte) || !memory.Read8(object + 0x75, &compactByte)) {
        return;
    }
    const bool visible = visibleByte != 0;
    const bool compact = compactByte != 0;
    const bool mainTarget = route == kMainTargetRoute;
    // Withdrawn before the inputs are read, so a failed read cannot leave an earlier preparation
    // in force.
    if (mainTarget && state.systemPageRuntime != nullptr) {
        state.systemPageRuntime->Prepare(false);
    }
    // All zero when the read fails (the reader writes only a complete sample).
    TopScreenPauseDrawInputs inputs;
    bool routeActive = false;
    if (ReadTopScreenPauseDrawInputs(memory, &inputs, nullptr) && state.pauseRouteState != nullptr) {
        ++state.pauseRouteResolutions;
        routeActive = ResolveTopScreenPauseRouteActive(inputs, state.pauseRouteState);
        state.pauseDrawInputsValid = 1;
        state.pauseDrawInputs = inputs;
        state.pauseRouteActive = routeActive ? 1 : 0;
        ObserveTopScreenPauseTargetCommand(inputs, route, &state.pauseRouting);
        if (mainTarget && state.systemPageRuntime != nullptr) {
            PrepareSystemPage(visible, inputs, routeActive, state);
        }
    }
    if (mainTarget && state.uiBridge != nullptr) {
        // After a failed read the inputs are zero, so the flag becomes false instead of keeping
        // its last value.
        state.uiBridge->pause_menu_observed = inputs.pause_owner_d != 0;
    }
    const TopScreenPauseTargetCommand command{static_cast<std::uint8_t>(visible ? 1 : 0), route,
                                              static_cast<std::uint8_t>(compact ? 1 : 0)};
    // The redraw flag comes from the latest pause UI draw that set it, not from this command, and
    // counts only while a page is open.
    TopScreenPauseTargetPlan plan = ResolveTopScreenPauseCompositionTargetCommand(
        command, routeActive, state.pausePageRedrawActive != 0 && inputs.any_page_open, inputs.pause_owner_d != 0);
    if (state.uiBridge != nullptr && state.uiBridge->NativeFrontendPresentationActive() && visible &&
        (route == kMainTargetRoute || route == kSecondTargetRoute)) {
        const bool second = route == kSecondTargetRoute;
        // This fixed plan replaces the resolved one and skips the page widening and the validity
        // test. The last four values are 0, 40, 240, 320 for a compact second route, and 0, 0,
        // 480, 400 for a main route that is not compact.
        plan = {1, 1, 0x38, route, 0, second ? 40u : 0u, compact ? 240u : 480u, second ? 320u : 400u};
    } else {
        TopScreenWidePageState page;
        // True for the items, map or System page; a failed read counts as not wide.
        const bool wide =
            ReadTopScreenWidePageState(memory, &page) && ((page.items_page || page.map_page) ? true : page.system_page);
        WidenTopScreenPauseTargetForPage(plan, wide);
        if (plan.valid == 0 || plan.routed == 0) {
            return;
        }
    }
    // Plan, flag and owner are stored together: the target field step adds the plan's offset to
    // the owner's address, so an owner from another command would read the wrong object.
    state.pauseTargetPlan = plan;
    state.pauseTargetPending = 1;
    state.pauseTargetOwner = object;
    ++state.pauseTargetsStored;
}

// Step 7.
void ApplyPauseTargetField(GuestState& guest, NativeWidescreenProjectionState& state) {
    // The plan stays pending after this step, since the viewport call still has to consume it.
    if (state.pauseTargetPending != 1) {
        return;
    }
    std::uint32_t word = 0;
    // An owner at 0x1000 with an offset of 0x38 reads the word at 0x1038. If the read fails, r1
    // keeps the game's value.
    if (state.memory->Read32(state.pauseTargetPlan.reload_offset + state.pauseTargetOwner, &word)) {
        guest.r[1] = word;
    }
}

// Each path through the pause UI draw calls this once, with no edge unless a page redraw was
// resolved, so the bridge is told about every draw.
void SetRedrawEdge(NativeWidescreenProjectionState& state, const std::optional<TopScreenPauseEdgeGeometry>& edge) {
    if (state.uiBridge != nullptr) {
        state.uiBridge->SetTopScreenPausePageRedrawEdgePresentation(edge);
    }
}

// Step 8: the pause UI draw decides the page redraw and opens the pause child suppression until the draw
// returns to 0x419830.
void DrawPauseUi(NativeWidescreenProjectionState& state) {
    NativeA32Memory& memory = *state.memory;
    TopScreenPauseDrawInputs inputs;
    if (!ReadTopScreenPauseDrawInputs(memory, &inputs, nullptr)) {
        SetRedrawEdge(state, std::nullopt);
        return;
    }
    state.pauseDrawInputsValid = 1;
    state.pauseDrawInputs = inputs;
    state.pauseLastChildrenSuppressed = 0;
    // Set before the resolver runs, because the resolver takes this routing state; an active
    // wide-items view model marks it blocked.
    state.pauseRouting.blocked = state.wideItemsRuntime != nullptr && state.wideItemsRuntime->viewModelActive ? 1 : 0;
    const bool redrawAction = ResolveTopScreenPauseDrawAction(inputs, &state.pauseRouting);
    state.pauseDrawRedraw = redrawAction ? 1 : 0;
    // Cleared on each draw and set again only when a page redraw is resolved below. The exit
    // condition at the pause draw's return reads this flag.
    if (state.itemDescriptionRuntime != nullptr) {
        state.itemDescriptionRuntime->due = false;
    }
    // The game draws the menu itself here: no children are suppressed, so the return site has
    // nothing to restore.
    if (!redrawAction) {
        state.pausePageRedrawActive = 0;
        SetRedrawEdge(state, std::nullopt);
        ++state.pauseDrawPassThroughs;
        return;
    }
    ++state.pauseDrawRedraws;
    bool redrawn = false;
    bool buildEdge = false;
    TopScreenPausePageRedrawInputs redraw;
    // Without pause_owner_d the page redraw is decided now. With it, the answer was prepared
    // earlier at the main-target draw command, so that command must come first.
    if (inputs.pause_owner_d == 0) {
        if (ReadTopScreenPausePageRedrawInputs(memory, LatchByte(state), &redraw, nullptr)) {
            redrawn = ResolveTopScreenPausePageRedraw(redraw, &state.pausePageRedraw);
            buildEdge = redrawn;
            if (redrawn && state.itemDescriptionRuntime != nullptr) {
                state.itemDescriptionRuntime->due = true;
            }
        }
    } else {
        redrawn = state.systemPageRuntime != nullptr && state.systemPageRuntime->Prepared();
    }
    state.pausePageRedrawActive = redrawn ? 1 : 0;
    // buildEdge is true only after the redraw inputs were read, so redraw.draw holds real values
    // here. Unlike the target plan, the edge is wide for the map page alone.
    if (buildEdge && state.uiBridge != nullptr) {
        TopScreenWidePageState page;
        const bool wide = ReadTopScreenWidePageState(memory, &page) && page.map_page;
        const TopScreenPauseDrawInputs& draw = redraw.draw;
        SetRedrawEdge(state, BuildTopScreenPauseEdgeGeometry(draw.scene_present, draw.scene_state, draw.pause_state, 0,
                                                             0, 1.0f, 1.0f, draw.pause_owner_b != 0, wide));
    } else {
        SetRedrawEdge(state, std::nullopt);
    }
    // A redrawn System page has no edge and so takes the PageDraw set, the same as a draw that is
    // not redrawn.
    const TopScreenPauseChildSuppressionSet set =
        buildEdge ? TopScreenPauseChildSuppressionSet::PageRedraw : TopScreenPauseChildSuppressionSet::PageDraw;
    TopScreenPauseChildState child;
    // On failure the active flag stays 0, so the return site does not try to restore children that
    // were not saved.
    if (!BeginTopScreenPauseChildSuppression(memory, set, &child, nullptr)) {
        return;
    }
    // Kept until the return site, which hands this same record back to end the suppression.
    state.pauseChild = child;
    state.pauseChildActive = 1;
    state.pauseLastChildrenSuppressed = 1;
    ++state.pauseChildSuppressions;
    ++(redrawn ? state.pauseSuppressionsRedrawn : state.pauseSuppressionsOther);
}

}  // namespace

void ApplyNativeSingleScreenEntryHooks(std::uint32_t pc, GuestState&, NativeWidescreenProjectionState& state) {
    if (pc == kNativeInputUpdateBoundaryPc) {
        if (state.singleScreen) {
            LatchInput(state);
        }
        return;
    }
    // The flag pairs each restore with a suppression that began; other arrivals at this PC change
    // nothing.
    if (pc == kNativePauseDrawReturnPc && state.singleScreen && state.pauseChildActive == 1 &&
        state.memory != nullptr) {
        // The suppression is over whatever the restore answers: the next pause UI draw may begin another.
        (void)EndTopScreenPauseChildSuppression(*state.memory, state.pauseChild, nullptr);
        state.pauseChildActive = 0;
    }
}

void ApplyNativeSingleScreenPauseHooks(std::uint32_t pc, GuestState& guest, MemoryBus&,
                                       NativeWidescreenProjectionState& state) {
    // The steps below use state.memory without checking it again, apart from the projection, so
    // this test must stay ahead of the switch.
    if (!state.singleScreen || state.memory == nullptr) {
        return;
    }
    switch (pc) {
        case kPauseProjectionPc:
            if (guest.r[14] == kPauseProjectionReturn) {
                ApplyPauseProjection(guest, state);
            }
            break;
        case kPauseIconBuildPc:
            RewritePauseIconBuild(guest, state);
            break;
        case kPauseViewportPc:
            ApplyPauseViewport(guest, state);
            break;
        case kPauseDrawCommandPc:
            ObservePauseDrawCommand(guest, state);
            break;
        case kPauseTargetFieldPc:
            ApplyPauseTargetField(guest, state);
            break;
        case kPauseUiDrawPc:
            // The return address must be the site where the entry hook ends the suppression, or it
            // would stay open. A draw entered while one is active is skipped, as it would
            // overwrite the saved children.
            if (guest.r[14] == kNativePauseDrawReturnPc && state.pauseChildActive == 0) {
                DrawPauseUi(state);
            }
            break;
        default:
            break;
    }
}

}  // namespace WexorA32Window
