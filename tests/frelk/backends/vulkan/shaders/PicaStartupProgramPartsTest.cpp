/*
 * Checks how start-up programs are chosen and handed over, using small shaders compiled from
 * generated GLSL. The locations each shader reads or writes are taken from its SPIR-V and decide
 * which vertex program can feed which fragment program. PicaStartupProgramParts turns the families
 * into an ordered list of pairs, and PreparePicaStartupProgramPart turns one pair into a pipeline
 * description for a bridge. A recording bridge stands where the renderer's would, so no device is
 * needed.
 */
#include "frelk/backends/vulkan/shaders/PicaStartupProgramParts.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/vulkan/GlslCompiler.h"

namespace Frelk::RendererDuomar {
namespace {

using wexor::test::vulkan::ShaderStage;

std::vector<std::uint32_t> Compiled(const std::string& source, ShaderStage stage) {
    const auto compilation = wexor::test::vulkan::CompileGlsl(source, stage, "fixture");
    // This check does not stop the test: after a failed compile the words are still returned and
    // later checks run on them.
    EXPECT_TRUE(compilation.ok) << compilation.log;
    return compilation.words;
}

// A vertex program writing the given output locations.
std::vector<std::uint32_t> VertexWriting(std::initializer_list<int> locations) {
    std::string source = "#version 450\n";
    std::string body;
    // For {0, 1} this declares out0 and out1 and assigns both in main, so both locations appear in
    // the module's interface.
    for (const int location : locations) {
        source += "layout(location = " + std::to_string(location) + ") out vec4 out" + std::to_string(location) + ";\n";
        body += "out" + std::to_string(location) + " = vec4(1.0);\n";
    }
    return Compiled(source + "void main() {\n" + body + "gl_Position = vec4(0.0);\n}\n", ShaderStage::Vertex);
}

// A fragment program reading the given input locations, optionally the primitive id too.
std::vector<std::uint32_t> FragmentReading(std::initializer_list<int> locations, bool primitiveId = false) {
    std::string source = "#version 450\nlayout(location = 0) out vec4 color;\n";
    // Starting from a constant keeps the expression valid for an empty list; each location then
    // adds a term, so the input is really used.
    std::string sum = "vec4(0.0)";
    for (const int location : locations) {
        source += "layout(location = " + std::to_string(location) + ") in vec4 in" + std::to_string(location) + ";\n";
        sum += " + in" + std::to_string(location);
    }
    // Reading gl_PrimitiveID in a fragment shader makes the module declare the Geometry
    // capability, which is what SpirvNeedsGeometry is tested on.
    if (primitiveId) {
        sum += " + vec4(float(gl_PrimitiveID))";
    }
    return Compiled(source + "void main() { color = " + sum + "; }\n", ShaderStage::Fragment);
}

class PicaStartupProgramPartsTest : public ::testing::Test {
protected:
    // The digits in the names are the locations written or read. The artifacts and parts in the
    // tests view these vectors, so they must not be resized while a test uses them.
    std::vector<std::uint32_t> v01_ = VertexWriting({0, 1});
    std::vector<std::uint32_t> v0_ = VertexWriting({0});
    std::vector<std::uint32_t> v2_ = VertexWriting({2});
    std::vector<std::uint32_t> f0_ = FragmentReading({0});
    std::vector<std::uint32_t> f01_ = FragmentReading({0, 1});
    std::vector<std::uint32_t> f2_ = FragmentReading({2});
    std::vector<std::uint32_t> fPrimitive_ = FragmentReading({0}, true);
};

TEST_F(PicaStartupProgramPartsTest, InterfaceLocationsOfCompiledPrograms) {
    // These are SPIR-V's storage class numbers for Input and Output.
    constexpr std::uint32_t kInput = 1;
    constexpr std::uint32_t kOutput = 3;
    // The result is a bit mask with bit n set for location n: locations 0 and 1 give 0b11,
    // location 2 alone gives 0b100. gl_Position is a built-in without a location and adds no bit.
    EXPECT_EQ(SpirvInterfaceLocations(v01_, kOutput), 0b11u);
    EXPECT_EQ(SpirvInterfaceLocations(v01_, kInput), 0u);
    EXPECT_EQ(SpirvInterfaceLocations(f01_, kInput), 0b11u);
    EXPECT_EQ(SpirvInterfaceLocations(f2_, kInput), 0b100u);
    EXPECT_EQ(SpirvInterfaceLocations(f2_, kOutput), 0b1u);
    // Five words are just the SPIR-V header, so there is no instruction to read.
    EXPECT_EQ(SpirvInterfaceLocations(std::span(v01_).first(5), kOutput), 0u);
    // A zero word count ends the walk before any decoration is seen.
    std::vector<std::uint32_t> broken = v01_;
    // Word 5 is the first instruction after the header, and its upper half holds the instruction's
    // length; a length of zero could never move the walk forward.
    broken[5] = 0;
    EXPECT_EQ(SpirvInterfaceLocations(broken, kOutput), 0u);
    EXPECT_TRUE(SpirvNeedsGeometry(fPrimitive_));
    EXPECT_FALSE(SpirvNeedsGeometry(f0_));
}

TEST_F(PicaStartupProgramPartsTest, CanonicalBasesThenUberThenNativePairings) {
    const PicaVertexArtifact vertices[] = {{{}, v0_}, {{}, v01_}, {{}, v2_}};
    // The last entry has its flag off and must add no part, although its words equal those of the
    // first.
    const PicaFragmentArtifact native[] = {{{}, true, f0_}, {{}, true, f01_}, {{}, true, f2_}, {{}, false, f0_}};
    const PicaFragmentArtifact uber[] = {{{}, true, f01_}};
    struct Expected {
        std::span<const std::uint32_t> vertex;
        std::span<const std::uint32_t> fragment;
        bool alphaToCoverage;
    };
    // The first vertex program is paired by the native family, so the canonical bases start at the second.
    const std::vector<Expected> single = {
        {v01_, f0_, false},  {v2_, f2_, false},                       // canonical
        {v01_, f01_, false},                                          // uber
        {v0_, f0_, false},   {v01_, f01_, false}, {v2_, f2_, false},  // native
    };
    // With four samples each uber and native pair comes twice, without and then with alpha to
    // coverage, while canonical bases come once: 2 + 2 * 1 + 2 * 3 = 10 parts against 6 at one
    // sample.
    const std::vector<Expected> multisampled = {
        {v01_, f0_, false}, {v2_, f2_, false},   {v01_, f01_, false}, {v01_, f01_, true}, {v0_, f0_, false},
        {v0_, f0_, true},   {v01_, f01_, false}, {v01_, f01_, true},  {v2_, f2_, false},  {v2_, f2_, true},
    };
    for (const auto& [samples, expected] : {std::pair{1u, single}, std::pair{4u, multisampled}}) {
        const auto parts = PicaStartupProgramParts(vertices, uber, native, {VK_FORMAT_D32_SFLOAT, samples, false});
        // A differing size has to stop the test here, as the loop indexes both lists.
        ASSERT_EQ(parts.size(), expected.size()) << samples << " samples";
        for (std::size_t index = 0; index < parts.size(); ++index) {
            // Comparing addresses rather than contents shows that a part views the artifact's own
            // words and holds no copy.
            EXPECT_EQ(parts[index].vertexSpirv.data(), expected[index].vertex.data())
                << samples << " samples, " << index;
            EXPECT_EQ(parts[index].fragmentSpirv.data(), expected[index].fragment.data())
                << samples << " samples, " << index;
            EXPECT_EQ(parts[index].alphaToCoverage, expected[index].alphaToCoverage)
                << samples << " samples, " << index;
        }
    }
}

TEST_F(PicaStartupProgramPartsTest, PrimitiveIdProgramsNeedGeometryShaders) {
    const PicaVertexArtifact vertices[] = {{{}, v0_}};
    const PicaFragmentArtifact native[] = {{{}, true, f0_}, {{}, true, fPrimitive_}};
    // Without geometry shader support the primitive id program is left out and one part remains;
    // with it both are paired. The empty uber family is accepted in either case.
    EXPECT_EQ(PicaStartupProgramParts(vertices, {}, native, {VK_FORMAT_D32_SFLOAT, 1, false}).size(), 1u);
    EXPECT_EQ(PicaStartupProgramParts(vertices, {}, native, {VK_FORMAT_D32_SFLOAT, 1, true}).size(), 2u);
}

TEST_F(PicaStartupProgramPartsTest, MissingFamiliesAndBasesEndPreparation) {
    // In the last case f01_ pairs with v01_, but v2_ writes only location 2 and cannot feed inputs
    // 0 and 1, so it is left without a base.
    const PicaVertexArtifact vertices[] = {{{}, v01_}, {{}, v2_}};
    const PicaFragmentArtifact fits[] = {{{}, true, f01_}};
    const PicaFragmentArtifact notNri[] = {{{}, false, f01_}};
    struct Case {
        std::span<const PicaVertexArtifact> vertices;
        std::span<const PicaFragmentArtifact> native;
        const char* error;
    };
    const Case cases[] = {
        {{}, fits, "native program preparation has no vertex family"},
        {vertices, {}, "native program preparation has no fragment family"},
        {vertices, notNri, "native program preparation has no fragment family"},
        {vertices, fits, "native program preparation has no canonical base for a vertex program"},
    };
    for (const Case& entry : cases) {
        try {
            PicaStartupProgramParts(entry.vertices, {}, entry.native, {});
            ADD_FAILURE() << "no error, expected " << entry.error;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), entry.error);
        }
    }
}

