// The display effect graph on lavapipe with the validation layer on (any message fails): a presenting
// transfer's scanout keeps the last presented transfer with the persistent scanout, a secondary-screen
// scanout keeps neither, and the presentation snapshot carries the record out and back in, where it also
// becomes the persistent scanout the frame end re-presents; the frame end shows the last picture again in a
// frame without a presentation. The copy composition: a planned scene stage
// without its output fails before any composition and hands the target colour back to attachment use;
// a canvas composition (scripted plans: the passes that would make the composed scene differ from the
// display image are not run by this build) draws the target's scene into the canvas, which lives until the
// extent changes; the default settings plan the scanout alone, which the NRI scanout draws. Scripted scanout plans: the
// transient images the enabled passes need (without a target only SMAA's and the upscaler's), an unbound guide read
// refused by name; the temporal view of a copy's target prepared only when the plan asks for it; the water map's
// identity.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PicaWaterMap.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/nri/ResourceState.h"
#include "tests/frelk/backends/vulkan/pica/NativePicaTextureCopyFixture.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::GpuTextureCopySourceImport;
using Frelk::RendererDuomar::PicaDisplayTransferView;
using Frelk::RendererDuomar::PicaPresentationStateSnapshot;
using Frelk::Wexor::DisplayEffectPass;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectResourceAccess;

constexpr std::uint32_t kOutput = 0x1F000000;

class NativePicaDisplayGraphTest : public NativePicaTextureCopyFixture {
protected:
    static PicaDisplayTransferView Transfer(std::uint64_t completion, bool present, std::uint8_t mode = 0) {
        PicaDisplayTransferView view = DisplayTransfer(completion, present, kTarget, kOutput);
        view.presentationMode = mode;
        return view;
    }

    void BeginFrame(std::uint64_t frame) {
        OpenFrame(0);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(*vulkan_, 0));
        Probe::SetFrameNumber(*vulkan_, frame);
    }

    // Copies the target into its display image and presents it, in one frame.
    void CopyAndPresent(const PicaDisplayTransferView& presentation, std::uint64_t frame) {
        BeginFrame(frame);
        std::string error;
        ASSERT_TRUE(vulkan_->SubmitPicaDisplayTransfer(Transfer(presentation.completionId, false), &error)) << error;
        ASSERT_TRUE(vulkan_->SubmitPicaDisplayTransfer(presentation, &error)) << error;
        CloseFrame();
    }

    static bool Same(const std::optional<PicaDisplayTransferView>& a, const PicaDisplayTransferView& b) {
        return a.has_value() && a->completionId == b.completionId && a->namespaceId == b.namespaceId &&
               a->inputAddress == b.inputAddress && a->outputAddress == b.outputAddress && a->present == b.present &&
               a->presentationMode == b.presentationMode;
    }
};

