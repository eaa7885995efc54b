// Register writes: the register file, shader uploads, look-up tables and draw triggers.

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/pica/support/PicaCommandListBuilder.h"
#include "tests/pica/support/PicaFloatEncoders.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"
#include "tests/pica/support/RecordingPacketSink.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/frontend/WexorPicaRegisterEffects.h"
#include "runtime/pica/decoding/WexorPicaFloat24.h"

namespace {

using namespace WexorNativeGame;
using wexor::test::PicaCommandListBuilder;
using wexor::test::RecordingPacketSink;
using wexor::test::SubmitList;

// Submission address RunList uses for its lists. It comes back as the first field of each
// register-write record, so the history test compares against it.
constexpr std::uint32_t kList = 0x18000000;

// Lets the tests compare bit patterns instead of float values: == would treat -0 and +0 as equal
// and would fail on a NaN even when its payload is right.
std::uint32_t Bits(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// value() throws on an empty optional, so this is for ids below 0x300. A test that probes beyond
// the register file has to call ReadPicaRegister itself and look at the optional.
std::uint32_t Reg(const WexorNativePicaFrontend& frontend, std::uint16_t id) {
    return frontend.ReadPicaRegister(id).value();
}

// A failed ASSERT in a void helper returns from the helper alone. The calling test records the
// failure but carries on with its own checks, so several failures after a rejected list can share
// that one cause.
void RunList(WexorNativePicaFrontend& frontend, const PicaCommandListBuilder& list) {
    std::string error;
    ASSERT_TRUE(SubmitList(frontend, list, kList, &error)) << error;
}

TEST(PicaFloat24, DecodesSingleValues) {
    struct Case {
        std::uint32_t value;
        std::uint32_t expected_bits;
    };
    // The format has 1 sign bit, 7 exponent bits and 16 mantissa bits. Decoding adds 64 to the
    // exponent and shifts the mantissa left by 7. For 0x3EFFFF the exponent 62 becomes 126 and
    // 0xFFFF becomes 0x7FFF80, giving 0x3F7FFF80. The same rule holds for a zero exponent, so
    // 0x000001 becomes exponent 64 with mantissa 0x80, a normal number and not a denormal.
    const Case cases[] = {
        {0x3F0000, 0x3F800000},                            // 1.0
        {0xBF0000, 0xBF800000},                            // -1.0
        {0x400000, 0x40000000},                            // 2.0
        {0x000000, 0x00000000},                            // +0
        {0x800000, 0x80000000},                            // -0
        {0x7F0000, 0x7F800000},                            // exponent 127 is infinity
        {0x7F0001, 0x7F800080},                            // ... or NaN with the mantissa kept
        {0x000001, 0x20000080},                            // zero exponent, non-zero mantissa: no flush
        {0x3EFFFF, 0x3F7FFF80}, {0xFF123456, 0x291A2B00},  // bits above 23 are ignored
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bits(DecodeWexorPicaFloat24(c.value)), c.expected_bits) << std::hex << c.value;
    }
}

TEST(PicaFloat24, UnpacksFourValuesFromThreeWords) {
    // x = 0x3F0000, y = 0x4000AB, z = 0xBF1234, w = 0x3E0000.
    const auto v = DecodePackedFloat24(0x3E0000BF, 0x12344000, 0xAB3F0000);
    // The first word carries w in its top 24 bits and the high byte of z below it. The second has
    // the low half of z, then the high half of y, and the third the low byte of y, then x. So y is
    // 0x4000 from the second word joined with 0xAB from the third, and the result is returned in
    // x, y, z, w order.
    EXPECT_EQ(Bits(v[0]), 0x3F800000u);
    EXPECT_EQ(Bits(v[1]), 0x40005580u);
    EXPECT_EQ(Bits(v[2]), 0xBF891A00u);
    EXPECT_EQ(Bits(v[3]), 0x3F000000u);
}

// The encoders supply inputs to other tests, so they are held to literal constants here and not to
// the decoder. A mistake shared by encoder and decoder would otherwise cancel out in a round trip.
TEST(PicaTestEncoders, MatchKnownEncodings) {
    EXPECT_EQ(wexor::test::EncodeFloat24(1.0f), 0x3F0000u);
    EXPECT_EQ(wexor::test::EncodeFloat24(-2.0f), 0xC00000u);
    EXPECT_EQ(wexor::test::EncodeBinary16(1.0f), 0x3C00u);
    EXPECT_EQ(wexor::test::EncodeBinary16(-1.0f), 0xBC00u);
    EXPECT_EQ(wexor::test::EncodeBinary16(std::numeric_limits<float>::infinity()), 0x7C00u);
    // 2^-24 is the smallest binary16 subnormal, so it must come out as mantissa 1 with a zero
    // exponent and must not be flushed to zero.
    EXPECT_EQ(wexor::test::EncodeBinary16(0x1p-24f), 0x0001u);
    EXPECT_EQ(wexor::test::EncodeFloat20(1.0f), 0x3F000u);
    // The vector (1, 2, -1, 0.5) packs with w first: 0x3E0000 for 0.5, then the 0xBF that starts
    // -1.0. The upload tests below use these three words as literals, so this check also vouches
    // for their input.
    const auto words = wexor::test::PackFloat24Vector(1.0f, 2.0f, -1.0f, 0.5f);
    EXPECT_EQ(words[0], 0x3E0000BFu);
    EXPECT_EQ(words[1], 0x00004000u);
    EXPECT_EQ(words[2], 0x003F0000u);
}

TEST(PicaTestEncoders, RegisterStateBuilderWritesRunsOfSetRegisters) {
    wexor::test::PicaRegisterStateBuilder state;
    state.Set(0x100, 5).SetFloat24(0x101, 1.0f).SetBinary16Pair(0x140, 1.0f, -1.0f).SetFloat20(0x14A, 1.0f);
    PicaCommandListBuilder list;
    state.AppendTo(list);
    // The neighbours 0x100 and 0x101 share one header: value, header, value and a padding word
    // make four. 0x140 and 0x14A stand alone at two words each, for a total of eight.
    EXPECT_EQ(list.Words().size(), 8u);  // one burst of two (with padding), two single writes
    WexorNativePicaFrontend frontend;
    RunList(frontend, list);
    EXPECT_EQ(Reg(frontend, 0x100), 5u);
    EXPECT_EQ(Reg(frontend, 0x101), 0x3F0000u);
    // The first value of a binary16 pair goes to the low half: 0x3C00 for 1.0 below 0xBC00 for
    // -1.0.
    EXPECT_EQ(Reg(frontend, 0x140), 0xBC003C00u);
    EXPECT_EQ(Reg(frontend, 0x14A), 0x3F000u);
    // The padding word after the burst must not spill into the register that follows the run.
    EXPECT_EQ(Reg(frontend, 0x102), 0u);
}

TEST(PicaRegisterWrite, PowerOnValues) {
    WexorNativePicaFrontend frontend;
    EXPECT_EQ(Reg(frontend, 0x020), 0x12345678u);
    EXPECT_EQ(Reg(frontend, 0x030), 0xFFFFFFF0u);
    EXPECT_EQ(Reg(frontend, 0x034), 1u);
    EXPECT_EQ(Reg(frontend, 0x000), 0u);
    // Compared as an optional, so this passes only if the last register exists and holds zero. The
    // next id, 0x300, must give an empty optional and not a zero.
    EXPECT_EQ(frontend.ReadPicaRegister(0x2FF), 0u);
    EXPECT_FALSE(frontend.ReadPicaRegister(0x300).has_value());
    ASSERT_NE(frontend.LightingLuts(), nullptr);
    // The tables exist from the start, but their hash is not computed until a draw needs it.
    EXPECT_FALSE(frontend.LightingLuts()->content_hash_valid);
}

TEST(PicaRegisterWrite, ByteEnableMergesAndHistoryRecordsBothValues) {
    struct Case {
        std::uint8_t mask;
        std::uint32_t expected;
    };
    // Each mask bit enables one byte, bit 0 the lowest. Mask 0x5 takes bytes 0 and 2 of 0xAABBCCDD
    // and keeps the others of 0x11223344, which gives 0x11BB33DD. Mask 0 changes nothing but still
    // leaves a record in the history.
    const Case cases[] = {{0x0, 0x11223344}, {0x1, 0x112233DD}, {0x3, 0x1122CCDD},
                          {0x5, 0x11BB33DD}, {0xA, 0xAA22CC44}, {0xF, 0xAABBCCDD}};
    for (const Case& c : cases) {
        WexorNativePicaFrontend frontend;
        PicaCommandListBuilder list;
        list.Write(0x100, 0x11223344);
        list.Write(0x100, 0xAABBCCDD, c.mask);
        list.Write(0x345, 0x77, 0x3);  // beyond the register file
        RunList(frontend, list);
        EXPECT_EQ(Reg(frontend, 0x100), c.expected) << int(c.mask);
        const auto& history = frontend.PendingRegisterWrites();
        ASSERT_EQ(history.size(), 3u);
        // A record holds the list address, the word position of the write, the id, the mask,
        // whether the id lies inside the register file, the word as sent and the merged result. A
        // single write takes two list words, so the second one starts at 2 and the third at 4. An
        // id outside the file has no old value to merge with, so both value fields hold 0x77.
        EXPECT_EQ(history[1], (WexorPicaRegisterWrite{kList, 2, 0x100, c.mask, true, 0xAABBCCDD, c.expected}));
        EXPECT_EQ(history[2], (WexorPicaRegisterWrite{kList, 4, 0x345, 0x3, false, 0x77, 0x77}));
    }
}

TEST(PicaRegisterWrite, LookUpTableUploads) {
    // Each case: index register setup, data writes, then the table entry and index value to expect.
    WexorNativePicaFrontend frontend;
    PicaCommandListBuilder list;
    // Fog: a mask-0 data write uploads the previous data word again and still advances.
    list.Write(0x0E6, 0xABCD0005);
    // The index starts at 5 and three data writes follow, filling entries 5, 6 and 7 and leaving
    // the index at 8. Entry 6 gets 0x1234 and not 0x9999 because mask 0 keeps the old register
    // content and the upload uses the merged value.
    list.Write(0x0E8, 0x1234);
    list.Write(0x0E8, 0x9999, 0x0);
    // Fog index wraps its low 16 bits at 65536 while storing at index & 0x7F.
    list.Write(0x0E9, 0x0);
    // Procedural texture: table 4, entry 255, two words -> color[255] then color[0].
    list.Write(0x0AF, 0x4FF);
    list.Burst(0x0B0, {0xC255, 0xC000}, false);
    // Noise at entry 200 stores into entry 72 and the index advances to 201.
    list.Write(0x0AF, 0x0C8);
    list.Write(0x0B3, 0x2222);
    RunList(frontend, list);

    EXPECT_EQ(frontend.FogLut()[5], 0x1234u);
    EXPECT_EQ(frontend.FogLut()[6], 0x1234u);
    EXPECT_EQ(frontend.FogLut()[7], 0u);  // the 0x0E9 write stored 0 at 7
    // Advancing touches the low half alone; the 0xABCD above it must survive.
    EXPECT_EQ(Reg(frontend, 0x0E6), 0xABCD0008u);
    EXPECT_EQ(frontend.ProcTexLuts().color[255], 0xC255u);
    EXPECT_EQ(frontend.ProcTexLuts().color[0], 0xC000u);
    EXPECT_EQ(frontend.ProcTexLuts().noise[72], 0x2222u);
    EXPECT_EQ(frontend.ProcTexLuts().noise[200 & 0x7F], 0x2222u);
    EXPECT_EQ(Reg(frontend, 0x0AF), 0x0C9u);
}

TEST(PicaRegisterWrite, ProcTexTableSelectsThatStoreNothingStillAdvance) {
    for (std::uint32_t table : {1u, 6u, 15u}) {
        WexorNativePicaFrontend frontend;
        PicaCommandListBuilder list;
        // The 0xFF in the top byte checks that advancing the entry from 0x10 to 0x11 leaves the
        // bits around it alone, the table select included.
        list.Write(0x0AF, 0xFF000000u | table << 8 | 0x10);
        list.Write(0x0B7, 0x55);
        RunList(frontend, list);
        EXPECT_EQ(Reg(frontend, 0x0AF), 0xFF000000u | table << 8 | 0x11);
        const auto& luts = frontend.ProcTexLuts();
        // These three tables have 128 entries each, while the two colour tables checked below have
        // 256, hence the separate loops.
        for (const auto* t : {luts.noise.data(), luts.color_map.data(), luts.alpha_map.data()}) {
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ(t[i], 0u);
        }
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(luts.color[i], 0u);
            ASSERT_EQ(luts.color_difference[i], 0u);
        }
    }
}

