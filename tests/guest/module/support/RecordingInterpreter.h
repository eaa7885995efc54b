#pragma once

// A test-side interpreter entry for version-1 block functions that records what a block function hands
// over instead of running it, so the fixture module's blocks can be checked against the assembled code.
// Running them is the runtime's version-1 tier (ExecuteWexorWholeAotFunction).

#include <cstdint>
#include <vector>

#include "runtime/guest/cpu/GuestState.h"
#include "runtime/guest/cpu/PackedOp.h"
#include "runtime/guest/module/TitleModuleAbi.h"

namespace direct_blocks {

struct HandedBlock {
    std::uint32_t pc = 0;
    std::vector<wexor::recomp::a32::PackedOp> ops;
};

// Records every block handed to it (thread-local list) and continues after the block's last operation.
void RecordingInterpreter(WexorNativeGame::WexorWholeAotFlow* flow, WexorNativeGame::WexorWholeAotFrame* frame,
                          WexorNativeGame::WexorWholeAotContext* context, std::uint32_t pc,
                          const wexor::recomp::a32::PackedOp* ops, std::uint32_t count);
std::vector<HandedBlock>& RecordedBlocks();

}  // namespace direct_blocks
