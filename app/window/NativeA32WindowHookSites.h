#pragma once

// The guest PCs at which the window session intercepts the recompiled game: the hook-site set on whose
// block entries the block-entry callback runs, the single-screen and block-entry native sites, and the
// checks that the title module starts a compiled block wherever a native replacement enters or resumes.
// Every set comes out sorted ascending and free of duplicates. The tables that belong to the gameplay
// hooks, the UI bridge and the single-screen runtimes are inputs, so their owners keep them; the tables
// fixed here are the session's own. A missing block start is refused with a message that lists every
// missing PC and the rebuild hint; nothing else is checked.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "game/timing/NativeWidescreenProjectionState.h"
#include "app/window/NativeHookSitePcs.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "runtime/guest/process/GuestCallbacks.h"

namespace WexorNativeGame {
class NativeA32Memory;
class WexorNativeUiLifecycleBridge;
}  // namespace WexorNativeGame

namespace WexorA32Window {

// One verified control-flow contract as far as the sites need it: the guest PC and where it continues.
struct NativeControlFlowSite {
    std::uint32_t guestPc = 0;
    std::uint32_t targetPc = 0;
};

// The tables of the neighbouring subsystems that the sites are built from; spans stay owned by them.
struct NativeHookSiteTables {
    std::span<const std::uint32_t> actorVisibilityHooks;
    std::span<const std::uint32_t> objectBankHooks;
    std::span<const std::uint32_t> objectBankResumes;
    std::span<const std::uint32_t> objectBankNativeCalls;
    std::span<const std::uint32_t> rainHooks;
    std::span<const std::uint32_t> rainResumes;
    std::span<const std::uint32_t> rainNativeCalls;
    std::span<const std::uint32_t> compositionHooks;
    std::span<const std::uint32_t> playerTemporalHooks;
    std::span<const std::uint32_t> uiLifecycleEntries;
    std::span<const NativeControlFlowSite> controlFlowContracts;
    std::span<const std::uint32_t> floatLoadContractPcs;
    std::span<const std::uint32_t> dungeonMapIconSites;
    std::span<const std::uint32_t> itemDispatchEntries;
    std::span<const std::uint32_t> gameplayRuntimeHooks;
    std::span<const std::uint32_t> hdFontSites;  // empty unless HD fonts are loaded
};

struct NativeHookSiteChoices {
    bool topScreen = false;            // --ui-profile "topscreen"
    bool extendedDiagnostics = false;  // --extended-diagnostics
    bool playerTemporalBridge = false;
};

// The PCs on whose block entry the block-entry callback runs.
std::vector<std::uint32_t> BuildNativeHookSiteSet(const NativeHookSiteTables& tables, NativeHookSiteChoices choices);

// The single-screen replacements: where they run, the dispatch list handed to the candidate dispatch and
// the block starts the title module must offer.
struct NativeTopScreenSites {
    std::vector<std::uint32_t> nativeSites;
    std::vector<std::uint32_t> dispatchSites;        // sorted
    std::vector<std::uint32_t> requiredBlockStarts;  // in the order their misses are reported
};
NativeTopScreenSites BuildNativeTopScreenSites(const NativeHookSiteTables& tables);

// The object-bank and rain block starts, in the order their misses are reported.
std::vector<std::uint32_t> ObjectBankRequiredBlockStarts(const NativeHookSiteTables& tables);

// Throws std::runtime_error "the title module does not start a block at the <what> sites" followed by
// " 0x%08X" per missing PC and "; rebuild it with whole_aot_observed_sites.json" when any required PC is
// not among the module's block entries.
void RequireTitleModuleBlockStarts(std::span<const std::uint32_t> moduleEntries,
                                   std::span<const std::uint32_t> required, std::string_view what);

// Sorts ascending and removes duplicates in place.
void SortUniquePcs(std::vector<std::uint32_t>& pcs);

// The tables of this build's gameplay hooks, UI bridge and single-screen runtimes; the HD font sites only
// when HD fonts are loaded. The spans stay valid for the whole process.
NativeHookSiteTables ProductHookSiteTables(bool hdFontsLoaded);

// The execution tiers of the product mode: fixed, except that the whole-program module must be there.
struct NativeExecutionTiers {
    bool typedGameplay = true;
    bool wholeAot = true;
    bool compiledFunctions = true;
    bool massAot = false;
    bool trueAot = false;
    bool manualCompiledFunctions = true;
};

// What the launch decides about the sites.
struct NativeHookSiteRequest {
    bool topScreen = false;             // --ui-profile "topscreen"
    bool extendedDiagnostics = false;   // --extended-diagnostics
    bool playerTemporalBridge = false;  // the block-entry policy state has one (enhanced60)
    bool hdFontsLoaded = false;
    bool profileA32Runtime = false;     // --profile-a32-runtime
    bool traceOrProfileBlocks = false;  // --profile-a32-blocks, or --trace-a32-blocks names a file
};

// Everything the session keeps of the sites; every vector sorted and free of duplicates.
struct NativeHookSitePlan {
    NativeExecutionTiers tiers;
    bool wholeAotAvailable = false;  // the title module offers whole-program code (always, once assembled)
    std::vector<std::uint32_t> hookSites;
    std::vector<std::uint32_t> blockEntryNativeSites;
    std::vector<std::uint32_t> candidateSites;
    std::vector<std::uint32_t> dispatchSites;  // single-screen only; moved into the candidate dispatch
    bool actorVisibilityDiagnostics = false;   // WEXOR_ACTOR_VISIBILITY_DIAGNOSTICS is set
    bool traceOrProfileBlocks = false;
    std::span<const std::uint32_t> compositionHookPcs;
    std::span<const std::uint32_t> observableExitPoints;

