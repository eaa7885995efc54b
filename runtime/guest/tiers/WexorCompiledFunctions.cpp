// The compiled-function tiers and their per-function profile.

#include "runtime/guest/tiers/WexorCompiledFunctions.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "runtime/guest/cpu/DecodedBlockCache.h"
#include "runtime/guest/cpu/ThreadedBlockExecutor.h"
#include "runtime/guest/tiers/ManualCompiledFunctions.h"
#include "runtime/guest/module/TitleModuleLoader.h"

namespace WexorNativeGame {

namespace {

using wexor::recomp::a32::BlockEntryCallback;
using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;
using wexor::recomp::a32::FallbackReason;
using wexor::recomp::a32::GuestState;
using wexor::recomp::a32::kCpsrC;
using wexor::recomp::a32::kCpsrN;
using wexor::recomp::a32::kCpsrV;
using wexor::recomp::a32::kCpsrZ;
using wexor::recomp::a32::MemoryBus;
using wexor::recomp::a32::PackedOp;

// One row of the profiling table, for one word-aligned guest PC. Only sampled calls add to the two
// timing fields, so the mean time is timed_nanoseconds / timing_samples; dividing by calls would
// give far too small a figure.
struct ProfileEntry {
    std::uint32_t calls = 0;
    std::uint32_t manual_compiled_calls = 0;
    std::uint64_t timing_samples = 0;
    std::uint64_t timed_nanoseconds = 0;
};

WexorCompiledFunctionStats gStats{};
// Indexed by (pc - kProfiledPcBase) / 4, so 0x307BD8 has row 0x81EF6. Its being empty or not is
// also the on/off switch of profiling.
std::vector<ProfileEntry> gExternalTargetCounts;  // empty while profiling is off
// Runs on over all targets together, so which calls get timed depends on the overall call order
// and not on the target.
std::uint64_t gProfiledCallCounter = 0;
WexorTrueAotBlockStats gTrueAotStats{};
WexorMassAotStats gMassAotStats{};

// Guest PCs at which the fill loop can leave besides its own start: the limit load, when that load
// faults, and the instruction reached when the loop is done.
constexpr std::uint32_t kTrueAotReloadPc = 0x3247B4;
constexpr std::uint32_t kTrueAotExitPc = 0x3247C4;

// A version-1 block through its decoded form, made once per thread: the results, state and bus accesses
// of ExecuteBlock without callbacks, without decoding every operation again on every run. Inside a run
// of the decoded-block cache (every call of ExecuteDirectAotProgram opens one) the block's operations
// are checked once per run; alone, the call is a run of its own.
ExecutionResult RunDirectBlock(const wexor::recomp::a32::Block& block, GuestState& state, NativeA32Memory& memory) {
    using wexor::recomp::a32::DecodedBlockCache;
    constexpr wexor::recomp::a32::BlockCallbacks kNoCallbacks{nullptr, nullptr, nullptr, nullptr, nullptr, 0};
    DecodedBlockCache& cache = DecodedBlockCache::ForThisThread();
    // A non-zero id means a run is already open on this thread; joining it is what lets a block
    // that repeats within the run skip the check of its operations.
    if (const std::uint64_t run = cache.CurrentRun(); run != 0) {
        return wexor::recomp::a32::ExecuteDecodedBlock(cache.FindOperations(block, run).decoded, state, memory,
                                                       kNoCallbacks);
    }
    // Must stay a named local: it is destroyed only after the return expression has been
    // evaluated, so the block executes while its run is still open.
    const DecodedBlockCache::Run run;
    return wexor::recomp::a32::ExecuteDecodedBlock(run.Cache().FindOperations(block, run.Id()).decoded, state, memory,
                                                   kNoCallbacks);
}

// Builds a flow from zero, so a field not set here never carries a value over from an earlier
// block. The kind is narrowed to a byte, which is how ExecuteDirectAotProgram compares and
// switches on it.
WexorWholeAotFlow Flow(WexorWholeAotFlowKind kind, std::uint32_t pc, std::uint32_t detail = 0) {
    WexorWholeAotFlow flow{};
    flow.kind = static_cast<std::uint8_t>(kind);
    flow.pc = pc;
    flow.detail = detail;
    return flow;
}

// The block-entry list as the tiers use it: sorted, without duplicates, with its filter. Keyed by the
// caller's list contents, so a list changed in place is never served from a stale cache.
struct BlockEntryFilterCache {
    // Tells a cache that was never filled from one that holds an empty list.
    bool valid = false;
    std::vector<std::uint32_t> source;  // the caller's list as given
    std::vector<std::uint32_t> sorted;
    WexorAotBlockEntryFilter filter{};
};

// Its arrays are handed on by pointer for a whole run, so they hold only until this thread calls
// FilterCacheFor with a different list.
thread_local BlockEntryFilterCache tFilterCache;

// Returns the prepared form of the caller's list, rebuilding it only when the contents differ from
// the last call on this thread. The usual repeat call costs one memcmp instead of a sort and a
// filter build.
const BlockEntryFilterCache& FilterCacheFor(const std::uint32_t* pcs, std::size_t count) {
    BlockEntryFilterCache& cache = tFilterCache;
    if (pcs == nullptr) {
        // A null list counts as empty whatever count says, so neither the comparison nor the copy
        // below reads through it.
        count = 0;
    }
    // The size is compared first so that memcmp stays within both arrays, and the count == 0 test
    // keeps null pointers away from it. The order matters too: {8, 4} after {4, 8} is a rebuild,
    // though both sort alike.
    const bool same = cache.valid && cache.source.size() == count &&
                      (count == 0 || std::memcmp(cache.source.data(), pcs, count * sizeof(std::uint32_t)) == 0);
    if (!same) {
        cache.source.assign(pcs, pcs + count);
        cache.sorted = cache.source;
        std::sort(cache.sorted.begin(), cache.sorted.end());
        // unique drops only neighbouring duplicates, so it relies on the sort before it: {0x20,
        // 0x10, 0x20} becomes {0x10, 0x20, 0x20} and then {0x10, 0x20}.
        cache.sorted.erase(std::unique(cache.sorted.begin(), cache.sorted.end()), cache.sorted.end());
        // Starts from an empty filter, or PCs of the former list would still pass it.
        cache.filter = {};
        for (std::uint32_t pc : cache.sorted) {
            WexorAotBlockEntryFilterAdd(cache.filter, pc);
        }
        cache.valid = true;
    }
    return cache;
}

// Looks up the function for an exact entry PC by binary search, so entry_pcs must be ascending.
// With entries {0x100, 0x200}, a PC of 0x180 lands on 0x200, does not match and gives null; a PC
// inside a block is therefore not found.
DirectAotBlockFunction FindDirectBlock(const DirectAotProgram& program, std::uint32_t pc) {
    if (program.entry_pcs == nullptr || program.blocks == nullptr || program.block_indices == nullptr) {
        return nullptr;
    }
    const std::uint32_t* end = program.entry_pcs + program.entry_count;
    const std::uint32_t* found = std::lower_bound(program.entry_pcs, end, pc);
    if (found == end || *found != pc) {
        return nullptr;
    }
    // block_indices runs parallel to entry_pcs: the position of the PC there selects an index, and
    // the index selects the function, so several entry PCs can share one. An index beyond the
    // block table counts as not found.
    const std::uint32_t index = program.block_indices[found - program.entry_pcs];
    return index < program.block_count ? program.blocks[index] : nullptr;
}

// Puts this thread's execution-active flag back however the run ends.
class ExecutionActiveScope {
public:
    // Saves the former value rather than assuming false, so a run nested in another leaves the
    // flag set for the outer one.
    ExecutionActiveScope() : saved_(gWexorWholeAotExecutionActive) { gWexorWholeAotExecutionActive = true; }
    ~ExecutionActiveScope() { gWexorWholeAotExecutionActive = saved_; }
    // A copy would write the saved value back a second time, at a moment of its own.
    ExecutionActiveScope(const ExecutionActiveScope&) = delete;
    ExecutionActiveScope& operator=(const ExecutionActiveScope&) = delete;

private:
    bool saved_;
};

// Decides whether the callback is due at this PC. No list means every block gets it; a list
// restricts it to the PCs listed, which must be sorted for the binary search.
bool ShouldCallBlockEntry(const WexorWholeAotContext& context, std::uint32_t pc) {
    if (context.block_entry_pc_count == 0 || context.block_entry_pcs == nullptr) {
        return true;
    }
    // The filter is only a quick way to say no. A yes may be a false hit, so the search below has
    // the last word.
    if (context.block_entry_filter != nullptr && !WexorAotBlockEntryFilterMayContain(*context.block_entry_filter, pc)) {
        return false;
    }
    return std::binary_search(context.block_entry_pcs, context.block_entry_pcs + context.block_entry_pc_count, pc);
}

struct EntryPointLists {
    std::vector<std::uint32_t> all;
    std::vector<std::uint32_t> module;
    std::vector<std::uint32_t> hand_written;
};

std::vector<std::uint32_t> SortedUnique(std::vector<std::uint32_t> pcs) {
    std::sort(pcs.begin(), pcs.end());
    pcs.erase(std::unique(pcs.begin(), pcs.end()), pcs.end());
    return pcs;
}

// Built once, on first use, and never changed afterwards, so spans into these vectors stay valid
// until the program ends.
const EntryPointLists& EntryPoints() {
    static const EntryPointLists lists = [] {
        EntryPointLists built;
        const std::span<const std::uint32_t> module = WexorWholeAotEntryPoints();
        built.module = SortedUnique({module.begin(), module.end()});
        built.hand_written = SortedUnique({kCompiledFunctionEntryPoints.begin(), kCompiledFunctionEntryPoints.end()});
        // A PC that has both a hand-written body and module code is in both lists; SortedUnique
        // leaves it once in the joint list.
        std::vector<std::uint32_t> all = built.hand_written;
        all.insert(all.end(), built.module.begin(), built.module.end());
        built.all = SortedUnique(std::move(all));
        return built;
    }();
    return lists;
}

}  // namespace

// Gives access to the live counters, while GetWexorCompiledFunctionStats returns a copy that later
// calls do not change.
WexorCompiledFunctionStats& CompiledFunctionStatsInstance() {
    return gStats;
}

bool WexorCompiledFunctionProfilingEnabled() {
    return !gExternalTargetCounts.empty();
}

// Hand-written bodies come first and see neither the budget, the stop PC nor the block-entry
// callback; those apply only to the module's code.
bool ExecuteWexorCompiledFunction(std::uint32_t pc, GuestState& state, NativeA32Memory& memory, ExecutionResult* result,
                                  std::uint32_t budget, std::uint32_t* blocks_used,
                                  BlockEntryCallback block_entry_callback, void* block_entry_context,
                                  const std::uint32_t* block_entry_pcs, std::size_t block_entry_pc_count,
                                  bool skip_first_entry_callback, bool use_hand_written, bool use_whole_program,
                                  std::uint32_t stop_pc) {
    if (result == nullptr) {
        return false;
    }
    // This 1 stands for a hand-written body or a Fallback; the whole-program tier gets the same
    // pointer and writes its own count.
    if (blocks_used != nullptr) {
        *blocks_used = 1;
    }
    // A body that declines has left the registers untouched, so the module's code below can start
    // the same call from the beginning.
    if (use_hand_written && ExecuteWexorManualCompiledFunction(pc, state, memory, result)) {
        return true;
    }
    // Returns true although no guest code ran: the Fallback names the same PC, and the guest state
    // is as the caller passed it.
    if (!use_whole_program) {
        *result = ExecutionResult::Make(ExecutionResultKind::Fallback, pc, kWholeAotFallbackTag,
                                        FallbackReason::UnsupportedOperation);
        return true;
    }
    const BlockEntryFilterCache& cache = FilterCacheFor(block_entry_pcs, block_entry_pc_count);
    // With an empty list there is nothing to filter, and ShouldCallBlockEntry answers from the
    // zero count before it would look at a filter.
    const WexorAotBlockEntryFilter* filter = cache.sorted.empty() ? nullptr : &cache.filter;
    // The bridge follows use_hand_written, so switching the hand-written functions off also keeps
    // compiled code from reaching them through its external calls.
    return ExecuteWexorWholeAotFunction(
        pc, state, memory, result, &gStats.whole_aot,
        use_hand_written ? &ExecuteWholeAotExternalCall : &ContinueWholeAotExternalCallInGuest, budget, blocks_used,
        block_entry_callback, block_entry_context, cache.sorted.data(), cache.sorted.size(), filter,
        skip_first_entry_callback, stop_pc);
}

bool ExecuteWexorCompiledFunction(std::uint32_t pc, GuestState& state, MemoryBus& bus, ExecutionResult* result,
                                  void* /*context*/) {
    // The tiers need the concrete memory class, and a cast to a pointer yields null for any other
    // bus instead of throwing.
    auto* memory = dynamic_cast<NativeA32Memory*>(&bus);
    if (memory == nullptr) {
        return false;
    }
    return ExecuteWexorCompiledFunction(pc, state, *memory, result, 1000000, nullptr, nullptr, nullptr, nullptr, 0,
                                        false, true, true, 0);
}

bool ExecuteWexorWholeAotFunction(std::uint32_t pc, GuestState& state, NativeA32Memory& memory, ExecutionResult* result,
                                  WexorWholeAotStats* stats, WexorWholeAotExternalCall external_call,
                                  std::uint32_t block_budget, std::uint32_t* blocks_executed,
                                  BlockEntryCallback block_entry_callback, void* block_entry_context,
                                  const std::uint32_t* block_entry_pcs, std::size_t block_entry_pc_count,
                                  const WexorAotBlockEntryFilter* filter, bool skip_first_entry_callback,
                                  std::uint32_t stop_pc) {
    // A whole program takes precedence, and its answer is final: when it returns false, the direct
    // blocks are not tried.
    if (const WholeAotProgram* whole = WexorWholeAotProgramDescriptor(); whole != nullptr) {
        return whole->execute(pc, state, memory, result, stats, external_call, block_budget, blocks_executed,
                              block_entry_callback, block_entry_context, block_entry_pcs, block_entry_pc_count, filter,
                              skip_first_entry_callback, stop_pc);
    }
    const DirectAotProgram* direct = WexorDirectAotProgramDescriptor();
    if (direct == nullptr) {
        return false;
    }
    return ExecuteDirectAotProgram(*direct, pc, state, memory, result, stats, external_call, block_budget,
                                   blocks_executed, block_entry_callback, block_entry_context, block_entry_pcs,
                                   block_entry_pc_count, filter, skip_first_entry_callback, stop_pc);
}

// Runs the block at pc, then keeps looking up the PC that each block function leaves in the flow,
// until a block ends with something other than a continue, the stop PC or the budget is reached,
// or the next PC has no block. The final flow then becomes r15 and the result.
bool ExecuteDirectAotProgram(const DirectAotProgram& program, std::uint32_t pc, GuestState& state,
                             NativeA32Memory& memory, ExecutionResult* result, WexorWholeAotStats* stats,
                             WexorWholeAotExternalCall external_call, std::uint32_t block_budget,
                             std::uint32_t* blocks_executed, BlockEntryCallback block_entry_callback,
                             void* block_entry_context, const std::uint32_t* block_entry_pcs,
                             std::size_t block_entry_pc_count, const WexorAotBlockEntryFilter* filter,
                             bool skip_first_entry_callback, std::uint32_t stop_pc) {
    if (block_budget == 0 || stats == nullptr || result == nullptr) {
        return false;
    }
    if (blocks_executed != nullptr) {
        *blocks_executed = 0;
    }
    // HostFallback is not a kind the loop below follows, so a block function that writes no flow
    // ends the run.
    WexorWholeAotFlow flow = Flow(WexorWholeAotFlowKind::HostFallback, 0);
    WexorWholeAotFrame frame{};
    frame.state = &state;
    WexorWholeAotContext context{};
    context.memory = &memory;
    context.bus = &memory;
    context.stats = stats;
    context.external_call = external_call;
    context.block_entry_callback = block_entry_callback;
    context.block_entry_context = block_entry_context;
    context.block_entry_pcs = block_entry_pcs;
    // Keeps list and count in step: a null list always has count 0.
    context.block_entry_pc_count = block_entry_pcs != nullptr ? block_entry_pc_count : 0;
    context.block_entry_filter = filter;
    context.skip_first_entry_callback = skip_first_entry_callback;
    // ExecuteDirectAotBlock takes from this budget, not the loop below, so a block function that
    // enters the interpreter twice uses two.
    context.blocks_remaining = block_budget;
    context.blocks_executed = 0;
    {
        // Both scope objects end with this block, also on the early return and after an exception,
        // so the flag is back before the result is built.
        ExecutionActiveScope active;
        // Opened once around all blocks; RunDirectBlock finds it and joins it instead of opening a
        // run for each block.
        const wexor::recomp::a32::DecodedBlockCache::Run decoded_blocks;
        const DirectAotBlockFunction first = FindDirectBlock(program, pc);
        // An unknown first PC is the caller's to handle: the guest state and the statistics are
        // still unchanged here.
        if (first == nullptr) {
            return false;
        }
        try {
            // The first block runs without a look at stop_pc, so a caller can start at the very PC
            // it wants to stop at and get there again.
            first(&flow, &frame, &context, pc, &ExecuteDirectAotBlock);
            while (flow.kind == static_cast<std::uint8_t>(WexorWholeAotFlowKind::ContinueAfterNativeCall) ||
                   flow.kind == static_cast<std::uint8_t>(WexorWholeAotFlowKind::Continue)) {
                // Breaking here keeps the flow as the last block left it, so r15 and the result
                // name the next block, which has not run yet. With a budget of 3 and one
                // interpreter entry per function, three blocks run and the fourth is named.
                if (flow.pc == stop_pc || context.blocks_remaining == 0) {
                    break;
                }
                // A missing follow-up block is no failure: the run ends with r15 at that PC, and
                // the caller can go on from there by other means.
                const DirectAotBlockFunction next = FindDirectBlock(program, flow.pc);
                if (next == nullptr) {
                    break;
                }
                next(&flow, &frame, &context, flow.pc, &ExecuteDirectAotBlock);
                // Counts the follow-up blocks found by lookup, not the first one; a block that
                // throws is not counted.
                ++stats->resolved_indirect_calls;
            }
        } catch (const WexorWholeAotObservableExit& exit) {
            // An exit thrown from within a block becomes an ordinary flow here, so the counters,
            // r15 and the result are settled below as for any other end.
            flow = FinishWholeAotObservableExit(exit, state);
        }
    }
    ++stats->calls;
    // Written for every kind of ending, so after a supervisor call or a memory fault r15 also
    // agrees with the PC in the result.
    state.r[15] = flow.pc;
    // Reports at least 1, even when the block function returned without entering the interpreter.
    if (blocks_executed != nullptr) {
        *blocks_executed = std::max<std::uint32_t>(context.blocks_executed, 1);
    }
    switch (flow.kind) {
        case 0:
        case 1:
            *result = ExecutionResult::Make(ExecutionResultKind::Branch, flow.pc);
            return true;
        case 2:
            *result = ExecutionResult::Make(ExecutionResultKind::SupervisorCall, flow.pc, flow.detail);
            return true;
        // Here the detail is the number of blocks run, not the flow's own detail.
        case 3:
            *result = ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, flow.pc, context.blocks_executed);
            return true;
        case 4:
            *result = ExecutionResult::Make(ExecutionResultKind::MemoryFault, flow.pc, flow.detail);
            return true;
        case 5:
            *result = ExecutionResult::Make(ExecutionResultKind::Fallback, flow.pc, flow.detail,
                                            FallbackReason::UnsupportedOperation);
            ++stats->unsupported_exits;
            return true;
        default:
            return false;
    }
}

