// Native PICA programs on lavapipe (validation on, any message fails; a clean shutdown shows that no
// module leaked): preparation of the vertex SPIR-V and the NRI fragment variant, adoption into the
// program with its failures and waits, and the Vulkan shader modules made on first need.
#include <cstdint>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaPreparationQueue.h"
#include "frelk/wexor/shaders/PicaAotShaderStage.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::NativePicaProgramPreparation;
using Frelk::NativePicaShaderProgram;
using Frelk::RendererDuomar::PicaPreparationQueue;
using testing::ElementsAre;

constexpr const char* kVertex =
    "#version 450\nlayout(location = 0) out vec2 uv;\nvoid main() { uv = vec2(0.0); gl_Position = vec4(0.0); }\n";

// A generated fragment shader in the form the NRI rewrite accepts: the three combined samplers of the
// texture units and one extension sampler.
constexpr const char* kFragment =
    "#version 450\n"
    "layout(location = 0) in vec2 uv;\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
    "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
    "layout(set=0,binding=27) uniform sampler2D pica_point_shadow_atlas;\n"
    "layout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = texture(pica_texture0, uv) + texture(pica_texture1, uv) +\n"
    "    texture(pica_texture2, uv) + texture(pica_point_shadow_atlas, uv); }\n";

// Without texture unit 2 no NRI variant can be built; the shader itself still compiles.
constexpr const char* kFragmentWithoutUnit2 =
    "#version 450\n"
    "layout(location = 0) in vec2 uv;\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
    "layout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = texture(pica_texture0, uv) + texture(pica_texture1, uv); }\n";

// The variant is built (the declarations are right) but its text does not compile.
constexpr const char* kFragmentNotCompiling =
    "#version 450\n"
    "layout(location = 0) in vec2 uv;\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
    "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
    "layout(location = 0) out vec4 pica_color;\n"
    "void main() { pica_color = no_such_function(uv); }\n";

std::shared_ptr<NativePicaProgramPreparation> Preparation(const char* vertex, const char* fragment) {
    auto preparation = std::make_shared<NativePicaProgramPreparation>();
    preparation->vertexSource = vertex;
    preparation->fragmentSource = fragment;
    preparation->label = "pica_test";
    preparation->wantsVertexSpirv = true;
    preparation->wantsNriFragment = true;
    preparation->descriptorSchemaVersion = 3;
    return preparation;
}

class NativePicaProgramsTest : public NativePicaFrameTest {
protected:
    void DestroyModules(Backend& vulkan, NativePicaShaderProgram& program) {
        vkDestroyShaderModule(Probe::Device(vulkan), program.vertexModule, nullptr);
        vkDestroyShaderModule(Probe::Device(vulkan), program.fragmentModule, nullptr);
        program.vertexModule = VK_NULL_HANDLE;
        program.fragmentModule = VK_NULL_HANDLE;
    }
};

