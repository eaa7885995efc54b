// Draw packets, the copy-on-write state they share, and the canonical hashes.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>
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

// Shared blocks against plain arrays over random copies, moves, writes of new bytes and of the bytes held,
// bursts under one identity, assignments and resets: every block reads as its plain array, so a write never
// reaches another block; a block no one else holds is written in place; every write leaves an identity
// never held before; and two blocks with one identity (other than the empty block's 0) read the same.
TEST(PicaSharedBlock, AgreesWithPlainArraysAndEqualIdentitiesMeanEqualContents) {
    using Block = std::array<std::uint32_t, 8>;
    constexpr std::size_t kBlocks = 5;
    std::vector<WexorPicaSharedBlock<Block>> blocks(kBlocks);
    std::vector<Block> plain(kBlocks);
    std::set<std::uint64_t> seen;
    std::mt19937 random(0x5B10Cu);
    for (int step = 0; step < 5000; ++step) {
        const std::size_t a = random() % kBlocks;
        const std::size_t b = random() % kBlocks;
        const std::size_t index = random() % 8;
        const auto owned = [&] {
            for (std::size_t other = 0; other < kBlocks; ++other) {
                if (other != a && blocks[a].SharesStorageWith(blocks[other])) {
                    return false;
                }
            }
            return blocks[a].MutationIdentity() != 0;
        };
        const auto written = [&](bool in_place, const std::uint32_t* before) {
            EXPECT_TRUE(seen.insert(blocks[a].MutationIdentity()).second) << step;
            EXPECT_EQ(blocks[a].data() == before, in_place) << step;
        };
        switch (random() % 7) {
            case 0:
                blocks[a] = blocks[b];
                plain[a] = plain[b];
                break;
            case 1:
                if (a != b) {
                    blocks[a] = std::move(blocks[b]);
                    plain[a] = plain[b];
                    plain[b] = Block{};
                    EXPECT_EQ(blocks[b].MutationIdentity(), 0u);  // NOLINT(bugprone-use-after-move)
                }
                break;
            case 2:
            case 3: {  // one word, new or the one held
                const std::uint32_t value =
                    random() % 2 == 0 ? plain[a][index] : static_cast<std::uint32_t>(random() % 4);
                const bool in_place = owned();
                const std::uint32_t* before = blocks[a].data();
                blocks[a][index] = value;
                plain[a][index] = value;
                written(in_place, before);
                break;
            }
            case 4: {  // a burst of words under one identity
                const bool in_place = owned();
                const std::uint32_t* before = blocks[a].data();
                Block& values = blocks[a].Mutable(NextWexorPicaBlockIdentity());
                for (std::size_t k = index; k < 8; ++k) {
                    values[k] = plain[a][k] = static_cast<std::uint32_t>(random() % 4);
                }
                written(in_place, before);
                break;
            }
            case 5: {
                Block values{};
                values[index] = static_cast<std::uint32_t>(random() % 4);
                const bool in_place = owned();
                const std::uint32_t* before = blocks[a].data();
                blocks[a] = values;
                plain[a] = values;
                written(in_place, before);
                break;
            }
            default:
                blocks[a] = WexorPicaSharedBlock<Block>();
                plain[a] = Block{};
                break;
        }
        for (std::size_t k = 0; k < kBlocks; ++k) {
            ASSERT_EQ(blocks[k].Get(), plain[k]) << step << " block " << k;
            for (std::size_t other = k + 1; other < kBlocks; ++other) {
                if (blocks[k].MutationIdentity() != 0 &&
                    blocks[k].MutationIdentity() == blocks[other].MutationIdentity()) {
                    ASSERT_EQ(plain[k], plain[other]) << step;
                }
            }
        }
    }
}

// An empty block reads as zeros with identity 0 and allocates nothing; a packet copy shares its blocks.
TEST(PicaSharedBlock, EmptyBlocksReadAsZerosAndPacketCopiesShareTheirBlocks) {
    WexorPicaDrawPacket packet;
    EXPECT_EQ(packet.fog_lut.MutationIdentity(), 0u);
    EXPECT_EQ(packet.fog_lut.Get(), WexorPicaFogLut{});
    EXPECT_FALSE(packet.fog_lut.SharesStorageWith(WexorPicaDrawPacket().fog_lut));
    packet.fog_lut[3] = 7;
    packet.vertex_shader.float_uniforms[2] = {1.0f, 2.0f, 3.0f, 4.0f};
    packet.default_attributes[0] = {0.5f, 0.5f, 0.5f, 1.0f};
    packet.proctex_luts.Mutable().color[9] = 11;
    const WexorPicaDrawPacket copy = packet;
    EXPECT_TRUE(copy.fog_lut.SharesStorageWith(packet.fog_lut));
    EXPECT_TRUE(copy.vertex_shader.float_uniforms.SharesStorageWith(packet.vertex_shader.float_uniforms));
    EXPECT_TRUE(copy.default_attributes.SharesStorageWith(packet.default_attributes));
    EXPECT_TRUE(copy.proctex_luts.SharesStorageWith(packet.proctex_luts));
    EXPECT_EQ(copy.fog_lut[3], 7u);
    EXPECT_EQ(copy.proctex_luts->color[9], 11u);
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

TEST(PicaDrawPacket, FogAndProcTexTablesHoldTheirWordsInOrder) {
    WexorPicaDrawPacket packet;
    const auto* fog = reinterpret_cast<const std::uint8_t*>(packet.fog_lut.data());
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(packet.fog_lut.end()) - fog, 128 * 4);
    const WexorPicaProcTexLutState& tables = packet.proctex_luts;
    const auto* proctex = reinterpret_cast<const std::uint8_t*>(&tables);
    EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(tables.color_difference.data()) + 256 * 4 - proctex, 896 * 4);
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
