#pragma once

// Test-side drivers for version-1 block functions: an interpreter entry that records what a block
// function hands over, and one that runs it with the block executor, plus a loop that follows the flow
// from block to block the way the runtime's version-1 path does. They stand in for the runtime's
// compiled-function tier so the fixture module can be checked on its own.

#include <cstdint>
#include <vector>

#include "runtime/guest/GuestState.h"
#include "runtime/guest/PackedOp.h"
#include "runtime/guest/TitleModuleAbi.h"

namespace direct_blocks {

struct HandedBlock {
    uint32_t pc = 0;
    std::vector<wexor::recomp::a32::PackedOp> ops;
};

// Records every block handed to it (thread-local list) and continues after the block's last operation.
void RecordingInterpreter(WexorNativeGame::WexorWholeAotFlow* flow, WexorNativeGame::WexorWholeAotFrame* frame,
                          WexorNativeGame::WexorWholeAotContext* context, uint32_t pc,
                          const wexor::recomp::a32::PackedOp* ops, uint32_t count);
std::vector<HandedBlock>& RecordedBlocks();

// Runs the operations with the block executor against the context's memory.
void BlockExecutorInterpreter(WexorNativeGame::WexorWholeAotFlow* flow, WexorNativeGame::WexorWholeAotFrame* frame,
                              WexorNativeGame::WexorWholeAotContext* context, uint32_t pc,
                              const wexor::recomp::a32::PackedOp* ops, uint32_t count);

struct RunOutcome {
    WexorNativeGame::WexorWholeAotFlow flow{};
    uint32_t blocks = 0;
};

// Calls block functions from `pc` while they end with a continue flow and `max_blocks` allow.
RunOutcome RunDirectProgram(const WexorNativeGame::DirectAotProgram& program, uint32_t pc,
                            wexor::recomp::a32::GuestState& state, WexorNativeGame::NativeA32Memory& memory,
                            WexorNativeGame::DirectAotInterpreterEntry interpret, uint32_t max_blocks);

}  // namespace direct_blocks