TEST_F(NativePicaProgramsTest, AdoptedProgramCarriesBothProgramsAndMakesItsModulesOnce) {
    Backend& vulkan = Start();
    NativePicaShaderProgram program;
    program.preparation = Preparation(kVertex, kFragment);
    vulkan.PrepareNativePicaProgram(*program.preparation);
    ASSERT_TRUE(vulkan.AdoptNativePicaProgram(program, false));

    EXPECT_EQ(program.preparation, nullptr);
    ASSERT_FALSE(program.vertexSpirv.empty());
    EXPECT_EQ(program.vertexSpirv.front(), 0x07230203u);
    ASSERT_TRUE(program.nriFragmentReady);
    EXPECT_EQ(program.nriFragmentSpirv.front(), 0x07230203u);
    const auto variant = Frelk::RendererDuomar::BuildPicaNriFragmentShaderVariant(
        kFragment, Frelk::RendererDuomar::kPicaNriDrawExtensions);
    const auto expected = Frelk::Wexor::IdentifyPicaAotShaderSource(variant.source);
    EXPECT_EQ(program.nriFragmentIdentity.source_id, expected.source_id);
    EXPECT_EQ(program.nriFragmentIdentity.secondary_hash, expected.secondary_hash);
    EXPECT_NE(program.nriFragmentIdentity.source_id, 0u);
    // A second adoption finds nothing attached.
    EXPECT_TRUE(vulkan.AdoptNativePicaProgram(program, false));

    Frelk::RendererDuomar::PicaDrawView view;
    view.fragmentShaderSource = kFragment;
    const std::uint64_t pairsBefore = Probe::NativePicaTotals(vulkan).shaderPairsCreated;
    vulkan.EnsureNativePicaVulkanShaderModules(view, program);
    const VkShaderModule vertexModule = program.vertexModule;
    EXPECT_NE(vertexModule, VK_NULL_HANDLE);
    EXPECT_NE(program.fragmentModule, VK_NULL_HANDLE);
    vulkan.EnsureNativePicaVulkanShaderModules(view, program);
    EXPECT_EQ(program.vertexModule, vertexModule);
    EXPECT_EQ(Probe::NativePicaTotals(vulkan).shaderPairsCreated, pairsBefore + 1);

    // One module without the other is an ownership fault, never repaired silently.
    const VkShaderModule fragmentModule = program.fragmentModule;
    program.fragmentModule = VK_NULL_HANDLE;
    EXPECT_THROW(
        {
            try {
                vulkan.EnsureNativePicaVulkanShaderModules(view, program);
            } catch (const std::logic_error& error) {
                EXPECT_STREQ(error.what(), "partial native PICA Vulkan shader ownership");
                throw;
            }
        },
        std::logic_error);
    program.fragmentModule = fragmentModule;
    DestroyModules(vulkan, program);
    Finish();
}

TEST_F(NativePicaProgramsTest, VertexFailureMarksThePreparationAndAdoptionThrowsItsText) {
    Backend& vulkan = Start();
    NativePicaShaderProgram program;
    program.preparation = Preparation("#version 450\nvoid main() { not_glsl }\n", kFragment);
    NativePicaProgramPreparation& preparation = *program.preparation;
    vulkan.PrepareNativePicaProgram(preparation);
    EXPECT_EQ(preparation.vertexSource, "!");
    EXPECT_FALSE(preparation.wantsVertexSpirv);
    EXPECT_FALSE(preparation.wantsNriFragment);
    EXPECT_FALSE(preparation.nriVariantBuilt);  // the NRI variant was not even tried
    ASSERT_FALSE(preparation.error.empty());
    const std::string error = preparation.error;
    try {
        vulkan.AdoptNativePicaProgram(program, false);
        ADD_FAILURE() << "the failed vertex program was adopted";
    } catch (const std::runtime_error& thrown) {
        EXPECT_EQ(thrown.what(), error);
    }
    EXPECT_EQ(program.preparation, nullptr);
    EXPECT_TRUE(program.vertexSpirv.empty());
    Finish();
}