TEST_F(NativePicaDisplayGraphTest, APrimaryScanoutKeepsTheLastPresentedTransferAndTheSnapshotCarriesIt) {
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    Fill(vulkan, target);
    EXPECT_FALSE(Probe::LastPresentedTransfer(vulkan).has_value()) << "nothing presented since start-up";

    const PicaDisplayTransferView primary = Transfer(2, true);
    CopyAndPresent(primary, 30);
    EXPECT_TRUE(Same(Probe::LastPresentedTransfer(vulkan), primary));
    EXPECT_TRUE(Same(Probe::PersistentScanout(vulkan), primary));
    // What the scanout reported: one graph of one pass over two resources, its reads resolved, its physical
    // plan complete, the Scanout pass ran and nothing went unrecorded; the NRI scanout pass drew it.
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_invocation_count),
        1u);
    EXPECT_EQ(Probe::DiagnosticsMax(vulkan, &Frelk::WexorVulkanFrameDiagnostics::effect_graph_pass_count), 1u);
    EXPECT_EQ(Probe::DiagnosticsMax(vulkan, &Frelk::WexorVulkanFrameDiagnostics::effect_graph_resource_count), 2u);
    EXPECT_EQ(Probe::DiagnosticsMax(vulkan, &Frelk::WexorVulkanFrameDiagnostics::effect_graph_declared_binding_count),
              2u);
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_declared_read_count),
        1u);
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_resolved_read_count),
        1u);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan,
                                      &Frelk::WexorVulkanFrameDiagnostics::display_effect_physical_plan_complete_count),
              1u);
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_executed_pass_count),
        1u);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan,
                                      &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_unresolved_pass_count),
              0u);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::nri_scanout_count), 1u);
    EXPECT_EQ(Probe::DiagnosticsMax(vulkan, &Frelk::WexorVulkanFrameDiagnostics::effect_graph_declared_barrier_count),
              1u)
        << "the scanout's one output";
    // The overlay preparation after the scanout opens the overlay pass and counts it.
    BeginFrame(30);
    std::string error;
    ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(3, false), &error)) << error;
    ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(3, true), &error)) << error;
    ASSERT_TRUE(vulkan.PrepareOverlay(&error)) << error;
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::overlay_count), 1u);
    Probe::EndLegacyRenderPass(vulkan);
    CloseFrame();

    // The second screen draws over the first and replaces neither record.
    const PicaDisplayTransferView again = Transfer(3, true);
    CopyAndPresent(Transfer(4, true, 1), 31);
    EXPECT_TRUE(Same(Probe::LastPresentedTransfer(vulkan), again));
    EXPECT_TRUE(Same(Probe::PersistentScanout(vulkan), again));

    PicaPresentationStateSnapshot snapshot;
    Probe::CaptureLastPresentation(vulkan, snapshot);
    EXPECT_TRUE(Same(snapshot.persistentScanout, again));

    // The reset forgets the record but keeps the picture to re-present; a capture now carries no transfer.
    Probe::ForgetLastPresentation(vulkan);
    EXPECT_FALSE(Probe::LastPresentedTransfer(vulkan).has_value());
    EXPECT_TRUE(Same(Probe::PersistentScanout(vulkan), again));
    PicaPresentationStateSnapshot empty;
    empty.persistentScanout = again;
    Probe::CaptureLastPresentation(vulkan, empty);
    EXPECT_FALSE(empty.persistentScanout.has_value());

    // A restored transfer is the record again and the persistent scanout; a snapshot without one keeps the
    // persistent scanout, so the window still has a picture to show.
    PicaPresentationStateSnapshot restored;
    restored.persistentScanout = Transfer(9, true);
    Probe::RestoreLastPresentation(vulkan, restored);
    EXPECT_TRUE(Same(Probe::LastPresentedTransfer(vulkan), *restored.persistentScanout));
    EXPECT_TRUE(Same(Probe::PersistentScanout(vulkan), *restored.persistentScanout));
    Probe::RestoreLastPresentation(vulkan, PicaPresentationStateSnapshot{});
    EXPECT_FALSE(Probe::LastPresentedTransfer(vulkan).has_value());
    EXPECT_TRUE(Same(Probe::PersistentScanout(vulkan), *restored.persistentScanout));
    Finish();
}