TEST(PicaRegisterWrite, FogIndexWrapsAt65536) {
    WexorNativePicaFrontend frontend;
    PicaCommandListBuilder list;
    // Bit 16 is set to catch a carry. The low half goes from 0xFFFF to 0 and bit 16 stays, giving
    // 0x00010000, where a plain 32-bit increment would give 0x00020000. The word itself lands at
    // 0xFFFF & 0x7F, the last entry.
    list.Write(0x0E6, 0x0001FFFF);
    list.Write(0x0EF, 0x42);
    RunList(frontend, list);
    EXPECT_EQ(frontend.FogLut()[0x7F], 0x42u);
    EXPECT_EQ(Reg(frontend, 0x0E6), 0x00010000u);
}

// A draw packet shares the front end's tables and does not copy them, so a later upload must not
// write into tables that a packet still holds. The three draws cover a first hash, a reuse without
// change and a copy after a real change.
TEST(PicaRegisterWrite, LightingTablesAreCopyOnWriteAndRehashedOnlyAfterChanges) {
    RecordingPacketSink sink;
    WexorNativePicaFrontend frontend(&sink);
    PicaCommandListBuilder list;
    list.Write(0x1C5, 0x2FF);  // table 2, entry 255
    list.Write(0x1C8, 0xDEAD);
    list.Write(0x22E, 1);       // draw: hashes and shares the tables
    list.Write(0x1C5, 0x1803);  // table 24: nothing stored
    list.Write(0x1CF, 0xBEEF);
    list.Write(0x22E, 1);       // same tables again
    list.Write(0x1C5, 0x17FF);  // table 23, entry 255: last word
    list.Write(0x1C9, 0xF00D);
    list.Write(0x22E, 1);
    RunList(frontend, list);

    const auto draws = sink.All<WexorPicaDrawPacket>();
    ASSERT_EQ(draws.size(), 3u);
    const auto& first = *draws[0].lighting_luts;
    // The tables lie end to end, 256 words each, so an entry is at table * 256 + entry. Table 23,
    // entry 255 is word 6143, the last one, and table 24 would start past the end.
    EXPECT_EQ(first.lut_words[2 * 256 + 255], 0xDEADu);
    EXPECT_TRUE(first.content_hash_valid);
    EXPECT_EQ(first.content_hash, ComputeWexorPicaLightingLutContentHash(first));
    // A select of 24 or more stores nothing and keeps the shared, hashed tables.
    EXPECT_EQ(draws[1].lighting_luts, draws[0].lighting_luts);
    // A real change copies: the earlier packet's tables are untouched.
    EXPECT_NE(draws[2].lighting_luts, draws[0].lighting_luts);
    EXPECT_EQ(first.lut_words[6143], 0u);
    EXPECT_EQ(draws[2].lighting_luts->lut_words[6143], 0xF00Du);
    EXPECT_EQ(draws[2].lighting_luts->lut_words[2 * 256 + 255], 0xDEADu);
    EXPECT_NE(draws[2].lighting_luts->content_hash, first.content_hash);
    // The entry wraps within its table; the table select never advances by itself.
    EXPECT_EQ(Reg(frontend, 0x1C5), 0x1700u);
}

