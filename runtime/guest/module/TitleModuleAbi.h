#pragma once

// The binary interface between the runtime and the title module, the dynamic library that carries the
// game's A32 code compiled ahead of time. Both sides include this header; a module built against it
// works with the runtime without any other agreement, so every record's size and offset is fixed and
// checked below (little-endian, 8-byte pointers, the platform's C calling convention).
//
// The module exports two plain query functions (extern "C", undecorated names):
//   "kestrowe_title_whole_aot_query" (2) -> const WholeAotProgram*   (whole compiled program)
//   "kestrowe_title_aot_query" (1)       -> const DirectAotProgram*  (table of direct blocks)
// Each returned descriptor stays valid as long as the module is loaded.

#include <cstddef>
#include <cstdint>

#include "runtime/guest/cpu/ExecutionResult.h"
#include "runtime/guest/process/GuestCallbacks.h"
#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/memory/MemoryBus.h"
#include "runtime/guest/cpu/PackedOp.h"

namespace WexorNativeGame {

class NativeA32Memory;

inline constexpr char kTitleModuleFileName[] = "kestrowe_title_aot.dylib";
inline constexpr char kWholeAotQuerySymbol[] = "kestrowe_title_whole_aot_query";
inline constexpr char kDirectAotQuerySymbol[] = "kestrowe_title_aot_query";
inline constexpr std::uint32_t kWholeAotAbiVersion = 2;
inline constexpr std::uint32_t kDirectAotAbiVersion = 1;
inline constexpr std::uint32_t kWholeAotMinimumSize = 56;
inline constexpr std::uint32_t kDirectAotMinimumSize = 48;
inline constexpr std::uint32_t kWholeAotWriteObservation = 3;

// How a block or an external call ended.
enum class WexorWholeAotFlowKind : std::uint8_t {
    ContinueAfterNativeCall = 0,  // a call was handled natively; go on at pc
    Continue = 1,                 // go on at pc
    SupervisorCall = 2,           // SVC at pc; detail = SVC number
    BlockLimit = 3,               // block budget used up at pc
    MemoryFault = 4,              // at pc; detail = fault address
    HostFallback = 5,             // the host must take over at pc; detail as the ExecutionResult gave it
};

struct WexorWholeAotFlow {
    std::uint8_t kind;  // a WexorWholeAotFlowKind value
    std::uint8_t kind_padding[3];
    std::uint32_t pc;
    std::uint32_t detail;
};

// The frame of one run of compiled code: the state it runs on and scratch space of the compiled code,
// cleared by the runtime before the first block function is called.
struct WexorWholeAotFrame {
    wexor::recomp::a32::GuestState* state;
    std::uint8_t scratch[192];
};

struct WexorWholeAotStats {
    std::uint64_t calls;
    std::uint64_t direct_calls;
    std::uint64_t indirect_calls;
    std::uint64_t resolved_indirect_calls;
    std::uint64_t external_calls;
    std::uint64_t svc_exits;
    std::uint64_t block_limit_exits;
    std::uint64_t memory_faults;
    std::uint64_t unsupported_exits;
};

// A 4096-bit set over block-entry PCs: a clear bit means the PC is not in the list, a set bit means it
// may be (the sorted list decides).
struct WexorAotBlockEntryFilter {
    std::uint64_t words[64];
};

constexpr std::uint32_t WexorAotBlockEntryFilterBit(std::uint32_t pc) {
    return static_cast<std::uint32_t>((pc >> 2) * 0x9E3779B1u) >> 20;
}

constexpr bool WexorAotBlockEntryFilterMayContain(const WexorAotBlockEntryFilter& filter, std::uint32_t pc) {
    const std::uint32_t bit = WexorAotBlockEntryFilterBit(pc);
    return ((filter.words[bit >> 6] >> (bit & 63u)) & 1u) != 0;
}

constexpr void WexorAotBlockEntryFilterAdd(WexorAotBlockEntryFilter& filter, std::uint32_t pc) {
    const std::uint32_t bit = WexorAotBlockEntryFilterBit(pc);
    filter.words[bit >> 6] |= std::uint64_t{1} << (bit & 63u);
}

// Called by compiled code for a guest function at `target` that it does not compile itself.
using WexorWholeAotExternalCall = WexorWholeAotFlow (*)(std::uint32_t target, WexorWholeAotFrame& frame,
                                                        NativeA32Memory& memory);

struct WexorWholeAotContext {
    NativeA32Memory* memory;             // blocks execute against it
    wexor::recomp::a32::MemoryBus* bus;  // the same memory, as given to the block-entry callback
    WexorWholeAotStats* stats;
    WexorWholeAotExternalCall external_call;
    wexor::recomp::a32::BlockEntryCallback block_entry_callback;  // may be null
    void* block_entry_context;
    const std::uint32_t* block_entry_pcs;  // sorted
    std::uint64_t block_entry_pc_count;
    const WexorAotBlockEntryFilter* block_entry_filter;  // null when the list is empty
    bool skip_first_entry_callback;
    std::uint8_t skip_padding[3];
    std::uint32_t blocks_remaining;
    std::uint32_t blocks_executed;
};

// The runtime's interpreter entry, handed to every version-1 block function: runs `count` pre-decoded
// operations starting at `pc` and fills the flow.
using DirectAotInterpreterEntry = void (*)(WexorWholeAotFlow* flow, WexorWholeAotFrame* frame,
                                           WexorWholeAotContext* context, std::uint32_t pc,
                                           const wexor::recomp::a32::PackedOp* ops, std::uint32_t count);

using DirectAotBlockFunction = void (*)(WexorWholeAotFlow* flow, WexorWholeAotFrame* frame,
                                        WexorWholeAotContext* context, std::uint32_t pc,
                                        DirectAotInterpreterEntry interpret);

// Runs compiled code for `pc`. True when the module ran code for it and filled `result`; false when it
// has no code for `pc`.
using WholeAotExecuteFunction = bool (*)(std::uint32_t pc, wexor::recomp::a32::GuestState& state,
                                         NativeA32Memory& memory, wexor::recomp::a32::ExecutionResult* result,
                                         WexorWholeAotStats* stats, WexorWholeAotExternalCall external_call,
                                         std::uint32_t block_budget, std::uint32_t* blocks_executed,
                                         wexor::recomp::a32::BlockEntryCallback block_entry_callback,
                                         void* block_entry_context, const std::uint32_t* block_entry_pcs,
                                         std::size_t block_entry_pc_count, const WexorAotBlockEntryFilter* filter,
                                         bool skip_first_entry_callback, std::uint32_t stop_pc);
using WholeAotExecutionActiveFunction = bool (*)();
// Must not return: ends the module code that is running (see WexorWholeAotObservableExit).
using WholeAotObservableExitFunction = void (*)(std::uint32_t pc, const wexor::recomp::a32::GuestState& state);

// Version 2: the whole program.
struct WholeAotProgram {
    std::uint32_t abi_version;       // 2
    std::uint32_t size;              // bytes of the descriptor, at least 56
    const std::uint32_t* entry_pcs;  // strictly increasing
    std::uint64_t entry_count;       // not 0
    WholeAotExecuteFunction execute;
    WholeAotExecutionActiveFunction execution_active;
    WholeAotObservableExitFunction observable_exit;
    std::uint32_t write_observation;  // 3
    std::uint32_t reserved;           // not read
};

// Version 1: direct blocks. The block function of entry i is blocks[block_indices[i]]; it may be null.
struct DirectAotProgram {
    std::uint32_t abi_version;           // 1
    std::uint32_t size;                  // at least 48
    const std::uint32_t* entry_pcs;      // strictly increasing
    const std::uint32_t* block_indices;  // one per entry, each below block_count
    std::uint64_t entry_count;           // not 0
    const DirectAotBlockFunction* blocks;
    std::uint64_t block_count;  // not 0
};

using WholeAotQueryFunction = const WholeAotProgram* (*)(std::uint32_t abi_version);
using DirectAotQueryFunction = const DirectAotProgram* (*)(std::uint32_t abi_version);

// The guest state at an observable exit, filled by compiled code before it throws.
struct WexorWholeAotObservableExitSnapshot {
    wexor::recomp::a32::GuestState state;
    std::uint32_t pc;
    std::uint8_t valid;  // 1 when state and pc belong to the exit being thrown
};

// Thrown by value to end compiled code at an observable exit; type identity across the boundary is by
// the class's mangled name, so it stays a plain class whose first member is the exit PC.
class [[gnu::visibility("default")]] WexorWholeAotObservableExit {
public:
    std::uint32_t pc;
};

// Defined and exported by the runtime, one instance per host thread.
[[gnu::visibility("default")]] extern thread_local bool gWexorWholeAotExecutionActive;
[[gnu::visibility(
    "default")]] extern thread_local WexorWholeAotObservableExitSnapshot gWexorWholeAotObservableExitSnapshot;

static_assert(sizeof(void*) == 8, "the title-module interface assumes 8-byte pointers");
static_assert(sizeof(WexorWholeAotFlow) == 12);
static_assert(offsetof(WexorWholeAotFlow, kind) == 0);
static_assert(offsetof(WexorWholeAotFlow, pc) == 4);
static_assert(offsetof(WexorWholeAotFlow, detail) == 8);
static_assert(sizeof(WexorWholeAotFrame) == 200);
static_assert(offsetof(WexorWholeAotFrame, state) == 0);
static_assert(offsetof(WexorWholeAotFrame, scratch) == 8);
static_assert(sizeof(WexorWholeAotStats) == 72);
static_assert(offsetof(WexorWholeAotStats, calls) == 0);
static_assert(offsetof(WexorWholeAotStats, direct_calls) == 8);
static_assert(offsetof(WexorWholeAotStats, indirect_calls) == 16);
static_assert(offsetof(WexorWholeAotStats, resolved_indirect_calls) == 24);
static_assert(offsetof(WexorWholeAotStats, external_calls) == 32);
static_assert(offsetof(WexorWholeAotStats, svc_exits) == 40);
static_assert(offsetof(WexorWholeAotStats, block_limit_exits) == 48);
static_assert(offsetof(WexorWholeAotStats, memory_faults) == 56);
static_assert(offsetof(WexorWholeAotStats, unsupported_exits) == 64);
static_assert(sizeof(WexorAotBlockEntryFilter) == 512);
static_assert(alignof(WexorWholeAotContext) == 8);
static_assert(sizeof(WexorWholeAotContext) == 88);  // 84 bytes of fields, padded to 8-byte alignment
static_assert(offsetof(WexorWholeAotContext, memory) == 0);
static_assert(offsetof(WexorWholeAotContext, bus) == 8);
static_assert(offsetof(WexorWholeAotContext, stats) == 16);
static_assert(offsetof(WexorWholeAotContext, external_call) == 24);
static_assert(offsetof(WexorWholeAotContext, block_entry_callback) == 32);
static_assert(offsetof(WexorWholeAotContext, block_entry_context) == 40);
static_assert(offsetof(WexorWholeAotContext, block_entry_pcs) == 48);
static_assert(offsetof(WexorWholeAotContext, block_entry_pc_count) == 56);
static_assert(offsetof(WexorWholeAotContext, block_entry_filter) == 64);
static_assert(offsetof(WexorWholeAotContext, skip_first_entry_callback) == 72);
static_assert(offsetof(WexorWholeAotContext, blocks_remaining) == 76);
static_assert(offsetof(WexorWholeAotContext, blocks_executed) == 80);
static_assert(sizeof(WholeAotProgram) == 56);
static_assert(offsetof(WholeAotProgram, abi_version) == 0);
static_assert(offsetof(WholeAotProgram, size) == 4);
static_assert(offsetof(WholeAotProgram, entry_pcs) == 8);
static_assert(offsetof(WholeAotProgram, entry_count) == 16);
static_assert(offsetof(WholeAotProgram, execute) == 24);
static_assert(offsetof(WholeAotProgram, execution_active) == 32);
static_assert(offsetof(WholeAotProgram, observable_exit) == 40);
static_assert(offsetof(WholeAotProgram, write_observation) == 48);
static_assert(sizeof(DirectAotProgram) == 48);
static_assert(offsetof(DirectAotProgram, abi_version) == 0);
static_assert(offsetof(DirectAotProgram, size) == 4);
static_assert(offsetof(DirectAotProgram, entry_pcs) == 8);
static_assert(offsetof(DirectAotProgram, block_indices) == 16);
static_assert(offsetof(DirectAotProgram, entry_count) == 24);
static_assert(offsetof(DirectAotProgram, blocks) == 32);
static_assert(offsetof(DirectAotProgram, block_count) == 40);
static_assert(sizeof(WexorWholeAotObservableExitSnapshot) == 232);
static_assert(offsetof(WexorWholeAotObservableExitSnapshot, state) == 0);
static_assert(offsetof(WexorWholeAotObservableExitSnapshot, pc) == 224);
static_assert(offsetof(WexorWholeAotObservableExitSnapshot, valid) == 228);
static_assert(sizeof(WexorWholeAotObservableExit) == 4);
static_assert(offsetof(WexorWholeAotObservableExit, pc) == 0);

}  // namespace WexorNativeGame