// Whichever pipelines draw the window (the NRI scanout pass by default, the own pipelines in the entry
// that switches it off with WEXOR_GRAPHICS_NRI_SCANOUT "0" and WEXOR_TEST_EXPECT_NRI_SCANOUT "0"), the
// picture sits between bars of the renderer's clear colour.
TEST_F(NativePicaDisplayGraphTest, TheScanoutShowsThePictureBetweenBarsOfTheClearColour) {
    const char* expectNri = std::getenv("WEXOR_TEST_EXPECT_NRI_SCANOUT");
    const bool nri = expectNri == nullptr || std::string(expectNri) != "0";
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    Fill(vulkan, target);
    vulkan.SetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    CopyAndPresent(Transfer(2, true), 30);  // frame slot 0 draws into swapchain image 0
    ASSERT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::nri_scanout_count), nri ? 1u : 0u);
    if (nri) {
        // The swapchain image into colour-attachment use and out to presentation, by the barrier plan.
        EXPECT_EQ(Probe::DiagnosticsTotal(
                      vulkan, &Frelk::WexorVulkanFrameDiagnostics::effect_graph_internal_image_transition_count) +
                      Probe::DiagnosticsTotal(
                          vulkan, &Frelk::WexorVulkanFrameDiagnostics::effect_graph_elided_image_transition_count),
                  2u);
    }
    const VkExtent2D window = Probe::SwapchainExtent(vulkan);
    const std::vector<std::uint8_t> shown = ReadImageLevel(
        vulkan, Probe::SwapchainImages(vulkan)[0], VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, window.width, window.height, 0, 4);
    ASSERT_EQ(shown.size(), std::size_t{window.width} * window.height * 4);
    // The portrait image fills the window's height; the bars beside it hold the clear colour, opaque.
    const bool bgra = Probe::SwapchainFormat(vulkan) == VK_FORMAT_B8G8R8A8_UNORM ||
                      Probe::SwapchainFormat(vulkan) == VK_FORMAT_B8G8R8A8_SRGB;
    const bool srgb = Probe::SwapchainFormat(vulkan) == VK_FORMAT_B8G8R8A8_SRGB ||
                      Probe::SwapchainFormat(vulkan) == VK_FORMAT_R8G8B8A8_SRGB;
    const int red = shown[bgra ? 2 : 0];
    const int blue = shown[bgra ? 0 : 2];
    EXPECT_NEAR(red, srgb ? 137 : 64, 2);
    EXPECT_NEAR(shown[1], srgb ? 188 : 128, 2);
    EXPECT_NEAR(blue, srgb ? 225 : 191, 2);
    EXPECT_EQ(shown[3], 255);
    std::size_t bar = 0;
    for (std::size_t i = 0; i < shown.size(); i += 4) {
        bar += std::equal(shown.begin() + i, shown.begin() + i + 4, shown.begin()) ? 1 : 0;
    }
    EXPECT_LT(bar, shown.size() / 4) << "the picture covers the middle of the window";
    EXPECT_GT(bar, shown.size() / 16) << "bars beside it";
    Finish();
}

TEST_F(NativePicaDisplayGraphTest, TheFrameEndShowsTheLastPictureAgainInAFrameWithoutAPresentation) {
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    Fill(vulkan, target);
    const auto frame = [&](const std::vector<PicaDisplayTransferView>& transfers) {
        vulkan.StartFrame();
        std::string error;
        for (const PicaDisplayTransferView& view : transfers) {
            EXPECT_TRUE(vulkan.SubmitPicaDisplayTransfer(view, &error)) << error;
        }
        vulkan.EndFrame();
        vulkan.FinishRender();
    };
    frame({Transfer(2, false), Transfer(2, true)});
    ASSERT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_invocation_count),
        1u);
    // Nothing presented: the frame end scans the last picture out again.
    frame({});
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_invocation_count),
        2u);
    EXPECT_EQ(vulkan.SkippedPicaDisplayTransfers().total, 0u);
    // With the engine's overlay in such a frame the picture goes under the overlay, once.
    vulkan.StartFrame();
    std::string error;
    ASSERT_TRUE(vulkan.PrepareOverlay(&error)) << error;
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_invocation_count),
        3u);
    EXPECT_TRUE(Probe::OverlayPassOpen(vulkan));
    vulkan.EndFrame();
    vulkan.FinishRender();
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_invocation_count), 3u)
        << "the frame end leaves the overlay as it is";
    // A last picture whose display image is gone shows nothing and is counted, never fatal.
    PicaDisplayTransferView gone = Transfer(2, true);
    gone.outputAddress = kOutput + 0x100000;
    Probe::PersistentScanout(vulkan) = gone;
    frame({});
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_invocation_count),
        3u);
    EXPECT_EQ(vulkan.SkippedPicaDisplayTransfers().total, 1u);
    // Without a last picture the frame is only cleared.
    Probe::PersistentScanout(vulkan).reset();
    frame({});
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_invocation_count),
        3u);
    Finish();
}

