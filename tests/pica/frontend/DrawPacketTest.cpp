// Draw packets, the copy-on-write state they share, and the canonical hashes.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <utility>

#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace {

using namespace WexorNativeGame;

TEST(PicaSharedArray, EveryMutableAccessReidentifiesAndCopiesKeepTheirIdentity) {
    WexorPicaSharedWordArray array;
    array[7] = 5;
    const std::uint64_t first = array.MutationIdentity();
    const WexorPicaSharedWordArray copy = array;  // as a packet copies it
    EXPECT_TRUE(copy.SharesStorageWith(array));
    array[7] = 5;  // same value again
    EXPECT_NE(array.MutationIdentity(), first);
    EXPECT_EQ(copy.MutationIdentity(), first);
    EXPECT_FALSE(copy.SharesStorageWith(array));
    EXPECT_EQ(copy[7], 5u);

    // The copy made at the write keeps the old contents; the writer sees its own.
    array[8] = 9;
    EXPECT_EQ(copy[8], 0u);
    EXPECT_EQ(array[8], 9u);
    EXPECT_EQ(array[7], 5u);
}

TEST(PicaSharedArray, SoleOwnerWritesInPlaceButStillChangesIdentity) {
    WexorPicaSharedWordArray array;
    const auto* before = array.Values().data();
    const std::uint64_t id = array.MutationIdentity();
    array[0] = 1;
    EXPECT_EQ(array.Values().data(), before);
    EXPECT_NE(array.MutationIdentity(), id);
}

TEST(PicaSharedArray, IndependentArraysNeverShareAnIdentity) {
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 64; ++i) {
        WexorPicaSharedWordArray a;
        WexorPicaSharedWordArray b;
        a[0] = 3;
        b[0] = 3;
        EXPECT_TRUE(seen.insert(a.MutationIdentity()).second);
        EXPECT_TRUE(seen.insert(b.MutationIdentity()).second);
    }
}

TEST(PicaSharedArray, MovedFromArrayReadsZeroAndRecoversOnWrite) {
    WexorPicaSharedWordArray array;
    array[1] = 4;
    WexorPicaSharedWordArray target = std::move(array);
    EXPECT_EQ(target[1], 4u);
    EXPECT_EQ(array.MutationIdentity(), 0u);  // NOLINT(bugprone-use-after-move)
    EXPECT_TRUE(array.Values().empty());
    EXPECT_EQ(array[1], 0u);
    array[2] = 6;
    EXPECT_NE(array.MutationIdentity(), 0u);
    EXPECT_EQ(array[2], 6u);
    EXPECT_EQ(array[1], 0u);
}

// A burst reserves its identities at once; the values must be those the same number of single calls hands
// out, also when the reservation crosses the per-thread block (256 identities) once or several times.
TEST(PicaSharedArray, IdentitiesTakenAtOnceAreThoseOfSingleCalls) {
    for (const std::uint64_t count : {1u, 2u, 255u, 256u, 257u, 513u, 1000u}) {
        const std::uint64_t before = NextMutationIdentity();
        const std::uint64_t last = NextMutationIdentities(count);
        EXPECT_EQ(last, before + count) << count;
        EXPECT_EQ(NextMutationIdentity(), last + 1) << count;
    }
}

TEST(PicaSharedArray, MutableValuesCopiesSharedStorageAndTakesTheGivenIdentity) {
    WexorPicaSharedWordArray array;
    array[3] = 7;
    const WexorPicaSharedWordArray copy = array;
    const std::uint64_t copy_identity = copy.MutationIdentity();
    const std::uint64_t identity = NextMutationIdentity();
    array.MutableValues(identity)[4] = 8;
    EXPECT_EQ(array.MutationIdentity(), identity);
    EXPECT_FALSE(copy.SharesStorageWith(array));
    EXPECT_EQ(copy.MutationIdentity(), copy_identity);
    EXPECT_EQ(copy[4], 0u);
    EXPECT_EQ(array[3], 7u);
    EXPECT_EQ(std::as_const(array)[4], 8u);

    // The sole owner writes in place; a moved-from array gets storage of its own again.
    const auto* storage = array.Values().data();
    array.MutableValues(NextMutationIdentity())[5] = 1;
    EXPECT_EQ(array.Values().data(), storage);
    WexorPicaSharedWordArray target = std::move(array);
    const std::uint64_t fresh = NextMutationIdentity();
    array.MutableValues(fresh)[0] = 2;  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(array.MutationIdentity(), fresh);
    EXPECT_EQ(std::as_const(array)[0], 2u);
    EXPECT_EQ(std::as_const(array)[3], 0u);
    EXPECT_EQ(std::as_const(target)[3], 7u);
}

