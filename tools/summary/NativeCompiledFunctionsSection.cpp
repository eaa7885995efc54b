/*
 * Builds the summary object for the compiled-code tiers: their switches, entry-point counts and
 * runtime counters. BuildCompiledFunctionsSection first copies the statistics into locals, then
 * writes the keys in a fixed order, mostly by walking tables that pair a key with a member
 * pointer. Two sources of truth run through it: the launch options say what was asked for, and the
 * session flags in the inputs say what was in effect. The counters are written whether or not
 * their tier is on.
 */
#include "tools/summary/NativeCompiledFunctionsSection.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/launch/WexorNativeGameLaunch.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/typed/WexorTypedGameplayStats.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "tools/summary/NativeA32WindowRuntimeSummary.h"

namespace WexorA32Window {

namespace {

using Json = nlohmann::ordered_json;
using WexorNativeGame::WexorCompiledFunctionStats;
using WexorNativeGame::WexorMassAotStats;
using WexorNativeGame::WexorWholeAotStats;

// The owners keep these counters under shorter names: one table per record, in the section's order.
struct CompiledCounter {
    const char* key;
    // A pointer to member, so one loop can read the different fields from a single statistics
    // copy. It accepts only 64-bit unsigned counters.
    std::uint64_t WexorCompiledFunctionStats::*member;
};
// The size must match the number of rows. Extra rows fail to compile, but a larger size would
// leave a row with a null key and a null member pointer for the loop to follow.
constexpr std::array<CompiledCounter, 12> kCompiledCounters = {{
    {"calls", &WexorCompiledFunctionStats::calls},
    {"bytes_processed", &WexorCompiledFunctionStats::bytes_processed},
    {"retained_arm_fallbacks", &WexorCompiledFunctionStats::retained_arm_fallbacks},
    {"memcpy_overlap_fallbacks", &WexorCompiledFunctionStats::memcpy_overlap_fallbacks},
    {"memcpy_overlap_bytes", &WexorCompiledFunctionStats::memcpy_overlap_bytes},
    {"memcpy_destination_after_source_fallbacks",
     &WexorCompiledFunctionStats::memcpy_destination_after_source_fallbacks},
    {"memcpy_destination_before_source_fallbacks",
     &WexorCompiledFunctionStats::memcpy_destination_before_source_fallbacks},
    {"mtx3x4_fast_calls", &WexorCompiledFunctionStats::mtx3x4_fast_calls},
    {"mtx3x4_soft_calls", &WexorCompiledFunctionStats::mtx3x4_soft_calls},
    {"mtx3x4_validation_calls", &WexorCompiledFunctionStats::mtx3x4_validation_calls},
    {"mtx3x4_value_mismatches", &WexorCompiledFunctionStats::mtx3x4_value_mismatches},
    {"mtx3x4_flag_mismatches", &WexorCompiledFunctionStats::mtx3x4_flag_mismatches},
}};

// Needs its own type because these members belong to a different class. Its values are read from
// the record nested inside the compiled-function statistics.
struct WholeAotCounter {
    const char* key;
    std::uint64_t WexorWholeAotStats::*member;
};
// The external targets sit after the first five, the block budget after the supervisor-call exits.
constexpr std::array<WholeAotCounter, 5> kWholeAotCallCounters = {{
    {"whole_aot_calls", &WexorWholeAotStats::calls},
    {"whole_aot_direct_calls", &WexorWholeAotStats::direct_calls},
    {"whole_aot_indirect_calls", &WexorWholeAotStats::indirect_calls},
    {"whole_aot_resolved_indirect_calls", &WexorWholeAotStats::resolved_indirect_calls},
    {"whole_aot_external_calls", &WexorWholeAotStats::external_calls},
}};
constexpr WholeAotCounter kWholeAotSvcExits = {"whole_aot_svc_exits", &WexorWholeAotStats::svc_exits};
constexpr std::array<WholeAotCounter, 3> kWholeAotExitCounters = {{
    {"whole_aot_block_limit_exits", &WexorWholeAotStats::block_limit_exits},
    {"whole_aot_memory_faults", &WexorWholeAotStats::memory_faults},
    {"whole_aot_unsupported_exits", &WexorWholeAotStats::unsupported_exits},
}};

// The mass tier's statistics come from their own getter, not from the compiled-function record.
struct MassAotCounter {
    const char* key;
    std::uint64_t WexorMassAotStats::*member;
};
constexpr std::array<MassAotCounter, 9> kMassAotCounters = {{
    {"mass_aot_calls", &WexorMassAotStats::calls},
    {"mass_aot_blocks", &WexorMassAotStats::blocks},
    {"mass_aot_region_exits", &WexorMassAotStats::region_exits},
    {"mass_aot_svc_exits", &WexorMassAotStats::svc_exits},
    {"mass_aot_block_limit_exits", &WexorMassAotStats::block_limit_exits},
    {"mass_aot_memory_faults", &WexorMassAotStats::memory_faults},
    {"mass_aot_missing_blocks", &WexorMassAotStats::missing_blocks},
    {"mass_aot_fallback_exits", &WexorMassAotStats::fallback_exits},
    {"mass_aot_unsupported_exits", &WexorMassAotStats::unsupported_exits},
}};

// An absent flag and a false flag give the same result, so a source that was never supplied reads
// as off.
bool Flag(const bool* flag) {
    return flag != nullptr && *flag;
}

}  // namespace

// Keeps the targets in the order they arrive and yields an empty array, not null, when there are
// none.
Json BuildWholeAotExternalTargets(std::span<const WexorNativeGame::WexorWholeAotExternalTarget> targets) {
    Json array = Json::array();
    for (const WexorNativeGame::WexorWholeAotExternalTarget& target : targets) {
        Json entry = Json::object();
        entry["entry"] = target.entry;
        entry["calls"] = target.calls;
        entry["manual_compiled_calls"] = target.manual_compiled_calls;
        entry["timing_samples"] = target.timing_samples;
        // The timed nanoseconds cover only sampled calls. The shared constant does both the
        // scaling up and the change to seconds, so the result is an estimate, and the sample count
        // beside it shows how much data it rests on.
        entry["estimated_seconds"] =
            static_cast<double>(target.timed_nanoseconds) * kWholeAotExternalTargetSecondsPerSampledNanosecond;
        array.push_back(std::move(entry));
    }
    return array;
}

Json BuildCompiledFunctionsSection(const NativeA32WindowSummaryInputs& inputs) {
    // A default-constructed launch stands in for a missing one, so the switches below read as
    // their default settings.
    static const WexorNativeGameLaunch kDefaultLaunch;
    const WexorNativeGameLaunch& launch = inputs.launch != nullptr ? *inputs.launch : kDefaultLaunch;
    // Statistics are copied before the first key is written, so the loops below read fixed values
    // rather than counters that may still be moving.
    const WexorCompiledFunctionStats compiled = WexorNativeGame::GetWexorCompiledFunctionStats();
    // The limit is given to the getter, so the list arrives already bounded and is not cut again
    // here.
    const std::vector<WexorNativeGame::WexorWholeAotExternalTarget> targets =
        WexorNativeGame::GetWexorWholeAotExternalTargets(kWholeAotExternalTargetLimit);
    const WexorNativeGame::WexorTypedGameplayStats typed = WexorNativeGame::GetWexorTypedGameplayStats();
    const WexorMassAotStats mass = WexorNativeGame::GetWexorMassAotStats();

    // The launch's main switch. It also gates the mass tier, the whole-tier request and the manual
    // functions below.
    const bool compiledFunctions = !launch.disableCompiledFunctions;
    // Used only for the entry-point count further down; the reported enabled flag comes from the
    // launch instead.
    const bool sessionCompiledFunctions = Flag(inputs.compiled_functions_enabled);
    const bool wholeAotEnabled = Flag(inputs.whole_aot_enabled);
    const bool manualCompiledFunctions = Flag(inputs.manual_compiled_functions_enabled);

    Json section = Json::object();
    section["enabled"] = compiledFunctions;
    section[std::string(WexorNativeGame::kWexorTypedGameplayEntryPointsKey)] =
        WexorNativeGame::WexorTypedGameplayEntryPoints().size();
    for (const WexorNativeGame::WexorTypedGameplayCounter& counter : WexorNativeGame::WexorTypedGameplayCounters()) {
        // The name test decides which typed counters belong in the summary. The rest are left out
        // entirely rather than written as zero.
        if (WexorNativeGame::WexorTypedGameplayCounterInRunSummary(counter.name)) {
            section[std::string(WexorNativeGame::kWexorTypedGameplayKeyPrefix) + std::string(counter.name)] =
                typed.*counter.field;
        }
    }
    // The tier is only asked when the launch left it on.
    section["mass_aot_enabled"] =
        compiledFunctions && !launch.disableMassAot && WexorNativeGame::WexorMassAotAvailable();
    // The table sizes describe the build's entry points and do not depend on the enabled flag
    // above.
    section["mass_aot_entry_points"] = WexorNativeGame::WexorMassAotBlockEntryPoints().size();
    section["mass_aot_excluded_boundary_entries"] = WexorNativeGame::WexorMassAotExcludedBoundaryCount();
    for (const MassAotCounter& counter : kMassAotCounters) {
        section[counter.key] = mass.*counter.member;
    }
    // The session's flags are reported as they stand, whatever the launch asked for.
    section["whole_aot_available"] = Flag(inputs.whole_aot_available);
    // With compiled functions disabled at launch this is false even if the whole tier itself was
    // left on. The enabled flag on the next line can still differ, because it comes from the
    // session.
    section["whole_aot_requested"] = compiledFunctions && !launch.disableWholeAot;
    section["whole_aot_enabled"] = wholeAotEnabled;
    // Mixes both sources: the session must have the manual functions on and the launch must not
    // have disabled compiled functions.
    section["manual_compiled_functions_enabled"] = compiledFunctions && manualCompiledFunctions;
    // Counts the entry points for the session's own state. Both arguments come from session flags,
    // so the launch's switch does not change this number.
    section["entry_points"] = WexorNativeGame::WexorCompiledFunctionEntryPoints(
                                  wholeAotEnabled, sessionCompiledFunctions && manualCompiledFunctions)
                                  .size();
    for (const CompiledCounter& counter : kCompiledCounters) {
        section[counter.key] = compiled.*counter.member;
    }
    for (const WholeAotCounter& counter : kWholeAotCallCounters) {
        // Applies the member pointer to the nested record, so these counters belong to the same
        // copy as the ones above.
        section[counter.key] = compiled.whole_aot.*counter.member;
    }
    // Written between the two counter groups on purpose: the tables are split at this point
    // because a key's place in the document is set by when it is first assigned.
    section["whole_aot_external_targets"] = BuildWholeAotExternalTargets(targets);
    section[kWholeAotSvcExits.key] = compiled.whole_aot.*kWholeAotSvcExits.member;
    // A launch setting placed among measured counters, directly before the count of exits caused
    // by the block limit.
    section["whole_aot_block_budget"] = launch.wholeAotBlockBudget;
    for (const WholeAotCounter& counter : kWholeAotExitCounters) {
        section[counter.key] = compiled.whole_aot.*counter.member;
    }
    return section;
}

}  // namespace WexorA32Window