// The scripted plans: which scene pass the plan adds, and whether the composition draws into the canvas.
DisplayEffectPass scriptedStage = DisplayEffectPass::Scanout;  // Scanout: none
bool scriptedCanvas = false;

void ScriptPlan(Frelk::Wexor::DisplayEffectPlan& plan, const Frelk::Wexor::DisplayEffectPlanInput& input) {
    if (!input.sceneComposition) {
        return;
    }
    if (scriptedStage == DisplayEffectPass::AmbientOcclusion) {
        // Ambient occlusion reads the depth and the normal guide, as the planner declares it.
        Frelk::Wexor::PlanDisplayEffectPass(plan, scriptedStage,
                                            {{EffectResource::SceneDepth, EffectResourceAccess::Read},
                                             {EffectResource::NormalGuide, EffectResourceAccess::Read}});
    } else if (scriptedStage != DisplayEffectPass::Scanout) {
        Frelk::Wexor::PlanDisplayEffectPass(plan, scriptedStage,
                                            {{EffectResource::DisplaySource, EffectResourceAccess::Read}});
    }
    if (scriptedCanvas) {
        // The composed scene is not the display image itself: the composition draws into the canvas.
        plan.outputResource = EffectResource::ComposedScene;
        Frelk::Wexor::PlanDisplayEffectPass(plan, DisplayEffectPass::SceneComposition,
                                            {{EffectResource::DisplaySource, EffectResourceAccess::Read},
                                             {EffectResource::ComposedScene, EffectResourceAccess::Write}});
    }
}

class NativePicaSceneCanvasTest : public NativePicaDisplayGraphTest {
protected:
    void SetUp() override {
        NativePicaDisplayGraphTest::SetUp();
        Frelk::Wexor::SetDisplayEffectPlanTestHook(&ScriptPlan);
    }
    void TearDown() override {
        Frelk::Wexor::SetDisplayEffectPlanTestHook(nullptr);
        scriptedStage = DisplayEffectPass::Scanout;
        scriptedCanvas = false;
        NativePicaDisplayGraphTest::TearDown();
    }
    void OpenCompositionFrame(std::uint64_t frame) {
        BeginFrame(frame);
        std::string error;
        const Frelk::RendererDuomar::PicaCompositionSequenceView empty{.schema = 5, .sequenceId = frame};
        ASSERT_TRUE(vulkan_->PublishPicaCompositionSequence(empty, &error)) << error;
    }
};

