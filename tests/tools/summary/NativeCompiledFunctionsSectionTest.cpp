// The compiled-function section: the flags over launch configurations and the session's tiers, the
// external targets through the real profiling table (the 64-row cut with ties, the order, the timing
// scale), the typed gameplay counters each under its own key, and the 221 members on every run.

#include "tools/summary/NativeCompiledFunctionsSection.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/tiers/ManualCompiledFunctions.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace {

using WexorA32Window::BuildCompiledFunctionsSection;
using WexorA32Window::NativeA32WindowSummaryInputs;
using Json = nlohmann::ordered_json;

// The process-wide counters start and end every test at zero, with profiling off.
class CompiledFunctionsSectionTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // Only process-wide state is cleared here. The guest memory and registers are members of the
    // fixture, and gtest builds a new fixture for each test, so they need no reset.
    static void Clear() {
        WexorNativeGame::SetWexorCompiledFunctionProfilingEnabled(false);
        WexorNativeGame::ResetWexorCompiledFunctionStats();
        WexorNativeGame::ResetWexorTypedGameplayStats();
    }
    // One external call from whole-program code to `target`.
    void Call(std::uint32_t target) {
        // The frame is new for each call but points at the fixture's one guest state. A register
        // that a test sets before calling, such as r14, is therefore what the callee sees, and
        // whatever a callee writes carries over to the next call.
        WexorNativeGame::WexorWholeAotFrame frame{};
        frame.state = &state_;
        WexorNativeGame::ExecuteWholeAotExternalCall(target, frame, memory_);
    }
    WexorNativeGame::NativeA32Memory memory_;
    // r0 and r1 start out equal, and no test writes to them. The calls to kManualCopy48 depend on
    // this, because a copy onto itself finishes at once and needs no mapped memory.
    wexor::recomp::a32::GuestState state_{};
};

// The session's four tiers as the product sets them up.
struct SessionFlags {
    // The field order matters: the cases below fill this struct by position, so {false, true,
    // true, true} means no compiled dispatch with the other three tiers present. An empty {} takes
    // the defaults, a session with everything installed.
    bool compiled = true;
    bool available = true;
    bool whole = true;
    bool manual = true;
};

// The inputs hold only pointers to the launch and the flags. Callers can still pass temporaries,
// as in Section(WexorNativeGameLaunch{}, {}), because those live until the end of the calling
// expression and the section is returned by value.
Json Section(const WexorNativeGameLaunch& launch, const SessionFlags& flags) {
    NativeA32WindowSummaryInputs inputs;
    inputs.launch = &launch;
    inputs.compiled_functions_enabled = &flags.compiled;
    inputs.whole_aot_available = &flags.available;
    inputs.whole_aot_enabled = &flags.whole;
    inputs.manual_compiled_functions_enabled = &flags.manual;
    return BuildCompiledFunctionsSection(inputs);
}

