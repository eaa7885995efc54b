// The display effect graph's anti-aliasing, upscaling and UI overlay on lavapipe with the validation layer
// on (any message fails), over scripted plans and scripted passes: each pass runs at most once per frame
// and a second transfer of the frame to the same display takes its result; DLSS is never dispatched for a
// W-buffer target, whose picture is then shown unscaled; KESTROWE_DLSS_UPRIGHT (isolated entries) decides
// the DLSS orientation and its one line; a failing UI overlay names its reason; the execution ledger's
// outcome per pass over a table of frames; and with the real passes, which this build never has, an
// upscaler chosen in the settings falls back to the unscaled picture and is withdrawn, with one line.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tests/frelk/backends/vulkan/pica/NativePicaTextureCopyFixture.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::RendererDuomar::PicaDisplayTransferView;
using Frelk::Wexor::DisplayEffectPass;
using Frelk::Wexor::EffectPassScript;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectResourceAccess;
using Frelk::Wexor::EffectResourceUse;
using Frelk::Wexor::UpscalerProvider;

constexpr std::uint32_t kOutput = 0x1F000000;
constexpr std::uint32_t kOtherOutput = 0x1F100000;

// What the scripted plan of a presenting transfer holds.
struct PlanScript {
    bool motion = false;
    bool taa = false;
    std::uint32_t temporalProvider = 0;  // 1 FSR, 3 DLSS, 0 none
    bool nis = false;
    bool smaa = false;
    bool overlay = false;
};
PlanScript planScript;

void Add(std::vector<EffectResourceUse>& uses, EffectResource resource, EffectResourceAccess access) {
    for (const EffectResourceUse& use : uses) {
        if (use.resource == resource) {
            return;
        }
    }
    uses.push_back({resource, access});
}

void ScriptPlan(Frelk::Wexor::DisplayEffectPlan& plan, const Frelk::Wexor::DisplayEffectPlanInput& input) {
    if (input.sceneComposition) {
        return;
    }
    constexpr EffectResourceAccess kRead = EffectResourceAccess::Read;
    constexpr EffectResourceAccess kWrite = EffectResourceAccess::Write;
    const PlanScript& script = planScript;
    plan.upscalerProvider = script.nis ? 0 : script.temporalProvider;
    if (script.motion) {
        Frelk::Wexor::PlanDisplayEffectPass(plan, DisplayEffectPass::Motion,
                                            {{EffectResource::SceneDepth, kRead},
                                             {EffectResource::MaterialGuide, kRead},
                                             {EffectResource::RigidMotionGuide, kRead},
                                             {EffectResource::MotionVectors, kWrite},
                                             {EffectResource::ReactiveMask, kWrite}});
    }
    if (script.taa) {
        Frelk::Wexor::PlanDisplayEffectPass(plan, DisplayEffectPass::TAA,
                                            {{EffectResource::DisplaySource, kRead},
                                             {EffectResource::SceneDepth, kRead},
                                             {EffectResource::MotionVectors, kRead},
                                             {EffectResource::TaaColor, kWrite}});
    }
    const EffectResource colour = script.taa ? EffectResource::TaaColor : EffectResource::DisplaySource;
    const auto upscalerUses = [&](std::vector<EffectResourceUse> uses) {
        if (script.overlay) {
            Add(uses, EffectResource::DisplaySource, kRead);
            Add(uses, EffectResource::UpscalerSource, kRead);
        }
        uses.push_back({EffectResource::UpscaledColor, kWrite});
        return uses;
    };
    if (script.temporalProvider != 0) {
        Frelk::Wexor::PlanDisplayEffectPass(
            plan, DisplayEffectPass::TemporalUpscaler,
            upscalerUses(
                {{colour, kRead},
                 {script.temporalProvider == 1 ? EffectResource::HiZPyramid : EffectResource::SceneDepth, kRead},
                 {EffectResource::MotionVectors, kRead},
                 {EffectResource::ReactiveMask, kRead}}));
    }
    if (script.nis) {
        Frelk::Wexor::PlanDisplayEffectPass(plan, DisplayEffectPass::NIS, upscalerUses({{colour, kRead}}));
    }
    if (script.smaa) {
        Frelk::Wexor::PlanDisplayEffectPass(
            plan, DisplayEffectPass::SMAA,
            {{EffectResource::DisplaySource, kRead}, {EffectResource::SmaaColor, kWrite}});
    }
    // The scanout shows the upscaled colour whenever an upscaler is planned: its own or the fallback's.
    const bool upscaling = script.nis || script.temporalProvider != 0;
    Frelk::Wexor::PlanDisplayEffectPass(
        plan, DisplayEffectPass::Scanout,
        {{upscaling ? EffectResource::UpscaledColor : EffectResource::DisplaySource, kRead},
         {EffectResource::PresentationTarget, kWrite}});
}