TEST_F(NativePicaSceneCanvasTest, APlannedStageWithoutItsOutputFailsAndHandsTheColourBackToTheDraws) {
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    const std::vector<std::uint8_t> pixels = Fill(vulkan, target);
    // The target gets its guides, so the planned stages find what they read and still leave no output.
    OpenFrame(0);
    Probe::SetAttachmentRequirements(vulkan, 0x3f);
    Probe::BeginNativePicaPass(vulkan, target);
    Probe::EndNativePicaPass(vulkan);
    CloseFrame();
    const std::uint64_t notRunBefore =
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_skipped_pass_count) +
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_failed_pass_count);
    std::uint64_t failures = 0;
    for (const DisplayEffectPass stage :
         {DisplayEffectPass::AmbientOcclusion, DisplayEffectPass::Reflections, DisplayEffectPass::WorkingColor,
          DisplayEffectPass::Composite, DisplayEffectPass::TAA, DisplayEffectPass::SMAA}) {
        SCOPED_TRACE(std::string(Frelk::Wexor::DisplayEffectPassName(stage)));
        scriptedStage = stage;
        OpenCompositionFrame(30 + failures);
        GpuTextureCopySourceImport import;
        std::string error;
        EXPECT_FALSE(vulkan.ComposeNativePicaSceneForCopy(target, 1, import, &error));
        EXPECT_EQ(error, "native scene boundary did not resolve every declared scene stage");
        EXPECT_EQ(import.image, VK_NULL_HANDLE);
        CloseFrame();
        ++failures;
        // The ledger went to the diagnostics: the stage was not run (ambient occlusion ran and gave nothing),
        // the composition never recorded.
        EXPECT_EQ(Probe::DiagnosticsTotal(
                      vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_skipped_pass_count) +
                      Probe::DiagnosticsTotal(
                          vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_failed_pass_count),
                  notRunBefore + failures);
    }
    // The colour rests as a colour attachment again (the layer checks the layout the read starts from) and
    // holds what it held.
    const std::vector<std::uint32_t> texels =
        ReadTexels(target.color, 16, 8, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);
    ASSERT_EQ(texels.size(), pixels.size() / 4);
    for (std::size_t i = 0; i < texels.size(); ++i) {
        ASSERT_EQ(texels[i], std::uint32_t{pixels[i * 4]} | std::uint32_t{pixels[i * 4 + 1]} << 8 |
                                 std::uint32_t{pixels[i * 4 + 2]} << 16 | std::uint32_t{pixels[i * 4 + 3]} << 24)
            << i;
    }

    // An outline the scene composition provides is resolved: the own-colour composition goes on.
    scriptedStage = DisplayEffectPass::Outline;
    OpenCompositionFrame(40);
    GpuTextureCopySourceImport import;
    std::string error;
    EXPECT_TRUE(vulkan.ComposeNativePicaSceneForCopy(target, 1, import, &error)) << error;
    EXPECT_EQ(import.image, target.color.image);
    CloseFrame();
    Finish();
}

TEST_F(NativePicaSceneCanvasTest, TheCanvasHoldsTheComposedSceneAndIsReplacedOnlyForAnotherExtent) {
    scriptedCanvas = true;
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    const std::vector<std::uint8_t> pixels = Fill(vulkan, target);
    OpenCompositionFrame(30);
    GpuTextureCopySourceImport import;
    std::string error;
    ASSERT_TRUE(vulkan.ComposeNativePicaSceneForCopy(target, 1, import, &error)) << error;
    const Frelk::Wexor::NriOwnedTexture2D canvas = Probe::SceneCompositionCanvas(vulkan);
    ASSERT_NE(canvas.image, VK_NULL_HANDLE);
    EXPECT_EQ(import.image, canvas.image);
    EXPECT_EQ(import.format, VK_FORMAT_R8G8B8A8_UNORM);
    EXPECT_EQ(import.width, 16u);
    EXPECT_EQ(import.height, 8u);
    EXPECT_TRUE(import.sourceShaderRead) << "the composition leaves the canvas for sampling";
    EXPECT_EQ(import.encoding, 2);
    EXPECT_TRUE(import.sceneEffects);
    // A second composition of the frame draws into the same canvas.
    ASSERT_TRUE(vulkan.ComposeNativePicaSceneForCopy(target, 2, import, &error)) << error;
    EXPECT_EQ(Probe::SceneCompositionCanvas(vulkan).image, canvas.image);
    CloseFrame();

    // The canvas holds the target's scene, upright and unchanged in colour.
    const std::vector<std::uint8_t> composed = SampleImageLevel(vulkan, canvas.shaderResourceView, false, 16, 8, 0);
    ASSERT_EQ(composed.size(), pixels.size());
    int worst = 0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (i % 4 != 3) {
            worst = std::max(worst, std::abs(int{composed[i]} - int{pixels[i]}));
        }
    }
    EXPECT_LE(worst, 1);
    // The target's colour was handed back to the draws.
    ReadTexels(target.color, 16, 8, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, false);

    // Another extent: the old canvas goes after the device is idle and one of the new extent comes.
    Target& wider = MakeTarget(vulkan, kNamespace, kTarget + 0x10000, 32, 8, 0, 32, 8);
    Fill(vulkan, wider);
    OpenCompositionFrame(31);
    ASSERT_TRUE(vulkan.ComposeNativePicaSceneForCopy(wider, 3, import, &error)) << error;
    EXPECT_EQ(import.width, 32u);
    EXPECT_EQ(Probe::SceneCompositionCanvasExtent(vulkan).width, 32u);
    EXPECT_EQ(Probe::SceneCompositionCanvasExtent(vulkan).height, 8u);
    CloseFrame();
    EXPECT_GE(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_invocation_count),
        3u);
    EXPECT_GE(Probe::DiagnosticsTotal(
                  vulkan, &Frelk::WexorVulkanFrameDiagnostics::effect_graph_internal_image_transition_count),
              3u)
        << "each composition moved the canvas into attachment use";
    Finish();
}

