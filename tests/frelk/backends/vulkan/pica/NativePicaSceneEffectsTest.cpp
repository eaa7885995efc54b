// The scene-effect passes of the display effect graph on lavapipe with the validation layer on (any message
// fails), with scripted plans and scripted passes: a second presenting transfer of the same frame and
// display binds what the first computed without running it again, one for another display gets no ambient
// occlusion, and a result whose memory this call's motion vectors overwrote runs again; the composite runs
// only when a pass after it reads it; the screen-space global illumination falls back, clears its output
// and prints its line only at the 1st, 301st and 601st fallback; each pass's ledger outcome; the real
// image-based lighting and material resolve over the GI specular part, baking once for a steady scene,
// their resolved reflections read back against the CPU where the material reflects and where it does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "frelk/wexor/passes/ReflectionIblPass.h"
#include "tests/frelk/backends/vulkan/pica/NativePicaTextureCopyFixture.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::RendererDuomar::PicaDisplayTransferView;
using Frelk::Wexor::DisplayEffectPass;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectResourceAccess;
using Frelk::Wexor::EffectResourceUse;

constexpr std::uint32_t kOutput = 0x1F000000;
constexpr auto R = EffectResourceAccess::Read;
constexpr auto W = EffectResourceAccess::Write;

// The passes a scripted plan adds to the scanout of a presenting transfer, with their uses.
struct ScriptedPlan {
    bool motion = false;
    bool ambientOcclusion = false;
    bool globalIllumination = false;
    bool workingColor = false;
    bool reflections = false;  // from the global illumination's specular part
    bool composite = false;
    bool smaa = false;
    bool hiZ = false;
    bool tracedReflections = false;  // traced against the Hi-Z pyramid, in the plan's reflection mode 2
    bool hiZReflections = false;     // the plan's reflection mode 1
    bool fsr = false;                // the temporal upscaler with provider FSR
};
ScriptedPlan scripted;

void PlanSceneEffects(Frelk::Wexor::DisplayEffectPlan& plan, const Frelk::Wexor::DisplayEffectPlanInput& input) {
    if (input.sceneComposition) {
        return;
    }
    using Frelk::Wexor::PlanDisplayEffectPass;
    // In the planner's order: the working colour first, read by the composite when there is one.
    if (scripted.workingColor) {
        PlanDisplayEffectPass(plan, DisplayEffectPass::WorkingColor,
                              {{EffectResource::DisplaySource, R}, {EffectResource::LinearSceneColor, W}});
    }
    if (scripted.motion) {
        PlanDisplayEffectPass(plan, DisplayEffectPass::Motion,
                              {{EffectResource::SceneDepth, R},
                               {EffectResource::MaterialGuide, R},
                               {EffectResource::RigidMotionGuide, R},
                               {EffectResource::MotionVectors, W},
                               {EffectResource::ReactiveMask, W}});
    }
    if (scripted.ambientOcclusion) {
        PlanDisplayEffectPass(
            plan, DisplayEffectPass::AmbientOcclusion,
            {{EffectResource::SceneDepth, R}, {EffectResource::NormalGuide, R}, {EffectResource::AmbientOcclusion, W}});
    }
    if (scripted.globalIllumination) {
        std::vector<EffectResourceUse> uses = {
            {EffectResource::SceneDepth, R},         {EffectResource::OutlineGeometryGuide, R},
            {EffectResource::DiffuseAlbedoGuide, R}, {EffectResource::MotionVectors, R},
            {EffectResource::NormalGuide, R},        {EffectResource::GlobalIlluminationDiffuse, W}};
        if (scripted.reflections) {
            uses.push_back({EffectResource::GlobalIlluminationSpecular, W});
        }
        PlanDisplayEffectPass(plan, DisplayEffectPass::GlobalIllumination, uses);
    }
    if (scripted.reflections) {
        PlanDisplayEffectPass(plan, DisplayEffectPass::Reflections,
                              {{EffectResource::NormalGuide, R},
                               {EffectResource::MaterialGuide, R},
                               {EffectResource::GlobalIlluminationSpecular, R},
                               {EffectResource::Reflections, W}});
    }
    if (scripted.composite) {
        std::vector<EffectResourceUse> uses = {
            {scripted.workingColor ? EffectResource::LinearSceneColor : EffectResource::DisplaySource, R}};
        if (scripted.ambientOcclusion) {
            uses.push_back({EffectResource::AmbientOcclusion, R});
        }
        if (scripted.reflections) {
            uses.push_back({EffectResource::Reflections, R});
        }
        if (scripted.globalIllumination) {
            uses.push_back({EffectResource::GlobalIlluminationDiffuse, R});
        }
        uses.push_back({EffectResource::CompositeColor, W});
        PlanDisplayEffectPass(plan, DisplayEffectPass::Composite, uses);
    }
    if (scripted.hiZ) {
        PlanDisplayEffectPass(plan, DisplayEffectPass::HiZ,
                              {{EffectResource::SceneDepth, R}, {EffectResource::HiZPyramid, W}});
    }
    if (scripted.tracedReflections) {
        plan.reflectionMode = 2;
        PlanDisplayEffectPass(plan, DisplayEffectPass::Reflections,
                              {{EffectResource::DisplaySource, R},
                               {EffectResource::SceneDepth, R},
                               {EffectResource::NormalGuide, R},
                               {EffectResource::MaterialGuide, R},
                               {EffectResource::HiZPyramid, R},
                               {EffectResource::MotionVectors, R},
                               {EffectResource::Reflections, W}});
    }
    if (scripted.hiZReflections) {
        plan.reflectionMode = 1;
        PlanDisplayEffectPass(plan, DisplayEffectPass::Reflections,
                              {{EffectResource::DisplaySource, R},
                               {EffectResource::NormalGuide, R},
                               {EffectResource::MaterialGuide, R},
                               {EffectResource::HiZPyramid, R},
                               {EffectResource::Reflections, W}});
    }
    if (scripted.fsr) {
        plan.upscalerProvider = 1;
        PlanDisplayEffectPass(
            plan, DisplayEffectPass::TemporalUpscaler,
            {{EffectResource::DisplaySource, R}, {EffectResource::HiZPyramid, R}, {EffectResource::UpscaledColor, W}});
    }
    if (scripted.smaa) {
        PlanDisplayEffectPass(plan, DisplayEffectPass::SMAA,
                              {{scripted.composite ? EffectResource::CompositeColor : EffectResource::DisplaySource, R},
                               {EffectResource::SmaaColor, W}});
    }
}