// Launch switches and session flags are set independently here, so each member shows which of the
// two it follows. A row may combine them in ways a real session would not, such as a launch that
// disables the whole program while the session still reports it as enabled.
TEST_F(CompiledFunctionsSectionTest, TheLaunchSwitchesDecideFourFlagsAndTheSessionTheRest) {
    // This test binary loads no title module: the whole-program list is empty, the hand-written one 9.
    const std::size_t handWritten = WexorNativeGame::kCompiledFunctionEntryPoints.size();
    // The first argument selects the whole-program list and the second the hand-written one. The
    // expected counts come from these calls rather than from literals, so they follow the lists
    // when those change.
    const std::size_t wholeProgram = WexorNativeGame::WexorCompiledFunctionEntryPoints(true, false).size();
    const std::size_t both = WexorNativeGame::WexorCompiledFunctionEntryPoints(true, true).size();
    // A union is as long as its longer part only when that part contains the other. With an empty
    // whole-program list this holds: max(9, 0) is 9.
    ASSERT_EQ(both, std::max(handWritten, wholeProgram));
    // Each row gives the three disable switches, the block budget and the session flags, then the
    // expected values. With --disable-compiled-functions, enabled, requested and manual all turn
    // false, yet entry_points stays at the full count because it follows the session flags. The
    // mass flag is expected to be false in every row, including the one that clears its disable
    // switch.
    const struct {
        const char* name;
        bool disableCompiled, disableWhole, disableMass;
        std::uint32_t budget;
        SessionFlags session;
        bool enabled, requested, manual, mass;
        std::size_t entryPoints;
    } cases[] = {
        {"default", false, false, true, 1'000'000, {}, true, true, true, false, both},
        {"--disable-compiled-functions", true, false, true, 1'000'000, {}, false, false, false, false, both},
        {"--disable-whole-aot", false, true, true, 1'000'000, {}, true, false, true, false, both},
        {"--enable-mass-aot", false, false, false, 1'000'000, {}, true, true, true, false, both},
        {"--whole-aot-block-budget 4096", false, false, true, 4096, {}, true, true, true, false, both},
        // The hand-written functions only count when the session installed the dispatch.
        {"no compiled dispatch",
         false,
         false,
         true,
         1'000'000,
         {false, true, true, true},
         true,
         true,
         true,
         false,
         wholeProgram},
        {"no hand-written functions",
         false,
         false,
         true,
         1'000'000,
         {true, true, true, false},
         true,
         true,
         false,
         false,
         wholeProgram},
        {"no whole program",
         false,
         false,
         true,
         1'000'000,
         {true, false, false, true},
         true,
         true,
         true,
         false,
         handWritten},
    };
    for (const auto& c : cases) {
        WexorNativeGameLaunch launch;
        launch.disableCompiledFunctions = c.disableCompiled;
        launch.disableWholeAot = c.disableWhole;
        launch.disableMassAot = c.disableMass;
        launch.wholeAotBlockBudget = c.budget;
        const Json section = Section(launch, c.session);
        // The member count is the same for all rows: a tier that is off still writes its members
        // as false, zero or an empty array, so a reader of the summary can look up a key without
        // testing for it first.
        EXPECT_EQ(section.size(), 221u) << c.name;
        EXPECT_EQ(section.at("enabled"), c.enabled) << c.name;
        EXPECT_EQ(section.at("whole_aot_requested"), c.requested) << c.name;
        EXPECT_EQ(section.at("manual_compiled_functions_enabled"), c.manual) << c.name;
        EXPECT_EQ(section.at("mass_aot_enabled"), c.mass) << c.name;
        // These two repeat the session's own flags. In the --disable-whole-aot row
        // whole_aot_requested is false while whole_aot_enabled stays true, since the switch
        // reaches the first and the session flag the second.
        EXPECT_EQ(section.at("whole_aot_available"), c.session.available) << c.name;
        EXPECT_EQ(section.at("whole_aot_enabled"), c.session.whole) << c.name;
        EXPECT_EQ(section.at("entry_points"), c.entryPoints) << c.name;
        EXPECT_EQ(section.at("whole_aot_block_budget"), c.budget) << c.name;
        // The list must be present as an empty array, not null and not left out. Clear has turned
        // profiling off before the test body runs.
        EXPECT_EQ(section.at("whole_aot_external_targets"), Json::array()) << c.name << ": profiling is off";
        // The section must still carry these keys although the mass tier is reported as off.
        // Looking them up with at() on a const object throws when a key is missing, so the loop
        // checks presence as well as the zero.
        for (const char* key :
             {"mass_aot_entry_points", "mass_aot_excluded_boundary_entries", "mass_aot_calls", "mass_aot_blocks",
              "mass_aot_region_exits", "mass_aot_svc_exits", "mass_aot_block_limit_exits", "mass_aot_memory_faults",
              "mass_aot_missing_blocks", "mass_aot_fallback_exits", "mass_aot_unsupported_exits"}) {
            EXPECT_EQ(section.at(key), 0u) << c.name << " " << key;
        }
    }
    // No launch and no session flags at all: the launch defaults and a session that installed nothing.
    const Json bare = BuildCompiledFunctionsSection(NativeA32WindowSummaryInputs{});
    EXPECT_EQ(bare.size(), 221u);
    EXPECT_EQ(bare.at("enabled"), true);
    EXPECT_EQ(bare.at("whole_aot_available"), false);
    EXPECT_EQ(bare.at("entry_points"), 0u);
    EXPECT_EQ(bare.at("whole_aot_block_budget"), 1'000'000u);
}

