#pragma once

// The compiled-function tiers: for a guest PC, ExecuteWexorCompiledFunction tries the hand-written native
// functions, then the title module's code (its whole program when it has one, else its direct blocks run
// here with the built-in block interpreter). Around them: the block-entry PC filter, the bridge for calls
// from compiled code into guest functions it does not contain, call profiling, statistics and the lists
// of compiled entry points. Mass compilation and one hand-compiled loop are fixed stubs.
//
// Statistics and the profiling table are process-wide and unsynchronised: only the thread that runs guest
// code uses them. The filter cache and the execution-active flag are per host thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "runtime/guest/tiers/CompiledFunctionStats.h"
#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/process/GuestCallbacks.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/guest/module/Registry.h"
#include "runtime/guest/module/TitleModuleAbi.h"

namespace WexorNativeGame {

// The tag of a Fallback that the tiers make themselves: "WAOT" read from the high byte down.
inline constexpr std::uint32_t kWholeAotFallbackTag = 0x57414F54;

// Profiling covers the guest PCs 0x100000 to 0x4FFFFC, one entry per word.
inline constexpr std::uint32_t kProfiledPcBase = 0x100000;
inline constexpr std::size_t kProfiledPcCount = 0x100000;

struct WexorWholeAotExternalTarget {
    std::uint32_t entry = 0;
    std::uint64_t calls = 0;
    std::uint64_t manual_compiled_calls = 0;
    std::uint64_t timing_samples = 0;
    std::uint64_t timed_nanoseconds = 0;
};

struct WexorTrueAotBlockStats {
    std::uint64_t calls;
    std::uint64_t iterations;
    std::uint64_t memory_faults;
};

struct WexorMassAotStats {
    std::uint64_t calls;
    std::uint64_t blocks;
    std::uint64_t region_exits;
    std::uint64_t svc_exits;
    std::uint64_t block_limit_exits;
    std::uint64_t memory_faults;
    std::uint64_t missing_blocks;
    std::uint64_t fallback_exits;
    std::uint64_t unsupported_exits;
};

// Mass compilation is never present; its filter holds no PCs and only carries the caller's flag.
struct WexorMassAotPcFilter {
    bool flag = false;
};

inline constexpr std::uint32_t kTrueAotLoopPc = 0x3247B0;

// True when some tier ran `pc` and filled `result`. False when the whole-program tier is on but no tier
// has code for `pc`; with that tier off, an unhandled PC gives a Fallback tagged kWholeAotFallbackTag.
bool ExecuteWexorCompiledFunction(std::uint32_t pc, wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                  wexor::recomp::a32::ExecutionResult* result, std::uint32_t budget,
                                  std::uint32_t* blocks_used,
                                  wexor::recomp::a32::BlockEntryCallback block_entry_callback,
                                  void* block_entry_context, const std::uint32_t* block_entry_pcs,
                                  std::size_t block_entry_pc_count, bool skip_first_entry_callback,
                                  bool use_hand_written, bool use_whole_program, std::uint32_t stop_pc);
// The hooks' form: `bus` must be a NativeA32Memory (else false); budget 1,000,000, every tier, no list.
bool ExecuteWexorCompiledFunction(std::uint32_t pc, wexor::recomp::a32::GuestState& state,
                                  wexor::recomp::a32::MemoryBus& bus, wexor::recomp::a32::ExecutionResult* result,
                                  void* context);

// The module's version-2 execute when it has one, else the version-1 direct blocks of the loaded module.
bool ExecuteWexorWholeAotFunction(std::uint32_t pc, wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                                  wexor::recomp::a32::ExecutionResult* result, WexorWholeAotStats* stats,
                                  WexorWholeAotExternalCall external_call, std::uint32_t block_budget,
                                  std::uint32_t* blocks_executed,
                                  wexor::recomp::a32::BlockEntryCallback block_entry_callback,
                                  void* block_entry_context, const std::uint32_t* block_entry_pcs,
                                  std::size_t block_entry_pc_count, const WexorAotBlockEntryFilter* filter,
                                  bool skip_first_entry_callback, std::uint32_t stop_pc);

// The version-1 path on a given descriptor: follows the flow from block function to block function.
bool ExecuteDirectAotProgram(const DirectAotProgram& program, std::uint32_t pc, wexor::recomp::a32::GuestState& state,
                             NativeA32Memory& memory, wexor::recomp::a32::ExecutionResult* result,
                             WexorWholeAotStats* stats, WexorWholeAotExternalCall external_call,
                             std::uint32_t block_budget, std::uint32_t* blocks_executed,
                             wexor::recomp::a32::BlockEntryCallback block_entry_callback, void* block_entry_context,
                             const std::uint32_t* block_entry_pcs, std::size_t block_entry_pc_count,
                             const WexorAotBlockEntryFilter* filter, bool skip_first_entry_callback,
                             std::uint32_t stop_pc);

// The interpreter entry handed to version-1 block functions.
void ExecuteDirectAotBlock(WexorWholeAotFlow* flow, WexorWholeAotFrame* frame, WexorWholeAotContext* context,
                           std::uint32_t pc, const wexor::recomp::a32::PackedOp* ops, std::uint32_t count);

// External calls: the first tries the hand-written functions (and profiles the call); the second always
// leaves the call to guest code.
WexorWholeAotFlow ExecuteWholeAotExternalCall(std::uint32_t target, WexorWholeAotFrame& frame, NativeA32Memory& memory);
WexorWholeAotFlow ContinueWholeAotExternalCallInGuest(std::uint32_t target, WexorWholeAotFrame& frame,
                                                      NativeA32Memory& memory);

// Sorted lists without duplicates, built together on the first call (which loads the title module).
std::span<const std::uint32_t> WexorCompiledFunctionEntryPoints(bool whole_program, bool hand_written);

// Off frees the profiling table; on makes it anew, all zero.
void SetWexorCompiledFunctionProfilingEnabled(bool enabled);
// The profiled targets with calls, most calls first (equal calls: lower PC first), at most `max` rows.
std::vector<WexorWholeAotExternalTarget> GetWexorWholeAotExternalTargets(std::size_t max);

void ResetWexorCompiledFunctionStats();
WexorCompiledFunctionStats GetWexorCompiledFunctionStats();

// The empty registry the guest process is built with: every block comes from the tiers.
const wexor::recomp::a32::Registry& WexorNativeA32Registry();
void ConfigureWexorNativeA32Candidates(std::span<const std::uint32_t> pcs);

bool WexorMassAotAvailable();
std::span<const std::uint32_t> WexorMassAotBlockEntryPoints();
std::size_t WexorMassAotExcludedBoundaryCount();
WexorMassAotPcFilter BuildWexorMassAotPcFilter(std::span<const std::uint32_t> pcs, bool flag);
bool ExecuteWexorMassAot(std::uint32_t pc, wexor::recomp::a32::GuestState& state, NativeA32Memory& memory,
                         wexor::recomp::a32::ExecutionResult* result, std::uint32_t budget, std::uint32_t* blocks_used,
                         wexor::recomp::a32::BlockEntryCallback block_entry_callback, void* block_entry_context,
                         const WexorMassAotPcFilter& entry_filter, const WexorMassAotPcFilter& boundary_filter,
                         bool skip_first_entry_callback);
void ResetWexorMassAotStats();
WexorMassAotStats GetWexorMassAotStats();

// A native replacement of the guest's byte-fill loop at 0x3247B0.
std::span<const std::uint32_t> WexorTrueAotBlockEntryPoints();
bool ExecuteWexorTrueAotBlock(std::uint32_t pc, wexor::recomp::a32::GuestState& state,
                              wexor::recomp::a32::MemoryBus& bus, wexor::recomp::a32::ExecutionResult* result,
                              void* context);
void ResetWexorTrueAotBlockStats();
WexorTrueAotBlockStats GetWexorTrueAotBlockStats();

}  // namespace WexorNativeGame