TEST(PicaShaderState, CopySharesAndMoveAssignmentEmptiesTheSource) {
    WexorPicaShaderState state;
    EXPECT_NE(state.program.MutationIdentity(), state.swizzles.MutationIdentity());
    state.program[0] = 0xAB;
    state.float_uniforms[3] = {1, 2, 3, 4};
    state.program_word_count = 1;

    WexorPicaShaderState copy = state;
    EXPECT_TRUE(copy.program.SharesStorageWith(state.program));
    EXPECT_TRUE(copy.swizzles.SharesStorageWith(state.swizzles));

    WexorPicaShaderState target;
    target = std::move(state);
    EXPECT_TRUE(target.program.SharesStorageWith(copy.program));
    EXPECT_EQ(state.program.MutationIdentity(), 0u);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(state.swizzles.MutationIdentity(), 0u);
    EXPECT_EQ(target.float_uniforms[3][2], 3.0f);
    EXPECT_EQ(target.program_word_count, 1u);
}

TEST(PicaDrawPacket, DefaultCopyMoveAndDestroy) {
    WexorPicaDrawPacket packet;
    EXPECT_EQ(packet.lighting_luts, nullptr);
    EXPECT_EQ(packet.composition_domain, WexorPicaCompositionDomain::Unknown);
    EXPECT_FALSE(packet.indexed);
    EXPECT_EQ(packet.light_binding, Frelk::RendererDuomar::PicaNativeLightBinding{});
    EXPECT_NE(packet.vertex_shader.program.MutationIdentity(), packet.geometry_shader.program.MutationIdentity());

    packet.lighting_luts = std::make_shared<WexorPicaLightingLutState>();
    // The snapshot types belong to the scene environment; any owner will do to watch the sharing.
    const auto owner = std::make_shared<int>(1);
    packet.light_binding.waterBodies = std::shared_ptr<const Frelk::RendererDuomar::PicaSceneWaterBodies>(
        owner, reinterpret_cast<const Frelk::RendererDuomar::PicaSceneWaterBodies*>(owner.get()));
    packet.registers[0x22E] = 1;

    WexorPicaDrawPacket copy = packet;
    EXPECT_EQ(copy.lighting_luts, packet.lighting_luts);
    EXPECT_EQ(copy.light_binding, packet.light_binding);
    EXPECT_TRUE(copy.vertex_shader.program.SharesStorageWith(packet.vertex_shader.program));
    EXPECT_EQ(copy.registers[0x22E], 1u);

    WexorPicaDrawPacket moved = std::move(packet);
    EXPECT_EQ(packet.lighting_luts, nullptr);  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(packet.light_binding.waterBodies, nullptr);
    EXPECT_EQ(packet.vertex_shader.program.MutationIdentity(), 0u);
    EXPECT_EQ(moved.lighting_luts, copy.lighting_luts);
    EXPECT_EQ(owner.use_count(), 3);  // ours, the copy's and the moved packet's
                                      // Destroying the moved-from packet (at scope end) must be valid.
}

TEST(PicaDrawPacket, FogAndProcTexTablesFormOneContiguousBlock) {
    WexorPicaDrawPacket packet;
    const auto* fog = reinterpret_cast<const std::uint8_t*>(packet.fog_lut.data());
    const auto* proctex = reinterpret_cast<const std::uint8_t*>(&packet.proctex_luts);
    EXPECT_EQ(proctex - fog, 128 * 4);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(packet.proctex_luts.color_difference.data()) + 256 * 4 - fog,
              1024 * 4);
}

TEST(PicaCanonicalHash, KnownVectors) {
    const std::uint8_t zero = 0;
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(HashWexorPicaCanonicalBytes({}), 0x14650fb0739d0383ull);
    EXPECT_EQ(HashWexorPicaCanonicalBytes({&zero, 1}), 0x44bd2bd473ccf799ull);
    EXPECT_EQ(HashWexorPicaCanonicalBytes(abc), 0xe16801510db89efdull);
    // The word-at-a-time path must agree with the byte path around zero words.
    std::vector<std::uint8_t> bytes(19, 0);
    bytes[9] = 0x5A;
    std::uint64_t expected = 0x14650fb0739d0383ull;
    for (std::uint8_t b : bytes)
        expected = (expected ^ b) * 0x100000001b3ull;
    EXPECT_EQ(HashWexorPicaCanonicalBytes(bytes), expected);
}

TEST(PicaLightingLutHash, AllZeroTablesAndWordByteOrder) {
    WexorPicaLightingLutState state;
    // FNV-1a 64 over 24,576 zero bytes from the basis 0x14650fb0739d0383 (python3 reference).
    EXPECT_EQ(ComputeWexorPicaLightingLutContentHash(state), 0x011a3fe290018383ull);

    // Words hash as little-endian bytes, word 0 first.
    state.lut_words[0] = 0x04030201;
    std::vector<std::uint8_t> bytes(24576, 0);
    bytes[0] = 1, bytes[1] = 2, bytes[2] = 3, bytes[3] = 4;
    EXPECT_EQ(ComputeWexorPicaLightingLutContentHash(state), HashWexorPicaCanonicalBytes(bytes));
    EXPECT_NE(ComputeWexorPicaLightingLutContentHash(state), 0x011a3fe290018383ull);
}

}  // namespace
