// The frame cycle on lavapipe in a real window with the validation layer on, its settings coming from a
// fresh settings runtime: frames in no-present mode alternate their slots and read back the clear
// colour; the gate against starting twice; the effect graph built once for unchanged requests;
// completions handed out only after their frame's slot came round again; presented frames, a
// zero-sized window and a deferred present failure; the draws' motion history emptied by the frame start; shader
// variants built once per settings revision. Each entry runs in its own process (lavapipe.cmake).
#include <SDL2/SDL.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"
#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"
#include "tests/frelk/vulkan/support/LogCapture.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureDraw.h"
#include "tests/frelk/vulkan/support/NativePicaFixtureShaders.h"
#include "tests/frelk/vulkan/support/VulkanBackendFixture.h"
#include "tests/frelk/vulkan/support/VulkanBackendProbe.h"
#include "tests/support/Isolated.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::VulkanBackendProbe;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

class FrameCycleTest : public VulkanBackendTest {
protected:
    Frelk::GfxRenderingAPIVulkan& MakeCycleBackend() {
        runtime_ = std::make_unique<Frelk::Wexor::GraphicsSettingsRuntime>(
            [](const char*) -> const char* { return nullptr; }, [this] { return nowMs_; }, nullptr);
        // The fixture's window size, so the first frame adopts what the window shows.
        Frelk::Wexor::GraphicsSettings settings = runtime_->Snapshot();
        settings.Output.Width = 640;
        settings.Output.Height = 480;
        runtime_->Apply(settings, false);
        Frelk::GfxRenderingAPIVulkan& vulkan = MakeVulkanBackend();
        VulkanBackendProbe::SetSettingsRuntime(vulkan, runtime_.get());
        VulkanBackendProbe::SetEffectGraphBuilder(vulkan, [this](const auto& requests) {
            ++graphBuilds_;
            return injectedGraph_ ? *injectedGraph_ : Frelk::Wexor::BuildPicaExtensionGraph(requests);
        });
        return vulkan;
    }

    void TearDown() override {
        vulkan_.reset();
        runtime_.reset();
        VulkanBackendTest::TearDown();
    }

    // Applies a change to the runtime's settings, as the settings panel would.
    void ChangeSettings(const std::function<void(Frelk::Wexor::GraphicsSettings&)>& change) {
        Frelk::Wexor::GraphicsSettings settings = runtime_->Snapshot();
        change(settings);
        runtime_->Apply(settings, false);
    }

    // Runs one whole frame; false when the start gave no frame.
    static bool RunFrame(Frelk::GfxRenderingAPIVulkan& vulkan) {
        vulkan.StartFrame();
        const bool active = vulkan.HasActiveFrame();
        vulkan.EndFrame();
        vulkan.FinishRender();
        return active;
    }

    std::unique_ptr<Frelk::Wexor::GraphicsSettingsRuntime> runtime_;
    std::uint64_t nowMs_ = 1000;
    int graphBuilds_ = 0;
    std::optional<Frelk::Wexor::CompiledEffectGraph> injectedGraph_;  // else the graph the requests compile to
};

std::size_t TexelsNotOfColour(const std::vector<std::uint8_t>& pixels, std::uint32_t bgra) {
    std::size_t wrong = 0;
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const std::uint32_t texel = pixels[i] | (pixels[i + 1] << 8) | (pixels[i + 2] << 16) |
                                    (static_cast<std::uint32_t>(pixels[i + 3]) << 24);
        wrong += texel != bgra;
    }
    return wrong;
}