// Counts the lines of `text` that start with `prefix`.
int Lines(const std::string& text, const std::string& prefix) {
    int count = 0;
    for (std::size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        count += at == 0 || text[at - 1] == '\n' ? 1 : 0;
    }
    return count;
}

class NativePicaDisplayUpscaleTest : public NativePicaTextureCopyFixture {
protected:
    void SetUp() override {
        NativePicaTextureCopyFixture::SetUp();
        Frelk::Wexor::SetDisplayEffectPlanTestHook(&ScriptPlan);
        runtime_ = std::make_unique<Frelk::Wexor::GraphicsSettingsRuntime>(
            [](const char*) -> const char* { return nullptr; }, [] { return std::uint64_t{0}; }, nullptr);
    }
    void TearDown() override {
        Frelk::Wexor::SetDisplayEffectPlanTestHook(nullptr);
        planScript = {};
        NativePicaTextureCopyFixture::TearDown();
    }

    // The backend with a 16x8 target holding every guide, its settings runtime and the upscaler provider.
    Backend& StartWithTarget(UpscalerProvider provider, bool wBufferDepth = false) {
        Backend& vulkan = Start();
        Probe::SetSettingsRuntime(vulkan, runtime_.get());
        Probe::SetAttachmentRequirements(vulkan, 0x7f);
        target_ = &MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
        target_->usesWBufferDepth = wBufferDepth;
        Fill(vulkan, *target_);
        // One render pass over the target lays its depth and guides out as the draws leave them.
        OpenFrame(0);
        Probe::BeginNativePicaPass(vulkan, *target_);
        Probe::EndNativePicaPass(vulkan);
        CloseFrame();
        Frelk::Wexor::AntiAliasingSettings aa;
        aa.Upscaler.Provider = provider;
        aa.Upscaler.Quality = Frelk::Wexor::UpscalerQuality::Native;
        Probe::SetAntiAliasing(vulkan, aa);
        return vulkan;
    }

    static PicaDisplayTransferView Transfer(std::uint64_t completion, bool present, std::uint32_t output = kOutput) {
        return DisplayTransfer(completion, present, kTarget, output);
    }

