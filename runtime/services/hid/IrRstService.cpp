// ir:rst: the C-stick block and event, and the host's per-refresh C-stick sample.

#include <algorithm>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrReplyWords.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

constexpr std::uint32_t kGetHandles = 0x00010000;
constexpr std::uint32_t kInitialize = 0x00020080;
constexpr std::uint32_t kShutdown = 0x00030000;

}  // namespace

NativeA32HostResult NativeA32DmrHostServices::HandleIrstRequest(GuestState& state, NativeA32Memory& memory,
                                                                NativeA32HostContext& /*context*/,
                                                                const std::string& /*session*/,
                                                                std::uint32_t command_buffer,
                                                                NativeA32DmrSvcEvent& event) {
    std::uint32_t header = 0;
    if (!ReadRequestWord(memory, command_buffer, 0, &header)) {
        return Unserved(event);
    }
    switch (header) {
        case kGetHandles: {
            // Every request hands out a fresh block and event.
            auto block = std::make_shared<KernelObject>();
            block->type = "shared_memory:ir:rst";
            block->file_size = kHidSharedMemorySize;
            const std::uint32_t block_handle = CreateHandle(std::move(block));
            const std::uint32_t event_handle = CreateHandle("event:ir:rst");
            if (!WriteReplyWords(memory, command_buffer, {0x00010043, 0, 0x04000000, block_handle, event_handle})) {
                CloseHandle(block_handle);
                CloseHandle(event_handle);
                return Unserved(event);
            }
            break;
        }
        case kInitialize:
            if (!WriteReplyWords(memory, command_buffer, {0x00020040, 0})) {
                return Unserved(event);
            }
            break;
        case kShutdown:
            if (!WriteReplyWords(memory, command_buffer, {0x00030040, 0})) {
                return Unserved(event);
            }
            break;
        default:
            return Unserved(event);
    }
    state.r[0] = 0;
    return Served(event);
}

bool NativeA32DmrHostServices::WriteIrstSample(NativeA32Memory& memory, std::int16_t c_stick_x, std::int16_t c_stick_y,
                                               std::uint32_t buttons) {
    // A block named by several handles is still one ring: sample it once.
    std::vector<const KernelObject*> written;
    for (const HandleRecord& record : handles_) {
        const KernelObject* block = record.object.get();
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