TEST_F(FrameCycleTest, NoPresentFramesAlternateSlotsAndShowTheClearColour) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_cycle_no_present");
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeCycleBackend();
    vulkan.Init();
    ASSERT_TRUE(VulkanBackendProbe::NoPresentMode(vulkan));
    vulkan.SetClearColor(1.0f, 0.0f, 0.2f, 1.0f);

    std::vector<std::uint32_t> slots;
    std::vector<std::uint64_t> handedOut;
    EXPECT_FALSE(vulkan.MainSceneFrame().Active());
    for (int frame = 0; frame < 10; ++frame) {
        vulkan.StartFrame();
        ASSERT_TRUE(vulkan.HasActiveFrame()) << "frame " << frame;
        const std::uint32_t slot = vulkan.Frame().frameSlot;
        slots.push_back(slot);
        // Both scene frames are begun with the frame's slot and number.
        for (const Frelk::Wexor::PicaSceneFrame* scene : {&vulkan.MainSceneFrame(), &vulkan.CasterSceneFrame()}) {
            EXPECT_TRUE(scene->Active());
            EXPECT_EQ(scene->FrameSlot(), slot);
            EXPECT_EQ(scene->FrameId(), vulkan.Frame().frameNumber);
        }
        vulkan.StartFrame();  // a frame is active: nothing happens
        EXPECT_EQ(vulkan.Frame().frameSlot, slot);
        if (frame == 3) {
            ASSERT_TRUE(vulkan.QueuePicaCompletion(77, nullptr));
        }
        vulkan.EndFrame();
        vulkan.StartFrame();  // before FinishRender: nothing happens
        EXPECT_FALSE(vulkan.HasActiveFrame());
        vulkan.FinishRender();
        const std::vector<unsigned long long> taken = vulkan.TakePicaCompletions();
        if (!taken.empty()) {
            handedOut.push_back(static_cast<std::uint64_t>(frame));
        }
        const VkExtent2D extent = VulkanBackendProbe::SwapchainExtent(vulkan);
        const std::vector<std::uint8_t> pixels =
            ReadImageLevel(vulkan, VulkanBackendProbe::SwapchainImages(vulkan)[slot], VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                           extent.width, extent.height, 0, 4);
        EXPECT_EQ(TexelsNotOfColour(pixels, 0xFFFF0033u), 0u) << "frame " << frame;
    }
    EXPECT_THAT(slots, ElementsAre(0, 1, 0, 1, 0, 1, 0, 1, 0, 1));
    EXPECT_EQ(vulkan.Frame().frameNumber, 10u);
    // Queued in frame 3 on its slot; handed out by the start of frame 5, the next frame on that slot.
    EXPECT_THAT(handedOut, ElementsAre(5));
    EXPECT_EQ(graphBuilds_, 1);
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

TEST_F(FrameCycleTest, PresentedFramesZeroSizedWindowAndDeferredPresentFailure) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_cycle_present");
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeCycleBackend();
    vulkan.Init();
    ASSERT_FALSE(VulkanBackendProbe::NoPresentMode(vulkan));
    for (int frame = 0; frame < 4; ++frame) {
        vulkan.StartFrame();
        ASSERT_TRUE(vulkan.HasActiveFrame()) << "frame " << frame;
        vulkan.EndFrame();
        vulkan.FinishRender();
    }
    // The first frame took over the configured display value the window already showed.
    EXPECT_TRUE(VulkanBackendProbe::Presentation(vulkan).Known());
    EXPECT_EQ(VulkanBackendProbe::SwapchainExtent(vulkan).width, 640u);

    VkExtent2D size{0, 0};
    VulkanBackendProbe::SetWindowSize(vulkan, [&size] { return size; });
    vulkan.Frame().swapchainDirty = true;
    for (int frame = 0; frame < 3; ++frame) {
        vulkan.StartFrame();
        EXPECT_FALSE(vulkan.HasActiveFrame());
        vulkan.EndFrame();
        vulkan.FinishRender();
    }
    size = {640, 480};
    vulkan.StartFrame();
    ASSERT_TRUE(vulkan.HasActiveFrame());
    vulkan.EndFrame();
    vulkan.FinishRender();

    VulkanBackendProbe::SetPresentError(vulkan, VK_ERROR_DEVICE_LOST);
    try {
        vulkan.StartFrame();
        FAIL() << "expected a throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "asynchronous vkQueuePresentKHR failed with VkResult -4");
    }
    EXPECT_FALSE(vulkan.HasActiveFrame());
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

std::vector<std::string> SwapchainLines(const LogCapture& log) {
    return log.LinesContaining("Vulkan swapchain: ");
}

