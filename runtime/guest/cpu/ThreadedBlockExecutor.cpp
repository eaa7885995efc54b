// The threaded executor's single-block run (the run itself: ThreadedBlockRun.h).

#include "runtime/guest/cpu/ThreadedBlockExecutor.h"

#include "runtime/guest/cpu/ThreadedBlockRun.h"

namespace wexor::recomp::a32 {

// Picks the run's instantiation by the bus's exact type and passes no chain, so control returns
// after one pass even when the block branches back to its own start.
ExecutionResult ExecuteDecodedBlock(const DecodedBlock& block, GuestState& state, MemoryBus& bus,
                                    const BlockCallbacks& callbacks) {
    using threaded::RunDecoded;
    if (threaded::DirectlyGuestMemory(bus)) {
        // The bus goes in twice: the handlers' own accesses use the concrete type, generic steps
        // the virtual interface.
        return RunDecoded<WexorNativeGame::NativeA32Memory, false>(
            block, state, static_cast<WexorNativeGame::NativeA32Memory&>(bus), bus, callbacks, nullptr);
    }
    return RunDecoded<MemoryBus, false>(block, state, bus, bus, callbacks, nullptr);
}

}  // namespace wexor::recomp::a32
