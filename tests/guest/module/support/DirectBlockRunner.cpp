/*
 * Steps through a version-1 program block by block, with the caller's guest state and memory.
 * RunDirectProgram looks up the function for the flow's pc and passes it an interpreter entry, to
 * which the function can hand its packed operations. Both interpreters here overwrite the flow,
 * and the loop reads it to pick the next block or stop. The recorded blocks are kept per thread
 * and pile up across runs, so a caller that wants one run's blocks has to clear the list first.
 */
#include "guest/module/support/DirectBlockRunner.h"

#include <algorithm>

#include "runtime/guest/BlockExecutor.h"
#include "runtime/guest/NativeA32Memory.h"

namespace direct_blocks {

using namespace WexorNativeGame;
using wexor::recomp::a32::ExecutionResultKind;

std::vector<HandedBlock>& RecordedBlocks() {
    thread_local std::vector<HandedBlock> blocks;
    return blocks;
}

// Executes nothing, so guest state stays as it was and branches are not followed. Three operations
// at 0x100000 continue at 0x10000C, four bytes for each.
void RecordingInterpreter(WexorWholeAotFlow* flow, WexorWholeAotFrame*, WexorWholeAotContext*, uint32_t pc,
                          const wexor::recomp::a32::PackedOp* ops, uint32_t count) {
    // Copies the operations so the record does not depend on the lifetime of the caller's array.
    RecordedBlocks().push_back({pc, std::vector<wexor::recomp::a32::PackedOp>(ops, ops + count)});
    *flow = {static_cast<uint8_t>(WexorWholeAotFlowKind::Continue), {}, pc + 4 * count, 0};
}

void BlockExecutorInterpreter(WexorWholeAotFlow* flow, WexorWholeAotFrame* frame, WexorWholeAotContext* context,
                              uint32_t pc, const wexor::recomp::a32::PackedOp* ops, uint32_t count) {
    const wexor::recomp::a32::Block block{pc, ops, count, 0};
    const auto result = wexor::recomp::a32::ExecuteBlock(block, *frame->state, *context->memory, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, 0);
    ++context->blocks_executed;
    // Result kinds without a case below keep this value, which ends the loop in RunDirectProgram.
    WexorWholeAotFlowKind kind = WexorWholeAotFlowKind::HostFallback;
    switch (result.kind) {
        case ExecutionResultKind::Continue:
        // A branch needs no kind of its own, because result.pc already says where to go on.
        case ExecutionResultKind::Branch: kind = WexorWholeAotFlowKind::Continue; break;
        case ExecutionResultKind::SupervisorCall: kind = WexorWholeAotFlowKind::SupervisorCall; break;
        case ExecutionResultKind::MemoryFault: kind = WexorWholeAotFlowKind::MemoryFault; break;
        default: break;
    }
    const uint32_t detail = kind == WexorWholeAotFlowKind::Continue ? 0 : result.detail;
    *flow = {static_cast<uint8_t>(kind), {}, result.pc, detail};
}

namespace {

// Needs entry_pcs in increasing order for the binary search. With entries 0x100000, 0x100004 and
// 0x100010, pc 0x100008 lands on 0x100010, which is not equal, so the result is null. A match can
// give null as well if its slot in blocks is null.
DirectAotBlockFunction FindBlockFunction(const DirectAotProgram& program, uint32_t pc) {
    const uint32_t* end = program.entry_pcs + program.entry_count;
    const uint32_t* found = std::lower_bound(program.entry_pcs, end, pc);
    if (found == end || *found != pc) {
        return nullptr;
    }
    return program.blocks[program.block_indices[found - program.entry_pcs]];
}

}  // namespace

RunOutcome RunDirectProgram(const DirectAotProgram& program, uint32_t pc, wexor::recomp::a32::GuestState& state,
                            NativeA32Memory& memory, DirectAotInterpreterEntry interpret, uint32_t max_blocks) {
    WexorWholeAotStats stats{};
    WexorWholeAotFrame frame{};
    frame.state = &state;
    WexorWholeAotContext context{};
    context.memory = &memory;
    context.bus = &memory;
    context.stats = &stats;
    context.blocks_remaining = max_blocks;
    RunOutcome outcome;
    // Seeding the flow lets the first block go through the same lookup as later ones. With
    // max_blocks 0 it is returned as it stands.
    outcome.flow = {static_cast<uint8_t>(WexorWholeAotFlowKind::Continue), {}, pc, 0};
    while (outcome.blocks < max_blocks &&
           (outcome.flow.kind == static_cast<uint8_t>(WexorWholeAotFlowKind::Continue) ||
            outcome.flow.kind == static_cast<uint8_t>(WexorWholeAotFlowKind::ContinueAfterNativeCall))) {
        const DirectAotBlockFunction block = FindBlockFunction(program, outcome.flow.pc);
        if (block == nullptr) {
            // The flow keeps its continue kind and the pc that had no function, so the caller can
            // see where the run left the program.
            break;
        }
        block(&outcome.flow, &frame, &context, outcome.flow.pc, interpret);
        ++outcome.blocks;
    }
    return outcome;
}

}  // namespace direct_blocks
