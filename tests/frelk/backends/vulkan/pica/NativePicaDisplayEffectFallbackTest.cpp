// A setting whose display pass this build lacks, on lavapipe with the validation layer on (any message
// fails): the display graph leaves the pass out with the setting that asked for it and presents the rest,
// so the window shows the picture it shows without that setting instead of keeping its last one. Each
// case presents a native scene with the setting and without it and compares the swapchain images read
// back; the cause is logged once per run and the effect's capability reads unavailable with the reason.
// The forced switches are read once per process: their cases run in an entry of their own, against the
// plain scanout of the same display image. Beside them, TAA with its real passes draws every frame.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "tests/frelk/backends/vulkan/pica/NativePicaTextureCopyFixture.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/LogCapture.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::RendererDuomar::PicaDisplayTransferView;
using Frelk::Wexor::AmbientOcclusionMode;
using Frelk::Wexor::AntiAliasingMode;
using Frelk::Wexor::GraphicsCapability;
using Frelk::Wexor::ReflectionMode;

constexpr std::uint32_t kOutput = 0x1F000000;

// What a case selects: the effect and anti-aliasing settings, and the passes it scripts as present.
struct Selection {
    Frelk::Wexor::EffectsSettings effects;
    Frelk::Wexor::AntiAliasingSettings aa;
    bool smaaPresent = false;           // the SMAA pass of a build that has it
    bool nisPresent = false;            // the NIS upscaler of a build that has it
    bool taaAbsent = false;             // the TAA pass shut down, as on a device where it cannot initialize
    bool hiZReflectionsAbsent = false;  // the Hi-Z reflection pass shut down, likewise
    bool screenSpaceGiReady = false;
};

class NativePicaDisplayEffectFallbackTest : public NativePicaTextureCopyFixture {
protected:
    void TearDown() override {
        Frelk::Wexor::SceneViewRuntime::Instance().Reset();
        NativePicaTextureCopyFixture::TearDown();
    }

    static PicaDisplayTransferView Transfer(std::uint64_t completion, bool present) {
        return DisplayTransfer(completion, present, kTarget, kOutput);
    }

    // A target with every guide, its colour filled.
    void MakeGuidedTarget(Backend& vulkan) {
        target_ = &MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
        Fill(vulkan, *target_);
        OpenFrame(0);
        Probe::SetAttachmentRequirements(vulkan, 0x7f);
        Probe::BeginNativePicaPass(vulkan, *target_);
        Probe::EndNativePicaPass(vulkan);
        CloseFrame();
    }

    void Select(Backend& vulkan, const Selection& selection) {
        Probe::SetEffects(vulkan, selection.effects);
        Probe::SetAntiAliasing(vulkan, selection.aa);
        if (selection.smaaPresent) {
            Probe::Smaa(vulkan).SetScriptForTesting(Frelk::Wexor::EffectPassScript{});
        } else {
            Probe::Smaa(vulkan).SetScriptForTesting(std::nullopt);
        }
        if (selection.nisPresent) {
            Probe::ScriptedUpscaler(vulkan).ScriptForTesting(Frelk::Wexor::EffectPassScript{});
        } else {
            Probe::ScriptedUpscaler(vulkan).ScriptForTesting(std::nullopt);
        }
        Frelk::Wexor::TemporalAaPass& taa = Probe::Taa(vulkan);
        if (selection.taaAbsent) {
            taa.Shutdown();
        } else if (!taa.Available()) {
            ASSERT_TRUE(taa.Initialize(Probe::PhysicalDevice(vulkan), Probe::Device(vulkan), Probe::Interop(vulkan)))
                << taa.UnavailableReason();
        }
        Frelk::Wexor::HiZReflectionPass& reflections = Probe::HiZReflection(vulkan);
        if (selection.hiZReflectionsAbsent) {
            reflections.Shutdown();
        } else if (!reflections.Available()) {
            ASSERT_TRUE(
                reflections.Initialize(Probe::PhysicalDevice(vulkan), Probe::Device(vulkan), Probe::Interop(vulkan)))
                << reflections.UnavailableReason();
        }
        if (selection.screenSpaceGiReady) {
            Probe::ScreenSpaceGi(vulkan).SetPrepareForTesting([](std::string&) { return true; });
        } else {
            Probe::ScreenSpaceGi(vulkan).SetPrepareForTesting(nullptr);
        }
    }

