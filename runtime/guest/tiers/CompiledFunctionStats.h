#pragma once

// Counters of the compiled-function tiers and the hand-written functions. One process-wide instance,
// used only from the thread that runs guest code, so nothing here locks.

#include <cstdint>

#include "runtime/guest/module/TitleModuleAbi.h"

namespace WexorNativeGame {

struct WexorCompiledFunctionStats {
    std::uint64_t calls;
    std::uint64_t bytes_processed;
    std::uint64_t retained_arm_fallbacks;
    std::uint64_t memcpy_overlap_fallbacks;
    std::uint64_t memcpy_overlap_bytes;
    std::uint64_t memcpy_destination_after_source_fallbacks;
    std::uint64_t memcpy_destination_before_source_fallbacks;
    std::uint64_t mtx3x4_fast_calls;
    std::uint64_t mtx3x4_soft_calls;
    std::uint64_t mtx3x4_validation_calls;
    std::uint64_t mtx3x4_value_mismatches;
    std::uint64_t mtx3x4_flag_mismatches;
    WexorWholeAotStats whole_aot;
};

// The live instance; GetWexorCompiledFunctionStats hands out copies.
WexorCompiledFunctionStats& CompiledFunctionStatsInstance();

// Whether the external-call profiling table is allocated.
bool WexorCompiledFunctionProfilingEnabled();

}  // namespace WexorNativeGame
