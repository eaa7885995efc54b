// Which of a draw's names change with which part of its state: the fragment shader key, the fragment
// uniform record and the six canonical ids, over one table of changes to a realistic draw.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "runtime/pica/fragment/WexorPicaFragmentShaderStateKey.h"
#include "runtime/pica/fragment/WexorPicaFragmentUniformState.h"
#include "runtime/pica/identity/WexorPicaCanonicalDrawIdentity.h"
#include "tests/pica/lighting/LightingRegisters.h"
#include "tests/pica/support/PicaSceneDraw.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;

// One bit per name, so a set of changed names is a plain mask. The bit positions must follow the
// order of the labels in Describe, which looks a label up by bit number: kFragment is 8, bit 3,
// and label 3 is "fragment_program". A new name needs a new bit, a label at the same place, a
// larger loop bound and a line in Changed.
constexpr unsigned kKey = 1;
constexpr unsigned kRecord = 2;
constexpr unsigned kVertex = 4;
constexpr unsigned kFragment = 8;
constexpr unsigned kRaster = 16;
constexpr unsigned kPipeline = 32;
constexpr unsigned kDynamic = 64;
constexpr unsigned kFull = 128;

// Turns a mask into words so that a failed row prints the names that differ instead of two
// numbers. A mask of 10 (kRecord | kFragment) gives "record fragment_program", and 0 gives
// "nothing". Bits above 7 are ignored.
std::string Describe(unsigned names) {
    static const char* const kLabels[] = {"key",    "record",   "vertex_program", "fragment_program",
                                          "raster", "pipeline", "dynamic_state",  "full_register_state"};
    std::string text;
    for (unsigned bit = 0; bit < 8; ++bit) {
        if ((names >> bit) & 1) {
            text += std::string(text.empty() ? "" : " ") + kLabels[bit];
        }
    }
    return text.empty() ? "nothing" : text;
}

struct DrawNames {
    std::uint64_t key = 0;
    WexorPicaFragmentUniformState record;
    WexorPicaCanonicalDrawIdentity identity;
};

// The key is always taken in specialised mode, so the table below says nothing about the
// parametric key. The record is built from the packet alone, while the key and the identity also
// need the decoded state of that same packet.
DrawNames NamesOf(const WexorPicaDrawPacket& packet) {
    const WexorPicaDecodedDrawState decoded = DecodeSceneDraw(packet);
    return {ComputeWexorPicaFragmentShaderStateKey(packet, decoded, WexorPicaTevMode::Specialized),
            BuildWexorPicaFragmentUniformState(packet), BuildWexorPicaCanonicalDrawIdentity(packet, decoded)};
}

// Sets a bit for each name that differs between two draws. The schema version of the identity is
// not compared.
unsigned Changed(const DrawNames& a, const DrawNames& b) {
    unsigned names = 0;
    names |= a.key != b.key ? kKey : 0;
    // A bytewise comparison: two records count as equal only if every byte matches, padding
    // included, so the builder has to give all of them fixed values.
    names |= std::memcmp(&a.record, &b.record, sizeof(a.record)) != 0 ? kRecord : 0;
    names |= a.identity.vertex_program != b.identity.vertex_program ? kVertex : 0;
    names |= a.identity.fragment_program != b.identity.fragment_program ? kFragment : 0;
    names |= a.identity.raster_state != b.identity.raster_state ? kRaster : 0;
    names |= a.identity.pipeline != b.identity.pipeline ? kPipeline : 0;
    names |= a.identity.dynamic_state != b.identity.dynamic_state ? kDynamic : 0;
    names |= a.identity.full_register_state != b.identity.full_register_state ? kFull : 0;
    return names;
}

// A change in two parts: to the register state, then to the packet's programs and tables.
struct Change {
    // Both parts default to functions that do nothing, because Apply calls them without a check
    // and an empty std::function would throw. This is what lets a row write {} for an unchanged
    // base.
    std::function<void(PicaRegisterStateBuilder&)> registers = [](PicaRegisterStateBuilder&) {};
    std::function<void(WexorPicaDrawPacket&)> data = [](WexorPicaDrawPacket&) {};
};

