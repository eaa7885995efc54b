// Native PICA programs on lavapipe (validation on, any message fails; a clean shutdown shows that no
// module leaked): preparation of the vertex SPIR-V and the NRI fragment variant, adoption into the
// program with its failures and waits, and the Vulkan shader modules made on first need, which the
// program owns and hands to the renderer's release list when it lets go of them.
#include <array>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaPreparationQueue.h"
#include "frelk/wexor/shaders/PicaAotShaderStage.h"
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureShaders.h"
#include "tests/frelk/vulkan/support/NativePicaFrameHarness.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"

namespace wexor::test::vulkan {
namespace {

using Probe = Frelk::VulkanBackendProbe;
using Frelk::NativePicaProgramPreparation;
using Frelk::NativePicaShaderProgram;
using Frelk::RendererDuomar::PicaPreparationQueue;
using testing::ElementsAre;

constexpr const char* kVertex = kNativePicaFixtureVertex;
constexpr const char* kFragment = kNativePicaFixtureFragment;
constexpr const char* kFragmentWithoutUnit2 = kNativePicaFixtureFragmentWithoutUnit2;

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
    // Programs the test holds let go of their modules before the backend shuts down; the release list
    // destroys them then.
    static void Release(NativePicaShaderProgram& program) { program = NativePicaShaderProgram{}; }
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
    const VkShaderModule vertexModule = program.vertexModule.Get();
    EXPECT_NE(vertexModule, VK_NULL_HANDLE);
    EXPECT_NE(program.fragmentModule.Get(), VK_NULL_HANDLE);
    vulkan.EnsureNativePicaVulkanShaderModules(view, program);
    EXPECT_EQ(program.vertexModule.Get(), vertexModule);
    EXPECT_EQ(Probe::NativePicaTotals(vulkan).shaderPairsCreated, pairsBefore + 1);

    // One module without the other is an ownership fault, never repaired silently.
    Frelk::ShaderModuleOwner fragmentModule = std::move(program.fragmentModule);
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
    program.fragmentModule = std::move(fragmentModule);
    Release(program);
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
        EXPECT_NE(program.fragmentModule.Get(), VK_NULL_HANDLE);
        Release(program);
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
    EXPECT_FALSE(program.vertexModule);
    EXPECT_FALSE(program.fragmentModule);
    NativePicaShaderProgram empty;
    view.fragmentShaderSource = kFragment;
    EXPECT_THROW(vulkan.EnsureNativePicaVulkanShaderModules(view, empty), std::runtime_error);
    EXPECT_FALSE(empty.vertexModule);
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

// The pipelines of draws on the plain Vulkan path: a program whose NRI fragment is not ready never asks
// the bridge, so every draw takes the renderer's own pipeline.
constexpr const char* kDrawVertex =
    "#version 450\nlayout(location = 0) in vec4 position;\nvoid main() { gl_Position = position; }\n";
constexpr const char* kDrawFragment =
    "#version 450\nlayout(location = 0) out vec4 pica_color;\nvoid main() { pica_color = vec4(1.0); }\n";

class NativePicaPipelinesTest : public NativePicaProgramsTest {
protected:
    NativePicaShaderProgram VulkanProgram(Backend& vulkan) {
        NativePicaShaderProgram program;
        program.preparation = Preparation(kDrawVertex, kDrawFragment);
        program.preparation->wantsNriFragment = false;
        program.vertexIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kDrawVertex);
        program.fragmentIdentity = Frelk::Wexor::IdentifyPicaAotShaderSource(kDrawFragment);
        vulkan.PrepareNativePicaProgram(*program.preparation);
        EXPECT_TRUE(vulkan.AdoptNativePicaProgram(program, false));
        return program;
    }

    Frelk::RendererDuomar::PicaDrawView DrawView() {
        Frelk::RendererDuomar::PicaDrawView view;
        view.fragmentShaderSource = kDrawFragment;
        view.topology = 0;
        view.colorWriteMask = 0xf;  // an opaque, depth-writing draw fills the guides
        view.depthTestEnabled = true;
        view.depthWriteEnabled = true;
        view.vertexBindings = std::span(&binding_, 1);
        view.vertexAttributes = std::span(&attribute_, 1);
        return view;
    }