// A half-precision value read back from an RGBA16F image.
float HalfToFloat(std::uint16_t half) {
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    float magnitude = exponent == 0    ? std::ldexp(static_cast<float>(mantissa), -24)
                      : exponent == 31 ? std::numeric_limits<float>::infinity()
                                       : std::ldexp(static_cast<float>(mantissa | 0x400), exponent - 25);
    return (half & 0x8000) != 0 ? -magnitude : magnitude;
}

class NativePicaSceneEffectsTest : public NativePicaTextureCopyFixture {
protected:
    void SetUp() override {
        NativePicaTextureCopyFixture::SetUp();
        scripted = {};
        Frelk::Wexor::SetDisplayEffectPlanTestHook(&PlanSceneEffects);
    }
    void TearDown() override {
        Frelk::Wexor::SetDisplayEffectPlanTestHook(nullptr);
        Frelk::Wexor::SceneViewRuntime::Instance().Reset();
        scripted = {};
        NativePicaTextureCopyFixture::TearDown();
    }

    static PicaDisplayTransferView Transfer(std::uint64_t completion, bool present, std::uint32_t output = kOutput,
                                            std::uint32_t input = kTarget) {
        return DisplayTransfer(completion, present, input, output);
    }

    // A target with every guide, its colour filled.
    Target& MakeGuidedTarget(Backend& vulkan, std::uint32_t address = kTarget) {
        Target& target = MakeTarget(vulkan, kNamespace, address, 16, 8, 0, 16, 8);
        Fill(vulkan, target);
        OpenFrame(0);
        Probe::SetAttachmentRequirements(vulkan, 0x7f);
        Probe::BeginNativePicaPass(vulkan, target);
        Probe::EndNativePicaPass(vulkan);
        CloseFrame();
        target_ = &target;
        return target;
    }

    // Starts a new frame: the frame start's reset, the frame number, the frame slot wrapped for NRI.
    void BeginFrame(std::uint64_t frame) { BeginSceneFrame(frame); }

    // Copies the target into the display image of `output` and presents it; the presentation's error.
    std::string CopyAndPresent(std::uint64_t completion, std::uint32_t output = kOutput) {
        std::string error;
        const std::uint32_t input = target_->key.colorAddress;
        EXPECT_TRUE(vulkan_->SubmitPicaDisplayTransfer(Transfer(completion, false, output, input), &error)) << error;
        // The scene the display shows is complete, as a presentation's sequence leaves it: the effect
        // passes find its target.
        Probe::DisplayImageSources(*vulkan_)[{kNamespace, output}] = target_->key;
        error.clear();
        vulkan_->SubmitPicaDisplayTransfer(Transfer(completion, true, output, input), &error);
        return error;
    }