    // One frame: the frame start, a copy of the target to each output, then `presents` presenting
    // transfers to the first output (and, with `other`, one to the second); every one must succeed.
    void Frame(std::uint64_t frame, int presents = 1, bool other = false) {
        OpenFrame(0);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(*vulkan_, 0));
        Probe::SetFrameNumber(*vulkan_, static_cast<std::uint32_t>(frame));
        Probe::ResetPicaFrameState(*vulkan_);
        // The main scene frame, whose view carries the frame's camera to the motion vectors, as the game's
        // draws publish it.
        Probe::BeginMainSceneFrame(*vulkan_);
        Frelk::Wexor::SceneViewRuntime::Instance().PublishPerspectiveCamera(16, 8, -1.0f, 1.0f, -0.5f, 0.5f, 1.0f,
                                                                            100.0f, {0.0f, 2.0f, 10.0f}, {});
        std::string error;
        ASSERT_TRUE(vulkan_->SubmitPicaDisplayTransfer(Transfer(frame * 10, false), &error)) << error;
        if (other) {
            ASSERT_TRUE(vulkan_->SubmitPicaDisplayTransfer(Transfer(frame * 10 + 1, false, kOtherOutput), &error))
                << error;
        }
        ShowTheTargetsScene();
        MarkSceneBeforeUi();
        for (int i = 0; i < presents; ++i) {
            ASSERT_TRUE(vulkan_->SubmitPicaDisplayTransfer(Transfer(frame * 10 + 2, true), &error)) << error;
        }
        if (other) {
            ASSERT_TRUE(vulkan_->SubmitPicaDisplayTransfer(Transfer(frame * 10 + 3, true, kOtherOutput), &error))
                << error;
        }
        CloseFrame();
    }

    // The outputs show the target's whole scene, so the graph finds its depth and guides (the frames here
    // publish no composition sequence that would say so).
    void ShowTheTargetsScene() {
        for (const std::uint32_t output : {kOutput, kOtherOutput}) {
            Probe::DisplayImageSources(*vulkan_)[{kNamespace, output}] = target_->key;
        }
    }

    // With the UI overlay planned the display has a scene-before-UI image (contents never sampled here).
    void MarkSceneBeforeUi() {
        if (!planScript.overlay) {
            return;
        }
        auto& display = Probe::DisplayImages(*vulkan_).at({kNamespace, kOutput});
        auto& before = Probe::GetOrCreateDisplayImage(*vulkan_, Probe::SceneBeforeUiDisplayImages(*vulkan_), kNamespace,
                                                      kOutput, 16, 8);
        before.hasContent = true;
        display.sceneBeforeUiCopied = true;
    }

    // A script whose output is the display image itself: shader-readable, so the scanout may sample it.
    EffectPassScript ShowingTheDisplay() const { return ShowingDisplayImage(kOutput); }

    // The first frame copies the target so the display image exists before the scripts name it.
    void CopyOnce() {
        OpenFrame(0);
        std::string error;
        ASSERT_TRUE(vulkan_->SubmitPicaDisplayTransfer(Transfer(1, false), &error)) << error;
        CloseFrame();
    }

    // One count over the run's diagnostics frames.
    template <typename T>
    std::uint64_t Total(T Frelk::WexorVulkanFrameDiagnostics::*field) const {
        return Probe::DiagnosticsTotal(*vulkan_, field);
    }
    // The display effect graph's pass outcomes over the run, by outcome value (index 0 unused).
    std::array<std::uint64_t, 6> Outcomes() const {
        using D = Frelk::WexorVulkanFrameDiagnostics;
        return {0,
                Total(&D::display_effect_graph_executed_pass_count),
                Total(&D::display_effect_graph_reused_pass_count),
                Total(&D::display_effect_graph_fused_pass_count),
                Total(&D::display_effect_graph_skipped_pass_count),
                Total(&D::display_effect_graph_failed_pass_count)};
    }
    // The guide extent the upscaler guides were last prepared at: 0 while they never were.
    std::uint32_t GuideWidth() const {
        return Probe::DiagnosticsMax(*vulkan_, &Frelk::WexorVulkanFrameDiagnostics::upscaler_guide_width);
    }

    std::unique_ptr<Frelk::Wexor::GraphicsSettingsRuntime> runtime_;
    Target* target_ = nullptr;
};

TEST_F(NativePicaDisplayUpscaleTest, NisAndSmaaRunOncePerFrameAndASecondTransferTakesTheirResults) {
    Backend& vulkan = StartWithTarget(UpscalerProvider::NIS);
    CopyOnce();
    planScript.nis = true;
    planScript.smaa = true;
    planScript.overlay = true;
    Probe::ScriptedUpscaler(vulkan).ScriptForTesting(ShowingTheDisplay());
    Probe::Smaa(vulkan).SetScriptForTesting(ShowingTheDisplay());
    Probe::NativeUiOverlay(vulkan).SetScriptForTesting(ShowingTheDisplay());

    // Two presentations of one display in a frame: one dispatch, one SMAA, one overlay.
    const std::uint64_t reusedBefore = Outcomes()[2];
    Frame(30, 2);
    EXPECT_EQ(Probe::ScriptedUpscaler(vulkan).DispatchesForTesting().nis, 1u);
    EXPECT_EQ(Probe::Smaa(vulkan).CallsForTesting().executes, 1u);
    EXPECT_EQ(Probe::NativeUiOverlay(vulkan).CallsForTesting().executes, 1u);
    EXPECT_EQ(Outcomes()[2], reusedBefore + 2) << "NIS and SMAA reused by the second transfer";
    EXPECT_EQ(Total(&Frelk::WexorVulkanFrameDiagnostics::nis_upscale_pass_count), 1u);
    EXPECT_EQ(Total(&Frelk::WexorVulkanFrameDiagnostics::smaa_1x_pass_count), 1u);
    EXPECT_EQ(Total(&Frelk::WexorVulkanFrameDiagnostics::native_ui_overlay_count), 1u);
    // The overlay saw the display with its UI, the scene before it and the upscaled scene at 16x8.
    const Frelk::Wexor::NativeUiOverlayPass::Inputs& inputs = Probe::NativeUiOverlay(vulkan).LastInputsForTesting();
    const auto& display = Probe::DisplayImages(vulkan).at({kNamespace, kOutput});
    EXPECT_EQ(inputs.displayUi, display.image.image);
    EXPECT_EQ(inputs.displayScene, Probe::SceneBeforeUiDisplayImages(vulkan).at({kNamespace, kOutput}).image.image);
    EXPECT_EQ(inputs.upscaled, display.image.image);
    EXPECT_EQ(inputs.outputWidth, 16u);
    EXPECT_EQ(inputs.linearOutput, 0u) << "the scripted upscale is display-encoded";

    // The next frame runs them again; another display in the same frame gets no second upscale and is
    // shown unscaled, with the provider kept: it only missed its turn.
    testing::internal::CaptureStderr();
    Frame(31, 1, true);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Probe::ScriptedUpscaler(vulkan).DispatchesForTesting().nis, 2u);
    EXPECT_EQ(Probe::Smaa(vulkan).CallsForTesting().executes, 2u);
    EXPECT_EQ(Lines(lines, "KESTROWE_UPSCALER_FALLBACK provider=NIS withdrawn=0"), 1) << lines;
    const Frelk::Wexor::GraphicsCapabilities capabilities = runtime_->Capabilities();
    EXPECT_FALSE(capabilities.Has(Frelk::Wexor::GraphicsCapability::UpscalerNis)) << "nothing was withdrawn";
    Finish();
}