TEST(PicaRegisterWrite, DefaultAttributes) {
    WexorNativePicaFrontend frontend;
    PicaCommandListBuilder list;
    list.Write(0x232, 3);
    // x = 1.0, y = 2.0, z = -1.0, w = 0.5 packed into three words
    list.Burst(0x233, {0x3E0000BF, 0x00004000, 0x003F0000}, true);
    // With index 15 the three words are taken, as the empty queue shows, but no default attribute
    // is stored and the index stays at 15. The loop below confirms that slot 15 itself is still
    // zero.
    list.Write(0x232, 15);
    list.Burst(0x233, {0x3E0000BF, 0x00004000, 0x003F0000}, true);
    RunList(frontend, list);
    EXPECT_EQ(frontend.DefaultAttributes()[3], (WexorPicaVec4{1.0f, 2.0f, -1.0f, 0.5f}));
    EXPECT_EQ(Reg(frontend, 0x232), 15u);
    EXPECT_EQ(frontend.DefaultAttributeQueue().count, 0u);
    for (int i = 0; i < 16; ++i) {
        if (i != 3) {
            EXPECT_EQ(frontend.DefaultAttributes()[i], (WexorPicaVec4{})) << i;
        }
    }

    // Index 4 after a full vector at 3; rewriting the index mid-vector empties the queue.
    WexorNativePicaFrontend second;
    PicaCommandListBuilder list2;
    list2.Write(0x232, 3);
    list2.Burst(0x233, {0x3E0000BF, 0x00004000, 0x003F0000}, true);
    // One word of a vector is left in the queue on purpose. If the index write did not discard it,
    // it would join the first two words of the next burst and slot 9 would get a shifted vector.
    // The shader uniform queues behave the other way and keep their words.
    list2.Write(0x233, 0x3E0000BF);
    list2.Write(0x232, 9);  // drops the half vector
    list2.Burst(0x233, {0x3E0000BF, 0x00004000, 0x003F0000}, false);
    RunList(second, list2);
    EXPECT_EQ(second.DefaultAttributes()[4], (WexorPicaVec4{}));
    EXPECT_EQ(second.DefaultAttributes()[9], (WexorPicaVec4{1.0f, 2.0f, -1.0f, 0.5f}));
    EXPECT_EQ(Reg(second, 0x232), 10u);
}