TEST_F(CompiledFunctionsSectionTest, TheCompiledFunctionCountersAreEachUnderTheirOwnKey) {
    // This is a reference to the process-wide counters, so the values written through it below are
    // what the section reads. No call is made and profiling stays off: these counters are reported
    // either way.
    WexorNativeGame::WexorCompiledFunctionStats& live = WexorNativeGame::CompiledFunctionStatsInstance();
    // Each row pairs a key of the section with the address of the counter it must show. The
    // counters of the nested whole_aot struct appear in the flat section with a whole_aot_ prefix.
    const std::vector<std::pair<std::string, std::uint64_t*>> fields = {
        {"calls", &live.calls},
        {"bytes_processed", &live.bytes_processed},
        {"retained_arm_fallbacks", &live.retained_arm_fallbacks},
        {"memcpy_overlap_fallbacks", &live.memcpy_overlap_fallbacks},
        {"memcpy_overlap_bytes", &live.memcpy_overlap_bytes},
        {"memcpy_destination_after_source_fallbacks", &live.memcpy_destination_after_source_fallbacks},
        {"memcpy_destination_before_source_fallbacks", &live.memcpy_destination_before_source_fallbacks},
        {"mtx3x4_fast_calls", &live.mtx3x4_fast_calls},
        {"mtx3x4_soft_calls", &live.mtx3x4_soft_calls},
        {"mtx3x4_validation_calls", &live.mtx3x4_validation_calls},
        {"mtx3x4_value_mismatches", &live.mtx3x4_value_mismatches},
        {"mtx3x4_flag_mismatches", &live.mtx3x4_flag_mismatches},
        {"whole_aot_calls", &live.whole_aot.calls},
        {"whole_aot_direct_calls", &live.whole_aot.direct_calls},
        {"whole_aot_indirect_calls", &live.whole_aot.indirect_calls},
        {"whole_aot_resolved_indirect_calls", &live.whole_aot.resolved_indirect_calls},
        {"whole_aot_external_calls", &live.whole_aot.external_calls},
        {"whole_aot_svc_exits", &live.whole_aot.svc_exits},
        {"whole_aot_block_limit_exits", &live.whole_aot.block_limit_exits},
        {"whole_aot_memory_faults", &live.whole_aot.memory_faults},
        {"whole_aot_unsupported_exits", &live.whole_aot.unsupported_exits},
    };
    // The loops below run over this table, so a dropped row would go unnoticed without a fixed
    // length.
    ASSERT_EQ(fields.size(), 21u);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        *fields[i].second = (std::uint64_t{1} << 40) + i;  // past 32 bits, and distinct
    }
    const Json section = Section(WexorNativeGameLaunch{}, {});
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The low 32 bits of 2^40 are zero, so a value cut to 32 bits would come back as plain i.
        // A key bound to the wrong counter would be off by the distance between the two rows: row
        // 3 expects 2^40 + 3, and row 4's counter would give one more.
        EXPECT_EQ(section.at(fields[i].first).get<std::uint64_t>(), (std::uint64_t{1} << 40) + i) << fields[i].first;
    }
}

