// Combiner programs as plain data: decoding statuses and the texture-use mask, CPU evaluation against
// hand-worked vectors, and the material texture mask.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/pica/shaders/PicaTevProgram.h"
#include "tests/pica/shaders/TevStageWords.h"

namespace {

using namespace Frelk::RendererDuomar;
using wexor::test::kTevBufferUpdateRegister;
using wexor::test::kTevPassThrough;
using wexor::test::TevModifiers;
using wexor::test::TevPair;
using wexor::test::TevSources;
using wexor::test::TevStageWords;
using wexor::test::WriteTevStage;

using Stages = std::array<TevStageWords, 6>;

// Stages not given pass the previous stage through.
Stages WithPassThrough(std::initializer_list<std::pair<int, TevStageWords>> given) {
    Stages stages;
    stages.fill(kTevPassThrough);
    for (const auto& [index, words] : given)
        stages[index] = words;
    return stages;
}

// Places the stage words at their register addresses and leaves all else zero, because decoding
// takes a register file and not a list of stages.
std::vector<std::uint32_t> Registers(const Stages& stages, std::uint32_t buffer_updates = 0) {
    std::vector<std::uint32_t> registers(0x300, 0);
    for (int i = 0; i < 6; ++i)
        WriteTevStage(registers, i, stages[i]);
    registers[kTevBufferUpdateRegister] = buffer_updates;
    return registers;
}

// The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value. If decoding fails, the test is marked failed but goes on with the zero program, so a
// wrong value further on may only follow from that.
PicaTevProgram Decoded(const Stages& stages, std::uint32_t buffer_updates = 0) {
    PicaTevProgram program;
    const std::uint32_t status = DecodePicaTevProgram(Registers(stages, buffer_updates), program);
    EXPECT_EQ(status, kPicaTevDecodeOk);
    return program;
}

PicaTevColor Bytes(int r, int g, int b, int a) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
}

// Rounds to the nearest byte without clamping, so a channel that left the range 0 to 1 shows up as
// a number below 0 or above 255.
std::array<long, 4> ToBytes(const PicaTevColor& color) {
    return {std::lround(color[0] * 255), std::lround(color[1] * 255), std::lround(color[2] * 255),
            std::lround(color[3] * 255)};
}

// The expected values in the evaluation rows are worked from these numbers. Constants differ by
// stage, 100 + i for red, so reading another stage's constant changes the result.
PicaTevInputs SampleInputs() {
    PicaTevInputs inputs;
    inputs.primary = Bytes(153, 102, 255, 51);
    inputs.primary_fragment = Bytes(10, 20, 30, 40);
    inputs.secondary_fragment = Bytes(50, 60, 70, 80);
    inputs.textures = {Bytes(255, 255, 0, 255), Bytes(1, 2, 3, 4), Bytes(64, 128, 192, 32), Bytes(7, 8, 9, 10)};
    for (int i = 0; i < 6; ++i)
        inputs.constants[i] = Bytes(100 + i, 110 + i, 120 + i, 130 + i);
    inputs.buffer_color = Bytes(200, 210, 220, 230);
    return inputs;
}

