// The renderer's NRI PICA pipeline bridge over the interop context on lavapipe, with NRI's validation on:
// pipelines in both library modes, the pipeline cache the context shares, cache bytes a second bridge
// starts from, and the environment switches of owned draws and uploads (one process per switch value).
#include "frelk/wexor/nri/NriPicaPipelineBridge.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/wexor/nri/support/NriInteropLavapipeFixture.h"

namespace wexor::test {
namespace {

using Frelk::RendererDuomar::NriPicaGraphicsPipelineDesc;
using Frelk::RendererDuomar::NriPicaPipelineFactory;
using Frelk::Wexor::NriInteropAccess;
using Frelk::Wexor::NriPicaPipelineBridge;

// The one vec2 input at location 0 has to match kBinding and kAttribute. The tests build pipelines
// from these shaders but record no draws.
constexpr const char* kVertexShader = R"(#version 450
layout(location = 0) in vec2 position;
void main() { gl_Position = vec4(position, 0.0, 1.0); }
)";
constexpr const char* kFragmentShader = R"(#version 450
layout(location = 0) out vec4 color;
void main() { color = vec4(1.0, 0.5, 0.25, 1.0); }
)";

// The stride of 8 bytes is two 4-byte floats, as the R32G32 attribute reads them. Desc() hands out
// the addresses of both constants, so they must outlive every description built from them.
constexpr VkVertexInputBindingDescription kBinding = {0, 8, VK_VERTEX_INPUT_RATE_VERTEX};
constexpr VkVertexInputAttributeDescription kAttribute = {0, 0, VK_FORMAT_R32G32_SFLOAT, 0};

// Compares only as many characters as the prefix has, so several process names can share one
// fixture. An unset variable counts as no match.
bool IsolatedAs(const char* prefix) {
    const char* entry = std::getenv("WEXOR_ISOLATED");
    return entry != nullptr && std::strncmp(entry, prefix, std::strlen(prefix)) == 0;
}

// The device, the context and the bridge depend on one another in that order, and teardown runs in
// reverse. The members are declared in the same order, so their destructors keep to it as well.
class NriPicaBridgeLavapipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!IsolatedAs("frelk_nri_pica_bridge")) {
            // A skip here keeps the test body from running, but TearDown is still called, which is
            // why it checks for a null device.
            GTEST_SKIP() << "runs in its own processes as frelk_nri_pica_bridge*";
        }
        nri = std::make_unique<wexor::test::nri::NriTestDevice>();
        ASSERT_TRUE(nri->Valid());
        auto& vulkan = nri->Vulkan();
        // The context reports to the telemetry through a pointer, so the telemetry has to outlive
        // it.
        ASSERT_TRUE(context.Initialize(vulkan.Instance(), vulkan.PhysicalDevice(), vulkan.Device(),
                                       vulkan.QueueFamily(), vulkan.Synchronization2(), vulkan.DynamicRendering(),
                                       false, false, &telemetry, vulkan.PipelineLibraries()))
            << context.UnavailableReason();
        vertex = nri->Compile(kVertexShader, vulkan::ShaderStage::Vertex, "bridge.vert");
        fragment = nri->Compile(kFragmentShader, vulkan::ShaderStage::Fragment, "bridge.frag");
    }

    void TearDown() override {
        if (nri == nullptr) {
            return;
        }
        bridge.Shutdown();
        context.Shutdown();
        // The counts are taken after both shutdowns, so validation messages raised while objects
        // are destroyed also fail the test.
        const auto counts = telemetry.Snapshot();
        EXPECT_EQ(counts.nriError + counts.nriWarning, 0u);
    }

    // The baseline is opaque, depth-tested and single-sampled. Its one colour attachment matches
    // the fragment shader's output at location 0, and tests copy and alter it for other states.
    NriPicaGraphicsPipelineDesc Desc() const {
        NriPicaGraphicsPipelineDesc desc;
        desc.vertexSpirv = vertex;
        desc.fragmentSpirv = fragment;
        desc.vertexBindings = {&kBinding, 1};
        desc.vertexAttributes = {&kAttribute, 1};
        desc.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
        desc.sampleCount = VK_SAMPLE_COUNT_1_BIT;
        desc.depthTest = true;
        desc.depthWrite = true;
        desc.depthCompareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
        desc.colorAttachmentCount = 1;
        desc.colorFormats[0] = VK_FORMAT_R8G8B8A8_UNORM;
        desc.colorBlend[0].colorWriteMask = 0xF;
        desc.depthFormat = VK_FORMAT_D32_SFLOAT;
        return desc;
    }

    std::unique_ptr<wexor::test::nri::NriTestDevice> nri;
    Frelk::Wexor::RendererValidationTelemetry telemetry;
    NriInteropContext context;
    NriPicaPipelineBridge bridge;
    std::vector<std::uint32_t> vertex;
    std::vector<std::uint32_t> fragment;
};

