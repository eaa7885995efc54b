// The semantic-source table of a draw's output maps.

#include "runtime/pica/vertex/WexorPicaVertexSemantics.h"

#include "runtime/pica/decoding/WexorPicaRegisters.h"

namespace WexorNativeGame {

namespace {

// Walks the output mask from bit 0 and gives the next output map to each set bit, so maps follow
// the count of enabled registers, not their numbers.
constexpr std::uint32_t kMappedRegisters = WexorPicaRegister::kOutputMapLast - WexorPicaRegister::kOutputMapFirst + 1;

}  // namespace

SemanticSourceTable BuildSemanticSourceTable(const WexorPicaDrawPacket& packet, std::uint16_t output_mask) {
    SemanticSourceTable table{};
    std::uint32_t enabled = 0;
    for (std::uint8_t output = 0; output < 16 && enabled < kMappedRegisters; ++output) {
        if ((output_mask >> output & 1u) == 0) {
            continue;
        }
        // With mask 0b101, output 0 takes the first map and output 2 the second.
        const std::uint32_t map = packet.registers[WexorPicaRegister::kOutputMapFirst + enabled++];
        for (std::uint8_t component = 0; component < 4; ++component) {
            const std::uint32_t code = map >> (8 * component) & 0x1Fu;
            // A 5-bit code can reach 31, so this test keeps the write inside the 24 entries.
            if (code < kWexorPicaSemanticCount) {
                table[code] = {true, output, component};
            }
        }
    }
    return table;
}

}  // namespace WexorNativeGame