TEST_F(FrameCycleTest, VsyncToggleRecreatesTheSwapchainWithTheOtherPresentMode) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_cycle_vsync");
    LogCapture log;
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeCycleBackend();
    ChangeSettings([](auto& settings) { settings.Presentation.VSync = true; });
    vulkan.Init();
    ASSERT_TRUE(RunFrame(vulkan));
    ASSERT_EQ(SwapchainLines(log).size(), 1u);
    const VkSwapchainKHR first = VulkanBackendProbe::Swapchain(vulkan);
    EXPECT_THAT(SwapchainLines(log)[0], EndsWith("present mode 2"));  // FIFO

    ChangeSettings([](auto& settings) { settings.Presentation.VSync = false; });
    ASSERT_TRUE(RunFrame(vulkan));
    std::vector<std::string> lines = SwapchainLines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[1], HasSubstr("640x480"));
    EXPECT_THAT(lines[1], Not(EndsWith("present mode 2")));
    EXPECT_FALSE(vulkan.Frame().vsync);
    EXPECT_NE(VulkanBackendProbe::Swapchain(vulkan), first);

    // Unchanged settings leave the swapchain alone; switching back returns to FIFO.
    ASSERT_TRUE(RunFrame(vulkan));
    EXPECT_EQ(SwapchainLines(log).size(), 2u);
    ChangeSettings([](auto& settings) { settings.Presentation.VSync = true; });
    ASSERT_TRUE(RunFrame(vulkan));
    lines = SwapchainLines(log);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_THAT(lines[2], EndsWith("present mode 2"));
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

TEST_F(FrameCycleTest, AWindowedSizeChangeResizesTheWindowAndTheSwapchain) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_cycle_window_size");
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeCycleBackend();
    vulkan.Init();
    ASSERT_TRUE(RunFrame(vulkan));
    ASSERT_EQ(VulkanBackendProbe::SwapchainExtent(vulkan).width, 640u);

    ChangeSettings([](auto& settings) {
        settings.Output.Width = 800;
        settings.Output.Height = 600;
    });
    // The X server resizes the window on its own time: frames go on until the swapchain follows.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    VkExtent2D extent = VulkanBackendProbe::SwapchainExtent(vulkan);
    while ((extent.width != 800 || extent.height != 600) && std::chrono::steady_clock::now() < deadline) {
        SDL_PumpEvents();
        RunFrame(vulkan);
        extent = VulkanBackendProbe::SwapchainExtent(vulkan);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(extent.width, 800u);
    EXPECT_EQ(extent.height, 600u);
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(backend_->GetNativeWindow(), &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_TRUE(RunFrame(vulkan));
    const Frelk::Wexor::GraphicsDisplayMetrics metrics = runtime_->DisplayMetrics();
    EXPECT_EQ(metrics.outputWidth, 800u);
    EXPECT_EQ(metrics.outputHeight, 600u);
    EXPECT_EQ(metrics.windowMode, Frelk::Wexor::WindowMode::Windowed);
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

TEST_F(FrameCycleTest, EffectGraphContractFailuresThrowAndTheNextFrameCompilesAgain) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_cycle_graph_contracts");
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeCycleBackend();
    vulkan.Init();
    ASSERT_TRUE(RunFrame(vulkan));
    ASSERT_EQ(graphBuilds_, 1);

    const auto expectThrow = [&vulkan](const char* message) {
        try {
            vulkan.StartFrame();
            ADD_FAILURE() << "expected " << message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), message);
        }
        EXPECT_FALSE(vulkan.HasActiveFrame());
    };
    // A new request key with a graph that fails: every frame compiles again until one succeeds.
    ChangeSettings([](auto& settings) {
        settings.Preset = Frelk::Wexor::GraphicsPreset::Enhanced;
        settings.Grass.Quality = Frelk::Wexor::GrassQuality::Low;
    });
    Frelk::Wexor::CompiledEffectGraph invalid;
    invalid.error = "pass AmbientOcclusion reads an unwritten resource";
    injectedGraph_ = invalid;
    expectThrow("PICA extension graph is invalid: pass AmbientOcclusion reads an unwritten resource");
    injectedGraph_ = Frelk::Wexor::CompiledEffectGraph{};  // the grass pass is missing
    expectThrow("PICA extension graph did not compile the interactive grass geometry-provider contract");
    EXPECT_EQ(graphBuilds_, 3);
    injectedGraph_.reset();
    EXPECT_TRUE(RunFrame(vulkan));
    EXPECT_EQ(graphBuilds_, 4);

    // The Authentic preset may not ask for auxiliary attachments.
    Frelk::Wexor::CompiledEffectGraph auxiliary;
    auxiliary.guideOutputs = 0x40;
    injectedGraph_ = auxiliary;
    ChangeSettings([](auto& settings) { settings.Preset = Frelk::Wexor::GraphicsPreset::Authentic; });
    expectThrow("Native Fidelity requested auxiliary PICA attachments");
    EXPECT_EQ(graphBuilds_, 5);
    EXPECT_EQ(vulkan.FrameEffects().auxiliaryAttachmentMask, 0x40u);
    vulkan.EndFrame();  // nothing to end or present
    vulkan.FinishRender();
    EXPECT_EQ(vulkan.Frame().frameSlot, 0u);

    // Other requests compile again, to a graph without auxiliary attachments.
    injectedGraph_.reset();
    ChangeSettings([](auto& settings) {
        settings.Preset = Frelk::Wexor::GraphicsPreset::Enhanced;
        settings.Grass.Quality = Frelk::Wexor::GrassQuality::Medium;
    });
    EXPECT_TRUE(RunFrame(vulkan));
    EXPECT_EQ(vulkan.FrameEffects().auxiliaryAttachmentMask, 0u);
    EXPECT_EQ(graphBuilds_, 6);
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

