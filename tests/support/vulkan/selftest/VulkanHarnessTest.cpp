// The shader test harness itself: compile failures carry the log and the numbered source, spirv-val
// rejects a broken module, and on lavapipe a draw reads its buffers, writes the image and the storage
// buffer, a compute dispatch reads its input and writes its output, and every validation message is caught.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace wexor::test::vulkan {
namespace {

// Checks the harness at two levels. The compile tests look only at SPIR-V words and logs and need
// no device. The lavapipe tests pass this entry name to WEXOR_REQUIRE_LAVAPIPE before they touch
// Vulkan, make a runner of their own so that its message list starts fresh, and compile GLSL to
// words for a draw or a dispatch. They then compare the bytes read back with values worked out on
// the CPU. Inputs are chosen so that a swapped, shifted or missing element changes the result.
constexpr const char* kEntry = "vulkan_harness_lavapipe";

TEST(VulkanHarnessCompile, CompileErrorCarriesTheLogAndTheNumberedSource) {
    const SpirvCompilation result = CompileGlsl("#version 450\nvoid main() {\n    undeclared_name = 1.0;\n}\n",
                                                ShaderStage::Fragment, "broken.frag");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.words.empty());
    EXPECT_NE(result.log.find("broken.frag"), std::string::npos) << result.log;
    EXPECT_NE(result.log.find("undeclared_name"), std::string::npos) << result.log;
    // The faulty statement is the third line of the text, after the version line and the opening
    // of main; its four spaces of indentation follow the number and one space.
    EXPECT_NE(result.log.find("3:     undeclared_name = 1.0;"), std::string::npos) << result.log;
}

TEST(VulkanHarnessCompile, ValidModulesPassAndABrokenOneIsRejectedBySpirvVal) {
    std::vector<std::uint32_t> words;
    ASSERT_TRUE(
        CompilesToValidSpirv("#version 450\nlayout(location = 0) out vec4 color;\n"
                             "void main() { color = vec4(1.0); }\n",
                             ShaderStage::Fragment, "ok.frag", &words));
    // The SPIR-V header alone is five words, so more than five means that instructions follow. The
    // assertion also keeps the subtraction of 3 below from wrapping around on an empty module.
    ASSERT_GT(words.size(), 5u);
    EXPECT_TRUE(CompilesToValidSpirv("#version 450\nlayout(local_size_x = 1) in;\nvoid main() {}\n",
                                     ShaderStage::Compute, "ok.comp", nullptr, TargetEnvironment::Vulkan1_2));

    std::string log;
    std::vector<std::uint32_t> broken = words;
    broken.resize(broken.size() - 3);  // cut into the last instruction
    EXPECT_FALSE(ValidateSpirv(broken, TargetEnvironment::Vulkan1_1, log));
    EXPECT_FALSE(log.empty());
}