// Builds a draw from scratch: scene registers, the base's registers, the change's registers, then
// the packet, then the data edits in the same order. Register edits have to come before
// SceneDrawPacket, which takes the builder's state; data edits need the finished packet. The
// change runs after the base and so wins where both write the same bits. A null change gives the
// draw to compare against.
WexorPicaDrawPacket Apply(const Change& base, const Change* change) {
    PicaRegisterStateBuilder b = SceneDrawRegisters();
    base.registers(b);
    if (change != nullptr) {
        change->registers(b);
    }
    WexorPicaDrawPacket packet = SceneDrawPacket(b);
    base.data(packet);
    if (change != nullptr) {
        change->data(packet);
    }
    return packet;
}

Change Registers(std::function<void(PicaRegisterStateBuilder&)> f) {
    return {f, [](WexorPicaDrawPacket&) {}};
}
Change Data(std::function<void(WexorPicaDrawPacket&)> f) {
    return {[](PicaRegisterStateBuilder&) {}, f};
}

// XOR with a nonzero constant alters an entry whatever it held, so the edit can't turn out to be a
// no-op if the scene's tables change.
void TouchProcTexTables(WexorPicaDrawPacket& packet) {
    packet.proctex_luts.Mutable().noise[5] ^= 0x1234;
    packet.proctex_luts.Mutable().color_difference[255] ^= 0x80;
}

// SetBits takes the register, the first bit, the width and the value, so this sets bit 10 of 0x80
// and bits 11 to 18 of 0xAC. As a base it applies to both draws of a row, and only the row's own
// change separates them.
const Change kProcTexEnabled = Registers([](auto& b) { b.SetBits(0x80, 10, 1, 1).SetBits(0xAC, 11, 8, 128); });
const Change kGeometryStage = Registers([](auto& b) { b.SetBits(0x229, 0, 2, 2); });