TEST_F(FrameCycleTest, SceneLightingAndTexturePackSettingsReachTheFrameStart) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_cycle_histories");
    Environment().Set("WEXOR_GRAPHICS_TAA", "1");  // jittered frames keep their history
    // Dumping is switched on below, and the pack runtime then makes its dump folder under the user
    // directory: one in the test's own working folder, never the machine's.
    Environment().Set("WEXOR_VAVARE_USER_DIRECTORY",
                      (std::filesystem::current_path() / "frame_cycle_vavare_user").string());
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeCycleBackend();
    vulkan.Init();
    // A build with the TAA pass and the motion vectors it reads (the real pass, available on lavapipe), so
    // the forced TAA can resolve its jitter.
    ASSERT_TRUE(VulkanBackendProbe::MotionVectors(vulkan).Available());
    VulkanBackendProbe::Taa(vulkan).SetScriptForTesting(Frelk::Wexor::EffectPassScript{});
    runtime_->SetCapability(Frelk::Wexor::GraphicsCapability::ModernSurfaceLighting, true, "");
    ChangeSettings([](auto& settings) {
        settings.Preset = Frelk::Wexor::GraphicsPreset::Enhanced;
        settings.Effects.SurfaceLighting = Frelk::Wexor::SurfaceLightingMode::PerPixelPBR;
        settings.TexturePacks.Vavare.DumpTextures = true;
        settings.TexturePacks.Vavare.LoadDirectory = "packs";
    });
    Frelk::RendererDuomar::PicaEnvironmentLighting lighting;
    lighting.scopeIdentity = 0x5CE4E;
    lighting.revision = 3;
    lighting.enabled = true;
    runtime_->PublishSceneEnvironment(lighting);
    ASSERT_TRUE(RunFrame(vulkan));
    // The pack folder is scanned on the runtime's worker, and its finished rebuild changes the material
    // revision, which resets the history: on a loaded machine that lands in any later frame, so the scan
    // is waited for and one more frame takes its revision before the counts are read.
    Wexor::Renderer::VavareTexturePackRuntime::Instance().WaitForPendingLoads();
    ASSERT_TRUE(RunFrame(vulkan));
    EXPECT_TRUE(vulkan.FrameEffects().jitterEnabled);
    const Wexor::Renderer::VavareTexturePackConfiguration packs =
        Wexor::Renderer::VavareTexturePackRuntime::Instance().Configuration();
    EXPECT_TRUE(packs.dumpTextures);
    EXPECT_FALSE(packs.loadCustomTextures);
    EXPECT_EQ(packs.loadDirectory, "packs");
    EXPECT_NE(packs.titleId, 0u);
    const std::uint64_t resets = VulkanBackendProbe::TaaHistoryResets(vulkan);
    const std::uint64_t shadows = VulkanBackendProbe::ShadowHistoryInvalidations(vulkan);

    lighting.directionalLights[0].color = {1.0f, 0.4f, 0.1f};  // only a light's colour
    runtime_->PublishSceneEnvironment(lighting);
    ASSERT_TRUE(RunFrame(vulkan));
    EXPECT_EQ(VulkanBackendProbe::TaaHistoryResets(vulkan), resets);
    EXPECT_EQ(VulkanBackendProbe::ShadowHistoryInvalidations(vulkan), shadows);

    lighting.scopeIdentity = 0x5CE4F;  // another scene
    runtime_->PublishSceneEnvironment(lighting);
    ASSERT_TRUE(RunFrame(vulkan));
    EXPECT_EQ(VulkanBackendProbe::TaaHistoryResets(vulkan), resets + 1);
    EXPECT_EQ(VulkanBackendProbe::ShadowHistoryInvalidations(vulkan), shadows + 1);

    // Without the TAA pass, or without the motion vectors it reads, nothing would resolve the jitter: the
    // scene is drawn unjittered and the history is reset in every frame.
    for (const char* missing : {"TAA", "motion vectors"}) {
        SCOPED_TRACE(missing);
        VulkanBackendProbe::Taa(vulkan).SetScriptForTesting(Frelk::Wexor::EffectPassScript{});
        ASSERT_TRUE(RunFrame(vulkan));
        EXPECT_TRUE(vulkan.FrameEffects().jitterEnabled);
        if (std::string(missing) == "TAA") {
            VulkanBackendProbe::Taa(vulkan).SetScriptForTesting(std::nullopt);
            VulkanBackendProbe::Taa(vulkan).Shutdown();  // the real pass, back to unavailable
        } else {
            VulkanBackendProbe::MotionVectors(vulkan).Shutdown();  // back to unavailable
        }
        const std::uint64_t before = VulkanBackendProbe::TaaHistoryResets(vulkan);
        for (std::uint64_t frame = 1; frame <= 2; ++frame) {
            ASSERT_TRUE(RunFrame(vulkan));
            EXPECT_FALSE(vulkan.FrameEffects().jitterEnabled);
            EXPECT_EQ(vulkan.FrameEffects().jitter, (std::array<float, 2>{0.0f, 0.0f}));
            EXPECT_FALSE(vulkan.FrameEffects().historyValid);
            EXPECT_EQ(VulkanBackendProbe::TaaHistoryResets(vulkan), before + frame);
        }
    }
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

