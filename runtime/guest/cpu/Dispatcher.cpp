// The block dispatcher: the loop that finds each PC's block and runs it under the budget.

#include "runtime/guest/cpu/Dispatcher.h"

#include <algorithm>

#include "runtime/guest/cpu/BlockExecutor.h"
#include "runtime/guest/cpu/DecodedBlockCache.h"
#include "runtime/guest/cpu/ThreadedBlockExecutor.h"

namespace wexor::recomp::a32 {
namespace {

// Continue and Branch both name a PC to go on at; the other kinds stop Dispatch and go back to its
// caller unchanged.
bool GoesOn(const ExecutionResult& result) {
    return result.kind == ExecutionResultKind::Continue || result.kind == ExecutionResultKind::Branch;
}

// The block at pc: through the link of the block run before it when there is one, else the registry.
const Block* NextBlock(const Registry& registry, std::uint32_t pc, const DecodedBlockCache::Run& run,
                       DecodedBlockCache::Entry* previous, DecodedBlockCache::Entry** entry) {
    *entry = previous != nullptr ? DecodedBlockCache::Successor(*previous, pc, run.Id()) : nullptr;
    // A link made in this run spares both the registry lookup and the check of the operations,
    // since its entry was already found in the same run.
    if (*entry != nullptr) {
        return (*entry)->source;
    }
    const Block* block = FindBlock(registry, pc);
    // A block that claims operations but has a null ops pointer gets no entry: it cannot be
    // decoded, and the caller passes it to ExecuteBlock instead.
    if (block != nullptr && (block->op_count == 0 || block->ops != nullptr)) {
        *entry = &run.Cache().Find(*block, run.Id());
        // The first block of a run has no predecessor, so there is nothing to link from.
        if (previous != nullptr) {
            DecodedBlockCache::Remember(*previous, pc, run.Id(), **entry);
        }
    }
    return block;
}

}  // namespace

// Each turn of the loop offers pc to the callbacks, then runs a block or asks the fallback, and
// takes the next pc from the result. The loop follows its own pc, so a block-entry callback that
// writes r15 does not redirect it.
ExecutionResult Dispatch(const Registry& registry, std::uint32_t pc, GuestState& state, MemoryBus& bus,
                         FallbackHandler fallback, void* fallback_context, std::uint32_t max_blocks,
                         BlockEntryCallback block_entry, void* block_entry_context,
                         const std::uint32_t* block_entry_pcs, std::size_t block_entry_pc_count,
                         NativeFunctionCallback native_function, void* native_function_context,
                         const std::uint32_t* native_function_pcs, std::size_t native_function_pc_count,
                         NativeBlockCallback native_block, void* native_block_context) {
    state.r[kRegPc] = pc;
    // Declared before the loop so that its destructor ends the run on each return below; links
    // made under its id stop matching in later runs.
    const DecodedBlockCache::Run run;
    const BlockCallbacks callbacks{fallback,
                                   fallback_context,
                                   native_function,
                                   native_function_context,
                                   native_function_pcs,
                                   native_function_pc_count};
    // With nothing to offer a callback between two blocks, blocks run one after another inside the
    // executor, through the same links and budget as below.
    const bool chained = block_entry == nullptr && native_function == nullptr && native_block == nullptr;
    // Set only after a block run singly through its entry, and cleared at each lookup. It may
    // outlive a native function call in between, which does no harm because links are matched by
    // PC.
    DecodedBlockCache::Entry* previous = nullptr;
    std::uint32_t used = 0;
    while (used < max_blocks) {
        if (block_entry != nullptr && (block_entry_pc_count == 0 || block_entry_pcs == nullptr ||
                                       std::find(block_entry_pcs, block_entry_pcs + block_entry_pc_count, pc) !=
                                           block_entry_pcs + block_entry_pc_count)) {
            block_entry(pc, state, bus, block_entry_context);
        }

        // A null list offers no PC here, unlike the block-entry list, where null means every PC.
        if (native_function != nullptr && native_function_pcs != nullptr &&
            std::binary_search(native_function_pcs, native_function_pcs + native_function_pc_count, pc)) {
            ExecutionResult result;
            // Returning false declines the call and the block at pc runs as usual. Returning true
            // requires a filled result, because an untouched one reads as Continue at PC 0.
            if (native_function(pc, state, bus, &result, native_function_context)) {
                state.r[kRegPc] = result.pc;
                if (!GoesOn(result)) {
                    return result;
                }
                ++used;
                pc = result.pc;
                continue;
            }
        }

        DecodedBlockCache::Entry* entry = nullptr;
        const Block* block = NextBlock(registry, pc, run, previous, &entry);
        previous = nullptr;

        // Native blocks are offered at function entries and at PCs where the registry has no
        // block, so they can supply code the registry lacks.
        if (native_block != nullptr && (block == nullptr || block->function_entry == 1)) {
            const std::uint32_t remaining = max_blocks - used;
            ExecutionResult result = ExecutionResult::Make(ExecutionResultKind::Continue, 0);
            std::uint32_t blocks_used = 1;
            if (native_block(pc, state, bus, &result, remaining, &blocks_used, native_block_context)) {
                state.r[kRegPc] = result.pc;
                // The same test as GoesOn, written through the enum order: Continue is 0, Branch
                // is 1 and each stopping kind is higher.
                if (static_cast<std::uint8_t>(result.kind) > static_cast<std::uint8_t>(ExecutionResultKind::Branch)) {
                    return result;
                }
                // Clamped so that each accepted call makes progress and used cannot pass
                // max_blocks. With 10 blocks remaining, a reported 0 counts as 1 and a reported 50
                // counts as 10.
                used += std::clamp<std::uint32_t>(blocks_used, 1u, remaining);
                pc = result.pc;
                continue;
            }
        }

        // The executor gets the whole remaining budget and reports how much it used; control comes
        // back here when it stops or needs a block it did not run.
        if (chained && entry != nullptr) {
            std::uint32_t blocks_used = 0;
            const ExecutionResult result =
                ExecuteDecodedChain(registry, run, *entry, state, bus, callbacks, max_blocks - used, &blocks_used);
            if (!GoesOn(result)) {
                return result;
            }
            used += blocks_used;
            pc = result.pc;
            continue;
        }
        if (block != nullptr) {
            // A block whose operations are missing is refused by the block executor.
            const ExecutionResult result =
                entry != nullptr ? ExecuteDecodedBlock(entry->decoded, state, bus, callbacks)
                                 : ExecuteBlock(*block, state, bus, fallback, fallback_context, native_function,
                                                native_function_context, native_function_pcs, native_function_pc_count);
            if (!GoesOn(result)) {
                return result;
            }
            // Null when the block ran without a decoded entry, in which case the next lookup goes
            // to the registry.
            previous = entry;
            state.r[kRegPc] = result.pc;
            ++used;
            pc = result.pc;
            continue;
        }

        if (fallback != nullptr) {
            const PackedOp op{0, MakePackedOpMeta(PackedOpKind::HostFallback, Condition::AL)};
            ExecutionResult result = fallback(FallbackReason::NoBlock, pc, op, state, bus, fallback_context);
            state.r[kRegPc] = result.pc;
            // A handler that declines without a reason gets NoBlock filled in, so the caller can
            // tell this stop from one caused by an instruction; a reason the handler did set is
            // kept.
            if ((result.kind == ExecutionResultKind::Unimplemented || result.kind == ExecutionResultKind::Fallback) &&
                result.reason == FallbackReason::None) {
                result.reason = FallbackReason::NoBlock;
                return result;
            }
            if (!GoesOn(result)) {
                return result;
            }
            // Counted like a block, so a handler that keeps answering cannot hold the loop forever.
            ++used;
            pc = result.pc;
            continue;
        }

        state.r[kRegPc] = pc;
        return ExecutionResult::Make(ExecutionResultKind::MissingBlock, pc);
    }
    // Also reached at once when max_blocks is 0: no callback or block runs, and the result holds
    // the starting PC and detail 0.
    state.r[kRegPc] = pc;
    return ExecutionResult::Make(ExecutionResultKind::BudgetExhausted, pc, max_blocks);
}

}  // namespace wexor::recomp::a32