TEST_F(CompiledFunctionsSectionTest, TheMostCalledExternalTargetsComeFromTheProfilingTable) {
    // The fixture starts with profiling off, and the per-target table is what this test reads, so
    // profiling is switched on before the first call.
    WexorNativeGame::SetWexorCompiledFunctionProfilingEnabled(true);
    // 62 targets with distinct counts, then 8 tied at the cut: of those only the two lowest PCs fit in 64.
    // The tied ones are called from the highest PC down, so neither the table's nor the calls' order helps.
    std::vector<std::uint32_t> distinct;
    // The entries run from 0x200000 to 0x2000F4, one four-byte A32 instruction apart.
    for (std::uint32_t i = 0; i < 62; ++i) {
        distinct.push_back(0x200000 + 4 * i);
    }
    // Target 0 gets 200 calls and target 61 gets 139. All of these counts are above the ten calls
    // of the tied group, so the 62 targets take places 0 to 61 in index order.
    for (std::uint32_t i = 0; i < 62; ++i) {
        for (std::uint32_t n = 0; n < 200 - i; ++n) {
            Call(distinct[i]);
        }
    }
    std::vector<std::uint32_t> tied;
    // Index 0 gives 0x1801C0 and index 7 gives 0x180000. The two that survive the cut, 0x180000
    // and 0x180040, are thus the last two called in each round.
    for (std::uint32_t i = 0; i < 8; ++i) {
        tied.push_back(0x180000 + 0x40 * (7 - i));
    }
    // Going round by round keeps the counts of the eight level, and all of them reach ten in the
    // same final round.
    for (int n = 0; n < 10; ++n) {
        for (const std::uint32_t target : tied) {
            Call(target);
        }
    }
    // r14 is the A32 link register, so this gives the hand-written copy a return address.
    state_.r[14] = 0x4444;
    for (int n = 0; n < 10; ++n) {
        Call(WexorNativeGame::kManualCopy48);  // r0 == r1: served by the hand-written copy at once
    }
    const Json section = Section(WexorNativeGameLaunch{}, {});
    const Json& targets = section.at("whole_aot_external_targets");
    // 71 targets were called: 62 distinct, eight tied and the hand-written copy. The cut to 64
    // leaves two places for the nine that have ten calls each.
    ASSERT_EQ(targets.size(), 64u);
    // The times are measured, so they cannot be written as literals. The same table is read again
    // with the same limit, and as no call is made between the two reads, row i here must match row
    // i of the section.
    const auto reference = WexorNativeGame::GetWexorWholeAotExternalTargets(64);
    for (std::size_t i = 0; i < 62; ++i) {
        EXPECT_EQ(targets[i].at("entry"), distinct[i]) << i;
        EXPECT_EQ(targets[i].at("calls"), 200 - i) << i;
        EXPECT_EQ(targets[i].at("manual_compiled_calls"), 0u) << i;
    }
    // Nine targets have ten calls: the hand-written copy's PC lies above both tied ones that are kept.
    EXPECT_EQ(targets[62].at("entry"), 0x180000u);
    // The next tied entry, 0x180080, has just as many calls and is cut because its address is
    // higher.
    EXPECT_EQ(targets[63].at("entry"), 0x180040u);
    EXPECT_EQ(targets[63].at("calls"), 10u);
    std::uint64_t samples = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Json& target = targets[i];
        // A JSON reader may treat 0 and 0.0 as different types, so a row with no measured time
        // must also hold a floating-point zero.
        ASSERT_TRUE(target.at("estimated_seconds").is_number_float()) << i;
        // The factor 6.4e-8 is 64 samples' worth of nanoseconds in seconds, 64 * 1e-9. Exact
        // equality works because the section does the same single multiplication; another form,
        // such as multiplying by 64 and then dividing, could round differently in the last bit.
        EXPECT_EQ(target.at("estimated_seconds").get<double>(),
                  static_cast<double>(reference[i].timed_nanoseconds) * 6.4e-8)
            << i;
        EXPECT_EQ(target.at("timing_samples"), reference[i].timing_samples) << i;
        samples += reference[i].timing_samples;
    }
    // Which row a timed call lands in depends on its position in the sequence, so only the sum is
    // checked. Over ten thousand calls were made, far more than the 64 needed for one sample.
    EXPECT_GT(samples, 0u) << "one call in 64 is timed";
}

// Two calls are too few to reach a timed one, which makes the untimed case repeatable without
// depending on the clock.
TEST_F(CompiledFunctionsSectionTest, ATargetNeverTimedHasNoSamplesAndTheManualCallsAreCounted) {
    WexorNativeGame::SetWexorCompiledFunctionProfilingEnabled(true);
    state_.r[14] = 0x4444;
    Call(WexorNativeGame::kManualCopy48);  // the first call of the run: not the 64th
    Call(0x300000);
    // The copy was called first but is expected second, so the order comes from the entry
    // addresses and not from the order of the calls.
    const Json targets = Section(WexorNativeGameLaunch{}, {}).at("whole_aot_external_targets");
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].at("entry"), 0x300000u) << "equal calls: the lower entry first";
    EXPECT_EQ(targets[0].at("manual_compiled_calls"), 0u);
    EXPECT_EQ(targets[1].at("entry"), WexorNativeGame::kManualCopy48);
    EXPECT_EQ(targets[1].at("manual_compiled_calls"), 1u);
    for (const Json& target : targets) {
        // The estimate scales the summed time and does not divide by the number of samples, so
        // zero samples give a plain 0.0 and no NaN.
        EXPECT_EQ(target.at("timing_samples"), 0u);
        ASSERT_TRUE(target.at("estimated_seconds").is_number_float());
        EXPECT_EQ(target.at("estimated_seconds").get<double>(), 0.0);
    }
}