// A text past kCompileToolSourceBytes goes to the compile tool: padded with a comment, each text must give
// the words it gives in the process (same stage, target and options) and a broken one the same log parts.
TEST(VulkanHarnessCompile, LargeTextsCompileInTheToolAsSmallOnesInTheProcess) {
    // The comment marks and the newline add four bytes to the limit, so the padding alone already
    // exceeds it. It is a single line, so it moves later source lines down by exactly one.
    const std::string padding = "// " + std::string(kCompileToolSourceBytes, 'x') + "\n";
    struct Case {
        const char* name;
        std::string source;
        ShaderStage stage;
        TargetEnvironment target;
    };
    const Case cases[] = {
        {"tool.frag", "layout(location = 0) out vec4 color;\nvoid main() { color = vec4(0.5, 1.0, 0.0, 1.0); }\n",
         ShaderStage::Fragment, TargetEnvironment::Vulkan1_1},
        {"tool.vert", "void main() { gl_Position = vec4(float(gl_VertexIndex), 0.0, 0.0, 1.0); }\n",
         ShaderStage::Vertex, TargetEnvironment::Vulkan1_1},
        {"tool.comp",
         "layout(local_size_x = 8) in;\nlayout(std430, binding = 0) buffer B { uint v[]; };\n"
         "void main() { v[gl_GlobalInvocationID.x] = subgroupAdd(1u); }\n",
         ShaderStage::Compute, TargetEnvironment::Vulkan1_2},
    };
    for (const Case& c : cases) {
        // The header is kept apart so that the padding can go between it and the body. The compute
        // case needs the extension for subgroupAdd, and an extension line must come before the
        // first ordinary GLSL statement.
        const std::string header = c.stage == ShaderStage::Compute
                                       ? "#version 450\n#extension GL_KHR_shader_subgroup_arithmetic : require\n"
                                       : "#version 450\n";
        const SpirvCompilation small = CompileGlsl(header + c.source, c.stage, c.name, c.target);
        const SpirvCompilation large = CompileGlsl(header + padding + c.source, c.stage, c.name, c.target);
        // Both results must be ok before the words are compared: two failed compilations would
        // have equal, empty word lists and pass.
        ASSERT_TRUE(small.ok) << small.log;
        // The log of a failure repeats the source, padding included, so only its first 2000
        // characters are printed.
        ASSERT_TRUE(large.ok) << c.name << ": " << large.log.substr(0, 2000);
        // The second word of a module is its SPIR-V version, 1.3 for Vulkan 1.1 and 1.5 for Vulkan
        // 1.2, so a target lost on the way to the tool shows up as a difference here.
        EXPECT_EQ(large.words, small.words) << c.name;
    }
    const SpirvCompilation broken =
        CompileGlsl("#version 450\n" + padding + "void main() {\n    undeclared_name = 1.0;\n}\n",
                    ShaderStage::Fragment, "broken_large.frag");
    EXPECT_FALSE(broken.ok);
    EXPECT_TRUE(broken.words.empty());
    // A reverse search from position 0 can match only at the very start, so this tests the log's
    // prefix without scanning the long text.
    EXPECT_EQ(broken.log.rfind("shaderc failed for broken_large.frag:\n", 0), 0u) << broken.log.substr(0, 2000);
    EXPECT_NE(broken.log.find("undeclared_name"), std::string::npos);
    EXPECT_NE(broken.log.find("4:     undeclared_name = 1.0;"), std::string::npos);
}

// The fatal ASSERT macros need a function that returns void, so a failure is only recorded here
// and null is returned. Callers must assert that the runner is not null before they use it.
std::unique_ptr<OffscreenVulkanRunner> MakeRunner(bool fail_on_message = true) {
    std::string error;
    auto runner = OffscreenVulkanRunner::Create(&error, fail_on_message);
    EXPECT_NE(runner, nullptr) << error;
    return runner;
}

// A failed compilation is recorded as a test failure but does not stop the caller, which goes on
// to draw with whatever words it got.
std::vector<std::uint32_t> Fragment(const char* source) {
    std::vector<std::uint32_t> words;
    EXPECT_TRUE(CompilesToValidSpirv(source, ShaderStage::Fragment, "harness.frag", &words));
    return words;
}

TEST(VulkanHarnessLavapipe, Rgba8DrawReadsTheUniformBufferAndWritesTheStorageBuffer) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    auto runner = MakeRunner();
    ASSERT_NE(runner, nullptr);
    // Lavapipe reports its device under the name of llvmpipe, its rasteriser, so this confirms
    // which driver was loaded.
    EXPECT_NE(runner->DeviceName().find("llvmpipe"), std::string::npos) << runner->DeviceName();

    OffscreenDraw draw;
    draw.width = 4;
    draw.height = 2;
    draw.fragment_spirv = Fragment(R"glsl(#version 450
layout(set = 0, binding = 0) uniform Colors { vec4 left; vec4 right; };
layout(std430, set = 0, binding = 1) buffer Hits { uint hits[8]; };
layout(location = 0) out vec4 color;
void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    hits[pixel.y * 4 + pixel.x] = uint(pixel.x + 10 * pixel.y) + 1u;
    color = pixel.x < 2 ? left : right;
}
)glsl");
    // Two vec4 lie back to back in a std140 block, 16 bytes each, so the flat array matches it:
    // the first four floats are left, the last four right.
    const float colors[8] = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f, 0.0f};
    draw.storage_data.resize(8 * sizeof(std::uint32_t));
    draw.uniform_data.resize(sizeof(colors));
    std::memcpy(draw.uniform_data.data(), colors, sizeof(colors));

    OffscreenImage image;
    std::string error;
    ASSERT_TRUE(runner->Draw(draw, image, &error)) << error;
    ASSERT_EQ(image.pixels.size(), 4u * 2 * 4);
    for (std::uint32_t y = 0; y < 2; ++y) {
        EXPECT_EQ(image.Byte(0, y, 0), 255);
        EXPECT_EQ(image.Byte(1, y, 3), 255);
        // 0.5 scaled to 255 is 127.5, which is expected to round up to 128.
        EXPECT_EQ(image.Byte(2, y, 1), 128);
        EXPECT_EQ(image.Byte(3, y, 2), 255);
        // Alpha is 0 while blue in the same pixel is 255, so blending by source alpha would be
        // noticed.
        EXPECT_EQ(image.Byte(3, y, 3), 0);
    }
    ASSERT_GE(image.storage_data.size(), 32u);
    std::uint32_t hits[8];
    std::memcpy(hits, image.storage_data.data(), sizeof(hits));
    // Index i stands for pixel (i % 4, i / 4). For i = 6 that is (2, 1), giving 2 + 10 + 1 = 13.
    // The added 1 makes even pixel (0, 0) differ from the zeroed buffer.
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(hits[i], (i % 4) + 10 * (i / 4) + 1) << i;
    EXPECT_TRUE(runner->Messages().empty());
}