    static Frelk::Wexor::EffectPassScript Succeeds() { return Frelk::Wexor::EffectPassScript{}; }

    // Scripts every scene pass to succeed (the linear scene colour and motion vector passes are the real ones)
    // and the screen-space global illumination to be ready and run.
    void ScriptPasses(Backend& vulkan) {
        Probe::Mxao(vulkan).SetScriptForTesting(Succeeds());
        Probe::ReflectionIbl(vulkan).SetScriptForTesting(Succeeds());
        Probe::ReflectionMaterialResolve(vulkan).SetScriptForTesting(Succeeds());
        Probe::SceneComposite(vulkan).SetScriptForTesting(Succeeds());
        Probe::Smaa(vulkan).SetScriptForTesting(Succeeds());
        Frelk::Wexor::ScreenSpaceGiProvider& gi = Probe::ScreenSpaceGi(vulkan);
        gi.SetPrepareForTesting([](std::string&) { return true; });
        gi.SetExecuteForTesting([this](const Frelk::Wexor::ScreenSpaceGiFrame&,
                                       const Frelk::Wexor::NriEffectGraphTransientImageBinding&, std::string& reason) {
            ++giExecutions_;
            reason = giFailure_;
            return giFailure_.empty();
        });
        gi.SetClearOutputForTesting([this](const Frelk::Wexor::ScreenSpaceGiFrame&,
                                           const Frelk::Wexor::NriEffectGraphTransientImageBinding&, std::string&) {
            ++giClears_;
            return true;
        });
        Frelk::Wexor::EffectsSettings effects;
        effects.AO.Mode = Frelk::Wexor::AmbientOcclusionMode::MXAO;
        effects.GlobalIllumination.Mode = Frelk::Wexor::GlobalIlluminationMode::ScreenSpaceGI;
        Probe::SetEffects(vulkan, effects);
    }

    // How often each pass ran: the scripted ones their executes, the real ones their successful runs.
    struct Runs {
        std::uint32_t motion, ambientOcclusion, workingColor, reflections, composite;
        std::uint64_t gi;
    };
    Runs RunsOf(Backend& vulkan) const {
        return {static_cast<std::uint32_t>(
                    Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::motion_vector_pass_count)),
                Probe::Mxao(vulkan).CallsForTesting().executes,
                static_cast<std::uint32_t>(
                    Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::linear_working_color_count)),
                Probe::ReflectionMaterialResolve(vulkan).CallsForTesting().executes,
                Probe::SceneComposite(vulkan).CallsForTesting().executes,
                giExecutions_};
    }

    Target* target_ = nullptr;
    std::uint64_t giExecutions_ = 0;
    std::uint64_t giClears_ = 0;
    std::string giFailure_;
};