// Which scripted change the scanout plans get.
int scanoutEdit = 0;

// The scripted passes compiled as the display planner compiles its graph, in plan order and each after the
// ones before it, so that the transient and physical plans see their lifetimes.
void ScriptScanout(Frelk::Wexor::DisplayEffectPlan& plan, const Frelk::Wexor::DisplayEffectPlanInput& input) {
    if (scanoutEdit == 3) {  // motion vectors, a temporal input, over the scene target of a copy
        Frelk::Wexor::PlanDisplayEffectPass(plan, DisplayEffectPass::Motion, {});
        return;
    }
    if (input.sceneComposition) {
        return;
    }
    switch (scanoutEdit) {
        case 1:  // smoothing and upscaling the display image, no scene pass
            Frelk::Wexor::PlanDisplayEffectPass(plan, DisplayEffectPass::SMAA,
                                                {{EffectResource::DisplaySource, EffectResourceAccess::Read},
                                                 {EffectResource::SmaaColor, EffectResourceAccess::Write}});
            Frelk::Wexor::PlanDisplayEffectPass(plan, DisplayEffectPass::NIS,
                                                {{EffectResource::DisplaySource, EffectResourceAccess::Read},
                                                 {EffectResource::UpscaledColor, EffectResourceAccess::Write}});
            break;
        case 2:  // a scanout that reads the target's fog guide, so it needs the scene target
            Frelk::Wexor::PlanDisplayEffectPass(plan, DisplayEffectPass::Scanout,
                                                {{EffectResource::DisplaySource, EffectResourceAccess::Read},
                                                 {EffectResource::FogGuide, EffectResourceAccess::Read},
                                                 {EffectResource::PresentationTarget, EffectResourceAccess::Write}});
            break;
        default:
            break;
    }
}

class NativePicaScriptedScanoutTest : public NativePicaDisplayGraphTest {
protected:
    void SetUp() override {
        NativePicaDisplayGraphTest::SetUp();
        Frelk::Wexor::SetDisplayEffectPlanTestHook(&ScriptScanout);
    }
    void TearDown() override {
        Frelk::Wexor::SetDisplayEffectPlanTestHook(nullptr);
        scanoutEdit = 0;
        NativePicaDisplayGraphTest::TearDown();
    }
    // Copies the target and presents it in one frame; the presentation's answer and error.
    bool Present(std::uint64_t completion, std::uint64_t frame, std::string& error) {
        BeginFrame(frame);
        EXPECT_TRUE(vulkan_->SubmitPicaDisplayTransfer(Transfer(completion, false), &error)) << error;
        const bool shown = vulkan_->SubmitPicaDisplayTransfer(Transfer(completion + 1, true), &error);
        CloseFrame();
        return shown;
    }
};