    // Copies the target into its display image and presents it in a frame of its own, the scene native and
    // complete (unless `native` is false: the plain scanout), the camera placed (unless `camera` is false:
    // depth without guides); the swapchain image the frame drew, read back. Frame slot 0 draws into
    // swapchain image 0.
    std::vector<std::uint8_t> Present(Backend& vulkan, std::uint64_t frame, bool native = true, bool camera = true) {
        Probe::ResetPicaFrameState(vulkan);
        OpenFrame(0);
        EXPECT_TRUE(Probe::WrapFrameCommandBufferForNri(vulkan, 0));
        Probe::SetFrameNumber(vulkan, static_cast<std::uint32_t>(frame));
        Probe::BeginMainSceneFrame(vulkan);
        Frelk::Wexor::SceneViewRuntime& views = Frelk::Wexor::SceneViewRuntime::Instance();
        views.Reset();
        if (camera) {
            views.PublishPerspectiveCamera(16, 8, -1.0f, 1.0f, -0.5f, 0.5f, 1.0f, 100.0f, {0.0f, 2.0f, 10.0f}, {});
        } else {
            views.PublishPerspective(16, 8, -1.0f, 1.0f, -0.5f, 0.5f, 1.0f, 100.0f);
        }
        std::string error;
        EXPECT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(frame, false), &error)) << error;
        if (native) {
            // The scene the display shows is complete, as a presentation's sequence leaves it.
            Probe::DisplayImage& image = Probe::DisplayImages(vulkan).at({kNamespace, kOutput});
            image.compositionDomain = 1;
            image.compositionSceneResolved = true;
            Probe::DisplayImageSources(vulkan)[{kNamespace, kOutput}] = target_->key;
        }
        error.clear();
        const bool shown = vulkan.SubmitPicaDisplayTransfer(Transfer(frame, true), &error);
        EXPECT_TRUE(shown) << error;
        EXPECT_EQ(error, "");
        CloseFrame();
        const VkExtent2D window = Probe::SwapchainExtent(vulkan);
        return ReadImageLevel(vulkan, Probe::SwapchainImages(vulkan)[0], VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, window.width,
                              window.height, 0, 4);
    }

    Target* target_ = nullptr;
};

Selection With(std::function<void(Selection&)> edit) {
    Selection selection;
    edit(selection);
    return selection;
}

struct Case {
    const char* name;
    Selection with;     // the setting whose pass is missing
    Selection without;  // the same without that setting
    bool camera;        // false: depth without guides
    // The cause logged (empty: no line, nothing dropped or the cause logged already in this run) and the
    // capability that then reads unavailable.
    std::string logged;
    std::optional<GraphicsCapability> capability;
};

