// The layout analysis of generated vertex shaders over programs written in the game's idioms: each layout
// found exactly, one broken element per row leaving its layout (and the stages after an abort) not found
// while generation still succeeds, the model program's identity and texture-coordinate description through
// facts taken from a fixture, and the recognisers' bounds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/pica/vertex/WexorPicaModelProgram.h"
#include "runtime/pica/vertex/WexorPicaVertexRecognisers.h"
#include "tests/pica/vertex/GameVertexProgram.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace WexorNativeGame;
using namespace wexor::test;
namespace Hooks = Frelk::RendererDuomar;

// Generates vertex shaders from assembled programs and compares the layouts recorded in their hook
// layout with hand-written expected values. A set of knobs alters the fixture program,
// GameVertexDraw wraps it with registers and runs the generator, and Layout picks the result out
// of the build. The flags tell which layouts were found, and the structs are compared whole, so a
// field left unset in an expected value must hold its default. The model program and bounds tests
// call the describing and decoding functions directly, so that they can pass their own facts and
// loaded counts.
constexpr std::uint32_t kTextureCoordinates = Hooks::kPicaVertexHookTextureCoordinates;
constexpr std::uint32_t kTransform = Hooks::kPicaVertexHookTransform;
constexpr std::uint32_t kSkeleton = Hooks::kPicaVertexHookSkeleton;
constexpr std::uint32_t kSurface = Hooks::kPicaVertexHookSurface;
constexpr std::uint32_t kFound = kTextureCoordinates | kTransform | kSkeleton | kSurface;

// The reference points into the build, so the build must outlive it. A failed generation leaves
// temporal_program null, which is why the callers assert build.ok before coming here.
const Hooks::PicaVertexShaderHookLayout& Layout(const VertexShaderBuild& build) {
    return build.shader.temporal_program->hook_layout;
}

// These values belong to the fixture program with its default knobs; a change to the uniforms or
// word offsets of that program has to be repeated here.
Hooks::PicaVertexTextureCoordinateLayout ExpectedCoordinates() {
    Hooks::PicaVertexTextureCoordinateLayout layout;
    layout.present = 1;
    layout.boolean_uniform = 5;
    layout.call_selector = {17, 2};
    layout.routine_compare_uniform = 18;
    layout.routine_compare_x = 0;
    layout.routine_compare_y = 1;
    layout.first_selector = {15, 1};
    layout.first_compare_uniform = 16;
    layout.first_compare_x = 2;
    layout.first_compare_y = 3;
    layout.u_uniform = 12;
    layout.v_uniform = 13;
    layout.offset = {24, 3};
    // The third number of each route is the first number of the next, 4 to 6, 6 to 7 and 7 to 8,
    // and route_count must agree with the three entries filled.
    layout.routes = {{{4, {19, 0}, 6}, {6, {25, 1}, 7}, {7, {26, 2}, 8}}};
    layout.route_count = 3;
    return layout;
}

// Several pairs share their first number and differ in the second, such as bone_index_scale {8, 0}
// and bone_weight_scale {8, 1}, or normal_scale {9, 2} and position_scale {9, 3}. A recogniser
// that mixed up two of them would fail the comparison.
Hooks::PicaVertexSurfaceLayout ExpectedSurface() {
    Hooks::PicaVertexSurfaceLayout layout;
    layout.normal_temporary = 4;
    layout.tint_boolean_uniform = 3;
    layout.tint_first_uniform = 30;
    layout.tint_second_uniform = 31;
    layout.inner_boolean_uniform = 4;
    layout.inner_input = 5;
    layout.inner_scale = {35, 0};
    layout.light_selector = {36, 1};
    layout.light_rows = {32, 33, 34};
    layout.bone_index_scale = {8, 0};
    layout.bone_weight_scale = {8, 1};
    layout.normal_scale = {9, 2};
    layout.position_scale = {9, 3};
    layout.bone_count = {10, 0};
    layout.bone_comparison_x = {11, 0};
    layout.bone_comparison_y = {11, 1};
    return layout;
}