TEST(VulkanHarnessLavapipe, Rgba32fDrawKeepsFloatsAndTakesAGivenVertexShader) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    auto runner = MakeRunner();
    ASSERT_NE(runner, nullptr);

    OffscreenDraw draw;
    draw.width = 3;
    draw.height = 1;
    draw.format = ColorFormat::Rgba32F;
    // A triangle over the left half only: pixel 2 stays cleared.
    ASSERT_TRUE(CompilesToValidSpirv(R"glsl(#version 450
void main() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(0.0, -1.0), vec2(-1.0, 3.0));
    gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0);
}
)glsl",
                                     ShaderStage::Vertex, "half.vert", &draw.vertex_spirv));
    draw.fragment_spirv = Fragment(R"glsl(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(gl_FragCoord.x, -2.5, 1.0 / 3.0, 1e20); }
)glsl");

    OffscreenImage image;
    std::string error;
    ASSERT_TRUE(runner->Draw(draw, image, &error)) << error;
    // The centre of pixel 0 lies at clip x = -2/3, inside the triangle, whose slanted edge crosses
    // the middle of the row at x = -0.25. gl_FragCoord counts from pixel centres, hence 0.5.
    EXPECT_FLOAT_EQ(image.Float(0, 0, 0), 0.5f);
    // A normalised format would clamp -2.5 to 0, and 1e20 is far beyond the range of a half float,
    // so these values survive only in full 32-bit float channels.
    EXPECT_FLOAT_EQ(image.Float(0, 0, 1), -2.5f);
    EXPECT_FLOAT_EQ(image.Float(0, 0, 2), 1.0f / 3.0f);
    EXPECT_FLOAT_EQ(image.Float(0, 0, 3), 1e20f);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(image.Float(2, 0, c), 0.0f) << c;
}

TEST(VulkanHarnessLavapipe, ComputeDispatchReadsItsInputAndWritesEveryWorkGroupsOutput) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    auto runner = MakeRunner();
    ASSERT_NE(runner, nullptr);

    ComputeDispatch dispatch;
    ASSERT_TRUE(CompilesToValidSpirv(R"glsl(#version 450
layout(local_size_x = 4) in;
layout(std430, binding = 0) readonly buffer Inputs { uint values[]; } inputs;
layout(std430, binding = 1) writeonly buffer Outputs { uint values[]; } outputs;
void main() {
    uint i = gl_GlobalInvocationID.x;
    outputs.values[i] = inputs.values[i] * 3u + i;
}
)glsl",
                                     ShaderStage::Compute, "harness.comp", &dispatch.compute_spirv));
    // Three groups of four invocations make twelve, one for each input element.
    dispatch.group_count = 3;
    std::vector<std::uint32_t> inputs(12);
    for (std::uint32_t i = 0; i < inputs.size(); ++i)
        inputs[i] = 1000 + i * i;
    dispatch.input_data.resize(inputs.size() * sizeof(std::uint32_t));
    std::memcpy(dispatch.input_data.data(), inputs.data(), dispatch.input_data.size());
    dispatch.output_size = inputs.size() * sizeof(std::uint32_t);

    std::vector<std::byte> output;
    std::string error;
    ASSERT_TRUE(runner->Dispatch(dispatch, output, &error)) << error;
    // The copy below takes its length from output, so the size must match before it writes into
    // results.
    ASSERT_EQ(output.size(), dispatch.output_size);
    std::vector<std::uint32_t> results(inputs.size());
    std::memcpy(results.data(), output.data(), output.size());
    // For i = 5 the input is 1025 and the result 3 * 1025 + 5 = 3080. The expected values rise
    // with i, so no two elements can be swapped unnoticed.
    for (std::uint32_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(results[i], inputs[i] * 3 + i) << i;
    EXPECT_TRUE(runner->Messages().empty());
}