TEST(PicaRegisterWrite, FloatUniformUploads) {
    WexorNativePicaFrontend frontend;
    PicaCommandListBuilder list;
    // 24-bit mode at index 95: stored, the index becomes 96; the next vector is discarded, index 97.
    list.Write(0x2C0, 95);
    list.Burst(0x2C1, {0x3E0000BF, 0x00004000, 0x003F0000}, false);
    list.Burst(0x2C1, {0x3E0000BF, 0x00004000, 0x003F0000}, false);
    RunList(frontend, list);
    EXPECT_EQ(frontend.VertexShader().float_uniforms[95], (WexorPicaVec4{1.0f, 2.0f, -1.0f, 0.5f}));
    EXPECT_EQ(Reg(frontend, 0x2C0), 97u);

    // 32-bit mode keeps bit 31, takes words in reverse order and wraps 127 to 0.
    PicaCommandListBuilder list2;
    list2.Write(0x2C0, 0x80000000u | 10);
    // Bit 31 of the index register selects 32-bit mode, in which a vector takes four words, w
    // first. The words go in as raw bits, so w must still read 0x7FC00001 afterwards.
    list2.Burst(0x2C1, {0x7FC00001, Bits(3.0f), Bits(2.0f), Bits(1.0f)}, true);  // a NaN payload survives
    list2.Write(0x2C0, 0x80000000u | 127);
    list2.Burst(0x2C1, {1, 2, 3, 4}, false);
    RunList(frontend, list2);
    const auto& u = frontend.VertexShader().float_uniforms[10];
    EXPECT_EQ(Bits(u[0]), Bits(1.0f));
    EXPECT_EQ(Bits(u[1]), Bits(2.0f));
    EXPECT_EQ(Bits(u[2]), Bits(3.0f));
    EXPECT_EQ(Bits(u[3]), 0x7FC00001u);
    // The index goes from 127 to 0 with the mode bit still set. Losing bit 31 here would make the
    // next upload read its words as packed 24-bit values.
    EXPECT_EQ(Reg(frontend, 0x2C0), 0x80000000u);
    EXPECT_EQ(frontend.VertexUniformQueue().count, 0u);
}

