// The product's hook sites, execution tiers and candidate dispatch over this build's tables. The suites
// named after a module run as CTest entries of their own with that fixture title module loaded (see
// hook_sites.cmake): the boot program's version-2 module, which starts a block at every object-bank and
// rain site; its "topscreen" variants with the single-screen sites, one lacking 0x478EBC; and the plain
// fixture module, which starts no site at all.

#include <algorithm>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/hooks/policy/NativeA32BlockEntryHub.h"
#include "app/window/NativeA32WindowHookSites.h"
#include "app/window/NativeSingleScreenRouting.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "tests/app/window/support/ThrownBy.h"

namespace {

using namespace WexorA32Window;
using session_test::ThrownBy;

// The binary search holds only for an ascending range, so a list is checked for order before it is
// searched here, or comes from a table or plan whose order a test in this suite checks.
bool Contains(std::span<const std::uint32_t> pcs, std::uint32_t pc) {
    return std::binary_search(pcs.begin(), pcs.end(), pc);
}

// Only pcs has to be sorted. The wanted list may be in any order and may repeat values, since each
// value is looked up on its own; an empty wanted list gives true.
bool ContainsAll(std::span<const std::uint32_t> pcs, std::span<const std::uint32_t> wanted) {
    return std::all_of(wanted.begin(), wanted.end(), [&](std::uint32_t pc) { return Contains(pcs, pc); });
}

// Looks for the first neighbours whose left value is not below the right one. {4, 8, 8} stops at
// the pair 8, 8 and {8, 4} at its only pair, so both give false; an empty list or a single PC
// gives true.
bool SortedUnique(const std::vector<std::uint32_t>& pcs) {
    return std::adjacent_find(pcs.begin(), pcs.end(), std::greater_equal<>()) == pcs.end();
}

// The common tail of both block-start errors, object bank and TopScreen. It is a std::string so
// that a plain literal can be joined to it with +.
const std::string kRebuild = "; rebuild it with whole_aot_observed_sites.json";

// The tables the neighbours hand over have the sizes their owners fix.
TEST(NativeHookSitePlan, ProductTablesHaveTheirOwnersSizes) {
    // The argument decides only about the HD font sites as far as these checks go: false leaves
    // hdFontSites empty, true puts two PCs there.
    const NativeHookSiteTables tables = ProductHookSiteTables(false);
    EXPECT_EQ(tables.actorVisibilityHooks.size(), 16u);
    EXPECT_EQ(tables.objectBankHooks.size(), 34u);
    EXPECT_EQ(tables.objectBankResumes.size(), 28u);
    EXPECT_EQ(tables.objectBankNativeCalls.size(), 5u);
    EXPECT_EQ(tables.rainHooks.size(), 4u);
    EXPECT_EQ(tables.rainResumes.size(), 7u);
    EXPECT_EQ(tables.rainNativeCalls.size(), 3u);
    EXPECT_EQ(tables.compositionHooks.size(), 84u);
    EXPECT_EQ(tables.playerTemporalHooks.size(), 7u);
    EXPECT_EQ(tables.uiLifecycleEntries.size(), 63u);
    EXPECT_EQ(tables.controlFlowContracts.size(), 9u);
    EXPECT_EQ(tables.floatLoadContractPcs.size(), 2u);
    EXPECT_EQ(tables.dungeonMapIconSites.size(), 6u);
    EXPECT_EQ(tables.itemDispatchEntries.size(), 7u);
    EXPECT_EQ(tables.gameplayRuntimeHooks.size(), 11u);
    EXPECT_TRUE(tables.hdFontSites.empty());
    EXPECT_EQ(ProductHookSiteTables(true).hdFontSites.size(), 2u);
    // All 76 observable exits are found among the 131 typed entries below, which leaves 55 entries
    // that are not observable exits.
    EXPECT_EQ(WexorNativeGame::WexorTypedGameplayEntryPoints().size(), 131u);
    EXPECT_EQ(WexorNativeGame::WexorTypedGameplayObservableExitPoints().size(), 76u);
    // The observable exits are typed gameplay entries; every sorted table is strictly ascending.
    EXPECT_TRUE(ContainsAll(WexorNativeGame::WexorTypedGameplayEntryPoints(),
                            WexorNativeGame::WexorTypedGameplayObservableExitPoints()));
    // The tables in this list may be handed to Contains as the searched range. Others, such as
    // compositionHooks and rainResumes, are not checked for order here, so sort a copy before
    // searching one of them.
    for (std::span<const std::uint32_t> table :
         {tables.actorVisibilityHooks, tables.objectBankHooks, tables.objectBankResumes, tables.objectBankNativeCalls,
          tables.rainHooks, tables.uiLifecycleEntries, tables.itemDispatchEntries, tables.gameplayRuntimeHooks,
          WexorNativeGame::WexorTypedGameplayEntryPoints(),
          WexorNativeGame::WexorTypedGameplayObservableExitPoints()}) {
        EXPECT_TRUE(SortedUnique(std::vector<std::uint32_t>(table.begin(), table.end())));
    }
}

TEST(NativeHookSitePlan, WithoutTheWholeProgramModuleNothingStarts) {
    // The entry list is empty as well, yet the expected message is about the backend. The module
    // flag is therefore judged before the block starts are, and no list of sites is reported.
    EXPECT_EQ(ThrownBy([] { AssembleNativeHookSitePlan({}, ProductHookSiteTables(false), false, {}); }),
              "whole-AOT product mode requires the audited generated backend");
}

TEST(NativeHookSitePlan, ActorVisibilityDiagnosticsFollowTheEnvironment) {
    // Module entries that start every object-bank and rain site, so the plan is built.
    const NativeHookSiteTables tables = ProductHookSiteTables(false);
    const std::vector<std::uint32_t> entries = ObjectBankRequiredBlockStarts(tables);
    // Being set is what counts, not the value: "0" switches the diagnostics on too, and only
    // removing the variable switches them off.
    for (const char* value : {"", "0"}) {
        ::setenv("WEXOR_ACTOR_VISIBILITY_DIAGNOSTICS", value, 1);
        EXPECT_TRUE(AssembleNativeHookSitePlan({}, tables, true, entries).actorVisibilityDiagnostics) << value;
    }
    ::unsetenv("WEXOR_ACTOR_VISIBILITY_DIAGNOSTICS");
    // The variable is gone from the process by now, so tests that run later in the same process
    // see the diagnostics off as well.
    EXPECT_FALSE(AssembleNativeHookSitePlan({}, tables, true, entries).actorVisibilityDiagnostics);
}

TEST(NativeHookSitePlan, CandidateDispatchStateIsBuiltFromThePlan) {
    // Each round of this test goes the way the product data goes: tables and entries make a plan,
    // the plan fills a dispatch state, and the state is attached to a block-entry policy.
    const NativeHookSiteTables tables = ProductHookSiteTables(false);
    const std::vector<std::uint32_t> entries = ObjectBankRequiredBlockStarts(tables);
    // The filled state keeps the addresses of these objects, as the pointer checks below show, so
    // they are declared outside the loop and outlive each state made in it.
    WexorNativeGame::NativeA32Memory memory;
    WexorNativeGame::WexorNativeUiLifecycleBridge bridge(memory);
    WexorNativeGame::TopScreenUiConfig config;
    config.free_camera_enabled = true;
    config.free_camera_speed_level = 5;
    config.free_camera_invert_y = true;
    const wexor::gameplay::TimeContext time{};
    NativeSingleScreenRouting routing;
    NativeWidescreenProjectionState policyUser;

    // The rows flip one switch at a time, so a changed field in the state can be put down to that
    // switch.
    struct Case {
        const char* name;
        bool disableTypedGameplay;
        bool traceOrProfileBlocks;
    };
    for (const Case& test : {Case{"plain", false, false}, Case{"--disable-typed-gameplay", true, false},
                             Case{"--trace-a32-blocks", false, true}}) {
        SCOPED_TRACE(test.name);
        // Built anew for each row and not const, because filling a state takes the dispatch list
        // out of the plan. The candidate and block-entry lists stay in the plan and are read again
        // after the fill.
        NativeHookSitePlan plan =
            AssembleNativeHookSitePlan({.traceOrProfileBlocks = test.traceOrProfileBlocks}, tables, true, entries);
        NativeCandidateDispatchState state;
        state.candidateCalls = 7;  // a fresh state replaces what was there
        FillNativeCandidateDispatchState(state, plan,
                                         {.blockEntryCallback = ApplyNativeWidescreenProjectionPolicy,
                                          .blockEntryUser = &policyUser,
                                          .memory = &memory,
                                          .typedGameplayContext = {1.0f, &time},
                                          .disableTypedGameplay = test.disableTypedGameplay,
                                          .uiBridge = &bridge,
                                          .singleScreenRouting = &routing,
                                          .topScreenConfig = &config});
        // Typed gameplay stays a candidate; only its dispatch is switched off.
        EXPECT_TRUE(ContainsAll(plan.candidateSites, WexorNativeGame::WexorTypedGameplayEntryPoints()));
        EXPECT_EQ(state.typedGameplayDispatchActive, !test.disableTypedGameplay);
        // These kinds are on in every row, even the one that disables typed gameplay. Of the
        // fields checked here, only typedGameplayDispatchActive shows that switch.
        EXPECT_TRUE(state.typedGameplay && state.compiledFunctions && state.manualCompiledFunctions);
        EXPECT_FALSE(state.massAot || state.trueAot);
        EXPECT_TRUE(state.wholeAotEnabled);
        EXPECT_EQ(state.blockEntryCallback, &ApplyNativeWidescreenProjectionPolicy);
        EXPECT_EQ(state.blockEntryUser, &policyUser);
        // Filter and flag move together: tracing or profiling gives an empty filter and a raised
        // massAotHookFilter.flag, the other rows a filled filter and a lowered flag. A change to
        // one has to keep the other in step.
        EXPECT_EQ(state.nativeHookFilter.empty(), test.traceOrProfileBlocks);
        EXPECT_EQ(state.massAotHookFilter.flag, test.traceOrProfileBlocks);
        EXPECT_FALSE(state.massAotNativeSiteFilter.flag);
        EXPECT_EQ(state.candidateCalls, 0u);
        // The fill request says nothing about sampling, so these are the starting values: 100
        // percent, and one fixed sampler state that makes each fill begin the same way.
        EXPECT_EQ(state.samplingPercent, 100);
        EXPECT_EQ(state.samplerState, 0xA32C0DE1u);
        EXPECT_EQ(state.memory, &memory);
        EXPECT_EQ(state.typedGameplayContext.time, &time);
        EXPECT_EQ(state.typedGameplayContext.update_rate, 1.0f);
        // Not part of the request: the fill asks the bridge for its pause projection and stores
        // the address, which ties the state to the lifetime of the bridge.
        EXPECT_EQ(state.pauseProjection, &bridge.TopScreenPauseProjection());
        EXPECT_EQ(state.topScreenConfig, &config);
        EXPECT_EQ(state.singleScreenRouting, &routing);
        ASSERT_NE(state.freeCamera, nullptr);
        EXPECT_TRUE(state.freeCameraState.enabled);
        EXPECT_EQ(state.freeCameraState.speedLevel, 5);
        // The inversion flags are packed into one number. free_camera_invert_y, the only one set
        // in the config, contributes the value 2.
        EXPECT_EQ(state.freeCameraState.invertBits, 2) << "invert y only";

        NativeWidescreenProjectionState policy;
        // The policy borrows from both arguments: it keeps the address of the state and a view
        // into the plan's own site buffer, as the two pointer checks prove. State and plan must
        // outlive the policy, and the plan's vector must not grow or be replaced after this call.
        AttachCandidateDispatch(policy, state, plan);
        EXPECT_EQ(policy.candidateDispatch, &state);
        EXPECT_EQ(policy.blockEntryNativeSites.data(), plan.blockEntryNativeSites.data());
    }
}

// The entry names the title module; it is chosen once, before anything asks for it.
NativeHookSitePlan PlanWithModule(const NativeHookSiteRequest& request) {
    // The initialiser of a function-level static runs once per process, on the first call.
    // Changing WEXOR_TITLE_MODULE after the first plan has no effect, which is why suites that
    // need different modules cannot share a process. With the variable unset, nothing is
    // configured.
    static const bool selected = [] {
        if (const char* module = std::getenv("WEXOR_TITLE_MODULE")) {
            WexorNativeGame::ConfigureTitlePlugin(module);
        }
        // The value carries no information. The static exists for the side effect of its
        // initialiser, and the cast to void below keeps the compiler from warning about an unused
        // variable.
        return true;
    }();
    (void)selected;
    // This overload gets only the request; the module's block starts are looked up behind it. The
    // four-argument overload takes tables, module flag and entries from the caller and so needs no
    // module.
    return AssembleNativeHookSitePlan(request);
}

NativeHookSiteRequest Profile(bool topScreen) {
    return {.topScreen = topScreen};
}

// The boot program's module: every object-bank and rain site starts a block, no single-screen site does.
TEST(NativeHookSitePlanBootModule, TwoScreenProfilesCheckOnlyTheObjectBankSites) {
    const NativeHookSiteTables tables = ProductHookSiteTables(false);
    const NativeHookSitePlan plan = PlanWithModule(Profile(false));
    // The order checks come first because the Contains calls that follow search these three lists
    // by halves. On an unsorted list an EXPECT_FALSE could pass although the PC is there.
    EXPECT_TRUE(SortedUnique(plan.hookSites));
    EXPECT_TRUE(SortedUnique(plan.candidateSites));
    EXPECT_TRUE(SortedUnique(plan.blockEntryNativeSites));
    // 0x41EC50 is both a composition hook and a UI entry: present once.
    EXPECT_EQ(std::count(plan.hookSites.begin(), plan.hookSites.end(), 0x41EC50u), 1);
    EXPECT_TRUE(ContainsAll(plan.hookSites, kProjectionSites));
    // These sites belong to options that this profile leaves off: single screen, extended
    // diagnostics and HD fonts. The first diagnostic site stands for its whole group.
    EXPECT_FALSE(Contains(plan.hookSites, kTopScreenInputUpdateBoundary));
    EXPECT_FALSE(Contains(plan.hookSites, kDiagnosticSites[0]));
    EXPECT_FALSE(Contains(plan.hookSites, WexorNativeGame::kNativeVglA4Blit));
    // Candidates: typed gameplay, compiled functions, object-bank and rain hooks; nothing single-screen.
    EXPECT_TRUE(ContainsAll(plan.candidateSites, WexorNativeGame::WexorTypedGameplayEntryPoints()));
    EXPECT_TRUE(ContainsAll(plan.candidateSites, WexorNativeGame::WexorCompiledFunctionEntryPoints(true, true)));
    EXPECT_TRUE(ContainsAll(plan.candidateSites, tables.objectBankHooks));
    EXPECT_TRUE(ContainsAll(plan.candidateSites, tables.rainHooks));
    EXPECT_FALSE(Contains(plan.candidateSites, kTopScreenNativeGroup[0]));
    // Appending the rain hooks breaks the ascending order and could repeat a PC, so the joined
    // list is sorted and freed of duplicates before the comparison. The equality then admits
    // nothing beyond the 34 object-bank and 4 rain hooks, at most 38 PCs.
    std::vector<std::uint32_t> expectedNative(tables.objectBankHooks.begin(), tables.objectBankHooks.end());
    expectedNative.insert(expectedNative.end(), tables.rainHooks.begin(), tables.rainHooks.end());
    SortUniquePcs(expectedNative);
    EXPECT_EQ(plan.blockEntryNativeSites, expectedNative);
    EXPECT_TRUE(plan.dispatchSites.empty());
    // Without tracing the filter is as long as the hook set, so no hook site is dropped on the
    // way.
    EXPECT_EQ(plan.NativeHookFilter().size(), plan.hookSites.size());
}

TEST(NativeHookSitePlanBootModule, OptionsAddTheirSitesAndTracingEmptiesTheFilter) {
    // The three options are switched on together; each one is then checked through sites of its
    // own.
    const NativeHookSitePlan plan =
        PlanWithModule({.extendedDiagnostics = true, .playerTemporalBridge = true, .hdFontsLoaded = true});
    EXPECT_TRUE(ContainsAll(plan.hookSites, kDiagnosticSites));
    EXPECT_TRUE(ContainsAll(plan.hookSites, ProductHookSiteTables(false).playerTemporalHooks));
    EXPECT_TRUE(Contains(plan.hookSites, WexorNativeGame::kNativeVglA4Blit));
    EXPECT_TRUE(Contains(plan.hookSites, WexorNativeGame::kNativeVglLookup));

    // Tracing leaves the hook sites in the plan and empties only what NativeHookFilter returns.
    // Code that needs the sites themselves has to read hookSites, not the filter.
    const NativeHookSitePlan traced = PlanWithModule({.traceOrProfileBlocks = true});
    EXPECT_FALSE(traced.hookSites.empty());
    EXPECT_TRUE(traced.NativeHookFilter().empty());
}

TEST(NativeHookSitePlanBootModule, SingleScreenProfileListsEveryMissingSite) {
    const std::string message = ThrownBy([] { PlanWithModule(Profile(true)); });
    // With a start position of 0, rfind can match only at index 0, so this is a test for the
    // beginning of the message. The addresses are printed with eight upper-case hex digits,
    // 0x12966C as 0x0012966C, and the lowest come first.
    EXPECT_EQ(message.rfind(
                  "the title module does not start a block at the TopScreen sites 0x0012966C 0x0019AB08 0x001DADCC", 0),
              0u)
        << message;
    // The advice follows this address directly, so 0x478EBC is the last site in the list.
    EXPECT_NE(message.find(" 0x00478EBC" + kRebuild), std::string::npos) << message;
}

TEST(NativeHookSitePlanTopScreenModule, SingleScreenSitesReachTheDispatch) {
    const NativeHookSiteTables tables = ProductHookSiteTables(false);
    NativeHookSitePlan plan = PlanWithModule(Profile(true));
    // A single-screen site can be in several lists at once. The native group, for one, is both an
    // observed block entry and a candidate, and the pause draw is both an observed block entry and
    // a dispatch site.
    EXPECT_TRUE(Contains(plan.hookSites, kPauseUiUpdate));
    EXPECT_TRUE(ContainsAll(plan.hookSites, kTopScreenHookGroupA));
    EXPECT_TRUE(ContainsAll(plan.hookSites, kTopScreenHookGroupB));
    EXPECT_TRUE(ContainsAll(plan.hookSites, tables.gameplayRuntimeHooks));
    EXPECT_TRUE(ContainsAll(plan.blockEntryNativeSites, kBlockEntryExtraGroup));
    EXPECT_TRUE(ContainsAll(plan.blockEntryNativeSites, kTopScreenNativeGroup));
    EXPECT_TRUE(Contains(plan.blockEntryNativeSites, kPauseRendererVisibilityNativeDraw));
    EXPECT_TRUE(ContainsAll(plan.candidateSites, kTopScreenNativeGroup));
    EXPECT_TRUE(Contains(plan.candidateSites, kTopScreenInputUpdateBoundary));
    // Ascending order is all that is asked of this list; equal neighbours would pass, and Contains
    // works with them too.
    EXPECT_TRUE(std::is_sorted(plan.dispatchSites.begin(), plan.dispatchSites.end()));
    EXPECT_TRUE(Contains(plan.dispatchSites, kPauseRendererVisibilityNativeDraw));
    EXPECT_TRUE(ContainsAll(plan.dispatchSites, tables.itemDispatchEntries));

    WexorNativeGame::NativeA32Memory memory;
    NativeCandidateDispatchState state;
    // Copied before the fill, which empties the list in the plan and would leave nothing to
    // compare with.
    const std::vector<std::uint32_t> dispatch = plan.dispatchSites;
    FillNativeCandidateDispatchState(state, plan, {.memory = &memory, .topScreen = true});
    EXPECT_TRUE(state.topScreen);
    EXPECT_EQ(state.dispatchSites, dispatch);
    // The fill moves the dispatch list from the plan to the state. Filling a second state from the
    // same plan would therefore hand over no dispatch sites, so build a new plan for each
    // single-screen state.
    EXPECT_TRUE(plan.dispatchSites.empty());
}

TEST(NativeHookSitePlanLackingResume, OnlyTheMissingResumeIsListed) {
    // Comparing the whole message, not just its start, proves that 0x478EBC is the only site
    // reported and that the object-bank check has nothing to say about this module.
    EXPECT_EQ(ThrownBy([] { PlanWithModule(Profile(true)); }),
              "the title module does not start a block at the TopScreen sites 0x00478EBC" + kRebuild);
    // The two-screen profiles never look at the single-screen sites.
    EXPECT_NO_THROW(PlanWithModule(Profile(false)));
}

TEST(NativeHookSitePlanPlainModule, ObjectBankSitesAreCheckedInEveryProfile) {
    // The two-screen profile is used on purpose here: the module fails although no single-screen
    // option is on.
    const std::string message = ThrownBy([] { PlanWithModule(Profile(false)); });
    EXPECT_EQ(
        message.rfind("the title module does not start a block at the object bank sites 0x00164BC8 0x00167DA4", 0), 0u)
        << message;
    // The rain adapter's native calls come last.
    EXPECT_NE(message.find(" 0x00358410 0x0035E8A0 0x00463544" + kRebuild), std::string::npos) << message;
}

}  // namespace