// Runs one block for a block function: it charges the budget, makes the entry callback, interprets
// the operations and translates the result into the flow that ExecuteDirectAotProgram reads.
void ExecuteDirectAotBlock(WexorWholeAotFlow* flow, WexorWholeAotFrame* frame, WexorWholeAotContext* context,
                           std::uint32_t pc, const PackedOp* ops, std::uint32_t count) {
    // Arguments that cannot be run end in a HostFallback at this PC and cost no budget. A null
    // flow leaves nowhere to report to, so then nothing happens.
    if (flow == nullptr || frame == nullptr || context == nullptr || ops == nullptr || count == 0 ||
        frame->state == nullptr || context->memory == nullptr) {
        if (flow != nullptr) {
            *flow = Flow(WexorWholeAotFlowKind::HostFallback, pc);
        }
        return;
    }
    WexorWholeAotStats* stats = context->stats;
    // The block has not started, so the flow names its own PC and a later run can begin exactly
    // here.
    if (context->blocks_remaining == 0) {
        if (stats != nullptr) {
            ++stats->block_limit_exits;
        }
        *flow = Flow(WexorWholeAotFlowKind::BlockLimit, pc);
        return;
    }
    // Charged before the block runs, so a block that faults counts as executed too.
    --context->blocks_remaining;
    // Has to be read before the increment below, after which no block would look like the first.
    const bool first_block = context->blocks_executed == 0;
    ++context->blocks_executed;
    // The skip covers only the first block of the run; if the flow returns to the same PC later,
    // the callback is made.
    if (context->block_entry_callback != nullptr && !(first_block && context->skip_first_entry_callback) &&
        ShouldCallBlockEntry(*context, pc)) {
        MemoryBus& bus = context->bus != nullptr ? *context->bus : *context->memory;
        // Made before the block runs, so the callback sees the registers as they are on entry to
        // it.
        context->block_entry_callback(pc, *frame->state, bus, context->block_entry_context);
    }
    const wexor::recomp::a32::Block block{pc, ops, count, 0};
    const ExecutionResult executed = RunDirectBlock(block, *frame->state, *context->memory);
    switch (executed.kind) {
        // Running on and branching are the same to the caller: both only say which PC comes next.
        case ExecutionResultKind::Continue:
        case ExecutionResultKind::Branch:
            *flow = Flow(WexorWholeAotFlowKind::Continue, executed.pc);
            break;
        case ExecutionResultKind::SupervisorCall:
            *flow = Flow(WexorWholeAotFlowKind::SupervisorCall, executed.pc, executed.detail);
            if (stats != nullptr) {
                ++stats->svc_exits;
            }
            break;
        // The interpreter cannot go on after any of these, so they leave the compiled run as one
        // kind, with PC and detail passed on.
        case ExecutionResultKind::Wait:
        case ExecutionResultKind::MissingBlock:
        case ExecutionResultKind::Unimplemented:
        case ExecutionResultKind::Fallback:
            *flow = Flow(WexorWholeAotFlowKind::HostFallback, executed.pc, executed.detail);
            break;
        case ExecutionResultKind::MemoryFault:
            *flow = Flow(WexorWholeAotFlowKind::MemoryFault, executed.pc, executed.detail);
            if (stats != nullptr) {
                ++stats->memory_faults;
            }
            break;
        case ExecutionResultKind::BudgetExhausted:
            *flow = Flow(WexorWholeAotFlowKind::BlockLimit, executed.pc);
            if (stats != nullptr) {
                ++stats->block_limit_exits;
            }
            break;
        default:
            *flow = Flow(WexorWholeAotFlowKind::HostFallback, pc);
            break;
    }
}