// The index is read when a vector completes, not when its first word arrives. Two words are queued
// under index 4 and the third arrives under 40, so the whole vector lands in 40 and 4 stays zero.
TEST(PicaRegisterWrite, RewritingTheUniformIndexMidVectorKeepsTheQueue) {
    WexorNativePicaFrontend frontend;
    PicaCommandListBuilder list;
    list.Write(0x290, 4);
    list.Burst(0x291, {0x3E0000BF, 0x00004000}, false);
    list.Write(0x290, 40);
    list.Write(0x298, 0x003F0000);
    RunList(frontend, list);
    EXPECT_EQ(frontend.GeometryShader().float_uniforms[4], (WexorPicaVec4{}));
    EXPECT_EQ(frontend.GeometryShader().float_uniforms[40], (WexorPicaVec4{1.0f, 2.0f, -1.0f, 0.5f}));
    EXPECT_EQ(Reg(frontend, 0x290), 41u);
}

TEST(PicaRegisterWrite, SwitchingTo24BitModeAfterThree32BitWordsCompletesWithoutOverrun) {
    WexorNativePicaFrontend frontend;
    PicaCommandListBuilder list;
    list.Write(0x2C0, 0x80000000u | 7);
    list.Burst(0x2C1, {0x3E0000BF, 0x00004000, 0x003F0000}, false);
    list.Write(0x2C0, 7);  // 24-bit mode with three words already queued
    // Three words are already enough for a 24-bit vector, but completion is checked when a word
    // arrives, so this write triggers it. Its own value does not show up in the result, and it
    // must not stay queued either, or the burst that follows would land in uniform 8 shifted by
    // one word.
    list.Write(0x2C1, 0x11111111);
    list.Burst(0x2C1, {0x3E0000BF, 0x00004000, 0x003F0000}, false);
    RunList(frontend, list);
    // The fourth word completes the vector from the three queued words; uploads then continue normally.
    EXPECT_EQ(frontend.VertexShader().float_uniforms[7], (WexorPicaVec4{1.0f, 2.0f, -1.0f, 0.5f}));
    EXPECT_EQ(frontend.VertexShader().float_uniforms[8], (WexorPicaVec4{1.0f, 2.0f, -1.0f, 0.5f}));
    EXPECT_EQ(Reg(frontend, 0x2C0), 9u);
}

TEST(PicaRegisterWrite, ProgramAndSwizzleUploadsStopAt4096) {
    WexorNativePicaFrontend frontend;
    PicaCommandListBuilder list;
    list.Write(0x2CB, 4095);
    // The first word fills slot 4095 and moves the index to 4096. The other two find no room: they
    // are dropped and the index stays at 4096.
    list.Burst(0x2CC, {0xAAAA, 0xBBBB, 0xCCCC}, false);
    list.Write(0x2D5, 10);
    list.Burst(0x2D6, {0x1, 0x2}, true);
    RunList(frontend, list);
    const auto& vs = frontend.VertexShader();
    EXPECT_EQ(vs.program[4095], 0xAAAAu);
    EXPECT_EQ(Reg(frontend, 0x2CB), 4096u);
    EXPECT_EQ(vs.program_word_count, 4096u);
    EXPECT_EQ(vs.swizzles[10], 1u);
    EXPECT_EQ(vs.swizzles[11], 2u);
    // The word count is one past the last slot written, not the number of words uploaded: two
    // words at 10 and 11 give 12.
    EXPECT_EQ(vs.swizzle_word_count, 12u);
    EXPECT_EQ(Reg(frontend, 0x2D5), 12u);
}

