// What the scanout composes into the window, on lavapipe with the validation layer on (any message fails),
// over scripted plans and scripted passes whose results are display images of known pictures: a bound
// occlusion result darkens the window where it is below 1 and nowhere else; one the scanout does not read,
// or one over a display that already holds the composed scene, shows nowhere; bound reflections are mixed
// in by their alpha times the strength setting. The oracle is the CPU: each window pixel against the same
// pixel of the plain picture and of the result image scanned out alone (the scanout samples all its inputs
// at one coordinate, so the window holds the very samples the shader combined). Each scanout reports the
// frame's anti-aliasing value and sample count.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/wexor/effects/DisplayEffectPlan.h"
#include "tests/frelk/backends/vulkan/pica/NativePicaTextureCopyFixture.h"
#include "tests/frelk/vulkan/support/ImageReadback.h"

namespace wexor::test::vulkan {
namespace {

using Frelk::RendererDuomar::PicaDisplayTransferView;
using Frelk::Wexor::DisplayEffectPass;
using Frelk::Wexor::EffectResource;
using Frelk::Wexor::EffectResourceUse;

constexpr std::uint32_t kOutput = 0x1F000000;
constexpr std::uint32_t kResultOutput = 0x1F200000;  // the display image of the scripted result's picture
constexpr std::uint32_t kResultTarget = 0x18700000;
constexpr auto R = Frelk::Wexor::EffectResourceAccess::Read;
constexpr auto W = Frelk::Wexor::EffectResourceAccess::Write;

// What the scripted plan of the presenting transfer of kOutput holds besides its scanout of the display.
enum class Scripted { Plain, Occlusion, OcclusionUnread, Reflections, Smaa };
Scripted scripted = Scripted::Plain;

void ScriptPlan(Frelk::Wexor::DisplayEffectPlan& plan, const Frelk::Wexor::DisplayEffectPlanInput& input) {
    if (input.sceneComposition || scripted == Scripted::Plain) {
        return;
    }
    using Frelk::Wexor::PlanDisplayEffectPass;
    std::vector<EffectResourceUse> scanout = {{EffectResource::DisplaySource, R}};
    switch (scripted) {
        case Scripted::Occlusion:
        case Scripted::OcclusionUnread:
            PlanDisplayEffectPass(plan, DisplayEffectPass::AmbientOcclusion,
                                  {{EffectResource::SceneDepth, R},
                                   {EffectResource::NormalGuide, R},
                                   {EffectResource::AmbientOcclusion, W}});
            if (scripted == Scripted::Occlusion) {
                scanout.push_back({EffectResource::AmbientOcclusion, R});
                scanout.push_back({EffectResource::AmbientGuide, R});
            }
            break;
        case Scripted::Reflections:
            plan.reflectionMode = 1;
            PlanDisplayEffectPass(plan, DisplayEffectPass::HiZ,
                                  {{EffectResource::SceneDepth, R}, {EffectResource::HiZPyramid, W}});
            PlanDisplayEffectPass(plan, DisplayEffectPass::Reflections,
                                  {{EffectResource::DisplaySource, R},
                                   {EffectResource::NormalGuide, R},
                                   {EffectResource::MaterialGuide, R},
                                   {EffectResource::HiZPyramid, R},
                                   {EffectResource::Reflections, W}});
            scanout.push_back({EffectResource::Reflections, R});
            scanout.push_back({EffectResource::MaterialGuide, R});
            break;
        case Scripted::Smaa:
            PlanDisplayEffectPass(plan, DisplayEffectPass::SMAA,
                                  {{EffectResource::DisplaySource, R}, {EffectResource::SmaaColor, W}});
            scanout = {{EffectResource::SmaaColor, R}};
            break;
        case Scripted::Plain:
            break;
    }
    scanout.push_back({EffectResource::PresentationTarget, W});
    PlanDisplayEffectPass(plan, DisplayEffectPass::Scanout, scanout);
}

struct Pixel {
    int r, g, b, a;
};

class NativePicaScanoutCompositionTest : public NativePicaTextureCopyFixture {
protected:
    void SetUp() override {
        NativePicaTextureCopyFixture::SetUp();
        scripted = Scripted::Plain;
        Frelk::Wexor::SetDisplayEffectPlanTestHook(&ScriptPlan);
    }
    void TearDown() override {
        Frelk::Wexor::SetDisplayEffectPlanTestHook(nullptr);
        Frelk::Wexor::SceneViewRuntime::Instance().Reset();
        scripted = Scripted::Plain;
        NativePicaTextureCopyFixture::TearDown();
    }