TEST_F(NativePicaSceneEffectsTest, ASecondTransferOfTheFrameBindsWhatTheFirstComputedWithoutRunningIt) {
    Backend& vulkan = Start();
    MakeGuidedTarget(vulkan);
    ScriptPasses(vulkan);
    scripted = {true, true, true, true, true, true, false};

    BeginFrame(30);
    ASSERT_EQ(CopyAndPresent(2), "");
    Runs runs = RunsOf(vulkan);
    EXPECT_EQ(runs.motion, 1u);
    EXPECT_EQ(runs.ambientOcclusion, 1u);
    EXPECT_EQ(runs.gi, 1u);
    EXPECT_EQ(runs.workingColor, 1u);
    EXPECT_EQ(runs.reflections, 1u);
    EXPECT_EQ(runs.composite, 1u);
    // The composite read the bound inputs: ambient occlusion, reflections and global illumination ran.
    const Frelk::Wexor::SceneCompositeParameters& composed = Probe::SceneComposite(vulkan).LastParametersForTesting();
    EXPECT_TRUE(composed.ambientOcclusionBound);
    EXPECT_TRUE(composed.reflectionsBound);
    EXPECT_TRUE(composed.globalIlluminationRan);
    // Scene surfaces: motion vectors (7), reflections (6), working colour (8), composite (9).
    for (const std::uint32_t kind : {7u, 6u, 8u, 9u}) {
        EXPECT_TRUE(vulkan.SceneSurfaces().Find({kNamespace, kTarget, kind}).has_value()) << kind;
    }
    const std::uint64_t ranAfterFirst =
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_executed_pass_count);
    const std::uint64_t reusedAfterFirst =
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_reused_pass_count);

    // The reflections, made after the global illumination read the motion vectors last, share their
    // memory: the transient plan gives both one alias slot.
    const auto* motion = Probe::TransientImage(vulkan, EffectResource::MotionVectors);
    const auto* reflections = Probe::TransientImage(vulkan, EffectResource::Reflections);
    ASSERT_NE(motion, nullptr);
    ASSERT_NE(reflections, nullptr);
    EXPECT_EQ(reflections->slotIndex, motion->slotIndex);

    // The same display again: motion vectors and global illumination run for it, which overwrites the
    // reflections, made again; the rest is taken.
    ASSERT_EQ(CopyAndPresent(4), "");
    runs = RunsOf(vulkan);
    EXPECT_EQ(runs.motion, 2u);
    EXPECT_EQ(runs.gi, 2u);
    EXPECT_EQ(runs.ambientOcclusion, 1u);
    EXPECT_EQ(runs.workingColor, 1u);
    EXPECT_EQ(runs.reflections, 2u);
    EXPECT_EQ(runs.composite, 1u);
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_reused_pass_count) -
            reusedAfterFirst,
        4u)
        << "the guides, AO, working colour and composite reused";
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_executed_pass_count) -
            ranAfterFirst,
        4u)
        << "motion, global illumination, reflections, scanout ran";

    // Another display of the same frame gets no ambient occlusion at all: the frame's one attempt was for
    // the first display. The target's working colour, reflections and composite are the same.
    const std::uint64_t notRunBefore =
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_skipped_pass_count);
    ASSERT_EQ(CopyAndPresent(6, kOutput + 0x100000), "");
    EXPECT_EQ(RunsOf(vulkan).ambientOcclusion, 1u);
    EXPECT_EQ(RunsOf(vulkan).composite, 1u);
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_skipped_pass_count) -
            notRunBefore,
        1u)
        << "ambient occlusion not run";
    CloseFrame();

    // A new frame computes everything again.
    BeginFrame(31);
    ASSERT_EQ(CopyAndPresent(8), "");
    runs = RunsOf(vulkan);
    EXPECT_EQ(runs.ambientOcclusion, 2u);
    EXPECT_EQ(runs.workingColor, 2u);
    EXPECT_EQ(runs.composite, 2u);
    CloseFrame();
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan,
                                      &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_unresolved_pass_count),
              0u);
    Finish();
}