TEST(PicaRegisterWrite, VertexUploadsMirrorIntoTheGeometryStageOnlyWhenItIsUnused) {
    struct Case {
        std::uint32_t reg244;
        std::uint32_t reg229;
        bool mirrored;
    };
    // Mirroring needs bit 0 of 0x244 and the low two bits of 0x229 to be clear. The second case
    // sets the remaining bits of both registers to show that they are ignored, and the last three
    // set one deciding bit each.
    const Case cases[] = {{0, 0, true}, {0xFFFFFFFE, 0xFFFFFFFC, true}, {1, 0, false}, {0, 1, false}, {0, 2, false}};
    for (const Case& c : cases) {
        WexorNativePicaFrontend frontend;
        PicaCommandListBuilder list;
        list.Write(0x244, c.reg244);
        list.Write(0x229, c.reg229);
        // Differs from the vertex index 5 on purpose: a mirrored word must go to the slot the
        // vertex stage used, and this index must still read 3 at the end.
        list.Write(0x29B, 3);  // geometry program index
        list.Write(0x2CB, 5);
        list.Write(0x2CC, 0x1234);
        list.Write(0x2D5, 6);
        list.Write(0x2D6, 0x5678);
        // One bit per boolean uniform: 0x8001 sets 0 and 15 and clears those between, which is why
        // uniform 1 is checked to be false.
        list.Write(0x2B0, 0x8001);
        list.Write(0x2B2, 0x00112233);
        list.Write(0x2C0, 2);
        list.Burst(0x2C1, {0x3E0000BF, 0x00004000, 0x003F0000}, false);
        RunList(frontend, list);
        const auto& gs = frontend.GeometryShader();
        const auto& vs = frontend.VertexShader();
        EXPECT_EQ(vs.program[5], 0x1234u);
        EXPECT_EQ(gs.program[5], c.mirrored ? 0x1234u : 0u) << c.reg244 << "," << c.reg229;
        EXPECT_EQ(gs.program_word_count, c.mirrored ? 6u : 0u);
        EXPECT_EQ(gs.swizzles[6], c.mirrored ? 0x5678u : 0u);
        EXPECT_EQ(gs.boolean_uniforms[15], c.mirrored);
        EXPECT_EQ(gs.boolean_uniforms[0], c.mirrored);
        EXPECT_FALSE(vs.boolean_uniforms[1]);
        EXPECT_EQ(gs.integer_uniforms[1], c.mirrored ? 0x00112233u : 0u);
        EXPECT_EQ(gs.float_uniforms[2][0], c.mirrored ? 1.0f : 0.0f);
        // Only the vertex stage's index registers advance.
        EXPECT_EQ(Reg(frontend, 0x2CB), 6u);
        EXPECT_EQ(Reg(frontend, 0x29B), 3u);
        EXPECT_EQ(Reg(frontend, 0x2C0), 3u);
        EXPECT_EQ(Reg(frontend, 0x290), 0u);
    }
}

// What a side effect can change, by value; shared arrays by their identities, which every write renews.
struct FrontendFingerprint {
    std::array<std::uint32_t, kWexorPicaRegisterCount> registers{};
    // An identity changes even when a write stores the value already there, so a zero written over
    // a zero still counts as a change. Comparing contents would miss it.
    std::vector<std::uint64_t> identities;
    std::vector<std::uint8_t> values;

    explicit FrontendFingerprint(const WexorNativePicaFrontend& frontend) : registers(frontend.PicaRegisters()) {
        // Appends the raw bytes of a value, so the comparison is bitwise and a uniform holding a
        // NaN still equals itself. Fingerprints line up because each one adds the same members in
        // the same order; a new member goes at the same point for all of them.
        const auto add = [&](const auto& value) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
            values.insert(values.end(), bytes, bytes + sizeof(value));
        };
        for (const WexorPicaShaderState* stage : {&frontend.VertexShader(), &frontend.GeometryShader()}) {
            identities.push_back(stage->program.MutationIdentity());
            identities.push_back(stage->swizzles.MutationIdentity());
            add(stage->float_uniforms.Get());
            add(stage->integer_uniforms);
            add(stage->boolean_uniforms);
            add(stage->program_word_count);
            add(stage->swizzle_word_count);
        }
        for (const auto* queue :
             {&frontend.VertexUniformQueue(), &frontend.GeometryUniformQueue(), &frontend.DefaultAttributeQueue()}) {
            add(queue->words);
            add(queue->count);
        }
        add(frontend.FogLut());
        add(frontend.ProcTexLuts());
        add(frontend.DefaultAttributes());
        add(frontend.LightingLuts()->lut_words);
        add(frontend.LightingLuts()->content_hash_valid);
    }

    // Compares registers, identities and bytes. The registers are included because an upload
    // advances its index register, which is a change even if the data word was dropped.
    bool operator==(const FrontendFingerprint&) const = default;
};

