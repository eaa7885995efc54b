// The GLSL combiner library against the CPU evaluation: it compiles and validates, and on lavapipe a
// fragment shader built from it gives, case by case, the bytes EvaluatePicaTevProgram gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/pica/shaders/PicaTevProgram.h"
#include "tests/pica/shaders/TevGpuCheck.h"
#include "tests/pica/shaders/TevRandomPrograms.h"
#include "tests/pica/shaders/TevStageWords.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace {

using namespace Frelk::RendererDuomar;
using namespace wexor::test;
using namespace wexor::test::vulkan;

// One case as the shader reads it from the storage buffer (std430: a 112-byte program, 224 bytes of inputs).
struct TevCase {
    // Six stages of four words plus four control words, 28 words or 112 bytes.
    PicaTevProgram program;
    // Fourteen four-float colours: four single ones, four textures and six constants, 224 bytes.
    PicaTevInputs inputs;
};
// The cases are copied into the storage buffer as raw bytes, so the C++ size must equal the
// shader's array stride. 112 + 224 = 336 is a multiple of 16, so std430 adds no padding between
// elements.
static_assert(sizeof(TevCase) == 336);

// The version line has to come first in GLSL, and the library has to precede the block that uses
// its structs. Each pixel evaluates the case of its own column: gl_FragCoord.x lies at pixel
// centres, so column 2 reads 2.5, which truncates to index 2.
std::string CrossCheckShader() {
    return std::string("#version 450\n") + std::string(PicaTevProgramGlsl()) + R"glsl(
struct PicaTevCase {
    PicaTevProgram program;
    PicaTevInputs inputs;
};

layout(std430, set = 0, binding = 1) readonly buffer PicaTevCases {
    PicaTevCase cases[];
};

layout(location = 0) out vec4 result;

void main() {
    int index = int(gl_FragCoord.x);
    result = pica_evaluate_tev(cases[index].program, cases[index].inputs);
}
)glsl";
}

TEST(PicaTevProgramGlsl, LibraryCompilesAndValidatesInAStub) {
    // The leading newline keeps the library's first line from running into whatever text it is
    // appended to.
    EXPECT_EQ(PicaTevProgramGlsl().front(), '\n');
    EXPECT_TRUE(CompilesToValidSpirv(CrossCheckShader(), ShaderStage::Fragment, "pica_tev_program.frag"));
    // The parametric fragment shader keeps the program and inputs in its uniform block and calls the
    // resolved form.
    const std::string uniform_stub = std::string("#version 450\n") + std::string(PicaTevProgramGlsl()) + R"glsl(
layout(set = 0, binding = 0, std140) uniform FragmentUniforms {
    PicaTevProgram tev_program;
    vec4 tev_constants[6];
} fragment_uniforms;
layout(location = 0) in vec4 pica_primary_color;
layout(location = 0) out vec4 result;
void main() {
    PicaTevInputs tev_inputs;
    tev_inputs.primary = pica_primary_color;
    tev_inputs.primary_fragment = vec4(0.0);
    tev_inputs.secondary_fragment = vec4(0.0);
    tev_inputs.buffer_color = vec4(1.0);
    tev_inputs.constants = fragment_uniforms.tev_constants;
    for (int k = 0; k < 4; ++k) tev_inputs.textures[k] = vec4(0.0);
    result = pica_evaluate_tev_resolved(fragment_uniforms.tev_program, tev_inputs);
}
)glsl";
    // This stub is compiled but not drawn, so it shows that the types and the call fit a std140
    // block, not that the values are right.
    EXPECT_TRUE(CompilesToValidSpirv(uniform_stub, ShaderStage::Fragment, "pica_tev_uniform_stub.frag"));
}

// Programs for the cross-check: decoded valid programs and raw words that decoding would refuse
// (evaluation accepts them and must agree on their zero sources and results).
PicaTevProgram ValidProgram(TevRandom& random) {
    std::vector<std::uint32_t> registers(0x300, 0);
    random.WriteSupportedStages(registers);
    PicaTevProgram program;
    EXPECT_EQ(DecodePicaTevProgram(registers, program), kPicaTevDecodeOk);
    return program;
}

// Fills the program directly instead of decoding registers. The second control word, which
// decoding derives as the texture-use mask, is random here and need not agree with the stages; the
// last two stay zero, as decoding leaves them.
PicaTevProgram RawProgram(TevRandom& random) {
    PicaTevProgram program;
    for (auto& stage : program.stages) {
        for (std::uint32_t& word : stage)
            word = random.Word();
    }
    program.control = {random.Word(), random.Word(), 0, 0};
    return program;
}