// The draws' motion history lives while a temporal effect wants motion; a frame start without it, or one
// that resets the render targets, leaves an empty history.
TEST_F(FrameCycleTest, TheFrameStartEmptiesThePicaTemporalHistory) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_cycle_pica_history");
    Environment().Set("WEXOR_GRAPHICS_TAA", "1");  // read at every frame start
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeCycleBackend();
    vulkan.Init();
    ChangeSettings([](auto& settings) { settings.Preset = Frelk::Wexor::GraphicsPreset::Enhanced; });
    ASSERT_TRUE(RunFrame(vulkan));
    ASSERT_TRUE(vulkan.FrameEffects().temporalHistoryWanted);
    Frelk::RendererDuomar::PicaTemporalHistory& history = VulkanBackendProbe::TemporalHistory(vulkan);
    const auto fill = [&] {
        history.currentEntries[{}] = {};
        history.duplicateTargetCount = 1;
    };
    const auto emptied = [&] { return history.currentEntries.empty() && history.duplicateTargetCount == 0; };
    fill();
    ASSERT_TRUE(RunFrame(vulkan));
    EXPECT_FALSE(emptied());

    ChangeSettings([](auto& settings) { settings.RenderScale = 1.5f; });  // the targets are reset
    ASSERT_TRUE(RunFrame(vulkan));
    EXPECT_TRUE(vulkan.FrameEffects().temporalHistoryWanted);
    EXPECT_TRUE(emptied());

    fill();
    Environment().Set("WEXOR_GRAPHICS_TAA", std::nullopt);
    ASSERT_TRUE(RunFrame(vulkan));
    EXPECT_FALSE(vulkan.FrameEffects().temporalHistoryWanted);
    EXPECT_TRUE(emptied());
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