TEST_F(NativePicaDisplayUpscaleTest, AFailingUiOverlayEndsThePresentationWithItsReason) {
    Backend& vulkan = StartWithTarget(UpscalerProvider::NIS);
    CopyOnce();
    planScript.nis = true;
    planScript.overlay = true;
    Probe::ScriptedUpscaler(vulkan).ScriptForTesting(ShowingTheDisplay());
    EffectPassScript failing = ShowingTheDisplay();
    failing.executes = false;
    failing.reason = "overlay pipeline missing";
    Probe::NativeUiOverlay(vulkan).SetScriptForTesting(failing);
    OpenFrame(0);
    ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
    Probe::SetFrameNumber(vulkan, 30);
    Probe::ResetPicaFrameState(vulkan);
    std::string error;
    ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(2, false), &error)) << error;
    MarkSceneBeforeUi();
    EXPECT_FALSE(vulkan.SubmitPicaDisplayTransfer(Transfer(3, true), &error));
    EXPECT_EQ(error, "native UI overlay failed: overlay pipeline missing");
    CloseFrame();
    Finish();
}

// The ledger outcome of the one varying pass, over a table of scripted frames: each row's frame has only
// that pass besides the scanout (outcome 1), so the outcome counts' change names the pass's outcome.
TEST_F(NativePicaDisplayUpscaleTest, TheLedgerRecordsEachPassOutcome) {
    Backend& vulkan = StartWithTarget(UpscalerProvider::NIS);
    CopyOnce();
    struct Row {
        const char* name;
        PlanScript plan;
        bool scripted;  // the pass has a script
        bool executes;  // and its Execute succeeds
        int presents;   // presenting transfers in the frame; the outcome is the last one's
        int outcome;
    };
    const std::vector<Row> rows = {
        {"NIS ran", {.nis = true}, true, true, 1, 1},
        {"NIS reused", {.nis = true}, true, true, 2, 2},
        {"NIS produced nothing", {.nis = true}, true, false, 1, 5},
        {"NIS unavailable", {.nis = true}, false, true, 1, 4},
        {"SMAA ran", {.smaa = true}, true, true, 1, 1},
        {"SMAA reused", {.smaa = true}, true, true, 2, 2},
        {"SMAA produced nothing", {.smaa = true}, true, false, 1, 5},
        {"TAA without motion", {.taa = true}, true, true, 1, 4},
        {"FSR without motion", {.temporalProvider = 1}, true, true, 1, 4},
    };
    std::uint64_t frame = 40;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        planScript = row.plan;
        std::optional<EffectPassScript> script;
        if (row.scripted) {
            script = ShowingTheDisplay();
            script->executes = row.executes;
        }
        Probe::ScriptedUpscaler(vulkan).ScriptForTesting(script);
        Probe::Smaa(vulkan).SetScriptForTesting(script);
        Probe::Taa(vulkan).SetScriptForTesting(script);
        // All but the last presentation of the frame first, then the outcome counts before the last.
        OpenFrame(0);
        ASSERT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
        Probe::SetFrameNumber(vulkan, static_cast<std::uint32_t>(++frame));
        Probe::ResetPicaFrameState(vulkan);
        std::string error;
        ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(frame * 10, false), &error)) << error;
        for (int i = 1; i < row.presents; ++i) {
            ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(frame * 10 + 1, true), &error)) << error;
        }
        const auto before = Outcomes();
        ASSERT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(frame * 10 + 2, true), &error)) << error;
        CloseFrame();
        auto expected = before;
        ++expected[1];  // the scanout
        ++expected[static_cast<std::size_t>(row.outcome)];
        EXPECT_EQ(Outcomes(), expected);
    }
    Finish();
}