TEST_F(NativePicaScriptedScanoutTest, TransientImagesFollowTheEnabledPassesAndAnUnboundGuideIsRefusedByName) {
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    Fill(vulkan, target);
    std::string error;
    // The default plan needs no transient image: the arena is never asked.
    ASSERT_TRUE(Present(2, 30, error)) << error;
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::effect_transient_arena_invocation_count),
        0u);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan,
                                      &Frelk::WexorVulkanFrameDiagnostics::display_effect_physical_plan_complete_count),
              1u)
        << "the display image and the swapchain image are bound";

    // SMAA and NIS without a scene target: their two images only, SMAA's at the display image's extent.
    scanoutEdit = 1;
    ASSERT_TRUE(Present(4, 31, error)) << error;
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::effect_transient_arena_configured_count),
        1u);
    const auto* smaa = Probe::TransientImage(vulkan, EffectResource::SmaaColor);
    ASSERT_NE(smaa, nullptr);
    EXPECT_EQ(smaa->width, 16u);
    EXPECT_EQ(smaa->height, 8u);
    EXPECT_NE(Probe::TransientImage(vulkan, EffectResource::UpscaledColor), nullptr);
    for (const EffectResource scene : {EffectResource::AmbientOcclusion, EffectResource::CompositeColor,
                                       EffectResource::MotionVectors, EffectResource::LinearSceneColor}) {
        EXPECT_EQ(Probe::TransientImage(vulkan, scene), nullptr) << static_cast<int>(scene);
    }

    // The target has no fog guide: the scanout that reads it names itself.
    scanoutEdit = 2;
    EXPECT_FALSE(Present(6, 32, error));
    EXPECT_EQ(error, "display effect pass has unresolved declared reads: Scanout");
    EXPECT_NE(
        Probe::DiagnosticsAny(vulkan, &Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_missing_read_mask) &
            (std::uint64_t{1} << static_cast<int>(EffectResource::FogGuide)),
        0u);
    Finish();
}

TEST_F(NativePicaScriptedScanoutTest, TheTemporalViewIsPreparedOnlyWhenThePlanAsksForTemporalInputs) {
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    Fill(vulkan, target);
    const auto compose = [&](std::uint64_t frame) {
        BeginFrame(frame);
        std::string error;
        const Frelk::RendererDuomar::PicaCompositionSequenceView empty{.schema = 5, .sequenceId = frame};
        ASSERT_TRUE(vulkan.PublishPicaCompositionSequence(empty, &error)) << error;
        GpuTextureCopySourceImport import;
        ASSERT_TRUE(vulkan.ComposeNativePicaSceneForCopy(target, 1, import, &error)) << error;
        CloseFrame();
    };
    compose(30);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::temporal_prepare_count), 0u);
    scanoutEdit = 3;
    compose(31);
    compose(32);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::temporal_prepare_count), 2u);
    Finish();
}