TEST_F(NativePicaSceneEffectsTest, TheRealImageBasedLightingAndResolveMakeTheReflectionsOfGiSpecular) {
    Backend& vulkan = Start();
    Target& target = MakeGuidedTarget(vulkan);
    // The material guide: the left half reflects (weight 64/127 of the full one, reflectivity 0.8, smooth),
    // the right half is as reflective but carries no reflection weight.
    constexpr std::uint32_t kWidth = 16, kHeight = 8;
    constexpr std::uint8_t kReflectivity = 204, kWeight = 64;
    std::vector<std::uint8_t> material(std::size_t{kWidth} * kHeight * 4);
    for (std::uint32_t i = 0; i < kWidth * kHeight; ++i) {
        const bool reflects = i % kWidth < kWidth / 2;
        material[4 * i] = kReflectivity;
        material[4 * i + 2] = reflects ? kWeight : 0;
        material[4 * i + 3] = 255;
    }
    constexpr VkAccessFlags kAttachment = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    vulkan.RestoreNativePicaImageBytes(
        target.materialGuide.image, kWidth, kHeight, 4, material, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kAttachment, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kAttachment);
    ScriptPasses(vulkan);
    // The image-based lighting and the material resolve as the backend's Init brought them up.
    Frelk::Wexor::ReflectionIblPass& ibl = Probe::ReflectionIbl(vulkan);
    Frelk::Wexor::ReflectionMaterialResolvePass& resolve = Probe::ReflectionMaterialResolve(vulkan);
    ibl.SetScriptForTesting(std::nullopt);
    resolve.SetScriptForTesting(std::nullopt);
    ASSERT_TRUE(ibl.Available()) << ibl.UnavailableReason();
    ASSERT_TRUE(resolve.Available()) << resolve.UnavailableReason();
    // The scripted GI records no kernel: it fills its specular part, which the resolve samples, with one
    // known radiance and leaves it readable, as the real provider leaves it.
    constexpr VkClearColorValue kRadiance{.float32 = {0.25f, 0.5f, 0.75f, 1.0f}};
    Probe::ScreenSpaceGi(vulkan).SetExecuteForTesting(
        [this, &vulkan, kRadiance](const Frelk::Wexor::ScreenSpaceGiFrame& frame,
                                   const Frelk::Wexor::NriEffectGraphTransientImageBinding&, std::string&) {
            ++giExecutions_;
            const auto* specular = Probe::TransientImage(vulkan, EffectResource::GlobalIlluminationSpecular);
            if (specular == nullptr || specular->stateTracker == nullptr) {
                return false;
            }
            const VkImage image = specular->texture.image;
            const VkCommandBuffer commandBuffer = Probe::FrameCommandBuffer(vulkan, frame.frameSlot);
            const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
            barrier.srcAccessMask = 0;
            barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            barrier.image = image;
            barrier.subresourceRange = range;
            vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
            vkCmdClearColorImage(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &kRadiance, 1, &range);
            barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
            barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
            barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
            barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
            vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                                 VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0,
                                 nullptr, 0, nullptr, 1, &barrier);
            const auto id = reinterpret_cast<std::uint64_t>(image);
            specular->stateTracker->Commit({id,
                                            specular->stateTracker->Find(id).value_or(Frelk::Wexor::ResourceState{}),
                                            {Frelk::Wexor::ResourceAccess::ShaderRead, 0}});
            return true;
        });
    // The resolve inverts the camera's projection: without a published one it has none to invert.
    Frelk::Wexor::SceneViewRuntime::Instance().PublishPerspective(16, 8, -1.0f, 1.0f, -0.5f, 0.5f, 1.0f, 100.0f);
    scripted = {true, true, true, true, true, true, false};

    BeginFrame(30);
    ASSERT_EQ(CopyAndPresent(2), "");
    EXPECT_TRUE(ibl.ProfileUpdatedLastExecute()) << "the first frame bakes the environment";
    EXPECT_TRUE(resolve.BarriersOwnedByNri()) << resolve.UnavailableReason();
    const auto* reflections = Probe::TransientImage(vulkan, EffectResource::Reflections);
    ASSERT_NE(reflections, nullptr);
    EXPECT_EQ(resolve.OutputImage(), reflections->texture.image);
    EXPECT_TRUE(Probe::SceneComposite(vulkan).LastParametersForTesting().reflectionsBound);
    EXPECT_TRUE(vulkan.SceneSurfaces().Find({kNamespace, kTarget, 6u}).has_value()) << "the reflections surface";
    CloseFrame();

    // Resource 14 against the CPU: the GI radiance everywhere, and as alpha the material's weight ×
    // reflectivity × the baked table's scale + bias. A smooth material reads the table's smoothest row,
    // whose terms sum to nearly 1 at every n·v; the two ends of the row bound the expectation.
    ASSERT_EQ(reflections->stateTracker->Find(reinterpret_cast<std::uint64_t>(reflections->texture.image))
                  .value_or(Frelk::Wexor::ResourceState{})
                  .access,
              Frelk::Wexor::ResourceAccess::ShaderRead);
    const std::vector<std::uint8_t> bytes = vulkan.CaptureNativePicaImageBytes(
        reflections->texture.image, kWidth, kHeight, 8, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
        VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT, 0);
    ASSERT_EQ(bytes.size(), std::size_t{kWidth} * kHeight * 8);
    const auto brdf = [](float nDotV) {
        const auto [scale, bias] = Frelk::Wexor::IntegrateReflectionBrdf(nDotV, 1.0f / 128.0f, 256);
        return std::clamp(scale + bias, 0.0f, 1.0f);
    };
    const float grazing = brdf(1.0f / 128.0f), facing = brdf(1.0f);
    const float materialWeight = (kWeight / 255.0f) * (255.0f / 127.0f) * (kReflectivity / 255.0f);
    const float low = materialWeight * std::min(grazing, facing), high = materialWeight * std::max(grazing, facing);
    ASSERT_GT(low, 0.2f);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const std::size_t texel = (std::size_t{y} * kWidth + x) * 8;
            float value[4];
            for (int c = 0; c < 4; ++c) {
                value[c] =
                    HalfToFloat(static_cast<std::uint16_t>(bytes[texel + 2 * c] | (bytes[texel + 2 * c + 1] << 8)));
            }
            const std::string at = "texel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(value[c], kRadiance.float32[c], 1e-3f) << at << " channel " << c;
            }
            if (x < kWidth / 2) {
                EXPECT_GE(value[3], low - 4e-3f) << at;
                EXPECT_LE(value[3], high + 4e-3f) << at;
            } else {
                EXPECT_EQ(value[3], 0.0f) << at << ": no reflection weight, no reflection";
            }
        }
    }

    // The next frame's environment is the same: the resolve runs again over the baked images.
    BeginFrame(31);
    ASSERT_EQ(CopyAndPresent(4), "");
    EXPECT_FALSE(ibl.ProfileUpdatedLastExecute());
    EXPECT_TRUE(resolve.BarriersOwnedByNri()) << resolve.UnavailableReason();
    EXPECT_TRUE(Probe::SceneComposite(vulkan).LastParametersForTesting().reflectionsBound);
    CloseFrame();
    Finish();
}