// Tries the hand-written body for a call that leaves the compiled code, and profiles the attempt
// when profiling is on. The returned flow tells whether the call is already done or the target
// still has to run as guest code.
WexorWholeAotFlow ExecuteWholeAotExternalCall(std::uint32_t target, WexorWholeAotFrame& frame,
                                              NativeA32Memory& memory) {
    GuestState& state = *frame.state;
    // Set before the attempt, so when the body declines the guest is already at the target.
    state.r[15] = target;
    ExecutionResult result{};
    const bool profiling = WexorCompiledFunctionProfilingEnabled();
    bool timed = false;
    std::chrono::steady_clock::time_point start;
    if (profiling) {
        ++gProfiledCallCounter;
        // Times every 64th call (the 64th, the 128th and so on), so the other 63 do without the
        // two clock reads.
        timed = gProfiledCallCounter % 64 == 0;
        if (timed) {
            start = std::chrono::steady_clock::now();
        }
    }
    const bool handled = ExecuteWexorManualCompiledFunction(target, state, memory, &result);
    // The lower bound is tested first because the unsigned subtraction would wrap for smaller
    // targets. The last PC covered, 0x4FFFFC, gives 0x3FFFFC / 4 = 0xFFFFF, the table's last row.
    // Calls to other targets still advance the sampling counter but leave no row.
    if (profiling && target % 4 == 0 && target >= kProfiledPcBase && target - kProfiledPcBase < 4 * kProfiledPcCount) {
        ProfileEntry& entry = gExternalTargetCounts[(target - kProfiledPcBase) / 4];
        ++entry.calls;
        if (handled) {
            ++entry.manual_compiled_calls;
        }
        // Declined attempts are timed as well, so a row's time can include calls that guest code
        // then carried out.
        if (timed) {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            ++entry.timing_samples;
            entry.timed_nanoseconds +=
                static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
        }
    }
    // Nothing has been done yet, so the flow points at the target itself and not at the return
    // address.
    if (!handled) {
        return Flow(WexorWholeAotFlowKind::Continue, target);
    }
    // Result kinds numbered 2 and up are not a plain continuation and end the compiled run; a
    // memory fault keeps its own kind, the rest become a HostFallback.
    if (static_cast<std::uint8_t>(result.kind) >= 2) {
        return Flow(result.kind == ExecutionResultKind::MemoryFault ? WexorWholeAotFlowKind::MemoryFault
                                                                    : WexorWholeAotFlowKind::HostFallback,
                    result.pc, result.detail);
    }
    // The call is complete, and result.pc is the return address the body took from r14.
    return Flow(WexorWholeAotFlowKind::ContinueAfterNativeCall, result.pc);
}