    // The PCs handed to the candidate dispatch and the block-entry callback: none while blocks are traced
    // or profiled, so every block entry reaches the trace.
    std::span<const std::uint32_t> NativeHookFilter() const {
        return traceOrProfileBlocks ? std::span<const std::uint32_t>() : std::span<const std::uint32_t>(hookSites);
    }
};

// Assembles the sites from `tables`, checks them against the title module's block entries (the single-
// screen sites only with the single-screen profile, the object-bank and rain sites always), resets the
// tier statistics and hands the candidate set to the compiled-function tiers. Throws
// "whole-AOT product mode requires the audited generated backend" when `wholeAotAvailable` is false, and
// the messages of RequireTitleModuleBlockStarts.
NativeHookSitePlan AssembleNativeHookSitePlan(const NativeHookSiteRequest& request, const NativeHookSiteTables& tables,
                                              bool wholeAotAvailable, std::span<const std::uint32_t> moduleEntries);
// The same over this build's tables and the loaded title module.
NativeHookSitePlan AssembleNativeHookSitePlan(const NativeHookSiteRequest& request);

// What the candidate-dispatch state is built from besides the site plan.
struct NativeCandidateDispatchInputs {
    // The block-entry policy, which the dispatch runs for the blocks it replaces.
    wexor::recomp::a32::BlockEntryCallback blockEntryCallback = nullptr;
    void* blockEntryUser = nullptr;
    WexorNativeGame::NativeA32Memory* memory = nullptr;
    // The frame-rate contract's native update rate and the gameplay clock's time context.
    WexorNativeGame::WexorTypedGameplayContext typedGameplayContext;
    bool disableTypedGameplay = false;  // --disable-typed-gameplay
    bool profileA32Runtime = false;
    bool topScreen = false;
    bool extendedDiagnostics = false;
    WexorNativeGame::WexorNativeUiLifecycleBridge* uiBridge = nullptr;
    NativeSingleScreenRouting* singleScreenRouting = nullptr;             // the session's
    const WexorNativeGame::TopScreenUiConfig* topScreenConfig = nullptr;  // the session's HUD snapshot
};

// Builds a fresh candidate-dispatch state, move-assigns it into `state` and fills what follows the
// assignment: the single-screen flag, the plan's dispatch sites (moved out of the plan), the bridge and its
// pause projection, the single-screen input state, the HUD snapshot and its free-camera options. The hook
// filter is the plan's; the policy and the tiers are those of the inputs and the plan.
void FillNativeCandidateDispatchState(NativeCandidateDispatchState& state, NativeHookSitePlan& plan,
                                      const NativeCandidateDispatchInputs& inputs);

// The session's runtimes the dispatch hands PCs to; each may be null (the session builds them after the
// state, so it points the state at them once they exist).
struct NativeDispatchRuntimes {
    WexorNativeGame::TopScreenPauseTransactionRuntime* pauseTransaction = nullptr;
    WexorNativeGame::TopScreenSystemPageRuntime* systemPage = nullptr;
    WexorNativeGame::TopScreenItemDescriptionRuntime* itemDescription = nullptr;
    WexorNativeGame::TopScreenWideItemsRuntime* wideItems = nullptr;
    WexorNativeGame::TopScreenGameplayRuntime* gameplay = nullptr;
    WexorNativeGame::ObjectBankExtension* objectBank = nullptr;
    WexorNativeGame::TopScreenRainAdapter* rainAdapter = nullptr;
    WexorNativeGame::TopScreenVelloruTextRuntime* velloruTextRuntime = nullptr;
};
void AttachDispatchRuntimes(NativeCandidateDispatchState& state, const NativeDispatchRuntimes& runtimes);

// Points the block-entry policy state at the candidate-dispatch state and the plan's block-entry native
// sites, and passes on the actor-visibility diagnostics switch. The plan must outlive the run.
inline void AttachCandidateDispatch(NativeWidescreenProjectionState& policy, NativeCandidateDispatchState& dispatch,
                                    const NativeHookSitePlan& plan) {
    policy.candidateDispatch = &dispatch;
    policy.blockEntryNativeSites = plan.blockEntryNativeSites;
    policy.actorVisibilityDiagnostics = plan.actorVisibilityDiagnostics;
    policy.actorVisibility.diagnostics = plan.actorVisibilityDiagnostics;
}

}  // namespace WexorA32Window