    static PicaDisplayTransferView Transfer(std::uint64_t completion, bool present, std::uint32_t input,
                                            std::uint32_t output) {
        return DisplayTransfer(completion, present, input, output);
    }

    // The scene's target with every guide, its colour random and its ambient guide covering every texel;
    // beside it the display image of the result picture (`result`, 16×8 RGBA), which the scripted pass
    // answers with.
    Backend& StartWith(const std::vector<std::uint8_t>& result) {
        Backend& vulkan = Start();
        vulkan.SetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
        Target& scene = MakeTarget(vulkan, kNamespace, kTarget, 16, 8, 0, 16, 8);
        Fill(vulkan, scene);
        OpenFrame(0);
        Probe::SetAttachmentRequirements(vulkan, 0x7f);
        Probe::BeginNativePicaPass(vulkan, scene);
        Probe::EndNativePicaPass(vulkan);
        CloseFrame();
        constexpr VkAccessFlags kAccess = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        vulkan.RestoreNativePicaImageBytes(
            scene.ambientGuide.image, 16, 8, 4, std::vector<std::uint8_t>(16 * 8 * 4, 255),
            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kAccess,
            VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, kAccess);
        scene_ = &scene;
        Target& picture = MakeTarget(vulkan, kNamespace, kResultTarget, 16, 8, 0, 16, 8);
        Upload(vulkan, picture, result);
        OpenFrame(0);
        std::string error;
        EXPECT_TRUE(vulkan.SubmitPicaDisplayTransfer(Transfer(1, false, kResultTarget, kResultOutput), &error))
            << error;
        CloseFrame();
        return vulkan;
    }

    // A scripted result that is the result picture's display image.
    Frelk::Wexor::EffectPassScript ShowingTheResult() const { return ShowingDisplayImage(kResultOutput); }

    // One frame: the scene copied into kOutput's display image and presented; the window read back. A
    // `composed` display image holds the whole composed scene, as a complete composition leaves it.
    std::vector<Pixel> PresentScene(std::uint64_t frame, bool composed = false) {
        Begin(frame);
        std::string error;
        EXPECT_TRUE(vulkan_->SubmitPicaDisplayTransfer(Transfer(frame * 2, false, kTarget, kOutput), &error)) << error;
        Probe::DisplayImageSources(*vulkan_)[{kNamespace, kOutput}] = scene_->key;
        if (composed) {
            auto& display = Probe::DisplayImages(*vulkan_).at({kNamespace, kOutput});
            display.compositionDomain = 1;
            display.compositionSceneResolved = true;
        }
        EXPECT_TRUE(vulkan_->SubmitPicaDisplayTransfer(Transfer(frame * 2, true, kTarget, kOutput), &error)) << error;
        CloseFrame();
        return Window();
    }

    // One frame that presents the result picture alone, plainly.
    std::vector<Pixel> PresentResult(std::uint64_t frame) {
        const Scripted kept = scripted;
        scripted = Scripted::Plain;
        Begin(frame);
        std::string error;
        EXPECT_TRUE(vulkan_->SubmitPicaDisplayTransfer(Transfer(frame * 2, true, kResultTarget, kResultOutput), &error))
            << error;
        CloseFrame();
        scripted = kept;
        return Window();
    }

    void Begin(std::uint64_t frame) { BeginSceneFrame(frame); }

    // The swapchain image the frames of slot 0 draw into, as RGBA.
    std::vector<Pixel> Window() {
        const VkExtent2D window = Probe::SwapchainExtent(*vulkan_);
        const std::vector<std::uint8_t> bytes =
            ReadImageLevel(*vulkan_, Probe::SwapchainImages(*vulkan_)[0], VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, window.width,
                           window.height, 0, 4);
        const VkFormat format = Probe::SwapchainFormat(*vulkan_);
        const bool bgra = format == VK_FORMAT_B8G8R8A8_UNORM || format == VK_FORMAT_B8G8R8A8_SRGB;
        std::vector<Pixel> pixels(bytes.size() / 4);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const std::uint8_t* p = &bytes[i * 4];
            pixels[i] = {bgra ? p[2] : p[0], p[1], bgra ? p[0] : p[2], p[3]};
        }
        return pixels;
    }