// Touches no register, r15 included; only the flow carries the target.
WexorWholeAotFlow ContinueWholeAotExternalCallInGuest(std::uint32_t target, WexorWholeAotFrame& /*frame*/,
                                                      NativeA32Memory& /*memory*/) {
    return Flow(WexorWholeAotFlowKind::Continue, target);
}

std::span<const std::uint32_t> WexorCompiledFunctionEntryPoints(bool whole_program, bool hand_written) {
    const EntryPointLists& lists = EntryPoints();
    if (whole_program && hand_written) {
        return lists.all;
    }
    if (whole_program) {
        return lists.module;
    }
    if (hand_written) {
        return lists.hand_written;
    }
    return {};
}

// Switching on while already on also starts the counts again from zero.
void SetWexorCompiledFunctionProfilingEnabled(bool enabled) {
    if (enabled) {
        gExternalTargetCounts.assign(kProfiledPcCount, ProfileEntry{});
    } else {
        gExternalTargetCounts.clear();
        // clear alone would keep the table's memory reserved.
        gExternalTargetCounts.shrink_to_fit();
    }
}

std::vector<WexorWholeAotExternalTarget> GetWexorWholeAotExternalTargets(std::size_t max) {
    std::vector<WexorWholeAotExternalTarget> rows;
    if (max == 0 || gExternalTargetCounts.empty()) {
        return rows;
    }
    // Turns the row number back into its PC, the reverse of the indexing in
    // ExecuteWholeAotExternalCall: row 0x81EF6 is 0x307BD8 again.
    for (std::size_t i = 0; i < gExternalTargetCounts.size(); ++i) {
        const ProfileEntry& entry = gExternalTargetCounts[i];
        if (entry.calls != 0) {
            rows.push_back({static_cast<std::uint32_t>(kProfiledPcBase + 4 * i), entry.calls,
                            entry.manual_compiled_calls, entry.timing_samples, entry.timed_nanoseconds});
        }
    }
    // No PC occurs twice, so the tie-break on the PC makes the order complete, and equal counts
    // come out the same way each time.
    const auto order = [](const WexorWholeAotExternalTarget& a, const WexorWholeAotExternalTarget& b) {
        return a.calls != b.calls ? a.calls > b.calls : a.entry < b.entry;
    };
    // Puts only the first max rows in order and then cuts off the unsorted rest, which saves
    // sorting a long list for a few rows.
    if (rows.size() > max) {
        std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(max), rows.end(), order);
        rows.resize(max);
    } else {
        std::sort(rows.begin(), rows.end(), order);
    }
    return rows;
}