TEST_F(NativePicaSceneEffectsTest, AResultWhoseMemoryTheMotionVectorsOverwroteRunsAgain) {
    Backend& vulkan = Start();
    MakeGuidedTarget(vulkan);
    ScriptPasses(vulkan);
    // The working colour, made first and read by no later pass, ends before the motion vectors begin: the
    // transient plan gives both one alias slot, so the second transfer's motion vectors overwrite it.
    scripted = {true, false, true, true, false, false, false};
    BeginFrame(30);
    ASSERT_EQ(CopyAndPresent(2), "");
    EXPECT_EQ(RunsOf(vulkan).workingColor, 1u);
    const auto* motion = Probe::TransientImage(vulkan, EffectResource::MotionVectors);
    ASSERT_NE(motion, nullptr);
    const auto* working = Probe::TransientImage(vulkan, EffectResource::LinearSceneColor);
    ASSERT_NE(working, nullptr);
    ASSERT_EQ(working->slotIndex, motion->slotIndex);
    ASSERT_EQ(CopyAndPresent(4), "");
    EXPECT_EQ(RunsOf(vulkan).workingColor, 2u) << "clobbered: made again";
    // Given memory of its own, the working colour is reused by the next transfer.
    const std::uint8_t shared = working->slotIndex;
    Probe::SetTransientSlot(vulkan, EffectResource::LinearSceneColor, 250);
    ASSERT_EQ(CopyAndPresent(6), "");
    Probe::SetTransientSlot(vulkan, EffectResource::LinearSceneColor, shared);
    EXPECT_EQ(RunsOf(vulkan).workingColor, 2u) << "kept memory of its own: reused";
    CloseFrame();
    Finish();
}

TEST_F(NativePicaSceneEffectsTest, AResultPublishedForAnotherTargetRetiresTheSurfaceBeforeIt) {
    Backend& vulkan = Start();
    MakeGuidedTarget(vulkan);
    ScriptPasses(vulkan);
    scripted.workingColor = true;
    scripted.motion = true;  // a temporal consumer, as the planner has for a working colour
    BeginFrame(30);
    ASSERT_EQ(CopyAndPresent(2), "");
    CloseFrame();
    EXPECT_TRUE(vulkan.SceneSurfaces().Find({kNamespace, kTarget, 8}).has_value());
    // The next frame shows another target: its working colour replaces the first target's surface.
    constexpr std::uint32_t kSecond = kTarget + 0x10000;
    MakeGuidedTarget(vulkan, kSecond);
    BeginFrame(31);
    ASSERT_EQ(CopyAndPresent(4), "");
    CloseFrame();
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::linear_working_color_count), 2u);
    EXPECT_TRUE(vulkan.SceneSurfaces().Find({kNamespace, kSecond, 8}).has_value());
    EXPECT_FALSE(vulkan.SceneSurfaces().Find({kNamespace, kTarget, 8}).has_value());
    // A reset releases the screen images behind the surfaces: readers no longer find them.
    std::string error;
    ASSERT_TRUE(vulkan.ResetPicaState(&error)) << error;
    EXPECT_FALSE(vulkan.SceneSurfaces().Find({kNamespace, kSecond, 8}).has_value());
    EXPECT_FALSE(vulkan.SceneSurfaces().Find({kNamespace, kSecond, 7}).has_value());
    Finish();
}

TEST_F(NativePicaSceneEffectsTest, TheCompositeRunsOnlyForAPassThatReadsIt) {
    Backend& vulkan = Start();
    MakeGuidedTarget(vulkan);
    ScriptPasses(vulkan);
    // Only ambient occlusion, no anti-aliasing or upscaler after the composite: the scanout composes.
    scripted = {false, true, false, false, false, true, false};
    BeginFrame(30);
    ASSERT_EQ(CopyAndPresent(2), "");
    EXPECT_EQ(RunsOf(vulkan).ambientOcclusion, 1u);
    EXPECT_EQ(RunsOf(vulkan).composite, 0u);
    CloseFrame();
    // SMAA after it wants the composite, once per frame.
    scripted.smaa = true;
    BeginFrame(31);
    ASSERT_EQ(CopyAndPresent(4), "");
    EXPECT_EQ(RunsOf(vulkan).composite, 1u);
    CloseFrame();
    Finish();
}