    // The window's bytes as the values the shader wrote, and back: an sRGB window encodes them itself.
    bool SrgbWindow() const {
        const VkFormat format = Probe::SwapchainFormat(*vulkan_);
        return format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_R8G8B8A8_SRGB;
    }
    double Written(int stored) const {
        const double c = stored / 255.0;
        return !SrgbWindow() ? c : c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    int Stored(double written) const {
        const double c = std::clamp(written, 0.0, 1.0);
        const double encoded = !SrgbWindow() ? c : c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
        return static_cast<int>(std::lround(encoded * 255.0));
    }

    // The window pixels beside the picture: those where the result picture, which never holds the clear
    // colour's green, left the clear colour.
    bool Bar(const Pixel& result) const {
        return result.r == Stored(0.25) && result.g == Stored(0.5) && result.b == Stored(0.75);
    }

    Target* scene_ = nullptr;
};

// A 16×8 picture of `background` with the 4×4 block at texels (4..7, 2..5) in `block`.
std::vector<std::uint8_t> Picture(Pixel background, Pixel block) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Pixel& p = x >= 4 && x < 8 && y >= 2 && y < 6 ? block : background;
            for (const int channel : {p.r, p.g, p.b, p.a}) {
                bytes.push_back(static_cast<std::uint8_t>(channel));
            }
        }
    }
    return bytes;
}

TEST_F(NativePicaScanoutCompositionTest, BoundOcclusionDarkensTheWindowWhereItIsBelowOneAndNowhereElse) {
    // The occlusion (its red channel): 1 everywhere but 0.25 in the block.
    Backend& vulkan = StartWith(Picture({255, 0, 0, 255}, {64, 0, 0, 255}));
    Probe::Mxao(vulkan).SetScriptForTesting(ShowingTheResult());
    Frelk::Wexor::EffectsSettings effects;
    effects.AO.Mode = Frelk::Wexor::AmbientOcclusionMode::MXAO;
    Probe::SetEffects(vulkan, effects);

    const std::vector<Pixel> plain = PresentScene(30);
    const std::vector<Pixel> occlusion = PresentResult(31);
    ASSERT_EQ(plain.size(), occlusion.size());

    struct Case {
        const char* name;
        Scripted plan;
        bool composedDisplay;  // the display image already holds the composed scene
        bool composed;         // the window shows the occlusion
    };
    const Case cases[] = {
        {"read by the scanout", Scripted::Occlusion, false, true},
        // Computed but not read: the scanout's binding holds the picture itself, never an occlusion.
        {"not read by the scanout", Scripted::OcclusionUnread, false, false},
        // Composed already: not a second time.
        {"over a composed display", Scripted::Occlusion, true, false},
    };
    std::uint64_t frame = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted = c.plan;
        const std::uint32_t runs = Probe::Mxao(vulkan).CallsForTesting().executes;
        const std::vector<Pixel> shown = PresentScene(frame++, c.composedDisplay);
        ASSERT_EQ(Probe::Mxao(vulkan).CallsForTesting().executes, runs + 1) << "the occlusion was computed";
        std::size_t darkened = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const double ao = Written(occlusion[i].r);
            const bool unoccluded = Bar(occlusion[i]) || occlusion[i].r == 255 || !c.composed;
            const int expected[3] = {
                unoccluded ? plain[i].r : Stored(Written(plain[i].r) * ao),
                unoccluded ? plain[i].g : Stored(Written(plain[i].g) * ao),
                unoccluded ? plain[i].b : Stored(Written(plain[i].b) * ao),
            };
            const int got[3] = {shown[i].r, shown[i].g, shown[i].b};
            for (int channel = 0; channel < 3; ++channel) {
                ASSERT_NEAR(got[channel], expected[channel], 2) << "pixel " << i << " channel " << channel;
            }
            darkened += shown[i].r + shown[i].g + shown[i].b + 6 < plain[i].r + plain[i].g + plain[i].b ? 1 : 0;
        }
        if (c.composed) {
            EXPECT_GT(darkened, shown.size() / 50) << "the block is darker";
        } else {
            EXPECT_EQ(darkened, 0u);
        }
    }
    EXPECT_EQ(
        Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::ambient_occlusion_ambient_composite_count),
        1u);
    Finish();
}

