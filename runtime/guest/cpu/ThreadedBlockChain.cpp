// The threaded executor's chained run: a block and the blocks it goes on to, without returning in between
// (the run itself: ThreadedBlockRun.h).

#include "runtime/guest/cpu/ThreadedBlockExecutor.h"
#include "runtime/guest/cpu/ThreadedBlockRun.h"

namespace wexor::recomp::a32 {

ExecutionResult ExecuteDecodedChain(const Registry& registry, const DecodedBlockCache::Run& run,
                                    DecodedBlockCache::Entry& first, GuestState& state, MemoryBus& bus,
                                    const BlockCallbacks& callbacks, std::uint32_t max_blocks,
                                    std::uint32_t* blocks_used) {
    using threaded::RunDecoded;
    threaded::Chain chain{&registry, &run, run.Id(), &first, max_blocks, 0};
    const ExecutionResult result =
        threaded::DirectlyGuestMemory(bus)
            ? RunDecoded<WexorNativeGame::NativeA32Memory, true>(
                  first.decoded, state, static_cast<WexorNativeGame::NativeA32Memory&>(bus), bus, callbacks, &chain)
            : RunDecoded<MemoryBus, true>(first.decoded, state, bus, bus, callbacks, &chain);
    // A block that ended the run without going on was not counted at its end.
    *blocks_used = threaded::GoesOn(result.kind) ? chain.used : chain.used + 1;
    return result;
}

}  // namespace wexor::recomp::a32