// The rows fix the order of checks, since only the first failure is reported. Stages are taken in
// turn; within a stage each operand has its sources checked, then its colour modifier, before the
// next operand; the combiners come last. So modifier 7 on operand 1 gives status 3 even though
// operand 2 has the invalid source 8. Status 2 is a source, 3 a colour modifier, 4 a colour
// combiner and 5 an alpha combiner.
TEST(PicaTevProgramDecode, StatusesFollowTheCheckOrderAndLeaveAZeroProgram) {
    struct Row {
        const char* name;
        // TevSources and TevModifiers take the three colour operands first and then the three
        // alpha operands; TevPair takes colour, then alpha.
        Stages stages;
        std::uint32_t status;
    };
    // All-zero words are a valid stage: source 0 is the primary colour and combiner 0 replaces.
    const TevStageWords replace_primary{};
    const std::vector<Row> rows = {
        {"colour source 7", WithPassThrough({{0, {TevSources(7, 0, 0, 0, 0, 0), 0, 0, 0}}}), 2},
        {"alpha source 12 of operand 2", WithPassThrough({{3, {TevSources(15, 0, 0, 15, 12, 0), 0, 0, 0}}}), 2},
        {"source of an unused operand 3", WithPassThrough({{1, {TevSources(0, 0, 9, 0, 0, 0), 0, 0, 0}}}), 2},
        {"colour modifier 6 of an unused operand",
         WithPassThrough({{5, {kTevPassThrough.sources, TevModifiers(0, 0, 6, 0, 0, 0), 0, 0}}}), 3},
        {"colour modifiers 7, 11 and 15 too",
         WithPassThrough({{2, {kTevPassThrough.sources, TevModifiers(0, 11, 0, 0, 0, 0), 0, 0}}}), 3},
        {"operand 1 modifier before operand 2 source",
         WithPassThrough({{0, {TevSources(0, 8, 0, 0, 0, 0), TevModifiers(7, 0, 0, 0, 0, 0), 0, 0}}}), 3},
        {"operand 1 source before its modifier",
         WithPassThrough({{0, {TevSources(0, 0, 0, 10, 0, 0), TevModifiers(14, 0, 0, 0, 0, 0), 0, 0}}}), 2},
        {"sources before the combiner", WithPassThrough({{0, {TevSources(11, 0, 0, 0, 0, 0), 0, TevPair(12, 0), 0}}}),
         2},
        {"colour combiner 10", WithPassThrough({{4, {kTevPassThrough.sources, 0, TevPair(10, 0), 0}}}), 4},
        {"alpha combiner 6", WithPassThrough({{1, {kTevPassThrough.sources, 0, TevPair(1, 6), 0}}}), 5},
        {"alpha combiner 7", WithPassThrough({{1, {kTevPassThrough.sources, 0, TevPair(6, 7), 0}}}), 5},
        {"alpha combiner 13", WithPassThrough({{1, {kTevPassThrough.sources, 0, TevPair(9, 13), 0}}}), 5},
        {"dot3 RGBA skips the alpha combiner", WithPassThrough({{1, {kTevPassThrough.sources, 0, TevPair(7, 15), 0}}}),
         0},
        {"alpha modifiers are not validated",
         WithPassThrough({{1, {kTevPassThrough.sources, TevModifiers(0, 0, 0, 7, 7, 7), 0, 0}}}), 0},
        {"the first failing stage decides",
         WithPassThrough(
             {{2, {kTevPassThrough.sources, 0, TevPair(15, 0), 0}}, {3, {TevSources(7, 0, 0, 0, 0, 0), 0, 0, 0}}}),
         4},
        {"all stages replace the primary colour",
         Stages{replace_primary, replace_primary, replace_primary, replace_primary, replace_primary, replace_primary},
         0},
    };
    for (const Row& row : rows) {
        PicaTevProgram program;
        // Leftover values in the stages and the control words make the later comparison
        // meaningful: a refused decode has to clear the program, not just leave it alone.
        program.stages[0][0] = 0xDEADBEEF;
        program.control = {1, 2, 3, 4};
        // The buffer update bits are all set, so a refused row would also show control words that
        // were stored before the failure.
        EXPECT_EQ(DecodePicaTevProgram(Registers(row.stages, 0xFFFF), program), row.status) << row.name;
        if (row.status != 0) {
            EXPECT_EQ(program, PicaTevProgram{}) << row.name;
        }
    }
}