// The map is rebuilt from the target's triangle sets only when the sorted set of their keys changes: the
// same sets in another order keep the map the readers share, a set gone gives a map of the rest, and water
// stored for another frame, or none, leaves the last map in place.
TEST_F(NativePicaDisplayGraphTest, TheWaterMapChangesOnlyWithTheSetOfThisFramesWaterTriangles) {
    using Frelk::RendererDuomar::PicaWaterMap;
    using Frelk::RendererDuomar::PicaWaterTriangles;
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    Probe::SetFrameNumber(vulkan, 30);
    // Set k is a 16-unit pool at height 10 k, each in a place of its own.
    const auto set = [](std::uint64_t key) {
        auto triangles = std::make_shared<PicaWaterTriangles>();
        const float x0 = 40.0f * static_cast<float>(key);
        const float x1 = x0 + 16.0f;
        const float y = 10.0f * static_cast<float>(key);
        triangles->surfaceTriangles.push_back({{{x0, y, 0}, {x1, y, 0}, {x1, y, 16}}});
        triangles->surfaceTriangles.push_back({{{x0, y, 0}, {x1, y, 16}, {x0, y, 16}}});
        return std::shared_ptr<const PicaWaterTriangles>(std::move(triangles));
    };
    struct Step {
        std::vector<std::uint64_t> keys;
        std::uint64_t serial;
        std::uint64_t rebuilds;
        std::vector<float> levels;  // of the map in place after the step
    };
    const std::vector<Step> steps = {
        {{7, 3, 5}, 30, 1, {30, 50, 70}},  // first map
        {{5, 7, 3}, 30, 1, {30, 50, 70}},  // the same sets in another order
        {{3, 5}, 30, 2, {30, 50}},         // one set gone
        {{9}, 29, 2, {30, 50}},            // stored for another frame: not this frame's water
        {{}, 30, 2, {30, 50}},             // no water: the map stays
    };
    EXPECT_EQ(target.waterMap, nullptr);
    std::uint64_t hash = 0;
    std::shared_ptr<const PicaWaterMap> previous;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.keys.size() << " sets, serial " << step.serial);
        target.waterTriangleKeys = step.keys;
        target.waterTriangles.clear();
        for (const std::uint64_t key : step.keys) {
            target.waterTriangles.push_back(set(key));
        }
        target.waterTrianglesFrameSerial = step.serial;
        const std::uint64_t before = target.waterMapRebuilds;
        Probe::RefreshWaterMap(vulkan, target);
        EXPECT_EQ(target.waterMapRebuilds, step.rebuilds);
        ASSERT_NE(target.waterMap, nullptr);
        EXPECT_EQ(target.waterMap->levels, step.levels);
        if (target.waterMapRebuilds == before) {
            EXPECT_EQ(target.waterMap, previous) << "an unchanged set keeps the map the readers hold";
        } else {
            // The map is the builder's answer over this frame's sets.
            std::vector<const PicaWaterTriangles*> draws;
            for (const auto& triangles : target.waterTriangles) {
                draws.push_back(triangles.get());
            }
            const PicaWaterMap expected = Frelk::BuildPicaWaterMap(draws);
            EXPECT_EQ(target.waterMap->size, expected.size);
            EXPECT_EQ(target.waterMap->cellSize, expected.cellSize);
            ASSERT_EQ(target.waterMap->texels.size(), expected.texels.size());
            EXPECT_EQ(std::memcmp(target.waterMap->texels.data(), expected.texels.data(),
                                  expected.texels.size() * sizeof(expected.texels[0])),
                      0);
        }
        if (step.rebuilds == 2 && hash == 0) {
            hash = target.waterMapHash;
        }
        previous = target.waterMap;
    }
    EXPECT_NE(hash, 0u);
    EXPECT_EQ(target.waterMapHash, hash);
    Finish();
}

// The switches the plan input carries, read once per process: each isolated entry sets the switches and
// the answers it expects (WEXOR_TEST_EXPECT_FORCE_TAA and WEXOR_TEST_EXPECT_GUIDE_VIEW, "1" or "0").
Frelk::Wexor::DisplayEffectPlanInput lastScanoutInput;

void KeepScanoutInput(Frelk::Wexor::DisplayEffectPlan&, const Frelk::Wexor::DisplayEffectPlanInput& input) {
    if (!input.sceneComposition) {
        lastScanoutInput = input;
    }
}

TEST_F(NativePicaDisplayGraphTest, TheSwitchesReachThePlanOnlyWithTheirExactValues) {
    const char* expectTaa = std::getenv("WEXOR_TEST_EXPECT_FORCE_TAA");
    const char* expectGuide = std::getenv("WEXOR_TEST_EXPECT_GUIDE_VIEW");
    if (expectTaa == nullptr || expectGuide == nullptr) {
        GTEST_SKIP() << "runs in the isolated entries that set the switches";
    }
    Backend& vulkan = Start();
    Target& target = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
    Fill(vulkan, target);
    Frelk::Wexor::SetDisplayEffectPlanTestHook(&KeepScanoutInput);
    lastScanoutInput = {};
    lastScanoutInput.forceTaa = std::string(expectTaa) != "1";  // so a graph that never ran fails
    CopyAndPresent(Transfer(2, true), 30);
    Frelk::Wexor::SetDisplayEffectPlanTestHook(nullptr);
    EXPECT_EQ(lastScanoutInput.forceTaa, std::string(expectTaa) == "1");
    EXPECT_EQ(lastScanoutInput.guideDiagnosticView, std::string(expectGuide) == "1");
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