TEST_F(NativePicaDisplayEffectFallbackTest, ASettingWithoutItsPassShowsThePictureWithoutThatSetting) {
    const std::vector<Case> cases = {
        // A TAA pass that cannot initialize is planned as no anti-aliasing, as SMAA is: nothing is dropped.
        {"TAA without its pass", With([](Selection& s) {
             s.aa.Mode = AntiAliasingMode::TAA;
             s.taaAbsent = true;
         }),
         Selection{}, true, "", std::nullopt},
        {"MXAO", With([](Selection& s) { s.effects.AO.Mode = AmbientOcclusionMode::MXAO; }), Selection{}, true,
         "pass AmbientOcclusion dropped with the setting Graphics.Effects.AO.Mode", GraphicsCapability::Mxao},
        {"CACAO", With([](Selection& s) { s.effects.AO.Mode = AmbientOcclusionMode::CACAO; }), Selection{}, true,
         "pass AmbientOcclusion dropped with the setting Graphics.Effects.AO.Mode", GraphicsCapability::Cacao},
        {"Hi-Z reflections", With([](Selection& s) {
             s.effects.Reflections.Mode = ReflectionMode::HiZ;
             s.hiZReflectionsAbsent = true;
         }),
         Selection{}, true, "pass Reflections dropped with the setting Graphics.Effects.Reflections.Mode",
         std::nullopt},
        {"traced reflections", With([](Selection& s) {
             s.effects.Reflections.Mode = ReflectionMode::FidelityFXSSSR;
             s.hiZReflectionsAbsent = true;
         }),
         Selection{}, true, "pass Reflections dropped with the setting Graphics.Effects.Reflections.Mode",
         GraphicsCapability::FidelityFxSssr},
        // Planned as Hi-Z reflections while the SSSR chain is missing, so no motion vectors are asked of a scene
        // without guides: the cause is the one the case before logged.
        {"traced reflections over depth without guides", With([](Selection& s) {
             s.effects.Reflections.Mode = ReflectionMode::FidelityFXSSSR;
             s.hiZReflectionsAbsent = true;
         }),
         Selection{}, false, "", std::nullopt},
        {"screen-space global illumination: the composite", With([](Selection& s) {
             s.effects.GlobalIllumination.Mode = Frelk::Wexor::GlobalIlluminationMode::ScreenSpaceGI;
             s.screenSpaceGiReady = true;
         }),
         With([](Selection& s) { s.screenSpaceGiReady = true; }), true,
         "pass Composite dropped with the setting Graphics.Effects.GlobalIllumination.Mode",
         GraphicsCapability::ScreenSpaceGi},
        {"ambient occlusion upscaled by NIS: the composite", With([](Selection& s) {
             s.effects.AO.Mode = AmbientOcclusionMode::GTAO;
             s.aa.Mode = AntiAliasingMode::Upscaler;
             s.aa.Upscaler.Provider = Frelk::Wexor::UpscalerProvider::NIS;
             s.nisPresent = true;
         }),
         With([](Selection& s) {
             s.effects.AO.Mode = AmbientOcclusionMode::GTAO;
             s.nisPresent = true;
         }),
         true, "pass Composite dropped with the setting Graphics.AA.Mode", std::nullopt},
        {"outlines smoothed by SMAA: the composite", With([](Selection& s) {
             s.effects.Toon.Mode = Frelk::Wexor::ToonMode::PicaMaterial;
             s.effects.Toon.OutlineEnabled = true;
             s.aa.Mode = AntiAliasingMode::SMAA1x;
             s.smaaPresent = true;
         }),
         With([](Selection& s) {
             s.effects.Toon.Mode = Frelk::Wexor::ToonMode::PicaMaterial;
             s.effects.Toon.OutlineEnabled = true;
             s.smaaPresent = true;
         }),
         // The same cause as the case before: logged once per run, so not again.
         true, "", std::nullopt},
        {"SMAA", With([](Selection& s) { s.aa.Mode = AntiAliasingMode::SMAA1x; }), Selection{}, true, "", std::nullopt},
    };
    Backend& vulkan = Start();
    // SMAA and the scene composite come up on lavapipe: shut down, as in a build without them (SMAA's
    // scripted cases script it anew).
    Probe::Smaa(vulkan).Shutdown();
    Probe::SceneComposite(vulkan).Shutdown();
    MakeGuidedTarget(vulkan);
    std::uint64_t frame = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's pictures in one frame number, so nothing that varies by frame tells them apart.
        ++frame;
        Select(vulkan, c.without);
        const std::vector<std::uint8_t> expected = Present(vulkan, frame, true, c.camera);
        ASSERT_FALSE(expected.empty());
        LogCapture log;
        Select(vulkan, c.with);
        EXPECT_EQ(Present(vulkan, frame, true, c.camera), expected);
        // Again: the same picture, and no second line.
        EXPECT_EQ(Present(vulkan, frame, true, c.camera), expected);
        const std::vector<std::string> lines = log.LinesContaining("WEXOR display effect pass");
        if (c.logged.empty()) {
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? std::string("no line") : lines.back());
        EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        if (c.capability.has_value()) {
            const auto state = Frelk::Wexor::GraphicsSettingsRuntime::Instance().Capabilities().Get(*c.capability);
            EXPECT_FALSE(state.available);
            EXPECT_FALSE(state.reason.empty());
            EXPECT_NE(lines[0].find(state.reason), std::string::npos) << "the line quotes the capability's reason";
        }
    }
    Finish();
}