TEST(PicaTevProgramDecode, ShortRegisterFileIsRefusedAndTheLastScaleWordIsRead) {
    std::vector<std::uint32_t> registers = Registers(WithPassThrough({}), 0x12345678);
    registers[0xFC] = TevPair(2, 1);  // stage 5 scale word: the last register read
    registers[0xFB] = 0xCAFEF00D;     // stage 5 constant: not part of the program
    PicaTevProgram program;
    // A nonzero word here shows whether the refusal clears the program.
    program.control[3] = 9;
    // 252 words end at 0xFB, one short of the scale word at 0xFC.
    EXPECT_EQ(DecodePicaTevProgram(std::span(registers).first(252), program), kPicaTevDecodeShortRegisterFile);
    EXPECT_EQ(program, PicaTevProgram{});

    // Stops the test on failure, because the contents compared below would then mean nothing.
    ASSERT_EQ(DecodePicaTevProgram(std::span(registers).first(253), program), kPicaTevDecodeOk);
    // A decoded stage is sources, modifiers, combiners and scales; the constant at 0xFB is left
    // out, so 0xCAFEF00D must not appear.
    const std::array<std::uint32_t, 4> stage5 = {kTevPassThrough.sources, 0, 0, TevPair(2, 1)};
    EXPECT_EQ(program.stages[5], stage5);
    // Only bits 8 to 15 of the buffer register are kept, so 0x12345678 becomes 0x5600. The second
    // word is the texture-use mask, zero because passing through reads no texture.
    const std::array<std::uint32_t, 4> control = {0x5600, 0, 0, 0};
    EXPECT_EQ(program.control, control);
}

// Sources 3 to 6 are textures 0 to 3 and set bits 0 to 3, so source 5 gives 4. Which operands
// count depends on the combiner: replace reads one, modulate two, interpolate and multiply-add
// three. In stage 0 there is no previous result, so source 15 takes operand 3, which then counts
// even under replace. Colour and alpha are judged by their own combiners, except that dot3 RGBA in
// colour leaves the alpha operands unread.
TEST(PicaTevProgramDecode, TextureUseMaskCountsOnlyUsedOperands) {
    struct Row {
        const char* name;
        Stages stages;
        std::uint32_t mask;
    };
    const std::vector<Row> rows = {
        {"stage 0 previous reads operand 3", WithPassThrough({{0, {TevSources(15, 0, 3, 0, 0, 0), 0, 0, 0}}}), 1},
        {"stage 0 alpha previous reads operand 3 too",
         WithPassThrough({{0, {TevSources(0, 0, 0, 0, 15, 4), 0, TevPair(0, 1), 0}}}), 2},
        {"no aliasing after stage 0", WithPassThrough({{1, {TevSources(15, 0, 3, 15, 0, 0), 0, 0, 0}}}), 0},
        {"replace ignores operand 2", WithPassThrough({{2, {TevSources(0, 4, 0, 0, 4, 0), 0, 0, 0}}}), 0},
        {"interpolate reads operand 3", WithPassThrough({{2, {TevSources(0, 0, 5, 0, 0, 0), 0, TevPair(4, 0), 0}}}), 4},
        {"multiply-add reads operand 3", WithPassThrough({{2, {TevSources(0, 0, 6, 0, 0, 0), 0, TevPair(8, 0), 0}}}),
         8},
        {"alpha operands by the alpha combiner",
         WithPassThrough({{3, {TevSources(15, 0, 0, 15, 4, 5), 0, TevPair(0, 1), 0}}}), 2},
        {"dot3 RGBA ignores alpha operands",
         WithPassThrough({{3, {TevSources(0, 3, 0, 4, 5, 6), 0, TevPair(7, 9), 0}}}), 1},
        {"a single-channel modifier still uses the texture",
         WithPassThrough({{4, {TevSources(3, 0, 0, 15, 0, 0), TevModifiers(2, 0, 0, 0, 0, 0), 0, 0}}}), 1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Decoded(row.stages).control[1], row.mask) << row.name;
    }
}