// Writes the effect table calls plain are stored without running the side-effect step, which must then have
// had nothing to do for them: run it anyway on each, from front ends mid-upload in either stage, mirrored
// or not, and nothing may change. Every shader-stage register the table keeps changes something in a fresh
// front end.
TEST(PicaRegisterWrite, RegistersWithoutSideEffectsAreExactlyThoseTheTableCallsPlain) {
    // A vector begun in each stage, program and swizzle indices set (one near the end), a default attribute
    // begun and the table indices set.
    const auto mid_upload = [](std::uint32_t geometry_select) {
        PicaCommandListBuilder list;
        // The order matters. 0x229 comes first because it decides whether the vertex uploads are
        // mirrored, and each index register precedes its data: a later write to 0x232, for
        // example, would drop the default attribute word already queued.
        const std::pair<std::uint16_t, std::uint32_t> writes[] = {{0x229, geometry_select},
                                                                  {0x2C0, 0x80000000u | 5},
                                                                  {0x2C1, 0x3F800000},
                                                                  {0x290, 7},
                                                                  {0x291, 0x3E0000BF},
                                                                  {0x2CB, 4094},
                                                                  {0x2D5, 17},
                                                                  {0x29B, 3},
                                                                  {0x2A5, 9},
                                                                  {0x232, 2},
                                                                  {0x233, 0x3E0000BF},
                                                                  {0x0AF, 0x300},
                                                                  {0x0E6, 4},
                                                                  {0x1C5, 0x105}};
        for (const auto& [id, value] : writes) {
            list.Write(id, value);
        }
        return list;
    };
    // A fresh front end, one in the middle of uploads with mirroring on, and the same with
    // mirroring off, since bit 1 of 0x229 is set by the value 2.
    const PicaCommandListBuilder starts[] = {PicaCommandListBuilder{}, mid_upload(0), mid_upload(2)};
    for (const PicaCommandListBuilder& start : starts) {
        WexorNativePicaFrontend frontend;
        RunList(frontend, start);
        for (std::uint16_t id = 0; id < kWexorPicaRegisterCount; ++id) {
            const bool stage = kVertexStage.Contains(id) || kGeometryStage.Contains(id);
            // Registers that have side effects outside the two shader stages are left out; this
            // test makes no statement about them.
            if (kRegisterHasSideEffects[id] && !stage) {
                continue;
            }
            bool changed = false;
            // One value is not enough: writing zero to boolean uniforms that are already zero
            // changes nothing, while all ones does. The register counts as changing if at least
            // one of the three values has an effect.
            for (const std::uint32_t value : {0u, 0x5A5A5A5Au, 0xFFFFFFFFu}) {
                const FrontendFingerprint before(frontend);
                // Called directly, without storing the value in the register file first. A
                // register that differs afterwards was therefore changed by the side effect
                // itself.
                frontend.ApplyShaderRegisterSideEffects(id, value);
                changed = changed || !(FrontendFingerprint(frontend) == before);
            }
            if (!kRegisterHasSideEffects[id]) {
                EXPECT_FALSE(changed) << std::hex << id;
            } else if (&start == &starts[0]) {
                EXPECT_TRUE(changed) << std::hex << id;  // an upload past its end would store nothing
            }
        }
    }
}

TEST(PicaHardwareRegisters, OffsetsSizesAndRecords) {
    struct Case {
        std::uint32_t offset;
        std::size_t words;
        const char* error;  // null: success
    };
    // An offset must be a multiple of 4 and below 0x420000, and one call takes at most 32 words,
    // which is 0x80 bytes. 0xFFFFFFFC is aligned but far out of range, and adding a length to it
    // would wrap around. An empty write succeeds and records nothing.
    const Case cases[] = {
        {0x420000 - 4, 1, nullptr},
        {0x420000, 1, "PICA hardware register offset is invalid"},
        {0x2, 1, "PICA hardware register offset is invalid"},
        {0xFFFFFFFC, 1, "PICA hardware register offset is invalid"},
        {0x1000, 32, nullptr},
        {0x1000, 33, "PICA hardware register write exceeds 0x80 bytes"},
        {0x1000, 0, nullptr},
    };
    for (const Case& c : cases) {
        WexorNativePicaFrontend frontend;
        std::vector<std::uint32_t> values(c.words);
        for (std::size_t i = 0; i < c.words; ++i)
            values[i] = 0x100 + static_cast<std::uint32_t>(i);
        // A marker text: a successful call must leave the caller's string as it was.
        std::string error = "untouched";
        const bool ok = frontend.WriteHardwareRegisters(c.offset, values, &error);
        EXPECT_EQ(ok, c.error == nullptr) << std::hex << c.offset << " " << c.words;
        if (!ok) {
            EXPECT_EQ(error, c.error);
            EXPECT_TRUE(frontend.PendingWrites().empty());
            EXPECT_EQ(frontend.HardwareWriteCount(), 0u);
            continue;
        }
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(frontend.HardwareWriteCount(), c.words);
        ASSERT_EQ(frontend.PendingWrites().size(), c.words);
        // With no words, back() would be called on an empty vector and words - 1 would wrap
        // around.
        if (c.words > 0) {
            const auto last = frontend.PendingWrites().back();
            const std::uint32_t last_offset = c.offset + 4 * static_cast<std::uint32_t>(c.words - 1);
            // Words go to consecutive offsets 4 bytes apart, and the address is 0x1EB00000 plus
            // the offset. For 32 words at 0x1000 the last offset is 0x1000 + 4 * 31 = 0x107C, the
            // address 0x1EB0107C and the value 0x11F.
            EXPECT_EQ(last, (WexorPicaHardwareRegisterWrite{last_offset, 0x1EB00000 + last_offset, values.back()}));
            EXPECT_EQ(frontend.ReadHardwareRegister(last_offset), values.back());
        }
    }
    WexorNativePicaFrontend frontend;
    // The error pointer may be null, both when the write succeeds and when it is refused.
    EXPECT_TRUE(frontend.WriteHardwareRegisters(0x420000 - 4, std::vector<std::uint32_t>{7}, nullptr));
    EXPECT_EQ(frontend.PendingWrites()[0].address, 0x1EF1FFFCu);
    EXPECT_FALSE(frontend.WriteHardwareRegisters(0x420000, std::vector<std::uint32_t>{7}, nullptr));
}