// No knob is changed here, so this is the baseline for the broken rows further down: if it fails,
// they say little about a single element.
TEST(VertexLayoutRecognition, TheGameIdiomsFillEveryLayout) {
    const VertexShaderBuild build = GameVertexDraw().Generate();
    ASSERT_TRUE(build.ok) << build.error;
    const auto& layout = Layout(build);
    // Exact equality without a mask: a missing layout fails, and so does an additional flag.
    EXPECT_EQ(layout.flags, Hooks::kPicaVertexHookAlways | kFound);
    EXPECT_EQ(layout.texture_coordinates[0], ExpectedCoordinates());
    // The fixture fills the first slot; the second must stay at its default value rather than
    // repeat the first.
    EXPECT_EQ(layout.texture_coordinates[1], Hooks::PicaVertexTextureCoordinateLayout{});
    EXPECT_EQ(layout.transform, (Hooks::PicaVertexTransformLayout{1, 0, 4, 4, 3, 20, 3, 0, 1}));
    EXPECT_EQ(layout.skeleton, (Hooks::PicaVertexSkeletonLayout{1, 0, 2, 20, 3, 2, 3, 2}));
    EXPECT_EQ(layout.surface, ExpectedSurface());
    EXPECT_TRUE(layout.ValidFor(build.shader.source));
    EXPECT_TRUE(vulkan::CompilesToValidSpirv(build.shader.source, vulkan::ShaderStage::Vertex, "game.vert"));
}

struct MutationRow {
    const char* name;
    GameVertexProgramKnobs knobs;
    std::uint32_t found;  // the layout flags still set
};

TEST(VertexLayoutRecognition, OneBrokenElementLeavesItsLayoutNotFound) {
    // Each call starts from default knobs, so a row differs from the working program by the one
    // change it names and inherits nothing from the row before.
    const auto knobs = [](auto change) {
        GameVertexProgramKnobs k;
        change(k);
        return k;
    };
    // What survives shows how the stages depend on each other. A broken texture-coordinate element
    // costs that layout alone. A fault in the position, model or view chain loses transform,
    // skeleton and surface together. Without the switch between rigid and skinned the skeleton
    // goes but the surface is still found, and the tint and normal rows lose just the surface.
    const std::vector<MutationRow> rows = {
        {"route reads .yx", knobs([](auto& k) { k.route_swizzle = true; }), kTransform | kSkeleton | kSurface},
        {"second u writer disagrees", knobs([](auto& k) { k.second_u_writer = true; }),
         kTransform | kSkeleton | kSurface},
        {"position chain twice aborts the later stages", knobs([](auto& k) { k.position_chain_twice = true; }),
         kTextureCoordinates},
        {"negated model chain", knobs([](auto& k) { k.negated_model_chain = true; }), kTextureCoordinates},
        {"relative view chain", knobs([](auto& k) { k.relative_view_chain = true; }), kTextureCoordinates},
        {"no IFU between rigid and skinned", knobs([](auto& k) { k.skinned_switch = false; }),
         kTextureCoordinates | kTransform | kSurface},
        {"view normal written again", knobs([](auto& k) { k.rewrite_view_normal = true; }),
         kTextureCoordinates | kTransform | kSkeleton},
        {"second tint block", knobs([](auto& k) { k.second_tint_block = true; }),
         kTextureCoordinates | kTransform | kSkeleton},
        {"tint then part of 12", knobs([](auto& k) { k.short_tint_block = true; }),
         kTextureCoordinates | kTransform | kSkeleton},
        {"normal input scaled twice", knobs([](auto& k) { k.second_normal_scale = true; }),
         kTextureCoordinates | kTransform | kSkeleton},
    };
    for (const MutationRow& row : rows) {
        SCOPED_TRACE(row.name);
        const VertexShaderBuild build = GameVertexDraw(row.knobs).Generate();
        ASSERT_TRUE(build.ok) << build.error;
        const auto& layout = Layout(build);
        // The mask drops the flags outside the four layouts, which the rows do not state.
        EXPECT_EQ(layout.flags & kFound, row.found);
        // A cleared flag is not enough: values collected before the recogniser gave up must not
        // stay in the layout, so the struct has to equal a default one. The three checks that
        // follow hold the other layouts to the same rule.
        if ((row.found & kTextureCoordinates) == 0) {
            EXPECT_EQ(layout.texture_coordinates[0], Hooks::PicaVertexTextureCoordinateLayout{});
        }
        if ((row.found & kTransform) == 0) {
            EXPECT_EQ(layout.transform, Hooks::PicaVertexTransformLayout{});
        }
        if ((row.found & kSkeleton) == 0) {
            EXPECT_EQ(layout.skeleton, Hooks::PicaVertexSkeletonLayout{});
        }
        if ((row.found & kSurface) == 0) {
            EXPECT_EQ(layout.surface, Hooks::PicaVertexSurfaceLayout{});
        }
    }
}