void ResetWexorCompiledFunctionStats() {
    gStats = {};
    gProfiledCallCounter = 0;
    // Zeroes the rows but keeps the table's size, so profiling stays on or off as it was.
    std::fill(gExternalTargetCounts.begin(), gExternalTargetCounts.end(), ProfileEntry{});
}

WexorCompiledFunctionStats GetWexorCompiledFunctionStats() {
    return gStats;
}

const wexor::recomp::a32::Registry& WexorNativeA32Registry() {
    // A function-local static, so the reference handed out stays valid after the call.
    static const wexor::recomp::a32::Registry registry{nullptr, 0, nullptr, 0};
    return registry;
}

void ConfigureWexorNativeA32Candidates(std::span<const std::uint32_t> /*pcs*/) {}

bool WexorMassAotAvailable() {
    return false;
}

std::span<const std::uint32_t> WexorMassAotBlockEntryPoints() {
    return {};
}

std::size_t WexorMassAotExcludedBoundaryCount() {
    return 0;
}

// The PC list is dropped; only the flag reaches the filter.
WexorMassAotPcFilter BuildWexorMassAotPcFilter(std::span<const std::uint32_t> /*pcs*/, bool flag) {
    return WexorMassAotPcFilter{flag};
}

// Always declines and writes neither the result nor the block count, so the caller's values stay
// as they were.
bool ExecuteWexorMassAot(std::uint32_t /*pc*/, GuestState& /*state*/, NativeA32Memory& /*memory*/,
                         ExecutionResult* /*result*/, std::uint32_t /*budget*/, std::uint32_t* /*blocks_used*/,
                         BlockEntryCallback /*block_entry_callback*/, void* /*block_entry_context*/,
                         const WexorMassAotPcFilter& /*entry_filter*/, const WexorMassAotPcFilter& /*boundary_filter*/,
                         bool /*skip_first_entry_callback*/) {
    return false;
}