TEST(PicaDrawNames, WhatChangesWhichNames) {
    // The expected mask is exact: a name that changes without being listed fails the row just as a
    // listed one that stays does. Zero means that no name may move.
    struct Case {
        const char* name;
        Change base;
        Change change;
        unsigned expected;
    };
    // Two patterns help when adding rows. Every change that writes a register expects kFull, while
    // fog table, vertex uniform and program edits, which live outside the register file, do not.
    // kPipeline comes with each of kVertex, kFragment and kRaster and is absent when all three
    // are.
    const Case cases[] = {
        {"TEV constant colour", {}, Registers([](auto& b) { b.Set(0xDB, 0x01020304); }), kRecord | kDynamic | kFull},
        {"combiner buffer colour", {}, Registers([](auto& b) { b.Set(0xFD, 0); }), kRecord | kDynamic | kFull},
        {"fog colour", {}, Registers([](auto& b) { b.Set(0xE1, 0xFFFFFFFF); }), kRecord | kDynamic | kFull},
        {"fog table", {}, Data([](auto& p) { p.fog_lut[77] ^= 0x2000; }), kRecord | kDynamic},
        {"alpha reference (0x104 bits 8-15)",
         {},
         Registers([](auto& b) { b.SetBits(0x104, 8, 8, 0x11); }),
         kRecord | kRaster | kPipeline | kFull},
        {"alpha function (0x104 bits 4-6)",
         {},
         Registers([](auto& b) { b.SetBits(0x104, 4, 3, 2); }),
         kKey | kRecord | kFragment | kRaster | kPipeline | kFull},
        {"combiner operation",
         {},
         Registers([](auto& b) { b.Set(0xC2, 0x00020002); }),
         kKey | kRecord | kFragment | kPipeline | kFull},
        {"vertex data moved", {}, Registers([](auto& b) { b.SetAttributeBase(0x20180000); }), kDynamic | kFull},
        {"texture moved", {}, Registers([](auto& b) { b.Set(0x85, 0x20300000 >> 3); }), kDynamic | kFull},
        {"texture 0 LOD bias", {}, Registers([](auto& b) { b.SetTextureLod(0, 64, 0, 5); }), kRecord | kFull},
        {"vertex uniform", {}, Data([](auto& p) { p.vertex_shader.float_uniforms[3][1] = 7.0f; }), kDynamic},
        {"shadow bias", {}, Registers([](auto& b) { b.Set(0x130, 0x3C00); }), kRecord | kDynamic | kFull},
        {"depth writes", {}, Registers([](auto& b) { b.SetDepthTest(true, 5, false); }), kRaster | kPipeline | kFull},
        {"program word within the count",
         {},
         Data([](auto& p) { p.vertex_shader.program[95] ^= 1; }),
         kVertex | kPipeline},
        {"program word beyond the count", {}, Data([](auto& p) { p.vertex_shader.program[96] = 0xDEAD; }), 0},
        {"swizzle word beyond the count", {}, Data([](auto& p) { p.vertex_shader.swizzles[16] = 0xBEEF; }), 0},
        {"program word count", {}, Data([](auto& p) { p.vertex_shader.program_word_count = 97; }), kVertex | kPipeline},
        {"geometry program without the geometry stage",
         {},
         Data([](auto& p) {
             p.geometry_shader.program[0] = 1;
             p.geometry_shader.program_word_count = 1;
         }),
         0},
        {"geometry program with the geometry stage", kGeometryStage, Data([](auto& p) {
             // The same edit as in the row above, but the base has the geometry stage on, and the
             // geometry program then counts towards the vertex program id. The word count is set
             // with the word so that the word lies within the program.
             p.geometry_shader.program[0] = 1;
             p.geometry_shader.program_word_count = 1;
         }),
         kVertex | kPipeline},
        {"lighting tables' content hash",
         {},
         Data([](auto& p) {
             // Copies the tables and swaps the pointer, so other holders of the shared tables keep
             // the old hash. The scene's packet must carry tables, since the pointer is
             // dereferenced.
             auto luts = std::make_shared<WexorPicaLightingLutState>(*p.lighting_luts);
             luts->content_hash ^= 1;
             p.lighting_luts = luts;
         }),
         kDynamic | kFull},
        {"procedural tables, unit disabled but selected", Registers([](auto& b) { b.SetBits(0xC8, 0, 4, 6); }),
         Data(TouchProcTexTables), 0},
        {"procedural tables, unit enabled but not read", kProcTexEnabled, Data(TouchProcTexTables), kRecord},
        {"procedural tables, unit enabled and selected",
         Registers([](auto& b) { b.SetBits(0x80, 10, 1, 1).SetBits(0xAC, 11, 8, 128).SetBits(0xC8, 0, 4, 6); }),
         Data(TouchProcTexTables), kKey | kRecord | kFragment | kPipeline},
        {"procedural tables, unit enabled and lighting's shadow source", Registers([](auto& b) {
             // The combiner source in 0xC8 stays as the scene has it; lighting's shadow factor
             // alone makes the unit count as read, with the same names as when a combiner selects
             // it.
             b.SetBits(0x80, 10, 1, 1).SetBits(0xAC, 11, 8, 128);
             LightingRegisters(b).Enable(true).LightCount(1).ShadowFactor(true, 3);
         }),
         Data(TouchProcTexTables), kKey | kRecord | kFragment | kPipeline},
        {"procedural register, unit enabled but not read", kProcTexEnabled,
         Registers([](auto& b) { b.Set(0xA9, 0x1234); }), kRecord | kFragment | kPipeline | kFull},
        {"procedural table data port (0x0AF)",
         {},
         Registers([](auto& b) { b.Set(0xAF, 0x55); }),
         kFragment | kPipeline | kFull},
    };
    for (const Case& c : cases) {
        const DrawNames before = NamesOf(Apply(c.base, nullptr));
        const DrawNames after = NamesOf(Apply(c.base, &c.change));
        EXPECT_EQ(Describe(Changed(before, after)), Describe(c.expected)) << c.name;
    }
}