// The passes of a temporal frame: the real motion vectors, and scripted TAA, DLSS or FSR showing the display.
class NativePicaTemporalUpscaleTest : public NativePicaDisplayUpscaleTest {
protected:
    void ScriptTemporal(Backend& vulkan) {
        Probe::Taa(vulkan).SetScriptForTesting(ShowingTheDisplay());
        Probe::ScriptedUpscaler(vulkan).ScriptForTesting(ShowingTheDisplay());
        Probe::ScriptedUpscalerGuide(vulkan).SetScriptForTesting(ShowingTheDisplay());
    }
};

TEST_F(NativePicaTemporalUpscaleTest, TaaAndDlssRunOncePerFrameAndASecondTransferBindsTheirResults) {
    Backend& vulkan = StartWithTarget(UpscalerProvider::DLSS);
    CopyOnce();
    planScript = {.motion = true, .taa = true, .temporalProvider = 3};
    ScriptTemporal(vulkan);
    const std::uint64_t reusedBefore = Outcomes()[2];
    Frame(30, 2);
    EXPECT_GE(Outcomes()[2], reusedBefore + 2) << "TAA and DLSS reused by the second transfer";
    EXPECT_EQ(Probe::Taa(vulkan).CallsForTesting().executes, 1u);
    EXPECT_EQ(Probe::ScriptedUpscaler(vulkan).DispatchesForTesting().dlss, 1u);
    EXPECT_EQ(Total(&Frelk::WexorVulkanFrameDiagnostics::temporal_aa_pass_count), 1u);
    EXPECT_EQ(Total(&Frelk::WexorVulkanFrameDiagnostics::dlss_upscale_pass_count), 1u);
    EXPECT_NE(GuideWidth(), 0u) << "the guides were prepared";
    // DLSS got its fixed camera and the TAA colour at the target's extent.
    const Frelk::Wexor::NriTemporalUpscaleDispatchDesc& desc = Probe::ScriptedUpscaler(vulkan).LastDispatchForTesting();
    EXPECT_EQ(desc.renderWidth, 16u);
    EXPECT_EQ(desc.renderHeight, 8u);
    EXPECT_FLOAT_EQ(desc.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(desc.farPlane, 1000.0f);
    EXPECT_FLOAT_EQ(desc.sharpness, 0.0f);
    EXPECT_TRUE(desc.resetHistory) << "the first frame has no history";
    // The next frame runs both again.
    Frame(31);
    EXPECT_EQ(Probe::Taa(vulkan).CallsForTesting().executes, 2u);
    EXPECT_EQ(Probe::ScriptedUpscaler(vulkan).DispatchesForTesting().dlss, 2u);
    Finish();
}

TEST_F(NativePicaTemporalUpscaleTest, DlssIsNeverDispatchedForAWBufferTargetWhichIsShownUnscaled) {
    Backend& vulkan = StartWithTarget(UpscalerProvider::DLSS, true);
    CopyOnce();
    planScript = {.motion = true, .temporalProvider = 3};
    ScriptTemporal(vulkan);
    testing::internal::CaptureStderr();
    Frame(30);
    Frame(31);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Probe::ScriptedUpscaler(vulkan).DispatchesForTesting().dlss, 0u);
    EXPECT_EQ(GuideWidth(), 0u) << "the guides were never prepared";
    // The scanout showed resource 21, bound to the unscaled display image; the line came once. DLSS itself
    // stays offered: it is available, only this target cannot use it.
    EXPECT_EQ(Lines(lines,
                    "KESTROWE_UPSCALER_FALLBACK provider=DLSS withdrawn=0 reason=\"its inputs were not "
                    "ready\""),
              1)
        << lines;
    EXPECT_EQ(Lines(lines, "KESTROWE_DLSS_ORIENTATION"), 0);
    Finish();
}

