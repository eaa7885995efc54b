// The vertex shader state key.

#include "runtime/pica/vertex/WexorPicaVertexShaderStateKey.h"

#include <algorithm>
#include <span>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/decoding/WexorPicaRegisters.h"

namespace WexorNativeGame {

namespace {

using namespace WexorPicaRegister;

// Folds a draw's loaded shader words, then its registers, into one running hash whose final state
// is the key. This table sets the order in which registers are hashed, so moving, adding or
// dropping an entry changes the keys.
constexpr std::uint16_t kKeyRegisters[] = {kOutputMapTotal,         kOutputMapFirst,     kOutputMapFirst + 1,
                                           kOutputMapFirst + 2,     kOutputMapFirst + 3, kOutputMapFirst + 4,
                                           kOutputMapFirst + 5,     kOutputMapLast,      kVertexShaderEntry,
                                           kVertexShaderOutputMask, kGeometryStageSelect};
// Keeps the seven output map entries consecutive, since the middle five are written as offsets
// from the first.
static_assert(kOutputMapFirst + 6 == kOutputMapLast);

// The loaded words; a count past the array (which the front end never gives) reads the whole array.
std::span<const std::uint32_t> Loaded(const WexorPicaSharedWordArray& words, std::uint64_t count) {
    const std::span<const std::uint32_t> values = words.Values();
    // The minimum is taken in 64 bits before narrowing, because first() is undefined beyond the
    // span's size: with 512 values, a count of 600 yields 512.
    return values.first(static_cast<std::size_t>(std::min<std::uint64_t>(count, values.size())));
}

}  // namespace

std::uint64_t ComputeWexorPicaVertexShaderStateKey(const WexorPicaDrawPacket& packet) {
    const WexorPicaShaderState& shader = packet.vertex_shader;
    CanonicalHashBuilder builder;
    builder.AppendWords(Loaded(shader.program, shader.program_word_count));
    builder.AppendWords(Loaded(shader.swizzles, shader.swizzle_word_count));
    for (const std::uint16_t id : kKeyRegisters) {
        builder.Append32(packet.registers[id]);
    }
    // Part of the key like any other word: another constant here would change the keys of
    // unchanged packets.
    builder.Append32(1);
    return builder.state;
}

}  // namespace WexorNativeGame
