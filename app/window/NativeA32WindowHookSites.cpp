/*
 * Gathers the guest addresses where native code takes part, checks that the title module starts
 * blocks there, and hands the result to the dispatcher. The product tables feed
 * BuildNativeHookSiteSet and BuildNativeTopScreenSites, whose lists AssembleNativeHookSitePlan
 * merges into one plan. FillNativeCandidateDispatchState then turns the plan into dispatch state,
 * and AttachDispatchRuntimes adds the runtimes. That order matters, because filling replaces the
 * whole state, attached runtimes included.
 */
#include "app/window/NativeA32WindowHookSites.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/timing/NativeA32PlayerTemporalBridge.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "runtime/pica/composition/WexorNativePicaCompositionHooks.h"

namespace WexorA32Window {

namespace {

void Append(std::vector<std::uint32_t>& out, std::span<const std::uint32_t> pcs) {
    out.insert(out.end(), pcs.begin(), pcs.end());
}

// Takes just the site of each contract; the targets are not hooks and are added separately as
// required block starts.
void AppendContractPcs(std::vector<std::uint32_t>& out, std::span<const NativeControlFlowSite> contracts) {
    for (const NativeControlFlowSite& contract : contracts) {
        out.push_back(contract.guestPc);
    }
}

// The single-screen sites every list shares, after its own leading group.
void AppendTopScreenContractSites(std::vector<std::uint32_t>& out, const NativeHookSiteTables& tables) {
    AppendContractPcs(out, tables.controlFlowContracts);
    Append(out, tables.floatLoadContractPcs);
    Append(out, tables.dungeonMapIconSites);
    Append(out, tables.itemDispatchEntries);
}

}  // namespace

// The sort has to come first, since std::unique drops only adjacent duplicates: 8, 4, 8 becomes 4,
// 8.
void SortUniquePcs(std::vector<std::uint32_t>& pcs) {
    std::sort(pcs.begin(), pcs.end());
    pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
}

// Source tables may overlap, so groups are appended freely and duplicates removed once at the end.
// The order of the appends therefore has no effect on the result.
std::vector<std::uint32_t> BuildNativeHookSiteSet(const NativeHookSiteTables& tables, NativeHookSiteChoices choices) {
    std::vector<std::uint32_t> sites(kProjectionSites.begin(), kProjectionSites.end());
    Append(sites, tables.actorVisibilityHooks);
    Append(sites, tables.objectBankHooks);
    Append(sites, tables.rainHooks);
    Append(sites, tables.compositionHooks);
    if (choices.playerTemporalBridge) {
        Append(sites, tables.playerTemporalHooks);
    }
    Append(sites, tables.uiLifecycleEntries);
    if (choices.topScreen) {
        sites.push_back(kPauseUiUpdate);
        Append(sites, kTopScreenHookGroupA);
        Append(sites, kTopScreenHookGroupB);
        AppendTopScreenContractSites(sites, tables);
        sites.push_back(kTopScreenInputUpdateBoundary);
        Append(sites, tables.gameplayRuntimeHooks);
    }
    if (choices.extendedDiagnostics) {
        Append(sites, kDiagnosticSites);
    }
    // Needs no choice flag: the table has no entries when the HD fonts are not loaded, and
    // appending it then adds nothing.
    Append(sites, tables.hdFontSites);
    SortUniquePcs(sites);
    return sites;
}

// Builds three lists in sequence, each starting from the one before. The native sites keep their
// order and any duplicates, the dispatch sites are sorted and unique, and the required block
// starts add the addresses where execution goes on after a site.
NativeTopScreenSites BuildNativeTopScreenSites(const NativeHookSiteTables& tables) {
    NativeTopScreenSites result;
    std::vector<std::uint32_t>& native = result.nativeSites;
    native.assign(kTopScreenNativeGroup.begin(), kTopScreenNativeGroup.end());
    AppendTopScreenContractSites(native, tables);
    native.push_back(kTopScreenGameplayCompositionPrefix);
    native.push_back(kTopScreenInputUpdateBoundary);
    Append(native, tables.gameplayRuntimeHooks);

    // This copies the native list as it stands, so a site meant for both lists must be added
    // above.
    result.dispatchSites = native;
    result.dispatchSites.push_back(kPauseRendererVisibilityNativeDraw);
    // The item dispatch entries are single-screen native sites already; a PC set holds each PC once, so a
    // missing one is also named once.
    Append(result.dispatchSites, tables.itemDispatchEntries);
    SortUniquePcs(result.dispatchSites);

    // Copied after the sort, so that the unique dispatch sites form the base. The entries added
    // below are not sorted again.
    std::vector<std::uint32_t>& required = result.requiredBlockStarts;
    required = result.dispatchSites;
    for (const NativeControlFlowSite& contract : tables.controlFlowContracts) {
        // Both ends of a contract must start a block: its site is already among the dispatch
        // sites, its target is added here.
        required.push_back(contract.targetPc);
    }
    for (std::uint32_t pc : tables.floatLoadContractPcs) {
        // An A32 instruction takes four bytes, so a site at 0x1000 also needs a block at 0x1004,
        // the instruction after it.
        required.push_back(pc + 4);
    }
    for (std::uint32_t pc : tables.dungeonMapIconSites) {
        required.push_back(pc + 4);
    }
    // A resume address is required as a block start without being made a dispatch site.
    required.push_back(kTopScreenCompositionResume);
    return result;
}

// Joins hooks, resumes and native calls for both the object bank and the rain, because all of
// these must start a block. Duplicates are kept, so an address missing from the module could be
// named twice.
std::vector<std::uint32_t> ObjectBankRequiredBlockStarts(const NativeHookSiteTables& tables) {
    std::vector<std::uint32_t> required;
    for (std::span<const std::uint32_t> table :
         {tables.objectBankHooks, tables.objectBankResumes, tables.objectBankNativeCalls, tables.rainHooks,
          tables.rainResumes, tables.rainNativeCalls}) {
        Append(required, table);
    }
    return required;
}

// Throws unless every required address is among the module's entries. The order of either list
// does not matter, and an empty module list makes each required address count as missing.
void RequireTitleModuleBlockStarts(std::span<const std::uint32_t> moduleEntries,
                                   std::span<const std::uint32_t> required, std::string_view what) {
    // A sorted copy, because the binary search needs order and the caller's list is read-only.
    std::vector<std::uint32_t> entries(moduleEntries.begin(), moduleEntries.end());
    std::sort(entries.begin(), entries.end());
    std::string missing;
    // Collects every missing address before throwing, so that one failure shows the whole gap.
    for (std::uint32_t pc : required) {
        if (!std::binary_search(entries.begin(), entries.end(), pc)) {
            // A space, 0x, eight digits and the terminator take 12 characters, which fits.
            char text[16];
            std::snprintf(text, sizeof(text), " 0x%08X", pc);
            missing += text;
        }
    }
    if (!missing.empty()) {
        throw std::runtime_error("the title module does not start a block at the " + std::string(what) + " sites" +
                                 missing + "; rebuild it with whole_aot_observed_sites.json");
    }
}

NativeHookSiteTables ProductHookSiteTables(bool hdFontsLoaded) {
    using namespace WexorNativeGame;
    // Static storage builds the list once, on the first call, and keeps it alive to the end of the
    // program, so tables that merely refer to it remain valid after the return.
    static const std::vector<NativeControlFlowSite> controlFlow = [] {
        std::vector<NativeControlFlowSite> sites;
        for (const TopScreenControlFlowContract& contract : TopScreenVerifiedControlFlowContracts()) {
            sites.push_back({contract.pc, contract.target});
        }
        return sites;
    }();
    static const std::vector<std::uint32_t> floatLoads = [] {
        std::vector<std::uint32_t> pcs;
        for (const TopScreenFloatLoadContract& contract : TopScreenVerifiedFloatLoadContracts()) {
            pcs.push_back(contract.pc);
        }
        return pcs;
    }();
    static constexpr std::array<std::uint32_t, 2> kHdFontSites = {kNativeVglA4Blit, kNativeVglLookup};

    NativeHookSiteTables tables;
    tables.actorVisibilityHooks = NativeActorVisibilityHookPcs();
    tables.objectBankHooks = ObjectBankExtension::HookPcs();
    tables.objectBankResumes = ObjectBankExtension::ResumePcs();
    tables.objectBankNativeCalls = ObjectBankExtension::NativeCallPcs();
    tables.rainHooks = TopScreenRainAdapter::HookPcs();
    tables.rainResumes = TopScreenRainAdapter::ResumePcs();
    tables.rainNativeCalls = TopScreenRainAdapter::NativeCallPcs();
    tables.compositionHooks = WexorNativePicaCompositionHookPcs();
    tables.playerTemporalHooks = NativeA32PlayerTemporalHookPcs();
    tables.uiLifecycleEntries = WexorNativeUiLifecycleBridge::GuestEntryPoints();
    tables.controlFlowContracts = controlFlow;
    tables.floatLoadContractPcs = floatLoads;
    tables.dungeonMapIconSites = TopScreenDungeonMapIconCoordinateSites();
    tables.itemDispatchEntries = TopScreenItemDispatchEntries();
    tables.gameplayRuntimeHooks = TopScreenGameplayRuntime::HookPcs();
    // Otherwise the field keeps its default and the font sites stay out of the hook set.
    if (hdFontsLoaded) {
        tables.hdFontSites = kHdFontSites;
    }
    return tables;
}

// Builds the plan and also changes shared state: it resets the typed-gameplay and
// compiled-function statistics, sets profiling and configures the candidates. It throws when the
// whole-AOT backend is unavailable or the module lacks a required block start.
NativeHookSitePlan AssembleNativeHookSitePlan(const NativeHookSiteRequest& request, const NativeHookSiteTables& tables,
                                              bool wholeAotAvailable, std::span<const std::uint32_t> moduleEntries) {
    using namespace WexorNativeGame;
    NativeHookSitePlan plan;
    plan.traceOrProfileBlocks = request.traceOrProfileBlocks;
    plan.hookSites = BuildNativeHookSiteSet(tables, {.topScreen = request.topScreen,
                                                     .extendedDiagnostics = request.extendedDiagnostics,
                                                     .playerTemporalBridge = request.playerTemporalBridge});
    // Tests for presence alone, so setting the variable to 0 still turns the diagnostics on.
    plan.actorVisibilityDiagnostics = std::getenv("WEXOR_ACTOR_VISIBILITY_DIAGNOSTICS") != nullptr;
    plan.compositionHookPcs = tables.compositionHooks;
    plan.observableExitPoints = WexorTypedGameplayObservableExitPoints();

    // Execution tiers and the candidate set.
    if (!wholeAotAvailable) {
        // Thrown before the statistics are reset, so this failure leaves them as they were.
        throw std::runtime_error("whole-AOT product mode requires the audited generated backend");
    }
    plan.wholeAotAvailable = wholeAotAvailable;
    NativeExecutionTiers& tiers = plan.tiers;
    // The second argument needs both flags: manual compiled functions without typed gameplay pass
    // false.
    const std::span<const std::uint32_t> compiled =
        WexorCompiledFunctionEntryPoints(tiers.compiledFunctions, tiers.typedGameplay && tiers.manualCompiledFunctions);
    Append(plan.candidateSites, WexorTypedGameplayEntryPoints());
    Append(plan.candidateSites, compiled);
    ResetWexorTypedGameplayStats();
    ResetWexorCompiledFunctionStats();
    SetWexorCompiledFunctionProfilingEnabled(request.profileA32Runtime);

    if (request.topScreen) {
        NativeTopScreenSites sites = BuildNativeTopScreenSites(tables);
        // The groups overlap, since the gameplay runtime hooks are also part of the native sites.
        // The final sort removes the repeats.
        Append(plan.blockEntryNativeSites, tables.gameplayRuntimeHooks);
        Append(plan.blockEntryNativeSites, kBlockEntryExtraGroup);
        Append(plan.blockEntryNativeSites, sites.nativeSites);
        // Runs before any site reaches the dispatch list, so a module that lacks a block stops the
        // setup here.
        RequireTitleModuleBlockStarts(moduleEntries, sites.requiredBlockStarts, "TopScreen");
        plan.blockEntryNativeSites.push_back(kTopScreenInputUpdateBoundary);
        // Present in the dispatch sites but not added to the native sites, so it has to be named
        // here. This branch does not make it a candidate.
        plan.blockEntryNativeSites.push_back(kPauseRendererVisibilityNativeDraw);
        Append(plan.blockEntryNativeSites, tables.itemDispatchEntries);
        Append(plan.candidateSites, sites.nativeSites);
        // Moved last, as the local lists are not read again. In other profiles the plan's dispatch
        // list is left as it was created.
        plan.dispatchSites = std::move(sites.dispatchSites);
    }

    // The object-bank and rain sites, in every profile.
    Append(plan.blockEntryNativeSites, tables.objectBankHooks);
    Append(plan.blockEntryNativeSites, tables.rainHooks);
    Append(plan.candidateSites, tables.objectBankHooks);
    Append(plan.candidateSites, tables.rainHooks);
    // Not tied to the top-screen choice, so a module without these blocks is refused in every
    // profile.
    RequireTitleModuleBlockStarts(moduleEntries, ObjectBankRequiredBlockStarts(tables), "object bank");

    SortUniquePcs(plan.hookSites);
    SortUniquePcs(plan.blockEntryNativeSites);
    SortUniquePcs(plan.candidateSites);
    // Comes last, when the list is complete and both block checks have passed; a throw above
    // leaves the candidate configuration untouched.
    ConfigureWexorNativeA32Candidates(plan.candidateSites);
    return plan;
}

// Supplies the product's tables and module entries. The entries are asked for only when the
// backend is available; otherwise the list is empty and the other overload throws on the flag
// before looking at it.
NativeHookSitePlan AssembleNativeHookSitePlan(const NativeHookSiteRequest& request) {
    const bool available = WexorNativeGame::WexorWholeAotAvailable();
    return AssembleNativeHookSitePlan(
        request, ProductHookSiteTables(request.hdFontsLoaded), available,
        available ? WexorNativeGame::WexorWholeAotEntryPoints() : std::span<const std::uint32_t>());
}

// Builds a fresh state and assigns it whole, so nothing from an earlier session survives. The plan
// is partly consumed: its dispatch sites move into the state, and a second fill from the same plan
// would get none.
void FillNativeCandidateDispatchState(NativeCandidateDispatchState& state, NativeHookSitePlan& plan,
                                      const NativeCandidateDispatchInputs& inputs) {
    using namespace WexorNativeGame;
    const NativeExecutionTiers& tiers = plan.tiers;
    NativeCandidateDispatchState fresh;
    fresh.blockEntryCallback = inputs.blockEntryCallback;
    fresh.blockEntryUser = inputs.blockEntryUser;
    fresh.memory = inputs.memory;
    fresh.typedGameplayContext = inputs.typedGameplayContext;
    // The input can switch dispatch off while the tier flag below still reads true.
    fresh.typedGameplayDispatchActive = tiers.typedGameplay && !inputs.disableTypedGameplay;
    fresh.massAot = tiers.massAot;
    fresh.typedGameplay = tiers.typedGameplay;
    fresh.compiledFunctions = tiers.compiledFunctions;
    fresh.wholeAotEnabled = tiers.wholeAot;
    fresh.manualCompiledFunctions = tiers.manualCompiledFunctions;
    fresh.trueAot = tiers.trueAot;
    fresh.runtimeProfiling = inputs.profileA32Runtime;
    fresh.nativeHookFilter = plan.NativeHookFilter();
    // Reads the hook filter stored just above, so that line must stay first. The flag is true
    // exactly when the filter is empty, while the native-site filter always passes false.
    fresh.massAotHookFilter = BuildWexorMassAotPcFilter(fresh.nativeHookFilter, fresh.nativeHookFilter.empty());
    fresh.massAotNativeSiteFilter = BuildWexorMassAotPcFilter(plan.blockEntryNativeSites, false);
    // Overwrites every field, so the direct assignments below must stay after it.
    state = std::move(fresh);

    state.topScreen = inputs.topScreen;
    state.dispatchSites = std::move(plan.dispatchSites);
    // A moved-from vector has an unspecified content; clearing it makes the plan's list definitely
    // empty.
    plan.dispatchSites.clear();
    state.extendedDiagnostics = inputs.extendedDiagnostics;
    state.uiBridge = inputs.uiBridge;
    // Points at the object the bridge returns by reference, so that object must outlive its use
    // through the state.
    state.pauseProjection = inputs.uiBridge != nullptr ? &inputs.uiBridge->TopScreenPauseProjection() : nullptr;
    state.singleScreenRouting = inputs.singleScreenRouting;
    state.topScreenConfig = inputs.topScreenConfig;
    // Without a configuration the free camera keeps the defaults of the fresh state.
    if (inputs.topScreenConfig != nullptr) {
        ApplyTopScreenFreeCameraConfig(state.freeCameraState, *inputs.topScreenConfig);
    }
}

// Call after FillNativeCandidateDispatchState. Each runtime field is overwritten, so one left
// empty in the argument also removes what was attached before.
void AttachDispatchRuntimes(NativeCandidateDispatchState& state, const NativeDispatchRuntimes& runtimes) {
    state.pauseTransaction = runtimes.pauseTransaction;
    state.systemPage = runtimes.systemPage;
    state.itemDescription = runtimes.itemDescription;
    state.wideItems = runtimes.wideItems;
    state.gameplay = runtimes.gameplay;
    state.objectBank = runtimes.objectBank;
    state.rainAdapter = runtimes.rainAdapter;
    state.velloruTextRuntime = runtimes.velloruTextRuntime;
}

}  // namespace WexorA32Window