std::vector<PicaTevProgram> EdgePrograms() {
    // Stages that are not given pass the previous result through, so the effect of a given stage
    // reaches the final output.
    auto program = [](std::initializer_list<std::pair<int, TevStageWords>> given, std::uint32_t buffer_updates) {
        std::vector<std::uint32_t> registers(0x300, 0);
        for (int stage = 0; stage < 6; ++stage)
            WriteTevStage(registers, stage, kTevPassThrough);
        for (const auto& [stage, words] : given)
            WriteTevStage(registers, stage, words);
        registers[kTevBufferUpdateRegister] = buffer_updates;
        PicaTevProgram decoded;
        EXPECT_EQ(DecodePicaTevProgram(registers, decoded), kPicaTevDecodeOk);
        return decoded;
    };
    // These aim at rules that random programs may seldom hit: previous read in stage 0, where
    // operand 3 stands in; dot3 RGBA with an alpha combiner code that would otherwise be refused;
    // and the buffer read one stage and two stages after an update.
    return {
        PicaTevProgram{},  // every stage replaces the primary colour
        program({{0, {TevSources(15, 15, 3, 15, 15, 4), 0, TevPair(4, 4), TevPair(3, 3)}}}, 0),
        program({{0, {TevSources(3, 15, 15, 4, 15, 15), 0, TevPair(8, 9), TevPair(1, 2)}}}, 0),
        program({{2, {TevSources(14, 5, 0, 0, 0, 0), 0, TevPair(7, 15), TevPair(3, 1)}}}, 0),
        program({{2, {TevSources(13, 14, 0, 13, 14, 0), 0, TevPair(6, 3), 0}}}, 0xFF00),
        program({{0, {TevSources(14, 0, 0, 14, 0, 0), 0, 0, 0}}, {1, {TevSources(13, 0, 0, 13, 0, 0), 0, 0, 0}}},
                0x1100),
        program({{0, {TevSources(14, 0, 0, 14, 0, 0), 0, 0, 0}}, {2, {TevSources(13, 0, 0, 13, 0, 0), 0, 0, 0}}},
                0x1000),
        program({{4, {TevSources(14, 13, 0, 14, 13, 0), 0, TevPair(1, 1), 0}},
                 {5, {TevSources(13, 15, 0, 13, 15, 0), 0, TevPair(2, 2), 0}}},
                0xFFFF),
    };
}

TEST(PicaTevLavapipe, GlslLibraryMatchesTheCpuEvaluationByteForByte) {
    WEXOR_REQUIRE_LAVAPIPE("pica_tev_lavapipe");
    TevRandom random(20240601);
    // Eight edge programs with four inputs each, 1000 decoded programs and 200 raw ones make 1232
    // cases.
    std::vector<TevCase> cases;
    for (const PicaTevProgram& program : EdgePrograms()) {
        for (int i = 0; i < 4; ++i)
            cases.push_back({program, random.Inputs()});
    }
    // Braced initialisers are evaluated left to right, so each case draws its program before its
    // inputs on any compiler, which keeps the random sequence the same.
    for (int i = 0; i < 1000; ++i)
        cases.push_back({ValidProgram(random), random.Inputs()});
    for (int i = 0; i < 200; ++i)
        cases.push_back({RawProgram(random), random.Inputs()});

    OffscreenDraw draw;
    ASSERT_TRUE(CompilesToValidSpirv(CrossCheckShader(), ShaderStage::Fragment, "pica_tev_cross_check.frag",
                                     &draw.fragment_spirv));
    // One pixel per case in a single row, which is what the shader's index by column relies on.
    draw.width = static_cast<std::uint32_t>(cases.size());
    draw.height = 1;
    // A float target returns the shader's results without rounding them to 8 bits on the way,
    // leaving the conversion to the comparison.
    draw.format = ColorFormat::Rgba32F;
    draw.storage_data.resize(cases.size() * sizeof(TevCase));
    std::memcpy(draw.storage_data.data(), cases.data(), draw.storage_data.size());

    std::string error;
    auto runner = OffscreenVulkanRunner::Create(&error);
    ASSERT_NE(runner, nullptr) << error;
    OffscreenImage image;
    ASSERT_TRUE(runner->Draw(draw, image, &error)) << error;

    // Filled in case order, so entry i belongs to pixel column i.
    std::vector<PicaTevColor> expected;
    for (const TevCase& tev_case : cases)
        expected.push_back(EvaluatePicaTevProgram(tev_case.program, tev_case.inputs));
    EXPECT_EQ(CountTevByteMismatches(image, expected), 0);
}

}  // namespace
