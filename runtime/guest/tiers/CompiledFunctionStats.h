#pragma once

// Counters of the compiled-function tiers and the hand-written functions. One process-wide instance,
// used only from the thread that runs guest code, so nothing here locks.

#include <cstdint>

#include "runtime/guest/module/TitleModuleAbi.h"

namespace WexorNativeGame {

struct WexorCompiledFunctionStats {
    uint64_t calls;
    uint64_t bytes_processed;
    uint64_t retained_arm_fallbacks;
    uint64_t memcpy_overlap_fallbacks;
    uint64_t memcpy_overlap_bytes;
    uint64_t memcpy_destination_after_source_fallbacks;
    uint64_t memcpy_destination_before_source_fallbacks;
    uint64_t mtx3x4_fast_calls;
    uint64_t mtx3x4_soft_calls;
    uint64_t mtx3x4_validation_calls;
    uint64_t mtx3x4_value_mismatches;
    uint64_t mtx3x4_flag_mismatches;
    WexorWholeAotStats whole_aot;
};

// The live instance; GetWexorCompiledFunctionStats hands out copies.
WexorCompiledFunctionStats& CompiledFunctionStatsInstance();

// Whether the external-call profiling table is allocated.
bool WexorCompiledFunctionProfilingEnabled();

}  // namespace WexorNativeGame