// AA mode TAA with the real TAA and motion passes: every frame is presented with TAA drawn (the history of
// the frame before blended from the second on), nothing dropped, and the picture is not the one without it.
TEST_F(NativePicaDisplayEffectFallbackTest, TaaWithItsPassesDrawsEveryFrame) {
    Backend& vulkan = Start();
    ASSERT_TRUE(Probe::Taa(vulkan).Available()) << Probe::Taa(vulkan).UnavailableReason();
    MakeGuidedTarget(vulkan);
    Select(vulkan, Selection{});
    const std::vector<std::uint8_t> without = Present(vulkan, 30);
    LogCapture log;
    Select(vulkan, With([](Selection& s) { s.aa.Mode = AntiAliasingMode::TAA; }));
    Probe::OpenDiagnosticsFrame(vulkan, 31);
    for (std::uint64_t frame = 31; frame <= 33; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_NE(Present(vulkan, frame), without);
        const Frelk::WexorVulkanFrameDiagnostics counts = Probe::TakeDiagnosticsFrame(vulkan);
        EXPECT_EQ(counts.temporal_aa_pass_count, 1u);
        EXPECT_EQ(counts.temporal_aa_history_valid_count, frame > 31 ? 1u : 0u);
    }
    EXPECT_TRUE(Probe::Taa(vulkan).HistoryUsedLastExecute());
    EXPECT_TRUE(log.LinesContaining("WEXOR display effect pass").empty());
    Finish();
}

// With the real scene composite, ambient occlusion under TAA and outlines under SMAA find the composite
// colour the anti-aliasing reads: the composite runs every frame, every frame is presented and nothing is
// dropped.
TEST_F(NativePicaDisplayEffectFallbackTest, EffectsUnderAntiAliasingDrawThroughTheComposite) {
    Backend& vulkan = Start();
    ASSERT_TRUE(Probe::SceneComposite(vulkan).Available()) << Probe::SceneComposite(vulkan).UnavailableReason();
    MakeGuidedTarget(vulkan);
    const std::vector<std::pair<const char*, Selection>> cases = {
        {"ambient occlusion under TAA", With([](Selection& s) {
             s.effects.AO.Mode = AmbientOcclusionMode::GTAO;
             s.aa.Mode = AntiAliasingMode::TAA;
         })},
        {"outlines under SMAA", With([](Selection& s) {
             s.effects.Toon.Mode = Frelk::Wexor::ToonMode::PicaMaterial;
             s.effects.Toon.OutlineEnabled = true;
             s.aa.Mode = AntiAliasingMode::SMAA1x;
         })},
    };
    LogCapture log;
    std::uint64_t frame = 50;
    for (const auto& [name, selection] : cases) {
        SCOPED_TRACE(name);
        Select(vulkan, selection);
        for (int i = 0; i < 2; ++i) {
            Probe::OpenDiagnosticsFrame(vulkan, frame + 1);
            EXPECT_FALSE(Present(vulkan, ++frame).empty());
            const Frelk::WexorVulkanFrameDiagnostics counts = Probe::TakeDiagnosticsFrame(vulkan);
            EXPECT_EQ(counts.scene_composite_pass_count, 1u);
            EXPECT_TRUE(counts.scene_composite_barriers_nri_owned);
        }
        EXPECT_TRUE(Probe::SceneComposite(vulkan).BarriersOwnedByNri());
    }
    EXPECT_TRUE(log.LinesContaining("WEXOR display effect pass").empty());
    Finish();
}

// The SMAA pass itself, unscripted, in anti-aliasing mode SMAA: the frame presents the smoothed scene
// (the target's noise has edges everywhere, so the picture changes), with the lookups uploaded on its
// first run and no pass dropped.
TEST_F(NativePicaDisplayEffectFallbackTest, SmaaModeWithTheRealPassPresentsTheSmoothedScene) {
    Backend& vulkan = Start();
    MakeGuidedTarget(vulkan);
    ASSERT_TRUE(Probe::Smaa(vulkan).Available()) << Probe::Smaa(vulkan).UnavailableReason();
    Select(vulkan, Selection{});
    const std::vector<std::uint8_t> plain = Present(vulkan, 40);
    ASSERT_FALSE(plain.empty());
    LogCapture log;
    Probe::OpenDiagnosticsFrame(vulkan, 40);
    Select(vulkan, With([](Selection& s) { s.aa.Mode = AntiAliasingMode::SMAA1x; }));
    const std::vector<std::uint8_t> smoothed = Present(vulkan, 40);
    ASSERT_EQ(smoothed.size(), plain.size());
    EXPECT_NE(smoothed, plain);
    const Frelk::WexorVulkanFrameDiagnostics first = Probe::TakeDiagnosticsFrame(vulkan);
    EXPECT_EQ(first.smaa_1x_pass_count, 1u);
    EXPECT_TRUE(first.smaa_lookup_upload_nri_owned);
    EXPECT_TRUE(Probe::Smaa(vulkan).LookupUploadOwnedByNri());
    EXPECT_TRUE(Probe::Smaa(vulkan).BarriersOwnedByNri());
    EXPECT_TRUE(Probe::Smaa(vulkan).OutputsOwnedByNri());
    // The next frame draws the same smoothed picture from lookups already on the GPU.
    EXPECT_EQ(Present(vulkan, 40), smoothed);
    EXPECT_EQ(Probe::TakeDiagnosticsFrame(vulkan).smaa_1x_pass_count, 1u);
    EXPECT_TRUE(log.LinesContaining("WEXOR display effect pass").empty());
    Finish();
}