// A missing or failing NRI fragment leaves a program for the Vulkan path, logged once with its label.
TEST_F(NativePicaProgramsTest, NriFragmentFailuresAreLoggedAndLeaveTheVulkanPath) {
    struct Row {
        const char* fragment;
        const char* logged;
        bool variantBuilt;
    };
    const Row rows[] = {
        {kFragmentWithoutUnit2,
         "error NRI PICA shader contract unavailable for pica_test: missing or ambiguous combined sampler "
         "declaration: pica_texture2",
         false},
        {kFragmentNotCompiling, "error NRI PICA shader contract compile failed for pica_test: ", true},
    };
    Backend& vulkan = Start();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.logged);
        NativePicaShaderProgram program;
        program.preparation = Preparation(kVertex, row.fragment);
        vulkan.PrepareNativePicaProgram(*program.preparation);
        EXPECT_EQ(program.preparation->nriVariantBuilt, row.variantBuilt);
        std::vector<std::string> lines;
        {
            LogCapture log;
            ASSERT_TRUE(vulkan.AdoptNativePicaProgram(program, false));
            lines = log.LinesContaining("NRI PICA shader contract");
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines[0], testing::StartsWith(row.logged));
        EXPECT_FALSE(program.nriFragmentReady);
        EXPECT_TRUE(program.nriFragmentSpirv.empty());
        // A built variant is identified even when it does not compile.
        EXPECT_EQ(program.nriFragmentIdentity.source_id != 0, row.variantBuilt);
        EXPECT_FALSE(program.vertexSpirv.empty());

        Frelk::RendererDuomar::PicaDrawView view;
        view.fragmentShaderSource = kFragmentWithoutUnit2;
        vulkan.EnsureNativePicaVulkanShaderModules(view, program);
        EXPECT_NE(program.fragmentModule, VK_NULL_HANDLE);
        DestroyModules(vulkan, program);
    }
    Finish();
}

// A fragment source that does not compile for the Vulkan path, or a program without vertex words, leaves
// no module behind: the layer would report it at device destruction.
TEST_F(NativePicaProgramsTest, FailedFallbackFragmentLeavesNoModule) {
    Backend& vulkan = Start();
    NativePicaShaderProgram program;
    program.preparation = Preparation(kVertex, kFragment);
    program.preparation->wantsNriFragment = false;
    vulkan.PrepareNativePicaProgram(*program.preparation);
    ASSERT_TRUE(vulkan.AdoptNativePicaProgram(program, false));
    Frelk::RendererDuomar::PicaDrawView view;
    view.fragmentShaderSource = kFragmentNotCompiling;
    EXPECT_THROW(vulkan.EnsureNativePicaVulkanShaderModules(view, program), std::runtime_error);
    EXPECT_EQ(program.vertexModule, VK_NULL_HANDLE);
    EXPECT_EQ(program.fragmentModule, VK_NULL_HANDLE);
    NativePicaShaderProgram empty;
    view.fragmentShaderSource = kFragment;
    EXPECT_THROW(vulkan.EnsureNativePicaVulkanShaderModules(view, empty), std::runtime_error);
    EXPECT_EQ(empty.vertexModule, VK_NULL_HANDLE);
    Finish();
}

TEST_F(NativePicaProgramsTest, AdoptionWaitsOnlyWhenAskedAndRunsAQueuedPreparationInPlace) {
    Backend& vulkan = Start();
    auto owned = std::make_unique<PicaPreparationQueue>(1);
    PicaPreparationQueue& queue = *owned;
    Probe::SetPreparationQueue(vulkan, std::move(owned));

    // The only worker is held, so the program's task stays queued.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> holding;
    const auto gate = queue.Submit([&holding, released] {
        holding.set_value();
        released.wait();
    });
    holding.get_future().wait();

    NativePicaShaderProgram program;
    program.preparation = Preparation(kVertex, kFragment);
    NativePicaProgramPreparation* preparation = program.preparation.get();
    program.preparation->task = queue.Submit([&vulkan, preparation] { vulkan.PrepareNativePicaProgram(*preparation); });
    EXPECT_FALSE(vulkan.AdoptNativePicaProgram(program, false));
    EXPECT_NE(program.preparation, nullptr);
    EXPECT_TRUE(program.vertexSpirv.empty());

    EXPECT_TRUE(vulkan.AdoptNativePicaProgram(program, true));
    EXPECT_EQ(program.preparation, nullptr);
    EXPECT_FALSE(program.vertexSpirv.empty());
    EXPECT_TRUE(program.nriFragmentReady);
    EXPECT_GE(Probe::PreparationWaitMsMax(vulkan), 0.0);

    release.set_value();
    queue.Complete(*gate);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