    const Frelk::RendererDuomar::PicaDevicePipelineRecord* Get(
        Backend& vulkan, const Frelk::RendererDuomar::PicaDrawView& view, NativePicaShaderProgram& program,
        Frelk::NativePicaPipelineAcquisition acquisition = Frelk::NativePicaPipelineAcquisition::Synchronous,
        bool vulkanRequired = false) {
        bool pending = true;
        const auto* record =
            vulkan.GetOrCreateNativePicaPipeline(view, program, false, Frelk::Wexor::PicaShaderDomain::Canonical, 0, 0,
                                                 false, false, vulkanRequired, acquisition, &pending);
        EXPECT_FALSE(pending);
        return record;
    }

    std::array<std::uint8_t, 48> vertices_{};
    Frelk::RendererDuomar::PicaVertexBindingView binding_{0, 16, false, std::span(vertices_)};
    Frelk::RendererDuomar::PicaVertexAttributeView attribute_{0, 0, 3, 4, 0};
};

TEST_F(NativePicaPipelinesTest, FallbackPipelineIsMadeOncePerIdentityWithIdsFromOne) {
    Backend& vulkan = Start();
    Probe::SetNativeSampleCount(vulkan, 1);  // the render passes a pipeline without dynamic rendering needs
    NativePicaShaderProgram program = VulkanProgram(vulkan);
    const std::uint64_t pipelinesBefore = Probe::NativePicaTotals(vulkan).pipelinesCreated;
    const std::uint64_t pairsBefore = Probe::NativePicaTotals(vulkan).shaderPairsCreated;

    const auto* first = Get(vulkan, DrawView(), program);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 1u);
    EXPECT_NE(first->pipeline, VK_NULL_HANDLE);
    EXPECT_FALSE(first->nriRequested);
    EXPECT_EQ(Get(vulkan, DrawView(), program), first);

    // With the guides attached, a program that does not write colour output 3 gets another pipeline (its
    // attachment 3 mask is 0) than one that does.
    Probe::SetAttachmentRequirements(vulkan, 0x3f);
    const auto* guided = Get(vulkan, DrawView(), program);
    EXPECT_EQ(guided->id, 2u);
    NativePicaShaderProgram withoutOutput3 = VulkanProgram(vulkan);
    withoutOutput3.fragmentOutputs = 0xf7;
    const auto* second = Get(vulkan, DrawView(), withoutOutput3);
    EXPECT_EQ(second->id, 3u);
    EXPECT_NE(second->pipeline, guided->pipeline);
    // Below the attachment count the flags change nothing: one attachment only without guides.
    Probe::SetAttachmentRequirements(vulkan, 0);
    EXPECT_EQ(Get(vulkan, DrawView(), withoutOutput3), first);
    EXPECT_EQ(Probe::NativePicaPipelineCount(vulkan), 3u);
    EXPECT_EQ(Probe::NativePicaTotals(vulkan).pipelinesCreated, pipelinesBefore + 3);
    EXPECT_EQ(Probe::NativePicaTotals(vulkan).shaderPairsCreated, pairsBefore + 2);
    Release(program);
    Release(withoutOutput3);
    Finish();  // the records' pipelines are destroyed at shutdown, validation clean
}

TEST_F(NativePicaPipelinesTest, GuestVertexStateFaultsAreThrownWithTheirMessages) {
    struct Row {
        const char* name;
        void (*change)(Frelk::RendererDuomar::PicaVertexBindingView&, Frelk::RendererDuomar::PicaVertexAttributeView&);
        const char* message;
    };
    const Row rows[] = {
        {"stride 0", [](auto& binding, auto& attribute) { binding.stride = 0; }, "native PICA vertex binding is empty"},
        {"no bytes", [](auto& binding, auto& attribute) { binding.bytes = {}; }, "native PICA vertex binding is empty"},
        {"five components", [](auto& binding, auto& attribute) { attribute.componentCount = 5; },
         "invalid native PICA vertex component count"},
        {"no components", [](auto& binding, auto& attribute) { attribute.componentCount = 0; },
         "invalid native PICA vertex component count"},
        {"type 4", [](auto& binding, auto& attribute) { attribute.format = 4; }, "invalid native PICA vertex format"},
    };
    Backend& vulkan = Start();
    Probe::SetNativeSampleCount(vulkan, 1);
    NativePicaShaderProgram program = VulkanProgram(vulkan);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        binding_ = {0, 16, false, std::span(vertices_)};
        attribute_ = {0, 0, 3, 4, 0};
        row.change(binding_, attribute_);
        try {
            Get(vulkan, DrawView(), program);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), row.message);
        }
    }
    EXPECT_FALSE(program.vertexModule);  // refused before any module was made

    // A three-byte format the device cannot fetch is refused only where the Vulkan fallback is built.
    binding_ = {0, 16, false, std::span(vertices_)};
    attribute_ = {0, 0, 1, 3, 0};
    Probe::SetVertexBufferFormatSupported(vulkan, [](VkFormat format) { return format != VK_FORMAT_R8G8B8_USCALED; });
    const auto* ownedOnly = Get(vulkan, DrawView(), program, Frelk::NativePicaPipelineAcquisition::OwnedOnly);
    EXPECT_EQ(ownedOnly->pipeline, VK_NULL_HANDLE);
    try {
        Get(vulkan, DrawView(), program);
        ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "native PICA vertex format is not supported by the Vulkan fallback");
    }
    Finish();
}