namespace {

using namespace WexorA32Window;

// The block-entry policy's filter and its observed sites over this build's tables hold every PC the
// policy's steps name, in the modes that name them, and the observed sites hold no PC the policy does
// not exit at. Written from the policy's own lists, not from the session's constants.
TEST(NativeHookSitePlan, TheFilterAndTheObservedSitesHoldThePoliciesLists) {
    // True brings in the HD font sites. The choices in the rows below say nothing about fonts, yet
    // the font PCs are expected, so it is the tables that put them in the set.
    const NativeHookSiteTables tables = ProductHookSiteTables(true);
    // These lists are not in ascending order. They serve only as values to look up one by one and
    // must not be passed to Contains as the searched range.
    const std::vector<std::uint32_t> always = {0x2FDE9C, 0x300AA8, 0x417014, 0x3FD27C,
                                               0x3FD3A8, 0x3FD3B8, 0x1E1B54, 0x466E2C};
    // The lists overlap with others: 0x41EC50 is also a composition hook and a UI entry, and
    // 0x41E968 is also a diagnostic site. A PC from this list can therefore be present in
    // two-screen mode, and the absent columns name only chosen PCs.
    const std::vector<std::uint32_t> singleScreen = {0x42B884, 0x42B86C, 0x42B9F4, 0x300588, 0x2FEABC,
                                                     0x311364, 0x2FBC50, 0x41EC50, 0x419830, 0x427A3C,
                                                     0x2E6CD4, 0x41E968, 0x41E988};
    const std::vector<std::uint32_t> diagnostics = {
        0x18CBB8, 0x1DA9F8, 0x1DA4F4, 0x41E968, 0x41EC50, 0x42F9A8, 0x46B114, 0x450B60, 0x2E2E60, 0x2E7AE0, 0x2CE040,
        0x2D2EF4, 0x2DBCBC, 0x490D60, 0x2D33CC, 0x30AB9C, 0x4667B8, 0x415AE4, 0x3025C0, 0x3FD420, 0x16CB78};
    const std::vector<std::uint32_t> fonts = {0x2D2504, 0x2D2674};
    // PCs that must be observed in single-screen mode and must not be in two-screen mode; the loop
    // at the end checks both directions.
    const std::vector<std::uint32_t> observedSingleScreen = {0x23A930, 0x2D84C4, 0x2E278C, 0x1DADCC,
                                                             0x42B9F4, 0x41E988, 0x427A3C};
    // A PC that is in neither column is not judged, so the set may hold more than a row names.
    struct Row {
        const char* name;
        NativeHookSiteChoices choices;
        std::vector<std::vector<std::uint32_t>> present;
        std::vector<std::vector<std::uint32_t>> absent;
    };
    // Joined without sorting or removing repeats, which does no harm because each PC is looked up
    // separately.
    std::vector<std::uint32_t> owned;
    for (std::span<const std::uint32_t> table : {tables.actorVisibilityHooks, tables.objectBankHooks, tables.rainHooks,
                                                 tables.compositionHooks, tables.uiLifecycleEntries}) {
        owned.insert(owned.end(), table.begin(), table.end());
    }
    std::vector<std::uint32_t> singleScreenOwned(tables.itemDispatchEntries.begin(), tables.itemDispatchEntries.end());
    singleScreenOwned.insert(singleScreenOwned.end(), tables.gameplayRuntimeHooks.begin(),
                             tables.gameplayRuntimeHooks.end());
    // The absent columns take samples from modes the row leaves off: 0x42B884 is a single-screen
    // site, 0x16CB78 a diagnostic one. A site that leaks from one mode into another shows up
    // there.
    const Row rows[] = {
        {"two screens", {}, {always, owned, fonts}, {{0x42B884, 0x2E6CD4, 0x41E988}, {0x16CB78, 0x3FD420}}},
        {"single screen", {.topScreen = true}, {always, owned, singleScreen, singleScreenOwned, fonts}, {{0x16CB78}}},
        {"extended diagnostics", {.extendedDiagnostics = true}, {always, diagnostics}, {{0x42B884}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<std::uint32_t> sites = BuildNativeHookSiteSet(tables, row.choices);
        for (const auto& list : row.present) {
            for (const std::uint32_t pc : list) {
                EXPECT_TRUE(Contains(sites, pc)) << std::hex << pc;
            }
        }
        for (const auto& list : row.absent) {
            for (const std::uint32_t pc : list) {
                EXPECT_FALSE(Contains(sites, pc)) << std::hex << pc;
            }
        }
    }

    // The observed sites with a module that starts a block wherever the single-screen profile needs one.
    std::vector<std::uint32_t> entries = BuildNativeTopScreenSites(tables).requiredBlockStarts;
    // Single-screen assembly checks the object-bank starts and the TopScreen starts, and throws if
    // either set has a gap. The entries must therefore cover both before a plan can be built.
    const std::vector<std::uint32_t> objectBank = ObjectBankRequiredBlockStarts(tables);
    entries.insert(entries.end(), objectBank.begin(), objectBank.end());
    SortUniquePcs(entries);
    // Both rounds use the same tables and entries, so any difference between the plans comes from
    // topScreen alone.
    for (const bool topScreen : {false, true}) {
        SCOPED_TRACE(topScreen ? "single-screen observed sites" : "two-screen observed sites");
        const NativeHookSitePlan plan = AssembleNativeHookSitePlan({.topScreen = topScreen}, tables, true, entries);
        EXPECT_TRUE(SortedUnique(plan.blockEntryNativeSites));
        EXPECT_TRUE(ContainsAll(plan.blockEntryNativeSites, tables.objectBankHooks));
        EXPECT_TRUE(ContainsAll(plan.blockEntryNativeSites, tables.rainHooks));
        for (const std::uint32_t pc : observedSingleScreen) {
            // Comparing with topScreen checks both ways at once: the PC has to be there in the
            // single-screen round and has to be absent in the other.
            EXPECT_EQ(Contains(plan.blockEntryNativeSites, pc), topScreen) << std::hex << pc;
        }
        // In the two-screen round a false result says only that at least one PC of the table is
        // not observed, not that all of them are absent.
        EXPECT_EQ(ContainsAll(plan.blockEntryNativeSites, tables.gameplayRuntimeHooks), topScreen);
        EXPECT_EQ(ContainsAll(plan.blockEntryNativeSites, tables.itemDispatchEntries), topScreen);
        // The frame-rate and frustum sites are never places to leave compiled code.
        for (const std::uint32_t pc : {0x2FDE9C, 0x300AA8, 0x417014, 0x3FD27C}) {
            // All four are in the always list above, so the hook filter does hold them. Being
            // filtered in and being an observed site are separate properties.
            EXPECT_FALSE(Contains(plan.blockEntryNativeSites, pc)) << std::hex << pc;
        }
    }
}

}  // namespace
