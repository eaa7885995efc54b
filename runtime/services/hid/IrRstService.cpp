// ir:rst: the C-stick block and event, and the host's per-refresh C-stick sample.

#include <algorithm>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/ServiceRequest.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

// These ids are matched together with two further numbers in the switch of HandleIrstRequest, so a
// known id with other numbers there counts as unserved.
enum class IrstCommand : std::uint16_t {
    GetHandles = 0x0001,
    Initialize = 0x0002,
    Shutdown = 0x0003,
};

}  // namespace

class NativeA32DmrHostServices::IrstRequest : public ServiceRequest {
public:
    using ServiceRequest::ServiceRequest;

    // Every request hands out a fresh block and event.
    NativeA32HostResult GetHandles() {
        // Room for both handles is checked before anything is created, so a refusal leaves nothing
        // to undo. The 2 must match the number of CreateHandle calls below.
        if (const auto refused = RefuseWithoutHandleRoom(IrstCommand::GetHandles, 2)) {
            return *refused;
        }
        auto block = std::make_shared<KernelObject>();
        // WriteIrstSample finds the blocks by comparing this exact string; changing it in one
        // place only would stop the sampling.
        block->type = "shared_memory:ir:rst";
        block->file_size = kHidSharedMemorySize;
        const std::uint32_t block_handle = host.CreateHandle(std::move(block));
        const std::uint32_t event_handle = host.CreateHandle("event:ir:rst");
        // If the reply cannot be written, the guest never learns the handle numbers, so both are
        // closed again here.
        if (!Reply(IrstCommand::GetHandles, {0}, {IpcCopyHandlesDescriptor(2), block_handle, event_handle})) {
            host.CloseHandle(block_handle);
            host.CloseHandle(event_handle);
            return Unserved();
        }
        return Served();
    }
};

NativeA32HostResult NativeA32DmrHostServices::HandleIrstRequest(GuestState& state, NativeA32Memory& memory,
                                                                NativeA32HostContext& context,
                                                                const std::string& session,
                                                                std::uint32_t command_buffer,
                                                                NativeA32DmrSvcEvent& event) {
    IrstRequest request(*this, state, memory, context, session, command_buffer, event);
    // The switch below depends on the header that this call reads.
    if (!request.ReadHeader()) {
        return Unserved(event);
    }
    switch (request.header) {
        case IpcHeader(IrstCommand::GetHandles, 0, 0):
            return request.GetHandles();
        // Initialize and Shutdown only answer 0. Sampling depends on a block being mapped, not on
        // these commands.
        case IpcHeader(IrstCommand::Initialize, 2, 0):
            return request.Answer(IrstCommand::Initialize, {0});
        case IpcHeader(IrstCommand::Shutdown, 0, 0):
            return request.Answer(IrstCommand::Shutdown, {0});
        default:
            return Unserved(event);
    }
}

// Having no mapped block counts as success. The first failed write ends the walk, so later blocks
// get no sample in that call.
bool NativeA32DmrHostServices::WriteIrstSample(NativeA32Memory& memory, std::int16_t c_stick_x, std::int16_t c_stick_y,
                                               std::uint32_t buttons) {
    // A block named by several handles is still one ring: sample it once.
    std::vector<const KernelObject*> written;
    for (const HandleRecord& record : handles_) {
        const KernelObject* block = record.object.get();
        // Blocks are compared by object address. Without the search, two handles to one block
        // would advance its ring by two slots in a single call, and the second entry would show no
        // newly pressed buttons.
        if (block == nullptr || block->type != "shared_memory:ir:rst" || !block->mapped_address ||
            std::find(written.begin(), written.end(), block) != written.end()) {
            continue;
        }
        if (!WriteIrstSampleToBlock(memory, *block->mapped_address, system_ticks_, c_stick_x, c_stick_y, buttons)) {
            return false;
        }
        written.push_back(block);
    }
    return true;
}

}  // namespace WexorNativeGame
