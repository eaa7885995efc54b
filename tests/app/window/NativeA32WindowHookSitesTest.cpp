// The hook-site set and the title module's block-start checks, over small tables that stand in for the
// neighbouring subsystems' own.

#include <algorithm>
#include <array>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/window/support/ThrownBy.h"
#include "app/window/NativeA32WindowHookSites.h"

namespace {

using namespace WexorA32Window;
using session_test::ThrownBy;

// The small tables mostly keep to an address range of their own, so a PC found in a result tells
// which table it came from. They have static storage and outlive every set of tables built from
// them.
const std::array<std::uint32_t, 2> kActorVisibility = {0x500000, 0x1E1B54};  // one shared with projection
const std::array<std::uint32_t, 2> kObjectBankHooks = {0x510000, 0x510010};
const std::array<std::uint32_t, 1> kObjectBankResumes = {0x510004};
const std::array<std::uint32_t, 1> kObjectBankCalls = {0x510020};
const std::array<std::uint32_t, 1> kRainHooks = {0x520000};
const std::array<std::uint32_t, 1> kRainResumes = {0x520004};
const std::array<std::uint32_t, 1> kRainCalls = {0x520008};
const std::array<std::uint32_t, 1> kComposition = {0x530000};
const std::array<std::uint32_t, 1> kPlayerTemporal = {0x540000};
const std::array<std::uint32_t, 1> kUiEntries = {0x550000};
// The first PC is where the contract applies and the second its target. The hook set takes the
// first, while the target has to be a block start of the title module.
const std::array<NativeControlFlowSite, 1> kControlFlow = {{{0x560000, 0x560100}}};
const std::array<std::uint32_t, 1> kFloatLoads = {0x570000};
const std::array<std::uint32_t, 1> kDungeonIcons = {0x580000};
const std::array<std::uint32_t, 2> kItemDispatch = {0x590000, 0x590010};
const std::array<std::uint32_t, 1> kGameplayHooks = {0x5A0000};
const std::array<std::uint32_t, 2> kHdFonts = {0x2D2504, 0x2D2674};

// Leaves the HD font sites unset, so a test that wants them must add them itself.
NativeHookSiteTables Tables() {
    NativeHookSiteTables tables;
    tables.actorVisibilityHooks = kActorVisibility;
    tables.objectBankHooks = kObjectBankHooks;
    tables.objectBankResumes = kObjectBankResumes;
    tables.objectBankNativeCalls = kObjectBankCalls;
    tables.rainHooks = kRainHooks;
    tables.rainResumes = kRainResumes;
    tables.rainNativeCalls = kRainCalls;
    tables.compositionHooks = kComposition;
    tables.playerTemporalHooks = kPlayerTemporal;
    tables.uiLifecycleEntries = kUiEntries;
    tables.controlFlowContracts = kControlFlow;
    tables.floatLoadContractPcs = kFloatLoads;
    tables.dungeonMapIconSites = kDungeonIcons;
    tables.itemDispatchEntries = kItemDispatch;
    tables.gameplayRuntimeHooks = kGameplayHooks;
    return tables;
}

bool Has(const std::vector<std::uint32_t>& set, std::uint32_t pc) {
    // A binary search gives meaningful answers only on a sorted vector, so the tests check the
    // order before they rely on this.
    return std::binary_search(set.begin(), set.end(), pc);
}

TEST(NativeHookSites, HookSiteSetFollowsTheChoices) {
    struct Case {
        const char* name;
        NativeHookSiteChoices choices;
        bool hdFonts;
        std::vector<std::uint32_t> present;
        std::vector<std::uint32_t> absent;
    };
    // Each row names PCs that a choice must bring in and others it must not. Resumes such as
    // 0x510004 and contract targets such as 0x560100 are not hooks, so they stay out. 0x41EC50
    // comes with either the diagnostics or the single screen, but 0x16CB78 with the diagnostics
    // alone.
    const Case cases[] = {
        {"wexor profile",
         {},
         false,
         {0x1E1B54, 0x500000, 0x510000, 0x520000, 0x530000, 0x550000},
         {0x41EC50, 0x16CB78, 0x540000, 0x560000, 0x41E988, 0x2D2504, 0x510004}},
        {"diagnostics only with the option",
         {.extendedDiagnostics = true},
         false,
         {0x16CB78, 0x41EC50, 0x490D60},
         {0x427A3C}},
        {"single screen",
         {.topScreen = true},
         false,
         {0x41E968, 0x41EC50, 0x478EB8, 0x560000, 0x570000, 0x580000, 0x590010, 0x41E988, 0x5A0000},
         {0x16CB78, 0x560100}},
        {"player temporal bridge", {.playerTemporalBridge = true}, false, {0x540000}, {}},
        {"HD fonts", {}, true, {0x2D2504, 0x2D2674}, {}},
    };
    for (const Case& test : cases) {
        NativeHookSiteTables tables = Tables();
        // HD fonts have no flag among the choices: filling the table is what adds their sites.
        if (test.hdFonts) {
            tables.hdFontSites = kHdFonts;
        }
        const std::vector<std::uint32_t> sites = BuildNativeHookSiteSet(tables, test.choices);
        EXPECT_TRUE(std::is_sorted(sites.begin(), sites.end())) << test.name;
        // In a sorted vector equal values are neighbours, so finding no equal pair proves that no
        // PC is listed twice.
        EXPECT_EQ(std::adjacent_find(sites.begin(), sites.end()), sites.end()) << test.name;
        for (std::uint32_t pc : test.present) {
            EXPECT_TRUE(Has(sites, pc)) << test.name << " lacks " << std::hex << pc;
        }
        for (std::uint32_t pc : test.absent) {
            EXPECT_FALSE(Has(sites, pc)) << test.name << " has " << std::hex << pc;
        }
    }
}

TEST(NativeHookSites, SharedPcAppearsOnce) {
    // 0x41EC50 is both in the single-screen group and among the diagnostic sites.
    const std::vector<std::uint32_t> sites =
        BuildNativeHookSiteSet(Tables(), {.topScreen = true, .extendedDiagnostics = true});
    EXPECT_EQ(std::count(sites.begin(), sites.end(), 0x41EC50u), 1);
    // This PC comes from the actor visibility table and from the projection sites, and the merge
    // must keep one copy.
    EXPECT_EQ(std::count(sites.begin(), sites.end(), 0x1E1B54u), 1);
}

TEST(NativeHookSites, TopScreenSitesAndRequiredBlockStarts) {
    const NativeTopScreenSites sites = BuildNativeTopScreenSites(Tables());
    EXPECT_TRUE(std::is_sorted(sites.dispatchSites.begin(), sites.dispatchSites.end()));
    // The item dispatch entries are native sites too, yet each PC is listed once.
    EXPECT_EQ(std::adjacent_find(sites.dispatchSites.begin(), sites.dispatchSites.end()), sites.dispatchSites.end());
    EXPECT_TRUE(Has(sites.dispatchSites, kPauseRendererVisibilityNativeDraw));
    EXPECT_TRUE(Has(sites.dispatchSites, kTopScreenGameplayCompositionPrefix));
    // The list keeps the order in which its groups were added and is not sorted: 0x478EBC comes
    // after 0x580004. That is why it is compared by position from the end.
    const std::vector<std::uint32_t> tail(sites.requiredBlockStarts.end() - 4, sites.requiredBlockStarts.end());
    // Contract targets, float loads + 4, map icon sites + 4, then the composition resume.
    EXPECT_EQ(tail, (std::vector<std::uint32_t>{0x560100, 0x570004, 0x580004, 0x478EBC}));
}

TEST(NativeHookSites, BlockStartChecksListEveryMissingPc) {
    const NativeHookSiteTables tables = Tables();
    const NativeTopScreenSites top = BuildNativeTopScreenSites(tables);
    std::vector<std::uint32_t> entries = top.requiredBlockStarts;
    // A module built without the composition resume: only that PC is named.
    std::vector<std::uint32_t> withoutResume = entries;
    // Removes every copy of the PC, so the module really lacks it and the message has exactly one
    // to name.
    std::erase(withoutResume, kTopScreenCompositionResume);
    EXPECT_EQ(ThrownBy([&] { RequireTitleModuleBlockStarts(withoutResume, top.requiredBlockStarts, "TopScreen"); }),
              "the title module does not start a block at the TopScreen sites 0x00478EBC; rebuild it with "
              "whole_aot_observed_sites.json");
    std::reverse(entries.begin(), entries.end());  // the module's order does not matter
    EXPECT_EQ(ThrownBy([&] { RequireTitleModuleBlockStarts(entries, top.requiredBlockStarts, "TopScreen"); }),
              "(nothing thrown)");

    // The object bank's hooks, resumes and native calls come first, then the same three groups for
    // the rain. Within that the tables' order is kept, so 0x510010 stands before 0x510004.
    const std::vector<std::uint32_t> required = ObjectBankRequiredBlockStarts(tables);
    EXPECT_EQ(required,
              (std::vector<std::uint32_t>{0x510000, 0x510010, 0x510004, 0x510020, 0x520000, 0x520004, 0x520008}));
    // Holds three of the seven required PCs, out of order. The message must list the other four in
    // the order of the required list, each as eight hexadecimal digits.
    const std::vector<std::uint32_t> partial = {0x520008, 0x510010, 0x510004};
    EXPECT_EQ(ThrownBy([&] { RequireTitleModuleBlockStarts(partial, required, "object bank"); }),
              "the title module does not start a block at the object bank sites 0x00510000 0x00510020 0x00520000 "
              "0x00520004; rebuild it with whole_aot_observed_sites.json");
}

}  // namespace