TEST(PicaTevProgramEvaluate, HandWorkedVectors) {
    struct Row {
        const char* name;
        Stages stages;
        // Bit 8 lets stage 0 update the buffer's colour and bit 12 its alpha. An update is visible
        // two stages later: with 0x1100, stage 1 still reads the initial 200, 210, 220, 230, while
        // with 0x0100 stage 2 reads 100, 110, 120 and keeps the initial alpha 230.
        std::uint32_t buffer_updates;
        std::array<long, 4> expected;
    };
    // In the first row red is 255 * 153 / 255 = 153, doubled to 306 and clamped to 255; alpha
    // stays 51 because scale code 3 multiplies by one. In the dot3 row the factor 4 belongs to the
    // combiner, not the scale. Its 19.67 is rounded to 20 before alpha is doubled to 40; doubling
    // first would give 39. In the interpolate row red is 153 + (100 - 153) * 128 / 255 = 126.4, so
    // 126.
    const std::vector<Row> rows = {
        {"modulate, colour scale 2 clamps, alpha scale 3 is 1",
         WithPassThrough({{0, {TevSources(3, 0, 0, 3, 0, 0), 0, TevPair(1, 1), TevPair(1, 3)}}}),
         0,
         {255, 204, 0, 51}},
        {"dot3 RGBA: alpha is the rounded dot product, the alpha combiner is not consulted",
         WithPassThrough({{0, {TevSources(14, 5, 0, 0, 0, 0), 0, TevPair(7, 15), TevPair(3, 1)}}}),
         0,
         // 4 * ((100-127.5)(64-127.5) + (110-127.5)(128-127.5) + (120-127.5)(192-127.5)) / 255 = 19.67
         {20, 20, 20, 40}},
        {"stage 0 previous reads operand 3, colour by colour and alpha by alpha",
         WithPassThrough({{0, {TevSources(15, 0, 3, 15, 0, 4), 0, 0, 0}}}),
         0,
         {255, 255, 0, 4}},
        {"stage 0 reads a zero buffer",
         WithPassThrough({{0, {TevSources(13, 0, 0, 13, 0, 0), 0, 0, 0}}}),
         0xFF00,
         {0, 0, 0, 0}},
        {"stage 1 reads the initial buffer colour, not stage 0's update",
         WithPassThrough(
             {{0, {TevSources(14, 0, 0, 14, 0, 0), 0, 0, 0}}, {1, {TevSources(13, 0, 0, 13, 0, 0), 0, 0, 0}}}),
         0x1100,
         {200, 210, 220, 230}},
        {"stage 2 sees stage 0's colour update",
         WithPassThrough({{0, {TevSources(14, 0, 0, 14, 0, 0), 0, 0, 0}},
                          {1, {TevSources(0, 0, 0, 0, 0, 0), 0, 0, 0}},
                          {2, {TevSources(13, 0, 0, 13, 0, 0), 0, 0, 0}}}),
         0x0100,
         {100, 110, 120, 230}},
        {"stage 2 sees stage 0's alpha update only",
         WithPassThrough(
             {{0, {TevSources(14, 0, 0, 14, 0, 0), 0, 0, 0}}, {2, {TevSources(13, 0, 0, 13, 0, 0), 0, 0, 0}}}),
         0x1000,
         {200, 210, 220, 130}},
        {"inverted colour, blue replicated, inverted red as alpha",
         WithPassThrough({{0, {TevSources(5, 5, 0, 5, 0, 0), TevModifiers(1, 12, 0, 3, 0, 0), TevPair(1, 0), 0}}}),
         0,
         // (255 - 64, 255 - 128, 255 - 192) * 192 / 255
         {144, 96, 47, 191}},
        {"interpolate: texture 2 weights the constant against the primary colour",
         WithPassThrough({{0, {TevSources(14, 0, 5, 14, 0, 5), TevModifiers(0, 0, 8, 0, 0, 6), TevPair(4, 4), 0}}}),
         // primary + (constant - primary) * texture2.g, alpha weighted by texture2.b
         0,
         {126, 106, 187, 110}},
        {"add signed clamps at zero before the scale; subtract",
         WithPassThrough({{0, {TevSources(4, 4, 0, 3, 4, 0), 0, TevPair(3, 5), TevPair(2, 0)}}}),
         0,
         {0, 0, 0, 251}},
        {"an all-zero stage list replaces the primary colour six times", Stages{}, 0, {153, 102, 255, 51}},
    };
    const PicaTevInputs inputs = SampleInputs();
    for (const Row& row : rows) {
        EXPECT_EQ(ToBytes(EvaluatePicaTevProgram(Decoded(row.stages, row.buffer_updates), inputs)), row.expected)
            << row.name;
    }
}

