// "cfg:u": the few system configuration blocks the game reads, and the console's region. The values
// come from the host configuration and never change while the game runs.

#include <span>
#include <string>

#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrText.h"
#include "runtime/services/kernel/ServiceRequest.h"

namespace WexorNativeGame {
namespace {

using wexor::recomp::a32::GuestState;

// Answers configuration reads from the host configuration: GetConfig copies one block into a
// buffer of the game, GetRegion returns its value in the reply itself. HandleCfgRequest picks the
// function by the whole header, and anything it does not match is unserved. Neither function
// changes host configuration, so requests may come in any order.
enum class CfgCommand : std::uint16_t {
    GetConfig = 0x0001,
    GetRegion = 0x0002,
};

struct GetConfigParams {
    std::uint32_t size;
    std::uint32_t block;
    std::uint32_t buffer_descriptor;
    std::uint32_t buffer_address;
};

constexpr std::uint32_t kBlockUnknown00070001 = 0x00070001;
constexpr std::uint32_t kBlockSystemLanguage = 0x000A0002;
constexpr std::uint32_t kBlockUnknown00050005 = 0x00050005;

// A mapped buffer the service may write: bits 2 and 3 of its descriptor; its size sits above bit 4.
constexpr std::uint32_t kWritableBufferBits = 0xC;

}  // namespace

class NativeA32DmrHostServices::CfgRequest : public ServiceRequest {
public:
    using ServiceRequest::ServiceRequest;

    NativeA32HostResult GetConfig() {
        const std::optional<GetConfigParams> params = ReadParams<GetConfigParams>();
        if (!params) {
            event.name += ":GetConfig";
            return Unserved();
        }
        const auto [size, block, descriptor, address] = *params;
        event.name += ":GetConfig:block=0x" + LowerHex(block) + ":size=0x" + LowerHex(size);
        event.detail = block;
        // Both writable bits must be set and the descriptor must state exactly the requested size.
        // For size 1, 0x1C passes; 0x14 lacks bit 3, and 0x2C states size 2. Bits 0 and 1 are not
        // looked at.
        if ((descriptor & kWritableBufferBits) != kWritableBufferBits || (descriptor >> 4) != size) {
            return Unserved();
        }
        const NativeA32DmrHostConfig& config = host.config_;
        // A view into the host configuration, not a copy. It stays empty when no block matches
        // with its exact size.
        std::span<const std::uint8_t> bytes;
        if (size == 1 && block == kBlockUnknown00070001) {
            bytes = {&config.cfg_block_00070001, 1};
        } else if (size == 1 && block == kBlockSystemLanguage) {
            bytes = {&config.cfg_system_language, 1};
        } else if (size == config.cfg_block_00050005.size() && block == kBlockUnknown00050005) {
            bytes = config.cfg_block_00050005;
        }
        // Catches the requests no branch took: one for 4 bytes of the language block leaves 0
        // bytes against 4 and is unserved. A request of size 0 does compare equal; it writes
        // nothing and is answered with success.
        if (bytes.size() != size) {
            return Unserved();
        }
        // The four reply words are tested before the block is written, so a reply that cannot be
        // written leaves the game's buffer as it was.
        if (!memory.IsWritable(command_buffer, 4 * 4) || (!bytes.empty() && !memory.WriteBytes(address, bytes))) {
            return Unserved();
        }
        // The translate words give the game its own buffer back, with descriptor and address
        // unchanged.
        return Answer(CfgCommand::GetConfig, {0}, {descriptor, address});
    }

    NativeA32HostResult GetRegion() {
        const std::uint32_t region = host.config_.cfg_region;
        event.name += ":GetRegion:" + std::to_string(region);
        event.detail = region;
        // The region travels as the second normal word, after the result, so no guest buffer is
        // involved.
        return Answer(CfgCommand::GetRegion, {0, region});
    }
};

NativeA32HostResult NativeA32DmrHostServices::HandleCfgRequest(GuestState& state, NativeA32Memory& memory,
                                                               NativeA32HostContext& context,
                                                               const std::string& session, std::uint32_t command_buffer,
                                                               NativeA32DmrSvcEvent& event) {
    CfgRequest request(*this, state, memory, context, session, command_buffer, event);
    if (!request.ReadHeader()) {
        return Unserved(event);
    }
    // The header carries the counts as well: GetConfig must come with two normal and two translate
    // words, which are the four fields of GetConfigParams.
    switch (request.header) {
        case IpcHeader(CfgCommand::GetConfig, 2, 2):
            return request.GetConfig();
        case IpcHeader(CfgCommand::GetRegion, 0, 0):
            return request.GetRegion();
        default:
            return Unserved(event);
    }
}

}  // namespace WexorNativeGame