// This test passes records straight to the builder and touches none of the process-wide counters,
// so it needs no fixture.
TEST(WholeAotExternalTargetsTest, SampledNanosecondsAreScaledBySixtyFourIntoSeconds) {
    // The fields are entry, calls, hand-written calls, timing samples and summed nanoseconds. The
    // first entry has its top bit set, so writing it as a signed 32-bit number would turn it
    // negative.
    const WexorNativeGame::WexorWholeAotExternalTarget targets[] = {
        {0x80001000, 7, 3, 2, 1'000'000},
        {0x100000, 1, 0, 0, 0},
    };
    const Json array = WexorA32Window::BuildWholeAotExternalTargets(targets);
    ASSERT_EQ(array.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& item : array[0].items())
        keys.push_back(item.key());
    // Key order can be compared because ordered_json keeps the order of insertion.
    EXPECT_EQ(keys, (std::vector<std::string>{"entry", "calls", "manual_compiled_calls", "timing_samples",
                                              "estimated_seconds"}));
    EXPECT_TRUE(array[0].at("entry").is_number_unsigned());
    EXPECT_EQ(array[0].at("entry"), 0x80001000u);
    EXPECT_EQ(array[0].at("calls"), 7u);
    EXPECT_EQ(array[0].at("manual_compiled_calls"), 3u);
    EXPECT_EQ(array[0].at("timing_samples"), 2u);
    // One millisecond was measured, and one call in 64 is timed, so the estimate is 64 ms. The two
    // samples do not enter into it, as the nanoseconds are already their sum.
    EXPECT_EQ(array[0].at("estimated_seconds").get<double>(), 1'000'000.0 * 6.4e-8);
    // The decimal 0.064 and the product may differ in the last bit, so this comparison allows a
    // small tolerance where the one above is exact.
    EXPECT_NEAR(array[0].at("estimated_seconds").get<double>(), 0.064, 1e-15);
    EXPECT_EQ(array[1].at("estimated_seconds").get<double>(), 0.0);
}

TEST_F(CompiledFunctionsSectionTest, TheTypedGameplayCountersAreEachUnderTheirOwnKeyButTheGameStateOnes) {
    // Each entry holds a name and a pointer to a member of the stats struct, which lets the loops
    // below write a counter and look up its key without naming it.
    const auto counters = WexorNativeGame::WexorTypedGameplayCounters();
    // Every counter zero: all 180 members, the entry points the full list.
    {
        const Json section = Section(WexorNativeGameLaunch{}, {});
        std::size_t typed = 0;
        for (const auto& item : section.items()) {
            // Searching backwards from position 0 can match only at the start of the key, so this
            // is a prefix test.
            if (item.key().rfind("typed_gameplay_", 0) == 0) {
                ++typed;
                // This member is the length of the entry-point list and not a counter, so it is
                // 131 even when nothing has run.
                if (item.key() != "typed_gameplay_entry_points") {
                    EXPECT_EQ(item.value(), 0u) << item.key();
                }
            }
        }
        // That is 179 counters plus the entry-point count, which leaves 41 of the 221 members
        // outside this group.
        EXPECT_EQ(typed, 180u);
        EXPECT_EQ(section.at("typed_gameplay_entry_points"), 131u);
        auto items = section.items();
        auto it = items.begin();
        EXPECT_EQ(it.key(), "enabled");
        ++it;
        EXPECT_EQ(it.key(), "typed_gameplay_entry_points") << "right after \"enabled\"";
    }
    // Distinct values, so a key bound to a neighbouring counter shows.
    WexorNativeGame::WexorTypedGameplayStats& live = WexorNativeGame::MutableWexorTypedGameplayStats();
    for (std::size_t i = 0; i < counters.size(); ++i) {
        // The pointer to member selects the field. Counter 0 becomes 5000 and counter 7 becomes
        // 5007; i counts the counters left out of the section too, so the check below must use the
        // same index.
        live.*counters[i].field = 5000 + i;
    }
    const Json section = Section(WexorNativeGameLaunch{}, {});
    EXPECT_EQ(section.size(), 221u);
    std::set<std::string> skipped;
    for (std::size_t i = 0; i < counters.size(); ++i) {
        const std::string key = "typed_gameplay_" + std::string(counters[i].name);
        if (!WexorNativeGame::WexorTypedGameplayCounterInRunSummary(counters[i].name)) {
            // A counter kept out of the run summary must have no key at all. A zero would wrongly
            // read as a counter that was reported and did not move.
            EXPECT_FALSE(section.contains(key)) << key;
            skipped.insert(key);
            continue;
        }
        ASSERT_TRUE(section.contains(key)) << key;
        EXPECT_EQ(section.at(key).get<std::uint64_t>(), 5000 + i) << key;
    }
    // The loop alone would accept a filter that dropped more counters, as long as the section
    // dropped them too. Naming the three exceptions catches that.
    EXPECT_EQ(skipped, (std::set<std::string>{"typed_gameplay_game_state_update_dispatches",
                                              "typed_gameplay_game_state_main_dispatches",
                                              "typed_gameplay_game_state_update_returns"}));
}

}  // namespace