// The mask tells which textures' colour can reach the final output, not which are sampled. Each
// stage's set comes from the colour operands its combiner reads; previous and the buffer pass on
// the sets they hold, and the last stage's set is the answer. Modifiers 0 and 1 keep the whole
// colour and count, while 2 and 5 pick one channel and do not, although the texture-use mask
// counts a texture read through modifier 2.
TEST(PicaTevProgramMaterialMask, FollowsColourThroughPreviousAndBufferButNotSingleChannels) {
    struct Row {
        const char* name;
        Stages stages;
        std::uint32_t buffer_updates;
        std::uint8_t mask;
    };
    // Modulating sources 3 and 4 gives 1 + 2 = 3, and dot3 RGBA over 5 and 6 gives 4 + 8 = 12,
    // without the unread texture 0 in operand 3. In the buffer row stage 0 stores texture 2, stage
    // 1 replaces the running colour with primary, and stage 2 brings back mask 4 from the buffer,
    // which later stages pass on. The empty words for stage 5 in the last row select primary, so
    // the texture from stage 0 is dropped.
    const std::vector<Row> rows = {
        {"texture 0 colour replaced", WithPassThrough({{0, {TevSources(3, 0, 0, 0, 0, 0), 0, 0, 0}}}), 0, 1},
        {"inverted colour counts",
         WithPassThrough({{0, {TevSources(3, 0, 0, 0, 0, 0), TevModifiers(1, 0, 0, 0, 0, 0), 0, 0}}}), 0, 1},
        {"a source's alpha does not count",
         WithPassThrough({{0, {TevSources(3, 0, 0, 0, 0, 0), TevModifiers(2, 0, 0, 0, 0, 0), 0, 0}}}), 0, 0},
        {"nor a replicated red",
         WithPassThrough({{0, {TevSources(3, 0, 0, 0, 0, 0), TevModifiers(5, 0, 0, 0, 0, 0), 0, 0}}}), 0, 0},
        {"alpha sources never count", WithPassThrough({{0, {TevSources(0, 0, 0, 3, 3, 3), 0, TevPair(0, 4), 0}}}), 0,
         0},
        {"modulate of two textures", WithPassThrough({{1, {TevSources(3, 4, 0, 0, 0, 0), 0, TevPair(1, 0), 0}}}), 0, 3},
        {"dot3 RGBA reads two operands", WithPassThrough({{1, {TevSources(5, 6, 3, 0, 0, 0), 0, TevPair(7, 0), 0}}}), 0,
         12},
        {"replace ignores operand 2", WithPassThrough({{1, {TevSources(0, 4, 0, 0, 0, 0), 0, 0, 0}}}), 0, 0},
        {"stage 0 previous reads operand 3", WithPassThrough({{0, {TevSources(15, 0, 4, 0, 0, 0), 0, 0, 0}}}), 0, 2},
        {"the buffer carries colour two stages on",
         WithPassThrough({{0, {TevSources(5, 0, 0, 0, 0, 0), 0, 0, 0}},
                          {1, {TevSources(0, 0, 0, 0, 0, 0), 0, 0, 0}},
                          {2, {TevSources(13, 0, 0, 0, 0, 0), 0, 0, 0}}}),
         0x0100, 4},
        {"the buffer is not yet written for the next stage",
         WithPassThrough({{0, {TevSources(5, 0, 0, 0, 0, 0), 0, 0, 0}}, {1, {TevSources(13, 0, 0, 0, 0, 0), 0, 0, 0}}}),
         0x0100, 0},
        {"an alpha-only buffer update carries no colour",
         WithPassThrough({{0, {TevSources(5, 0, 0, 0, 0, 0), 0, 0, 0}},
                          {1, {TevSources(0, 0, 0, 0, 0, 0), 0, 0, 0}},
                          {2, {TevSources(13, 0, 0, 0, 0, 0), 0, 0, 0}}}),
         0x1000, 0},
        {"the last stage replacing the primary colour drops earlier textures",
         WithPassThrough({{0, {TevSources(3, 0, 0, 0, 0, 0), 0, 0, 0}}, {5, {}}}), 0, 0},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(PicaTevMaterialTextureMask(Decoded(row.stages, row.buffer_updates)), row.mask) << row.name;
    }
}

}  // namespace