void ResetWexorMassAotStats() {
    gMassAotStats = {};
}

// Only the reset writes these counters, so they read as zero.
WexorMassAotStats GetWexorMassAotStats() {
    return gMassAotStats;
}

std::span<const std::uint32_t> WexorTrueAotBlockEntryPoints() {
    static constexpr std::uint32_t kEntries[] = {kTrueAotLoopPc};
    return kEntries;
}

// Stores the low byte of r5 at r0, advances r0, reloads the limit r1 + [r8 + 76] and repeats while
// the limit is above r0, unsigned. At least one byte is stored. With r0 = r1 = 0x1000 and a loaded
// 3, it fills 0x1000 to 0x1002 and leaves with r0 = 0x1003.
bool ExecuteWexorTrueAotBlock(std::uint32_t pc, GuestState& state, MemoryBus& bus, ExecutionResult* result,
                              void* /*context*/) {
    if (pc != kTrueAotLoopPc || result == nullptr) {
        return false;
    }
    ++gTrueAotStats.calls;
    for (;;) {
        ++gTrueAotStats.iterations;
        // On a fault r0 has not moved yet, so going on at the loop's start tries the same byte
        // again.
        if (!bus.Write8(state.r[0], static_cast<std::uint8_t>(state.r[5]))) {
            state.r[15] = kTrueAotLoopPc;
            *result = ExecutionResult::Make(ExecutionResultKind::MemoryFault, kTrueAotLoopPc, state.r[0]);
            ++gTrueAotStats.memory_faults;
            return true;
        }
        // Comes before the limit is read: if that read faults, the byte is already stored, and the
        // guest goes on at the load without storing it twice.
        state.r[0] += 1;
        const std::uint32_t limit_address = state.r[8] + 76;
        std::uint32_t loaded = 0;
        // Read anew on each pass, since the byte just stored may lie in the limit word itself.
        if (!bus.Read32(limit_address, &loaded)) {
            state.r[15] = kTrueAotReloadPc;
            *result = ExecutionResult::Make(ExecutionResultKind::MemoryFault, kTrueAotReloadPc, limit_address);
            ++gTrueAotStats.memory_faults;
            return true;
        }
        const std::uint32_t limit = state.r[1] + loaded;
        state.r[2] = limit;
        // From here the flags are those of an ARM compare of the limit with r0. Limit 0x1003 and
        // r0 0x1001 give 2 with only C set, so the loop goes on; equal values set Z and C and end
        // it.
        const std::uint32_t difference = limit - state.r[0];
        std::uint32_t flags = (difference >> 31) != 0 ? kCpsrN : 0u;
        flags |= limit == state.r[0] ? kCpsrZ : 0u;
        // After a subtraction, C means that no borrow occurred, the reverse of a borrow flag.
        flags |= limit >= state.r[0] ? kCpsrC : 0u;
        // V is set when the operands differ in sign and the result's sign differs from the
        // limit's: 0x80000000 - 1 = 0x7FFFFFFF sets it.
        flags |= (((limit ^ state.r[0]) & (limit ^ difference)) >> 31) != 0 ? kCpsrV : 0u;
        // Replaces just the four condition flags; the other CPSR bits stay as they were.
        state.cpsr = (state.cpsr & ~(kCpsrN | kCpsrZ | kCpsrC | kCpsrV)) | flags;
        // The unsigned "higher" condition, C set and Z clear; N and V are kept for the guest but
        // do not steer the loop.
        if (!((flags & kCpsrC) != 0 && (flags & kCpsrZ) == 0)) {
            break;
        }
    }
    state.r[15] = kTrueAotExitPc;
    *result = ExecutionResult::Make(ExecutionResultKind::Continue, kTrueAotExitPc);
    return true;
}

void ResetWexorTrueAotBlockStats() {
    gTrueAotStats = {};
}

WexorTrueAotBlockStats GetWexorTrueAotBlockStats() {
    return gTrueAotStats;
}

}  // namespace WexorNativeGame