// The real Hi-Z reflections on lavapipe in reflection mode 1: every frame presents with the reflections
// published, and the target's water map reaches the pass once for its rebuild count, not once per frame.
TEST_F(NativePicaSceneEffectsTest, HiZReflectionsPresentAndCopyTheWaterMapOncePerRebuild) {
    Backend& vulkan = Start();
    Target& target = MakeGuidedTarget(vulkan);
    ScriptPasses(vulkan);
    Frelk::Wexor::HiZReflectionPass& reflections = Probe::HiZReflection(vulkan);
    ASSERT_TRUE(reflections.Available()) << reflections.UnavailableReason();
    Frelk::Wexor::EffectsSettings effects;
    effects.Reflections.Mode = Frelk::Wexor::ReflectionMode::HiZ;
    Probe::SetEffects(vulkan, effects);
    auto map = std::make_shared<Frelk::RendererDuomar::PicaWaterMap>();
    map->size = 512;
    map->cellSize = 1.0f;
    map->texels.assign(512 * 512, {1.0f, 0.0f, 0.0f, 0.0f});
    map->levels = {1.0f};
    map->highestHeight = map->lowestHeight = 1.0f;
    target.waterMap = map;
    target.waterMapRebuilds = 1;
    scripted.hiZ = true;
    scripted.hiZReflections = true;
    for (std::uint64_t frame = 0; frame < 2; ++frame) {
        BeginFrame(30 + frame);
        ASSERT_EQ(CopyAndPresent(2 + 2 * frame), "");
        CloseFrame();
        EXPECT_TRUE(reflections.BarriersOwnedByNri()) << "frame " << frame;
        EXPECT_EQ(reflections.MapUploadsForTesting(), 1u) << "frame slot 0 copied the map once";
    }
    EXPECT_TRUE(reflections.OutputsOwnedByNri());
    EXPECT_TRUE(vulkan.SceneSurfaces().Find({kNamespace, kTarget, 6}).has_value());
    // A rebuilt map is copied again.
    target.waterMapRebuilds = 2;
    BeginFrame(32);
    ASSERT_EQ(CopyAndPresent(6), "");
    CloseFrame();
    EXPECT_EQ(reflections.MapUploadsForTesting(), 2u);
    Finish();
}

// The real Hi-Z pyramid on lavapipe: built for traced reflections, where FidelityFX SSSR asked for in the
// settings is recorded as a fallback every frame and the Hi-Z path supplies the reflections, and for FSR
// with reflections off; once per frame and display.
TEST_F(NativePicaSceneEffectsTest, SssrFallsBackToTheHiZPathAndFsrBuildsThePyramidWithoutReflections) {
    Backend& vulkan = Start();
    MakeGuidedTarget(vulkan);
    ScriptPasses(vulkan);
    Probe::HiZReflection(vulkan).SetScriptForTesting(Succeeds());
    Frelk::Wexor::EffectsSettings effects;
    effects.Reflections.Mode = Frelk::Wexor::ReflectionMode::FidelityFXSSSR;
    Probe::SetEffects(vulkan, effects);
    scripted.motion = true;
    scripted.hiZ = true;
    scripted.tracedReflections = true;
    for (std::uint64_t frame = 0; frame < 2; ++frame) {
        BeginFrame(30 + frame);
        ASSERT_EQ(CopyAndPresent(2 + 4 * frame), "");
        ASSERT_EQ(CopyAndPresent(4 + 4 * frame), "");
        CloseFrame();
        EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::hiz_pass_count), frame + 1)
            << "once per frame and display";
        EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::fidelityfx_sssr_fallback_count),
                  frame + 1)
            << "recorded by the frame's one tracing";
        EXPECT_EQ(Probe::HiZReflection(vulkan).CallsForTesting().executes, frame + 1);
    }
    EXPECT_EQ(Probe::DiagnosticsLast(vulkan, &Frelk::WexorVulkanFrameDiagnostics::fidelityfx_sssr_fallback_reason),
              Frelk::Wexor::FidelityFxSssrPass::kNotCompiledReason);
    EXPECT_TRUE(vulkan.SceneSurfaces().Find({kNamespace, kTarget, 6}).has_value());

    // FSR reads the pyramid too: built with reflections off.
    scripted = {};
    scripted.hiZ = true;
    scripted.fsr = true;
    BeginFrame(40);
    ASSERT_EQ(CopyAndPresent(20), "");
    CloseFrame();
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::hiz_pass_count), 3u);
    EXPECT_GT(Probe::DiagnosticsLast(vulkan, &Frelk::WexorVulkanFrameDiagnostics::hiz_mip_count), 1u);
    Finish();
}