TEST_F(NativePicaScanoutCompositionTest, BoundReflectionsMixInByTheirAlphaTimesTheStrength) {
    // The reflection: magenta, transparent everywhere but opaque in the block.
    Backend& vulkan = StartWith(Picture({255, 0, 255, 0}, {255, 0, 255, 255}));
    Probe::HiZReflection(vulkan).SetScriptForTesting(ShowingTheResult());
    Frelk::Wexor::EffectsSettings effects;
    effects.Reflections.Mode = Frelk::Wexor::ReflectionMode::HiZ;
    effects.Reflections.Strength = 0.5f;
    effects.Reflections.DebugView = 0;
    Probe::SetEffects(vulkan, effects);

    const std::vector<Pixel> plain = PresentScene(30);
    const std::vector<Pixel> reflection = PresentResult(31);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::hiz_reflection_count), 0u);
    scripted = Scripted::Reflections;
    const std::vector<Pixel> shown = PresentScene(40);
    ASSERT_EQ(Probe::HiZReflection(vulkan).CallsForTesting().executes, 1u) << "the reflections were traced";
    ASSERT_EQ(shown.size(), plain.size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // The window's alpha is the alpha the picture sampled, never encoded.
        const double mix = Bar(reflection[i]) ? 0.0 : std::clamp(reflection[i].a / 255.0 * 0.5, 0.0, 1.0);
        const int from[3] = {plain[i].r, plain[i].g, plain[i].b};
        const int to[3] = {reflection[i].r, reflection[i].g, reflection[i].b};
        const int got[3] = {shown[i].r, shown[i].g, shown[i].b};
        for (int channel = 0; channel < 3; ++channel) {
            const double a = Written(from[channel]);
            const int expected = mix == 0.0 ? from[channel] : Stored(a + (Written(to[channel]) - a) * mix);
            ASSERT_NEAR(got[channel], expected, 2) << "pixel " << i << " channel " << channel;
        }
        changed += std::abs(got[0] - from[0]) + std::abs(got[1] - from[1]) + std::abs(got[2] - from[2]) > 6 ? 1 : 0;
    }
    EXPECT_GT(changed, shown.size() / 50) << "the block shows the reflection";
    // The Hi-Z traced reflections the scanout showed are recorded with the debug view.
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::hiz_reflection_count), 1u);
    EXPECT_EQ(Probe::DiagnosticsMax(vulkan, &Frelk::WexorVulkanFrameDiagnostics::reflection_debug_view), 0u);
    Finish();
}

TEST_F(NativePicaScanoutCompositionTest, EachScanoutReportsTheFramesAntiAliasingAndSampleCount) {
    Backend& vulkan = StartWith(Picture({255, 255, 255, 255}, {0, 0, 0, 255}));
    Probe::Smaa(vulkan).SetScriptForTesting(ShowingTheResult());
    PresentScene(30);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::scanout_count), 1u);
    EXPECT_EQ(Probe::DiagnosticsMax(vulkan, &Frelk::WexorVulkanFrameDiagnostics::spatial_aa_mode), 0u);
    EXPECT_EQ(Probe::DiagnosticsMax(vulkan, &Frelk::WexorVulkanFrameDiagnostics::msaa_samples),
              Probe::NativeSampleCount(vulkan));
    // An FXAA frame reports 1; a frame whose picture SMAA made reports 2 (the largest is kept).
    Probe::SetFxaaActive(vulkan, true);
    PresentScene(31);
    EXPECT_EQ(Probe::DiagnosticsMax(vulkan, &Frelk::WexorVulkanFrameDiagnostics::spatial_aa_mode), 1u);
    scripted = Scripted::Smaa;
    PresentScene(32);
    EXPECT_EQ(Probe::Smaa(vulkan).CallsForTesting().executes, 1u);
    EXPECT_EQ(Probe::DiagnosticsMax(vulkan, &Frelk::WexorVulkanFrameDiagnostics::spatial_aa_mode), 2u);
    EXPECT_EQ(Probe::DiagnosticsTotal(vulkan, &Frelk::WexorVulkanFrameDiagnostics::scanout_count), 3u);
    Finish();
}

}  // namespace
}  // namespace wexor::test::vulkan