// KESTROWE_DLSS_UPRIGHT is read once per process: each isolated entry sets it and names what it expects
// (WEXOR_TEST_EXPECT_DLSS_FLIP_Y, "1" or "0").
TEST_F(NativePicaTemporalUpscaleTest, TheUprightSwitchDecidesTheDlssOrientationAndItsOneLine) {
    const char* expectFlip = std::getenv("WEXOR_TEST_EXPECT_DLSS_FLIP_Y");
    if (expectFlip == nullptr) {
        GTEST_SKIP() << "runs in the isolated entries that set the switch";
    }
    const bool engaged = std::string(expectFlip) == "1";
    Backend& vulkan = StartWithTarget(UpscalerProvider::DLSS);
    CopyOnce();
    planScript = {.motion = true, .temporalProvider = 3};
    ScriptTemporal(vulkan);
    testing::internal::CaptureStderr();
    Frame(30);
    Frame(31);
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Probe::ScriptedUpscaler(vulkan).DispatchesForTesting().dlss, 2u);
    // A transfer without flags keeps bits 0 and 5 equal: the quarter turn mirrored, value 1.
    const std::optional<Frelk::Wexor::PicaSurfaceCoordinates> orientation =
        Probe::ScriptedUpscaler(vulkan).LastOrientationForTesting();
    EXPECT_EQ(orientation.has_value(), engaged);
    const std::string line = engaged ? "KESTROWE_DLSS_ORIENTATION upright=1 flip_y=1 input=16x8"
                                     : "KESTROWE_DLSS_ORIENTATION upright=0 flip_y=0 input=16x8";
    EXPECT_EQ(Lines(lines, line), 1) << lines;
    EXPECT_EQ(Lines(lines, "KESTROWE_DLSS_ORIENTATION"), 1) << "once per process";
    Finish();
}

// With the real passes no upscaler is ever available here: an upscaler chosen in the settings falls back
// to the unscaled display image at resource 21 (the scanout shows it), is withdrawn with its reason, and
// says so once per reason.
TEST_F(NativePicaDisplayUpscaleTest, WithTheRealPassesAChosenUpscalerFallsBackAndIsWithdrawn) {
    Backend& vulkan = StartWithTarget(UpscalerProvider::NIS);
    struct Case {
        UpscalerProvider provider;
        const char* name;
        Frelk::Wexor::GraphicsCapability capability;
    };
    std::uint64_t frame = 30;
    for (const Case& c : {Case{UpscalerProvider::NIS, "NIS", Frelk::Wexor::GraphicsCapability::UpscalerNis},
                          Case{UpscalerProvider::FSR, "FSR", Frelk::Wexor::GraphicsCapability::UpscalerFsr},
                          Case{UpscalerProvider::DLSS, "DLSS", Frelk::Wexor::GraphicsCapability::UpscalerDlss}}) {
        SCOPED_TRACE(c.name);
        Frelk::Wexor::AntiAliasingSettings aa;
        aa.Upscaler.Provider = c.provider;
        Probe::SetAntiAliasing(vulkan, aa);
        const bool nis = c.provider == UpscalerProvider::NIS;
        planScript = {
            .motion = !nis, .temporalProvider = nis ? 0u : static_cast<std::uint32_t>(c.provider), .nis = nis};
        const std::uint64_t executions =
            Total(&Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_invocation_count);
        testing::internal::CaptureStderr();
        Frame(++frame);
        Frame(++frame);
        const std::string lines = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Total(&Frelk::WexorVulkanFrameDiagnostics::display_effect_graph_invocation_count), executions + 2)
            << "both frames were scanned out";
        EXPECT_EQ(Lines(lines, "KESTROWE_UPSCALER_FALLBACK provider=" + std::string(c.name) + " withdrawn=1"), 1)
            << lines;
        const Frelk::Wexor::GraphicsCapabilities capabilities = runtime_->Capabilities();
        const Frelk::Wexor::GraphicsCapabilityState& state = capabilities.Get(c.capability);
        EXPECT_FALSE(state.available);
        EXPECT_FALSE(state.reason.empty());
    }
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
