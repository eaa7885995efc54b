// Command-list words and GSP packets for tests.

#include "tests/pica/support/PicaCommandListBuilder.h"

namespace wexor::test {

using WexorNativeGame::WexorGspCommandPacket;

// The parameter goes before its header: Write(0x0C0, 5) appends 5 and then 0x000F00C0. The
// returned index lets a caller find the parameter again in Words().
std::uint32_t PicaCommandListBuilder::Write(std::uint16_t id, std::uint32_t value, std::uint8_t mask) {
    const auto index = static_cast<std::uint32_t>(words_.size());
    words_.push_back(value);
    words_.push_back(Header(id, mask, 0, false));
    return index;
}

// The first value precedes the header and the others follow it. Three values take four words: v0,
// header, v1, v2. The header keeps eight bits of the extra count, so a burst holds at most 256
// values.
std::uint32_t PicaCommandListBuilder::Burst(std::uint16_t id, std::span<const std::uint32_t> values, bool consecutive,
                                            std::uint8_t mask) {
    const auto index = static_cast<std::uint32_t>(words_.size());
    // The empty case is split off because size() - 1 would wrap; an empty span becomes one write
    // of zero.
    const std::uint32_t extra = values.empty() ? 0 : static_cast<std::uint32_t>(values.size() - 1);
    words_.push_back(values.empty() ? 0 : values[0]);
    words_.push_back(Header(id, mask, extra, consecutive));
    for (std::size_t i = 1; i < values.size(); ++i) {
        words_.push_back(values[i]);
    }
    // An odd number of extras would leave the next command on an odd word: two values become v0,
    // header, v1, 0.
    if (extra % 2 == 1) {
        words_.push_back(0);  // padding
    }
    return index;
}

// Word 0 of each packet is the command id and the arguments follow; the size here is in bytes, not
// words.
WexorGspCommandPacket GspCommandList(std::uint32_t address, std::uint32_t size_bytes) {
    return {{1, address, size_bytes, 0, 0, 0, 0, 0}};
}

WexorGspCommandPacket GspMemoryFill(std::uint32_t start0, std::uint32_t value0, std::uint32_t end0,
                                    std::uint32_t start1, std::uint32_t value1, std::uint32_t end1,
                                    std::uint16_t control0, std::uint16_t control1) {
    // The two controls share the last word, the second in the upper half: 0x0101 and 0x0201 give
    // 0x02010101.
    return {{2, start0, value0, end0, start1, value1, end1, std::uint32_t{control0} | std::uint32_t{control1} << 16}};
}

WexorGspCommandPacket GspDisplayTransfer(std::uint32_t input, std::uint32_t output, std::uint32_t input_size,
                                         std::uint32_t output_size, std::uint32_t flags) {
    return {{3, input, output, input_size, output_size, flags, 0, 0}};
}

// The byte count takes word 3, which pushes the flags to word 6, one later than in a display
// transfer.
WexorGspCommandPacket GspTextureCopy(std::uint32_t input, std::uint32_t output, std::uint32_t byte_count,
                                     std::uint32_t input_line, std::uint32_t output_line, std::uint32_t flags) {
    return {{4, input, output, byte_count, input_line, output_line, flags, 0}};
}

WexorGspCommandPacket GspSimple(std::uint32_t id) {
    return {{id, 0, 0, 0, 0, 0, 0, 0}};
}

// Packet size and words come from the same builder, so they agree even for a list made with Raw.
bool SubmitList(WexorNativeGame::WexorNativePicaFrontend& frontend, const PicaCommandListBuilder& list,
                std::uint32_t address, std::string* error) {
    return frontend.SubmitGspCommand(GspCommandList(address, list.SizeBytes()), list.Words(), error);
}

}  // namespace wexor::test