// The shader variants depend on the settings alone: frames of one settings revision build each variant
// once and then find it, whatever their frame numbers; a new revision rebuilds each one once.
TEST_F(FrameCycleTest, ShaderVariantsAreBuiltOncePerSettingsRevision) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_cycle_shader_variants");
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeCycleBackend();
    vulkan.Init();
    VulkanBackendProbe::SetShaderPreparationMode(vulkan, Frelk::Wexor::ShaderPreparationMode::Sync);
    // The toon material without outlines: a variant of every scene draw, and no pass of its own.
    ChangeSettings([](auto& settings) {
        settings.Preset = Frelk::Wexor::GraphicsPreset::Enhanced;
        settings.Effects.Toon.Mode = Frelk::Wexor::ToonMode::PicaMaterial;
        settings.Effects.Toon.OutlineEnabled = false;
    });
    // Opaque scene draws of one program into three framebuffer sizes: three variants.
    std::array<std::uint8_t, 48> vertices{};
    const Frelk::RendererDuomar::PicaVertexBindingView binding{0, 16, false, std::span(vertices)};
    const Frelk::RendererDuomar::PicaVertexAttributeView attribute{0, 0, 3, 4, 0};
    const std::string vertex = kNativePicaFixtureVertex;
    const std::string fragment = kNativePicaFixtureFragment;
    std::vector<Frelk::RendererDuomar::PicaDrawView> draws;
    for (const std::uint16_t width : {64, 128, 256}) {
        draws.push_back(NativePicaFixtureDraw(vertex, fragment, binding, attribute, width));
    }
    Frelk::NativePicaDrawShaderInputs inputs;
    inputs.perspective = true;
    inputs.domain = 1;
    inputs.layer = 1;
    // Runs one frame that resolves every draw; the draws whose variant the cache already held.
    const auto frame = [&] {
        vulkan.StartFrame();
        EXPECT_TRUE(vulkan.HasActiveFrame());
        std::vector<bool> hits;
        for (const Frelk::RendererDuomar::PicaDrawView& view : draws) {
            const Frelk::NativePicaDrawShaders shaders = vulkan.ResolveNativePicaDrawShaders(view, inputs);
            EXPECT_NE(shaders.result->requested_instrumentation_features, 0u);
            hits.push_back(shaders.cacheHit);
        }
        vulkan.EndFrame();
        vulkan.FinishRender();
        return hits;
    };
    EXPECT_THAT(frame(), ElementsAre(false, false, false));
    EXPECT_THAT(frame(), ElementsAre(true, true, true));
    EXPECT_THAT(frame(), ElementsAre(true, true, true));

    // The style reaches the variants but is no part of their key: only the revision can rebuild them.
    ChangeSettings([](auto& settings) { settings.Effects.Toon.Saturation = 1.5f; });
    EXPECT_THAT(frame(), ElementsAre(false, false, false));
    EXPECT_THAT(frame(), ElementsAre(true, true, true));
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

// The surface-calibration switch is set in the entry's own environment, so the backend sees it from its
// constructor. With "1" the first frame is traced and its block (here only the summary: no draws) reaches
// standard error once, when the frame's rendering finishes; the next frame is not traced.
TEST_F(FrameCycleTest, TheSurfaceCalibrationTraceWritesItsFirstFrameOnce) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_cycle_surface_calibration");
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeCycleBackend();
    vulkan.Init();
    StderrCapture capture;
    ASSERT_TRUE(RunFrame(vulkan));
    ASSERT_TRUE(RunFrame(vulkan));
    const std::vector<std::string> lines = capture.Lines("KESTROWE_SURFACE_CALIBRATION ");
    ASSERT_EQ(lines.size(), 1u) << capture.Finish();
    EXPECT_THAT(lines[0], testing::StartsWith("KESTROWE_SURFACE_CALIBRATION frame=1 kind=summary draws=0 largest=0 "
                                              "period=120 mode="));
    EXPECT_THAT(lines[0], HasSubstr(" keyTint=["));
    EXPECT_FALSE(vulkan.SurfaceCalibrationTrace().active);
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

// Any other value of the switch ("true", "11", one entry each) leaves the trace off: the first frame
// writes nothing.
TEST_F(FrameCycleTest, OtherValuesOfTheSurfaceCalibrationSwitchWriteNothing) {
    const char* entry = std::getenv("WEXOR_ISOLATED");
    if (entry == nullptr || std::string_view(entry).rfind("frelk_vulkan_cycle_surface_calibration_off_", 0) != 0) {
        GTEST_SKIP() << "runs in its own process with the switch set";
    }
    Frelk::GfxRenderingAPIVulkan& vulkan = MakeCycleBackend();
    vulkan.Init();
    EXPECT_FALSE(vulkan.SurfaceCalibrationTrace().enabled);
    StderrCapture capture;
    ASSERT_TRUE(RunFrame(vulkan));
    EXPECT_TRUE(capture.Lines("KESTROWE_SURFACE_CALIBRATION ").empty()) << capture.Finish();
    vulkan.Shutdown();
    EXPECT_THAT(guard_->Check(), IsEmpty());
}

}  // namespace
}  // namespace wexor::test::vulkan