TEST_F(NriPicaBridgeLavapipeTest, CreatesPipelinesInBothLibraryModesAndHandsItsCacheToTheNextRun) {
    ASSERT_TRUE(nri->Vulkan().PipelineLibraries()) << "lavapipe offers graphics pipeline libraries";
    ASSERT_TRUE(bridge.Initialize(context, true, true)) << bridge.UnavailableReason();
    EXPECT_TRUE(bridge.Available());
    EXPECT_TRUE(bridge.DescriptorLayoutOwnedByNri());
    // Empty input starts the cache from nothing, as on a first run.
    ASSERT_TRUE(bridge.InitializePipelineCache({}));
    EXPECT_NE(NriInteropAccess::PipelineCache(context), nullptr) << "the context shares the bridge's cache";

    EXPECT_TRUE(bridge.PreparePipeline(Desc(), NriPicaPipelineFactory::Default));
    // The same description is prepared again with another factory and counts as a pipeline of its
    // own, which is how the total below comes to 3.
    EXPECT_TRUE(bridge.PreparePipeline(Desc(), NriPicaPipelineFactory::Monolithic));
    NriPicaGraphicsPipelineDesc blended = Desc();
    blended.colorBlend[0].blendEnable = VK_TRUE;
    blended.colorBlend[0].srcColorBlendFactor = VK_BLEND_FACTOR_SRC_ALPHA;
    blended.colorBlend[0].dstColorBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    blended.stencilEnable = true;
    // The fields are fail, pass and depth-fail operation, compare operation, compare mask, write
    // mask and reference: a passing fragment replaces the stencil value with 0. Stencil needs a
    // format that has it, hence the change to D24S8 below.
    blended.stencilFront = {
        VK_STENCIL_OP_KEEP, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_ALWAYS, 0xFF, 0xFF, 0};
    blended.stencilBack = blended.stencilFront;
    blended.depthFormat = VK_FORMAT_D24_UNORM_S8_UINT;
    blended.logicOpEnable = false;
    EXPECT_TRUE(bridge.PreparePipeline(blended, NriPicaPipelineFactory::Startup));
    const auto statistics = bridge.PipelineStatistics();
    EXPECT_EQ(statistics.created, 3u);
    EXPECT_EQ(statistics.creationFailures, 0u);
    EXPECT_EQ(statistics.libraryFallbacks, 0u);
    EXPECT_GT(statistics.creationNanoseconds, 0u);

    // The bytes must be taken before the shutdown, after which the context no longer sees a cache.
    // The vector keeps its own copy for the second start.
    const std::vector<std::uint8_t> bytes = bridge.GetPipelineCacheData();
    ASSERT_FALSE(bytes.empty());
    bridge.Shutdown();
    EXPECT_EQ(NriInteropAccess::PipelineCache(context), nullptr) << "a shut-down bridge lends no cache";

    // The same bridge object is started again and stands in for the next run, this time with both
    // flags off. The byte count in the statistics shows that the saved data reached it.
    ASSERT_TRUE(bridge.Initialize(context, false, false));
    ASSERT_TRUE(bridge.InitializePipelineCache(bytes));
    EXPECT_EQ(bridge.PipelineStatistics().initialCacheBytes, bytes.size());
    EXPECT_TRUE(bridge.PreparePipeline(Desc(), NriPicaPipelineFactory::Default));
}

// The switches as the entry set them: WEXOR_TEST_EXPECT_DRAWS and WEXOR_TEST_EXPECT_UPLOADS say "1" or "0".
TEST_F(NriPicaBridgeLavapipeTest, OwnedDrawsAndUploadsFollowTheirSwitches) {
    const char* draws = std::getenv("WEXOR_TEST_EXPECT_DRAWS");
    const char* uploads = std::getenv("WEXOR_TEST_EXPECT_UPLOADS");
    // Building a std::string from a null pointer is undefined, so both variables are required
    // first. A process that matches the fixture's prefix but lacks them fails here and does not
    // skip.
    ASSERT_NE(draws, nullptr);
    ASSERT_NE(uploads, nullptr);
    ASSERT_TRUE(bridge.Initialize(context, false, true)) << bridge.UnavailableReason();
    // Three answers follow the draws switch, while the uploads request follows its own, so a
    // process can set the two apart.
    EXPECT_EQ(bridge.OwnedDrawsEnabled(), std::string(draws) == "1");
    EXPECT_EQ(bridge.DescriptorsOwnedByNri(), std::string(draws) == "1");
    EXPECT_EQ(bridge.OwnedDrawsRequested(), std::string(draws) == "1");
    EXPECT_EQ(bridge.OwnedUploadsRequested(), std::string(uploads) == "1");
}

}  // namespace
}  // namespace wexor::test
