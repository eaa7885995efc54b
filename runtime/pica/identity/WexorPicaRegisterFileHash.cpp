#include "runtime/pica/identity/WexorPicaRegisterFileHash.h"

#include <bit>
#include <cstdint>
#include <span>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaCanonicalStreamMemo.h"

namespace WexorNativeGame {

namespace {

constexpr std::uint64_t kRegisterFileSeed = 0xfc0b6b81da71b73dull;

// A register file is hashed as its words' little-endian bytes, which on a little-endian host are the
// array's own bytes: the thread's stream memo then finds a file met lately whole, and re-hashes a
// changed one from its first changed chunk.
std::uint64_t HashRegisterWords(const std::array<std::uint32_t, kWexorPicaRegisterCount>& registers) {
    if constexpr (std::endian::native == std::endian::little) {
        thread_local CanonicalStreamMemo memo;
        return memo.State(kRegisterFileSeed,
                          std::span(reinterpret_cast<const std::uint8_t*>(registers.data()), sizeof(registers)));
    } else {
        CanonicalHashBuilder builder{kRegisterFileSeed};
        builder.AppendWords(registers);
        return builder.state;
    }
}

}  // namespace

std::uint64_t HashRegisterFile(const WexorPicaDrawPacket& packet) {
    CanonicalHashBuilder builder{HashRegisterWords(packet.registers)};
    if (packet.lighting_luts != nullptr && packet.lighting_luts->content_hash_valid) {
        builder.Append64(packet.lighting_luts->content_hash);
    }
    return builder.Finish();
}

}  // namespace WexorNativeGame