// Each frame's ledger for a table of scripted frames: ran 1, reused 2, not run 4, ran without output 5.
TEST_F(NativePicaSceneEffectsTest, TheLedgerRecordsEachPassesOutcome) {
    Backend& vulkan = Start();
    MakeGuidedTarget(vulkan);
    ScriptPasses(vulkan);
    struct Case {
        const char* name;
        ScriptedPlan plan;
        bool motionFails;
        std::array<std::uint64_t, 6> outcomes;  // added by the frame's one presenting transfer
    };
    const std::vector<Case> cases = {
        // motion, AO, GI, working colour, reflections, composite; and the scanout (ran); the guides the
        // PICA draws wrote (provided, 3; reused, 2, once a scanout presented them).
        {"all run", {true, true, true, true, true, true, false}, false, {0, 7, 0, 1, 0, 0}},
        // Without motion vectors the GI is not ready and only cleared (4), so the reflections from its
        // specular part are cleared too (4); motion ran without output (5); AO, working colour, composite run.
        {"motion fails", {true, true, true, true, true, true, false}, true, {0, 4, 1, 0, 2, 1}},
        // The composite with nothing after it: not run (4).
        {"lone composite", {false, true, false, false, false, true, false}, false, {0, 2, 1, 0, 1, 0}},
    };
    std::uint64_t frame = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted = c.plan;
        Probe::MotionVectors(vulkan).RefuseExecutesForTesting(c.motionFails);
        Probe::TakeDiagnosticsFrame(vulkan);  // each case counts in a frame of its own
        BeginFrame(frame++);
        ASSERT_EQ(CopyAndPresent(frame * 2), "");
        CloseFrame();
        const Frelk::WexorVulkanFrameDiagnostics counts = Probe::TakeDiagnosticsFrame(vulkan);
        const std::array<std::uint64_t, 6> outcomes = {0,
                                                       counts.display_effect_graph_executed_pass_count,
                                                       counts.display_effect_graph_reused_pass_count,
                                                       counts.display_effect_graph_fused_pass_count,
                                                       counts.display_effect_graph_skipped_pass_count,
                                                       counts.display_effect_graph_failed_pass_count};
        for (std::size_t outcome = 1; outcome < 6; ++outcome) {
            EXPECT_EQ(outcomes[outcome], c.outcomes[outcome]) << outcome;
        }
    }
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan,
                                      &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_unresolved_pass_count),
              0u);
    Finish();
}

// Isolated: the process-wide fallback counter starts at zero.
TEST_F(NativePicaSceneEffectsTest, TheScreenSpaceGiFallbackLinePrintsAtThe1st301stAnd601stFallback) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_pica_scene_effects_gi_fallback_lines");
    Backend& vulkan = Start();
    MakeGuidedTarget(vulkan);
    ScriptPasses(vulkan);
    // Motion vectors planned but never produced: the global illumination is never ready.
    scripted.motion = true;
    scripted.globalIllumination = true;
    Probe::MotionVectors(vulkan).RefuseExecutesForTesting(true);
    testing::internal::CaptureStderr();
    std::uint64_t completion = 2;
    for (std::uint64_t frame = 0; frame < 7; ++frame) {
        BeginFrame(30 + frame);
        for (int transfer = 0; transfer < (frame == 6 ? 1 : 100); ++transfer) {
            ASSERT_EQ(CopyAndPresent(completion += 2), "");
        }
        CloseFrame();
    }
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(giClears_, 601u);
    EXPECT_EQ(giExecutions_, 0u);
    std::set<std::uint64_t> printed;
    const std::regex line(
        "KESTROWE_SCREEN_SPACE_GI fallback=([0-9]+) reason=\"motion vectors or temporal view unavailable\"\n");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), line); it != std::sregex_iterator(); ++it) {
        printed.insert(std::stoull((*it)[1].str()));
    }
    EXPECT_EQ(printed, (std::set<std::uint64_t>{1, 301, 601}));
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
