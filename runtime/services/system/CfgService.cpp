// "cfg:u": the few system configuration blocks the game reads, and the console's region. The values
// come from the host configuration and never change while the game runs.

#include <span>
#include <string>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrReplyWords.h"
#include "runtime/services/kernel/NativeA32DmrText.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

constexpr std::uint32_t kGetConfig = 0x00010082;
constexpr std::uint32_t kGetRegion = 0x00020000;

constexpr std::uint32_t kBlockUnknown00070001 = 0x00070001;
constexpr std::uint32_t kBlockSystemLanguage = 0x000A0002;
constexpr std::uint32_t kBlockUnknown00050005 = 0x00050005;

// A mapped buffer the service may write: bits 2 and 3 of its descriptor; its size sits above bit 4.
constexpr std::uint32_t kWritableBufferBits = 0xC;

}  // namespace

NativeA32HostResult NativeA32DmrHostServices::HandleCfgRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& /*context*/,
                                                               const std::string& /*session*/,
                                                               std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    std::uint32_t header = 0;
    if (!ReadRequestWord(memory, command_buffer, 0, &header)) {
        return Unserved(event);
    }
    event.detail = header;

    switch (header) {
        case kGetConfig: {
            std::uint32_t size = 0;
            std::uint32_t block = 0;
            std::uint32_t descriptor = 0;
            std::uint32_t address = 0;
            if (!ReadRequestWord(memory, command_buffer, 1, &size) ||
                !ReadRequestWord(memory, command_buffer, 2, &block) ||
                !ReadRequestWord(memory, command_buffer, 3, &descriptor) ||
                !ReadRequestWord(memory, command_buffer, 4, &address)) {
                event.name += ":GetConfig";
                return Unserved(event);
            }
            event.name += ":GetConfig:block=0x" + LowerHex(block) + ":size=0x" + LowerHex(size);
            event.detail = block;
            if ((descriptor & kWritableBufferBits) != kWritableBufferBits || (descriptor >> 4) != size) {
                return Unserved(event);
            }
            std::span<const std::uint8_t> bytes;
            if (size == 1 && block == kBlockUnknown00070001) {
                bytes = {&config_.cfg_block_00070001, 1};
            } else if (size == 1 && block == kBlockSystemLanguage) {
                bytes = {&config_.cfg_system_language, 1};
            } else if (size == config_.cfg_block_00050005.size() && block == kBlockUnknown00050005) {
                bytes = config_.cfg_block_00050005;
            }
            if (bytes.size() != size) {
                return Unserved(event);
            }
            if (!memory.IsWritable(command_buffer, 4 * 4) || (!bytes.empty() && !memory.WriteBytes(address, bytes)) ||
                !WriteReplyWords(memory, command_buffer, {0x00010042, 0, descriptor, address})) {
                return Unserved(event);
            }
            break;
        }

        case kGetRegion:
            event.name += ":GetRegion:" + std::to_string(config_.cfg_region);
            event.detail = config_.cfg_region;
            if (!WriteReplyWords(memory, command_buffer, {0x00020080, 0, config_.cfg_region})) {
                return Unserved(event);
            }
            break;

        default:
            return Unserved(event);
    }
    state.r[0] = 0;
    return Served(event);
}

}  // namespace WexorNativeGame