TEST(VulkanHarnessLavapipe, SampledUintImageGivesEveryTexelUnchangedAtItsBinding) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    auto runner = MakeRunner();
    ASSERT_NE(runner, nullptr);

    // Full 32-bit texels, which no float path would keep, each read at its own coordinates.
    OffscreenDraw draw;
    draw.width = 5;
    draw.height = 3;
    // The image has the size of the draw, so each fragment fetches the texel at its own pixel.
    // Binding 13 is clear of the two buffers at 0 and 1.
    draw.uint_image = OffscreenUintImage{13, 5, 3, {}};
    // The subtraction never borrows between bytes, so every texel is distinct: i = 1 gives
    // 0xFEFEFEEF and i = 14 gives 0xF1F1F1E2.
    for (std::uint32_t i = 0; i < 15; ++i)
        draw.uint_image->texels.push_back(0xFFFFFFF0u - i * 0x01010101u);
    draw.storage_data.resize(15 * sizeof(std::uint32_t));
    draw.fragment_spirv = Fragment(R"glsl(#version 450
layout(set = 0, binding = 13) uniform usampler2D table;
layout(std430, set = 0, binding = 1) buffer Texels { uint texels[15]; };
layout(location = 0) out vec4 color;
void main() {
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    uint texel = texelFetch(table, pixel, 0).r;
    texels[pixel.y * 5 + pixel.x] = texel;
    color = vec4(float(texel & 0xFFu) / 255.0);
}
)glsl");

    OffscreenImage image;
    std::string error;
    ASSERT_TRUE(runner->Draw(draw, image, &error)) << error;
    std::uint32_t texels[15];
    std::memcpy(texels, image.storage_data.data(), sizeof(texels));
    for (std::uint32_t i = 0; i < 15; ++i)
        EXPECT_EQ(texels[i], draw.uint_image->texels[i]) << i;
    EXPECT_TRUE(runner->Messages().empty());

    // A texel count that does not match the size is refused.
    draw.uint_image->texels.pop_back();
    // Fourteen texels remain for an image of 5 x 3 = 15. The error must name the image, which
    // tells this refusal from some other failure of the draw.
    EXPECT_FALSE(runner->Draw(draw, image, &error));
    EXPECT_NE(error.find("uint image"), std::string::npos) << error;
}

TEST(VulkanHarnessLavapipe, MessengerCatchesEveryMessage) {
    WEXOR_REQUIRE_LAVAPIPE(kEntry);
    // The messages below are provoked on purpose and would otherwise fail this test themselves.
    auto runner = MakeRunner(/*fail_on_message=*/false);
    ASSERT_NE(runner, nullptr);
    runner->EmitTestMessage("harness self-test message");
    // Exactly one message also shows that creating the runner raised none.
    ASSERT_EQ(runner->Messages().size(), 1u);
    EXPECT_NE(runner->Messages()[0].find("harness self-test message"), std::string::npos);

    // A real fault found by the layer: the fragment output is integer, the attachment is not.
    OffscreenDraw draw;
    draw.fragment_spirv = Fragment(R"glsl(#version 450
layout(location = 0) out ivec4 color;
void main() { color = ivec4(1); }
)glsl");
    OffscreenImage image;
    std::string error;
    // The return value is ignored: the test asks only that the mismatch is reported, not whether
    // the draw succeeds.
    runner->Draw(draw, image, &error);
    // The list keeps growing and still holds the message sent by hand, so the fault found by the
    // layer must bring it above one.
    EXPECT_GT(runner->Messages().size(), 1u);
}

}  // namespace
}  // namespace wexor::test::vulkan