// WEXOR_GRAPHICS_TAA and WEXOR_GRAPHICS_MOTION "1" in the entry that runs this: forced TAA alone, with
// SMAA and with NIS (a build with those passes) over a scene with nothing to composite; the last two are
// plans that never compiled. Without the motion pass (TAA itself is available, and is left without the
// motion it reads) each shows the plain scanout, and the frame start draws the scene unjittered, frame
// after frame.
TEST_F(NativePicaDisplayEffectFallbackTest, ForcedTaaWithoutItsPassesShowsThePlainScanout) {
    const char* taa = std::getenv("WEXOR_GRAPHICS_TAA");
    const char* motion = std::getenv("WEXOR_GRAPHICS_MOTION");
    if (taa == nullptr || std::string(taa) != "1" || motion == nullptr || std::string(motion) != "1") {
        GTEST_SKIP() << "runs in the entry that forces TAA and motion vectors";
    }
    const std::vector<std::pair<const char*, Selection>> cases = {
        {"forced TAA and motion vectors", Selection{}},
        {"forced TAA with SMAA", With([](Selection& s) {
             s.aa.Mode = AntiAliasingMode::SMAA1x;
             s.smaaPresent = true;
         })},
        {"forced TAA with NIS", With([](Selection& s) {
             s.aa.Mode = AntiAliasingMode::Upscaler;
             s.aa.Upscaler.Provider = Frelk::Wexor::UpscalerProvider::NIS;
             s.nisPresent = true;
         })},
    };
    Backend& vulkan = Start();
    // The motion vectors come up on lavapipe: shut down, as in a build without them.
    Probe::MotionVectors(vulkan).Shutdown();
    MakeGuidedTarget(vulkan);
    LogCapture log;
    std::uint64_t frame = 30;
    for (const auto& [name, selection] : cases) {
        SCOPED_TRACE(name);
        Select(vulkan, selection);
        ++frame;
        const std::vector<std::uint8_t> plain = Present(vulkan, frame, false);
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(Present(vulkan, frame), plain);
    }
    // Consecutive frames whose start decides with forced TAA and an enhancing preset: nothing here would
    // resolve a jitter, so each frame is drawn unjittered and shows the plain scanout.
    Frelk::Wexor::GraphicsSettingsRuntime& runtime = Frelk::Wexor::GraphicsSettingsRuntime::Instance();
    Frelk::Wexor::GraphicsSettings enhanced = runtime.Snapshot();
    enhanced.Preset = Frelk::Wexor::GraphicsPreset::Enhanced;
    runtime.Apply(enhanced, false);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        ++frame;
        Probe::TakeFrameEffectDecisions(vulkan);
        EXPECT_FALSE(vulkan.FrameEffects().jitterEnabled);
        EXPECT_EQ(vulkan.FrameEffects().jitter, (std::array<float, 2>{0.0f, 0.0f}));
        Select(vulkan, Selection{});
        const std::vector<std::uint8_t> plain = Present(vulkan, frame, false);
        ASSERT_FALSE(plain.empty());
        EXPECT_EQ(Present(vulkan, frame), plain);
    }
    // Each cause once: the anti-aliasing mode in the plans that did not compile, motion vectors for theirs.
    // The TAA pass is there, so its switch drops nothing.
    const std::vector<std::string> lines = log.LinesContaining("WEXOR display effect pass");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.find("pass TAA dropped with the setting WEXOR_GRAPHICS_TAA") !=
                                       std::string::npos;
                            }),
              0);
    for (const char* cause : {"pass Motion dropped with the setting WEXOR_GRAPHICS_MOTION",
                              "pass SMAA dropped with the setting Graphics.AA.Mode",
                              "pass NIS dropped with the setting Graphics.AA.Mode"}) {
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& line) { return line.find(cause) != std::string::npos; }),
                  1)
            << cause;
    }
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