// The later rows differ from the first in one number each. Marking a third index component raises
// the last number from 2 to 3; dropping the bone-count switch turns the third number from 2 into
// 255 and leaves the last one at 2.
TEST(VertexLayoutRecognition, BoneCountFollowsTheCallSites) {
    struct Row {
        const char* name;
        GameVertexProgramKnobs knobs;
        Hooks::PicaVertexSkeletonLayout skeleton;
    };
    GameVertexProgramKnobs third;
    third.third_bone_component = true;
    GameVertexProgramKnobs no_count_switch;
    // The switch is on by default, so this knob is cleared where the other one is set.
    no_count_switch.bone_count_switch = false;
    const std::vector<Row> rows = {
        {"one call against two: switch b2, two bones", {}, {1, 0, 2, 20, 3, 2, 3, 2}},
        {"a third index component marked", third, {1, 0, 2, 20, 3, 2, 3, 3}},
        {"no bone-count IFU", no_count_switch, {1, 0, 255, 20, 3, 2, 3, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const VertexShaderBuild build = GameVertexDraw(row.knobs).Generate();
        ASSERT_TRUE(build.ok) << build.error;
        EXPECT_EQ(Layout(build).skeleton, row.skeleton);
    }
}

TEST(VertexLayoutRecognition, ProgramIdentityOfWords) {
    // An empty word list is legal input and gives a fixed identity whose last number is 0.
    EXPECT_EQ(IdentifyPicaProgramWords({}), (Hooks::PicaShaderSourceIdentity{0x14650fb0739d0383, 0x100000001b3, 0}));
    // The words are hashed as their little-endian bytes, the same as a text of those bytes.
    const std::vector<std::uint32_t> words = {0x64636261, 0x00000065};
    // 0x64636261 is stored lowest byte first as 61 62 63 64, the text abcd, and 0x00000065 as e
    // followed by three zero bytes. The length 8 is passed explicitly because a string_view built
    // from the literal alone would stop at the first zero byte, after five characters.
    EXPECT_EQ(IdentifyPicaProgramWords(words),
              Hooks::ComputePicaShaderSourceIdentity(std::string_view("abcde\0\0\0", 8)));
}

// Facts naming the fixture program as the model program, with the production groups.
WexorPicaModelProgramFacts FactsOf(const VertexProgramAssembler& program) {
    // The copy keeps the production values that are not overwritten. Counts and identities are
    // replaced together, since each identity is taken over just the counted words. The counts are
    // the same ones VertexShaderDraw loads by default, which lets an otherwise unchanged draw
    // match.
    WexorPicaModelProgramFacts facts = kWexorPicaModelProgram;
    facts.word_count = program.Extent();
    facts.descriptor_count = program.DescriptorCount();
    facts.words = IdentifyPicaProgramWords(std::span(program.Program()).first(facts.word_count));
    facts.descriptors = IdentifyPicaProgramWords(std::span(program.Descriptors()).first(facts.descriptor_count));
    return facts;
}

TEST(VertexLayoutRecognition, ModelProgramGroupsAndTextureCoordinates) {
    constexpr unsigned N = kNoSemantic;
    const VertexProgramAssembler program = GameVertexProgram();
    const WexorPicaModelProgramFacts facts = FactsOf(program);
    struct Row {
        const char* name;
        std::vector<OutputSemantics> outputs;
        unsigned entry;
        std::array<std::uint8_t, 3> bytes;
        bool model;
    };
    // Codes 12 and 13 in register 2, 14 and 15 in register 3, and 22 and 23 in register 4 set the
    // three bytes in turn. The third row enables register 5 instead of 4, so its last byte is 0;
    // it also maps no position, which does not matter. Swapping 12 and 13 clears the first byte
    // but leaves the program recognised, whereas another entry leaves both bytes and groups at
    // their defaults.
    const std::vector<Row> rows = {
        {"all three in place",
         {{0, {0, 1, 2, 3}}, {2, {12, 13, N, N}}, {3, {14, 15, N, N}}, {4, {22, 23, N, N}}},
         0,
         {1, 1, 1},
         true},
        {"another code in o3.y",
         {{0, {0, 1, 2, 3}}, {2, {12, 13, N, N}}, {3, {14, 15, N, N}}, {4, {22, 23, N, 8}}},
         0,
         {1, 1, 1},
         true},
        {"another code in o3.x takes it",
         {{2, {12, 13, N, N}}, {3, {14, 15, 8, N}}, {5, {N, 9, N, N}}},
         0,
         {1, 1, 0},
         true},
        {"u and v swapped", {{2, {13, 12, N, N}}}, 0, {0, 0, 0}, true},
        {"entry not 0", {{2, {12, 13, N, N}}}, 1, {0, 0, 0}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VertexShaderDraw draw(program);
        draw.Outputs(row.outputs).Entry(row.entry);
        WexorPicaTemporalVertexProgram temporal;
        DescribeWexorPicaModelProgram(draw.Packet(), draw.Decoded(), temporal, facts);
        EXPECT_EQ(temporal.qmd_texture_coordinates, row.bytes);
        // The groups follow the recognition of the program and not the output maps: the swapped
        // row has three zero bytes and still gets both groups.
        const std::array<WexorPicaVertexUniformGroup, 2> groups =
            row.model ? std::array<WexorPicaVertexUniformGroup, 2>{{{4, 1}, {20, 10}}}
                      : std::array<WexorPicaVertexUniformGroup, 2>{};
        EXPECT_EQ(temporal.uniform_groups, groups);
        // The production facts name the captured program, never this fixture.
        const VertexShaderBuild build = draw.Generate();
        ASSERT_TRUE(build.ok) << build.error;
        EXPECT_EQ(build.shader.temporal_program->uniform_groups, (std::array<WexorPicaVertexUniformGroup, 2>{}));
    }
    // One word fewer loaded than the facts name is not the model program.
    VertexShaderDraw short_draw(program);
    // The program memory is unchanged and just the count is lowered, so the match must depend on
    // what is loaded and not on what the array holds.
    short_draw.LoadedWords(facts.word_count - 1, facts.descriptor_count);
    EXPECT_FALSE(IsWexorPicaModelProgram(short_draw.Packet(), short_draw.Decoded(), facts));
}

TEST(VertexLayoutRecognition, RecognisersStayInsideTheLoadedProgram) {
    // Three DP4 words write x, y and z of one temporary from the consecutive uniforms 20, 21 and
    // 22, which is the three-row chain asked for below.
    VertexProgramAssembler program;
    program.Arith(VertexOp::DP4, TmpDst(1).Mask("x"), Uni(20), In(0));
    program.Arith(VertexOp::DP4, TmpDst(1).Mask("y"), Uni(21), In(0));
    program.Arith(VertexOp::DP4, TmpDst(1).Mask("z"), Uni(22), In(0));
    const std::uint32_t descriptors = program.DescriptorCount();
    struct Row {
        const char* name;
        std::uint64_t words, descriptors;
        bool chain;
    };
    // Each short row takes away one thing the chain needs, its last word or its last descriptor.
    // The chain is then refused as a whole; the rows that are still loaded are not reported as a
    // shorter one.
    const std::vector<Row> rows = {
        {"all loaded", 3, descriptors, true},
        {"last word not loaded", 2, descriptors, false},
        {"last descriptor not loaded", 3, descriptors - 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        VertexShaderDraw draw(program);
        draw.LoadedWords(row.words, row.descriptors);
        const WexorPicaDrawPacket packet = draw.Packet();
        const auto loaded = PicaLoadedVertexProgram::Of(packet);
        const auto chain = DecodeDotMatrixChain(loaded, 0, PicaVertexOpcode::kDp4, 3);
        ASSERT_EQ(chain.has_value(), row.chain);
        if (chain) {
            EXPECT_EQ(chain->first_row, 20);
            EXPECT_EQ(chain->source, 0);
            // 0x11 is how the chain reports temporary 1, the TmpDst(1) of the three instructions.
            EXPECT_EQ(chain->destination, 0x11);
        }
        // Index 3 is the first one behind the three words, so it is outside the program in each
        // row.
        EXPECT_FALSE(DecodeArithmeticInstruction(loaded, 3));
        // The largest 32-bit index: a bounds check that computed index + 1 in 32 bits would wrap
        // to 0 and let it through.
        EXPECT_FALSE(DecodeArithmeticInstruction(loaded, 0xFFFFFFFFu));
    }
}

}  // namespace