TEST(PicaHardwareRegisters, MaskedWritesMergeAgainstTheLastValueOrZero) {
    WexorNativePicaFrontend frontend;
    const std::vector<std::uint32_t> values{0xAABBCCDD, 0x11223344};
    // These masks work per bit, unlike the per-byte enables of command lists: the result is (old &
    // ~mask) | (value & mask), with zero as the old value of an offset not yet written. At 0x24
    // that gives 0x11220000 first, then 0x112200F0 when the next write sets bits 4 to 7.
    const std::vector<std::uint32_t> masks{0x00FF00FF, 0xFFFF0000};
    ASSERT_TRUE(frontend.WriteHardwareRegistersWithMask(0x20, values, masks, nullptr));
    EXPECT_EQ(frontend.ReadHardwareRegister(0x20), 0x00BB00DDu);
    EXPECT_EQ(frontend.ReadHardwareRegister(0x24), 0x11220000u);
    ASSERT_TRUE(frontend.WriteHardwareRegistersWithMask(0x24, std::vector<std::uint32_t>{0xFFFFFFFF},
                                                        std::vector<std::uint32_t>{0x000000F0}, nullptr));
    EXPECT_EQ(frontend.ReadHardwareRegister(0x24), 0x112200F0u);
    // An offset that was not written reads as empty, which keeps it distinct from one that holds
    // zero.
    EXPECT_FALSE(frontend.ReadHardwareRegister(0x28).has_value());

    std::string error;
    EXPECT_FALSE(frontend.WriteHardwareRegistersWithMask(0x20, values, std::vector<std::uint32_t>{1}, &error));
    EXPECT_EQ(error, "PICA hardware register value/mask sizes differ");
    EXPECT_FALSE(frontend.WriteHardwareRegistersWithMask(0x3, values, masks, &error));
    EXPECT_EQ(error, "PICA hardware register offset is invalid");
    // Two words from the first call and one from the second; the two refused calls add nothing.
    EXPECT_EQ(frontend.HardwareWriteCount(), 3u);
    // Hardware registers never reach the PICA register file.
    EXPECT_EQ(frontend.ReadPicaRegister(0x8), 0u);
}

TEST(PicaHardwareRegisters, SinkRefusalStopsBeforeAnythingIsStored) {
    RecordingPacketSink sink;
    // The sink accepts the first packet and refuses the second. The words are offered to the sink
    // before any is stored, so the first word has already reached the sink when the call fails,
    // yet the front end keeps no trace of it.
    sink.refuse_at = 2;
    sink.refusal_text = "queue is full";
    WexorNativePicaFrontend frontend(&sink);
    std::string error;
    EXPECT_FALSE(frontend.WriteHardwareRegisters(0x40, std::vector<std::uint32_t>{1, 2, 3}, &error));
    EXPECT_EQ(error, "queue is full");
    const auto handed = sink.All<WexorPicaHardwareRegisterWrite>();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], (WexorPicaHardwareRegisterWrite{0x40, 0x1EB00040, 1}));
    EXPECT_FALSE(frontend.ReadHardwareRegister(0x40).has_value());
    EXPECT_TRUE(frontend.PendingWrites().empty());
    EXPECT_EQ(frontend.HardwareWriteCount(), 0u);

    ASSERT_TRUE(frontend.WriteHardwareRegisters(0x40, std::vector<std::uint32_t>{4, 5}, &error));
    // Taking the pending writes empties the queue but not the register values, which can still be
    // read afterwards.
    const auto taken = frontend.TakePendingWrites();
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_TRUE(frontend.PendingWrites().empty());
    EXPECT_EQ(frontend.ReadHardwareRegister(0x44), 5u);
}

}  // namespace