// Takes the place of a real bridge by offering the same PreparePipeline call. It keeps the last
// description and gives back a preset answer. The attributes and bindings are copied into vectors
// so that a test can read them after the call without relying on the lifetime of the caller's
// arrays.
struct RecordingBridge {
    bool answer = true;
    NriPicaGraphicsPipelineDesc desc;
    std::vector<VkVertexInputAttributeDescription> attributes;
    std::vector<VkVertexInputBindingDescription> bindings;
    NriPicaPipelineFactory factory = NriPicaPipelineFactory::Default;
    bool PreparePipeline(const NriPicaGraphicsPipelineDesc& prepared, NriPicaPipelineFactory how) {
        desc = prepared;
        attributes.assign(prepared.vertexAttributes.begin(), prepared.vertexAttributes.end());
        bindings.assign(prepared.vertexBindings.begin(), prepared.vertexBindings.end());
        factory = how;
        return answer;
    }
};

TEST_F(PicaStartupProgramPartsTest, APartIsPreparedAsAPlainTriangleListThroughTheStartupFactory) {
    RecordingBridge bridge;
    const PicaStartupProgramPart part{v0_, f0_, true};
    EXPECT_TRUE(PreparePicaStartupProgramPart(bridge, part, {VK_FORMAT_D24_UNORM_S8_UINT, 4, false}));
    EXPECT_EQ(bridge.factory, NriPicaPipelineFactory::Startup);
    // The number itself is pinned, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<std::uint32_t>(bridge.factory), 2u);
    EXPECT_EQ(bridge.desc.vertexSpirv.data(), v0_.data());
    EXPECT_EQ(bridge.desc.fragmentSpirv.data(), f0_.data());
    ASSERT_EQ(bridge.bindings.size(), 1u);
    EXPECT_EQ(bridge.bindings[0].stride, 256u);
    EXPECT_EQ(bridge.bindings[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    ASSERT_EQ(bridge.attributes.size(), 16u);
    // Each attribute is four floats, 16 bytes, packed in location order: the last starts at 240
    // and ends at 256, which is the stride checked above.
    for (std::uint32_t index = 0; index < 16; ++index) {
        EXPECT_EQ(bridge.attributes[index].location, index);
        EXPECT_EQ(bridge.attributes[index].binding, 0u);
        EXPECT_EQ(bridge.attributes[index].format, VK_FORMAT_R32G32B32A32_SFLOAT);
        EXPECT_EQ(bridge.attributes[index].offset, 16 * index);
    }
    EXPECT_EQ(bridge.desc.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(bridge.desc.cullMode, 0u);
    EXPECT_EQ(bridge.desc.sampleCount, VK_SAMPLE_COUNT_4_BIT);
    EXPECT_TRUE(bridge.desc.alphaToCoverage);
    EXPECT_FALSE(bridge.desc.depthTest || bridge.desc.depthWrite || bridge.desc.stencilEnable ||
                 bridge.desc.logicOpEnable);
    EXPECT_EQ(bridge.desc.depthCompareOp, VK_COMPARE_OP_ALWAYS);
    EXPECT_EQ(bridge.desc.logicOp, VK_LOGIC_OP_COPY);
    EXPECT_EQ(bridge.desc.colorAttachmentCount, 1u);
    EXPECT_EQ(bridge.desc.colorFormats[0], VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(bridge.desc.colorFormats[1], VK_FORMAT_UNDEFINED);
    EXPECT_EQ(bridge.desc.colorBlend[0].colorWriteMask, 0xFu);
    EXPECT_EQ(bridge.desc.depthFormat, VK_FORMAT_D24_UNORM_S8_UINT);
    // A refusal by the bridge must come back to the caller as false.
    bridge.answer = false;
    EXPECT_FALSE(PreparePicaStartupProgramPart(bridge, part, {}));
}

}  // namespace
}  // namespace Frelk::RendererDuomar