TEST(PicaDrawNames, TheModeEntersTheKeyAndRasterDepthOnlyInSpecialisedMode) {
    const WexorPicaDrawPacket packet = SceneDrawPacket();
    const WexorPicaDecodedDrawState decoded = DecodeSceneDraw(packet);
    // The later comparisons depend on this: if the scene's draw did not qualify for raster depth,
    // switching to w would not remove the shortcut from the specialised key.
    ASSERT_TRUE(WexorPicaFragmentDepthIsRasterDepth(decoded, WexorPicaTevMode::Specialized));
    const std::uint64_t specialised =
        ComputeWexorPicaFragmentShaderStateKey(packet, decoded, WexorPicaTevMode::Specialized);
    const std::uint64_t parametric =
        ComputeWexorPicaFragmentShaderStateKey(packet, decoded, WexorPicaTevMode::Parametric);
    EXPECT_NE(specialised, parametric);

    // Depth from w instead of z: no raster-depth bytes in either mode; the mode alone still tells them apart.
    PicaRegisterStateBuilder b = SceneDrawRegisters();
    b.SetDepthMapping(-1.0f, 0.0f, false);
    const WexorPicaDrawPacket w_buffered = SceneDrawPacket(b);
    const WexorPicaDecodedDrawState w_decoded = DecodeSceneDraw(w_buffered);
    const std::uint64_t w_specialised =
        ComputeWexorPicaFragmentShaderStateKey(w_buffered, w_decoded, WexorPicaTevMode::Specialized);
    const std::uint64_t w_parametric =
        ComputeWexorPicaFragmentShaderStateKey(w_buffered, w_decoded, WexorPicaTevMode::Parametric);
    // Both keys are specialised, so the mode can't explain the difference. The equal parametric
    // keys below show that the new depth mapping does not reach the key by another way.
    EXPECT_NE(w_specialised, specialised);
    EXPECT_NE(w_specialised, w_parametric);
    EXPECT_EQ(w_parametric, parametric);  // parametric never takes the shortcut
    // The fragment program id follows the specialised shortcut whatever mode the renderer uses.
    EXPECT_NE(BuildWexorPicaCanonicalDrawIdentity(packet, decoded).fragment_program,
              BuildWexorPicaCanonicalDrawIdentity(w_buffered, w_decoded).fragment_program);
}

TEST(PicaDrawNames, BothIdentityFormsAgree) {
    const WexorPicaDrawPacket packet = SceneDrawPacket();
    const WexorPicaDecodedDrawState decoded = DecodeSceneDraw(packet);
    const std::uint64_t vertex_program = BuildWexorPicaCanonicalVertexProgramId(packet, decoded);
    const WexorPicaCanonicalDrawIdentity identity = BuildWexorPicaCanonicalDrawIdentity(packet, decoded);
    EXPECT_EQ(identity, BuildWexorPicaCanonicalDrawIdentity(packet, decoded, vertex_program));
    EXPECT_EQ(identity.schema_version, 3u);
    EXPECT_EQ(identity.vertex_program, vertex_program);
    // The three-argument form takes the given id as it is.
    EXPECT_EQ(BuildWexorPicaCanonicalDrawIdentity(packet, decoded, 1).vertex_program, 1u);
    // The pipeline id is derived from the vertex program id passed in, so a wrong or stale id also
    // yields a wrong pipeline id. Callers must pass the id of this very draw.
    EXPECT_NE(BuildWexorPicaCanonicalDrawIdentity(packet, decoded, 1).pipeline, identity.pipeline);
}

}  // namespace
