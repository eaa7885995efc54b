// An interpreter callback that records the blocks a title module hands to it.

#include "tests/guest/module/support/RecordingInterpreter.h"

namespace direct_blocks {

using namespace WexorNativeGame;

std::vector<HandedBlock>& RecordedBlocks() {
    thread_local std::vector<HandedBlock> blocks;
    return blocks;
}

void RecordingInterpreter(WexorWholeAotFlow* flow, WexorWholeAotFrame*, WexorWholeAotContext*, std::uint32_t pc,
                          const wexor::recomp::a32::PackedOp* ops, std::uint32_t count) {
    RecordedBlocks().push_back({pc, std::vector<wexor::recomp::a32::PackedOp>(ops, ops + count)});
    *flow = {static_cast<std::uint8_t>(WexorWholeAotFlowKind::Continue), {}, pc + 4 * count, 0};
}

}  // namespace direct_blocks