// Reading back the pixels is left to the draw submission's tests; here the empty view is a logic
// fault of the caller.
TEST_F(NativePicaPipelinesTest, PartialModulePairIsALogicError) {
    Backend& vulkan = Start();
    Probe::SetNativeSampleCount(vulkan, 1);
    NativePicaShaderProgram program = VulkanProgram(vulkan);
    vulkan.EnsureNativePicaVulkanShaderModules(DrawView(), program);
    Frelk::ShaderModuleOwner fragment = std::move(program.fragmentModule);
    EXPECT_THROW(Get(vulkan, DrawView(), program), std::logic_error);
    program.fragmentModule = std::move(fragment);
    Release(program);
    Finish();
}

// A recorded draw lands in the pipeline inventory as the view describes it plus what the program, the
// targets and the call decide; the file reads back through the manifest reader.
TEST_F(NativePicaPipelinesTest, RecordedDrawIsObservedInThePipelineInventory) {
    Backend& vulkan = Start();
    Probe::SetNativeSampleCount(vulkan, 1);
    const std::filesystem::path path =
        std::filesystem::path(testing::TempDir()) / ("pica_pipeline_inventory_" + std::to_string(::getpid()) + ".json");
    std::string error;
    ASSERT_TRUE(Probe::PipelineInventory(vulkan).Configure(path, &error)) << error;
    NativePicaShaderProgram program = VulkanProgram(vulkan);
    program.outputLayout.writes_fog_guide = 1;
    Frelk::RendererDuomar::PicaDrawView view = DrawView();
    view.canonicalIdentity.pipeline = 77;
    view.vertexShaderKey = 11;  // an entry without shader keys is never recorded
    view.fragmentShaderKey = 12;
    Probe::SetAttachmentRequirements(vulkan, 0x3f);
    vulkan.GetOrCreateNativePicaPipeline(view, program, true, Frelk::Wexor::PicaShaderDomain::Instrumented, 0x5, 0x1,
                                         true, false, false, Frelk::NativePicaPipelineAcquisition::Synchronous,
                                         nullptr);
    // Not recorded: not observed.
    vulkan.GetOrCreateNativePicaPipeline(DrawView(), program, false, Frelk::Wexor::PicaShaderDomain::Canonical, 0, 0,
                                         false, false, false, Frelk::NativePicaPipelineAcquisition::Synchronous,
                                         nullptr);
    ASSERT_TRUE(Probe::PipelineInventory(vulkan).Finish(&error)) << error;

    Frelk::Wexor::PicaGraphicsPipelineManifest manifest;
    ASSERT_TRUE(manifest.Load(path, &error)) << error;
    ASSERT_EQ(manifest.EntryCount(), 1u);
    Frelk::Wexor::PicaGraphicsPipelineManifestEntry expected = Frelk::Wexor::DescribePicaGraphicsPipelineDraw(view);
    expected.domain = 1;
    expected.vertex_source = program.vertexIdentity;
    expected.fragment_source = program.fragmentIdentity;
    expected.requested_instrumentation_features = 0x5;
    expected.applied_instrumentation_features = 0x1;
    expected.attachment_requirements_key = 0x3f;
    expected.sample_count = 1;
    expected.writes_reactive_mask = true;
    expected.shader_outputs = program.outputLayout;
    const Frelk::Wexor::PicaGraphicsPipelineManifestEntry& entry = manifest.Entries()[0];
    EXPECT_TRUE(entry.StructurallyEquivalent(expected));
    EXPECT_EQ(entry.observation_count, 1u);
    EXPECT_THAT(entry.canonical_pipeline_ids, ElementsAre(77u));
    std::filesystem::remove(path);
    Release(program);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
