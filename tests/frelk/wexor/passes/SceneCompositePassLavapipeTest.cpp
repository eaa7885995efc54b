// The scene composite on lavapipe (synchronisation validation on, every message fails): its lifecycle
// (the context's reason, a device without RGBA16F storage, the refusals of Execute), its steps against
// CPU transcriptions on synthetic images (all off, AO, the GI bounce in either encoding and its debug
// views with WEXOR_GRAPHICS_GI_DEBUG, reflections, the debug views that show each input), the toon outline
// through the composite's own sampling functions on synthetic guides, and the per-slot descriptor blocks.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/nri/NriEffectGraphTransientImageArena.h"
#include "frelk/wexor/passes/EffectPassKit.h"
#include "frelk/wexor/passes/SceneCompositePass.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"
#include "tests/frelk/wexor/passes/support/PassLavapipeFixture.h"
#include "tests/support/ScopedEnvironment.h"

namespace wexor::test {
namespace {

using Frelk::Wexor::EffectResource;
using Frelk::Wexor::NriEffectGraphTransientImageBinding;
using Frelk::Wexor::NriOwnedTexture2D;
using Frelk::Wexor::ResourceStateTracker;
using Frelk::Wexor::SceneColorEncoding;
using Frelk::Wexor::SceneCompositeInputs;
using Frelk::Wexor::SceneCompositeParameters;
using Frelk::Wexor::SceneCompositePass;
using Frelk::Wexor::ToonStyleSettings;

constexpr VkFormat kHalf4 = VK_FORMAT_R16G16B16A16_SFLOAT;
constexpr VkFormat kFloat4 = VK_FORMAT_R32G32B32A32_SFLOAT;
constexpr VkFormat kUint4 = VK_FORMAT_R32G32B32A32_UINT;
constexpr std::uint32_t kWidth = 16;
constexpr std::uint32_t kHeight = 8;

using Texel = std::array<float, 4>;
using TexelFunction = std::function<Texel(std::uint32_t, std::uint32_t)>;

// The twelve inputs in Execute's order.
enum Input : std::size_t {
    Colour,
    AoVisibility,
    Reflection,
    Material,
    Normal,
    TransparentDepth,
    Ambient,
    Depth,
    Fog,
    Geometry,
    Irradiance,
    Albedo,
};

float SrgbToLinear(float c) {
    c = std::max(c, 0.0f);
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float LinearToSrgb(float c) {
    c = std::max(c, 0.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// The outline geometry guide's code of a unit normal along +z and of a depth as the alpha bits.
constexpr std::uint32_t kUpCode = 32768u | (32768u << 16);

struct GeometryTexel {
    std::uint32_t code;
    float depth;
};

// The scene colour of the cases: distinct per texel, exact in half precision.
Texel SceneTexel(std::uint32_t x, std::uint32_t y) {
    return {x / 16.0f, y / 8.0f, 0.5f, 0.25f + 0.125f * (x % 4)};
}

class PassLavapipeSceneComposite : public PassLavapipeTest {
protected:
    void SetUp() override {
        PassLavapipeTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(pass.Initialize(PhysicalDevice(), Device(), context)) << pass.UnavailableReason();
        EXPECT_TRUE(pass.Available());
        EXPECT_TRUE(pass.ComputeOwnedByNri());
        output = OutputBinding(EffectResource::CompositeColor, kHalf4, 8, kWidth, kHeight, tracker);
        ASSERT_TRUE(pass.Configure(output));
        for (std::size_t i = 0; i < images.size(); ++i) {
            images[i] = Keep(Image(kWidth, kHeight, i == Geometry ? kUint4 : kFloat4));
        }
        // Defaults: a flat scene without geometry, no transparency, clear fog.
        SetFloat(Colour, SceneTexel);
        for (Input input :
             {AoVisibility, Reflection, Material, Normal, TransparentDepth, Ambient, Depth, Fog, Irradiance, Albedo}) {
            SetFloat(input, [](std::uint32_t, std::uint32_t) { return Texel{0.0f, 0.0f, 0.0f, 0.0f}; });
        }
        SetGeometry([](std::uint32_t, std::uint32_t) { return GeometryTexel{0, 0.0f}; });
        toon.OutlineWidth = 1080.0f / kHeight;  // one output pixel at this size
        toon.OutlineOpacity = 1.0f;
        toon.OutlineTint = {0.0f, 0.0f, 0.0f};
        toon.OutlineSoftness = 1.0f;
        Submit();  // the uploads, so no test ends with them recorded
    }

    void TearDown() override {
        Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
        if (nri != nullptr) {
            Submit();  // what the last read back recorded after it
            vkDeviceWaitIdle(Device());
            pass.Shutdown();
        }
        PassLavapipeTest::TearDown();
    }

    void SetFloat(Input input, const TexelFunction& texel) {
        std::vector<float> texels;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const Texel value = texel(x, y);
                texels.insert(texels.end(), value.begin(), value.end());
            }
        }
        Fill(images[input].image, texels.data(), kWidth, kHeight, 16,
             filled[input] ? ResourceAccess::ShaderRead : ResourceAccess::Undefined);
        filled[input] = true;
    }

    void SetGeometry(const std::function<GeometryTexel(std::uint32_t, std::uint32_t)>& texel) {
        std::vector<std::uint32_t> texels;
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const GeometryTexel value = texel(x, y);
                texels.insert(texels.end(), {value.code, 0u, 0u, std::bit_cast<std::uint32_t>(value.depth)});
            }
        }
        Fill(images[Geometry].image, texels.data(), kWidth, kHeight, 16,
             filled[Geometry] ? ResourceAccess::ShaderRead : ResourceAccess::Undefined);
        filled[Geometry] = true;
    }

    SceneCompositeInputs Inputs() const {
        SceneCompositeInputs inputs{};
        for (std::size_t i = 0; i < images.size(); ++i) {
            inputs[i] = {images[i].image, images[i].shaderResourceView, i == Geometry ? kUint4 : kFloat4};
        }
        return inputs;
    }

    SceneCompositeParameters Parameters(SceneColorEncoding encoding = SceneColorEncoding::Srgb) const {
        SceneCompositeParameters parameters;
        parameters.toon = &toon;
        parameters.colorEncoding = encoding;
        return parameters;
    }

    bool Execute(const SceneCompositeParameters& parameters, std::uint32_t slot = 0) {
        return pass.Execute(VK_NULL_HANDLE, slot, ++serial, Inputs(), parameters,
                            SampledOutputPlan(EffectResource::CompositeColor));
    }

    // Runs one composite and reads the output back as floats, four per pixel.
    std::vector<float> Composite(const SceneCompositeParameters& parameters) {
        if (!Execute(parameters)) {
            ADD_FAILURE() << "Execute refused";
            return {};
        }
        return Halves(Read(output.texture.image, ResourceAccess::ShaderRead, kWidth, kHeight, 8));
    }

    static Texel At(const std::vector<float>& pixels, std::uint32_t x, std::uint32_t y) {
        const float* p = &pixels[(y * kWidth + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // The outline strength at each pixel of row 3 over a white scene with a black outline.
    std::vector<float> OutlineRow(float depthSensitivity, float normalSensitivity) {
        SetFloat(Colour, [](std::uint32_t, std::uint32_t) { return Texel{1.0f, 1.0f, 1.0f, 1.0f}; });
        SetFloat(Fog, [](std::uint32_t, std::uint32_t) { return Texel{1.0f, 1.0f, 1.0f, 1.0f}; });
        toon.OutlineDepthSensitivity = depthSensitivity;
        toon.OutlineNormalSensitivity = normalSensitivity;
        SceneCompositeParameters parameters = Parameters();
        parameters.outlineActive = true;
        const std::vector<float> pixels = Composite(parameters);
        std::vector<float> row;
        for (std::uint32_t x = 0; x < kWidth && !pixels.empty(); ++x) {
            row.push_back(1.0f - At(pixels, x, 3)[0]);
        }
        return row;
    }

    // A covered game surface facing the eye on the normal guide, with `alpha` on the right half.
    void NormalGuide(float rightAlpha) {
        SetFloat(Normal, [rightAlpha](std::uint32_t x, std::uint32_t) {
            return Texel{0.5f, 0.5f, 1.0f, x < kWidth / 2 ? 1.0f : rightAlpha};
        });
    }
    void SceneDepth(float left, float right) {
        SetFloat(Depth, [=](std::uint32_t x, std::uint32_t) { return Texel{x < kWidth / 2 ? left : right, 0, 0, 1}; });
    }
    void GeometryDepth(float left, float right, std::uint32_t leftCode = kUpCode) {
        SetGeometry([=](std::uint32_t x, std::uint32_t) {
            return x < kWidth / 2 ? GeometryTexel{leftCode, left} : GeometryTexel{kUpCode, right};
        });
    }

    SceneCompositePass pass;
    ResourceStateTracker tracker;
    NriEffectGraphTransientImageBinding output;
    std::array<NriOwnedTexture2D, 12> images{};
    std::array<bool, 12> filled{};
    ToonStyleSettings toon;
    std::uint64_t serial = 0;
};

TEST_F(PassLavapipeSceneComposite, InitializeReportsTheContextsReasonOrTheMissingStorageFormat) {
    Frelk::Wexor::NriInteropContext unavailable;
    SceneCompositePass other;
    EXPECT_EQ(other.UnavailableReason(), "scene composite pass is not initialized");
    EXPECT_FALSE(other.Initialize(PhysicalDevice(), Device(), unavailable));
    EXPECT_EQ(other.UnavailableReason(), unavailable.UnavailableReason());
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(&WithoutStorageOf<kHalf4>);
    EXPECT_FALSE(other.Initialize(PhysicalDevice(), Device(), context));
    EXPECT_EQ(other.UnavailableReason(), "RGBA16F composite storage unavailable");
    EXPECT_FALSE(other.Available());
    Frelk::Wexor::SetEffectPassFormatQueryForTesting(nullptr);
    EXPECT_TRUE(other.Initialize(PhysicalDevice(), Device(), context)) << other.UnavailableReason();
    EXPECT_EQ(other.DescriptorBlocksForTesting(0) + other.DescriptorBlocksForTesting(1), 0u)
        << "no descriptor pool before the first Execute";
    other.Shutdown();
}

TEST_F(PassLavapipeSceneComposite, ExecuteRefusesMissingImagesEncodingsAndPlansWithoutRecording) {
    const SceneCompositeInputs good = Inputs();
    for (std::size_t i = 0; i < good.size(); ++i) {
        SceneCompositeInputs missing = good;
        missing[i].image = VK_NULL_HANDLE;
        EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, 1, missing, Parameters(),
                                  SampledOutputPlan(EffectResource::CompositeColor)))
            << "input " << i;
    }
    EXPECT_FALSE(pass.Execute(VK_NULL_HANDLE, 0, 1, good, Parameters(SceneColorEncoding::None),
                              SampledOutputPlan(EffectResource::CompositeColor)));
    EXPECT_FALSE(
        pass.Execute(VK_NULL_HANDLE, 0, 1, good, Parameters(), SampledOutputPlan(EffectResource::Reflections)));
    EXPECT_FALSE(pass.BarriersOwnedByNri());
    EXPECT_EQ(pass.DescriptorSetsUsedForTesting(0), 0u) << "a refusal takes no set";
    EXPECT_TRUE(pass.UnavailableReason().empty());
    pass.InvalidateScreenResources();
    EXPECT_FALSE(Execute(Parameters())) << "not configured";
}

TEST_F(PassLavapipeSceneComposite, StepsAgreeWithTheirCpuTranscriptions) {
    // AO visibility 0.25 under coverage 0 (left half) and 1 (right half).
    SetFloat(AoVisibility, [](std::uint32_t, std::uint32_t) { return Texel{0.25f, 0, 0, 1}; });
    SetFloat(Ambient, [](std::uint32_t x, std::uint32_t) { return Texel{0, 0, 0, x < kWidth / 2 ? 0.0f : 1.0f}; });
    // GI: albedo byte 200 and direct byte 37 packed in each channel, coverage 1; irradiance 0.5.
    const float packed = (200.0f * 256.0f + 37.0f) / 65535.0f;
    SetFloat(Albedo, [=](std::uint32_t, std::uint32_t) { return Texel{packed, packed, packed, 1.0f}; });
    SetFloat(Irradiance, [](std::uint32_t, std::uint32_t) { return Texel{0.5f, 0.25f, 0.125f, 1.0f}; });
    const float albedoLinear = SrgbToLinear(200.0f / 255.0f);
    const std::array<float, 3> irradiance = {0.5f, 0.25f, 0.125f};

    struct Case {
        const char* name;
        SceneColorEncoding encoding;
        bool ao, gi;
        const char* giDebug;  // null: unset
        std::function<Texel(std::uint32_t, std::uint32_t)> expected;
    };
    const auto bounce = [&](int c) { return 0.8f * albedoLinear * irradiance[c]; };
    const std::vector<Case> cases = {
        {"all off", SceneColorEncoding::Srgb, false, false, nullptr, SceneTexel},
        {"all off, linear", SceneColorEncoding::Linear, false, false, "2", SceneTexel},
        {"AO by coverage", SceneColorEncoding::Srgb, true, false, nullptr,
         [](std::uint32_t x, std::uint32_t y) {
             Texel t = SceneTexel(x, y);
             const float f = x < kWidth / 2 ? 1.0f : 0.25f;
             return Texel{t[0] * f, t[1] * f, t[2] * f, t[3]};
         }},
        {"GI on sRGB input", SceneColorEncoding::Srgb, false, true, nullptr,
         [&](std::uint32_t x, std::uint32_t y) {
             Texel t = SceneTexel(x, y);
             for (int c = 0; c < 3; ++c) {
                 t[c] = LinearToSrgb(SrgbToLinear(t[c]) + bounce(c));
             }
             return t;
         }},
        {"GI on linear input, \"abc\" reads 0", SceneColorEncoding::Linear, false, true, "abc",
         [&](std::uint32_t x, std::uint32_t y) {
             Texel t = SceneTexel(x, y);
             for (int c = 0; c < 3; ++c) {
                 t[c] += bounce(c);
             }
             return t;
         }},
        {"GI bounce under AO visibility", SceneColorEncoding::Linear, true, true, "",
         [&](std::uint32_t x, std::uint32_t y) {
             Texel t = SceneTexel(x, y);
             const float f = x < kWidth / 2 ? 1.0f : 0.25f;
             for (int c = 0; c < 3; ++c) {
                 t[c] = t[c] * f + 0.25f * bounce(c);
             }
             return t;
         }},
        {"GI debug 2: the albedo, sRGB output", SceneColorEncoding::Srgb, false, true, "2",
         [](std::uint32_t, std::uint32_t) {
             return Texel{200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1};
         }},
        {"GI debug 2: the albedo, linear output", SceneColorEncoding::Linear, false, true, "2",
         [&](std::uint32_t, std::uint32_t) {
             return Texel{albedoLinear, albedoLinear, albedoLinear, 1};
         }},
        {"GI debug 1: the irradiance, sRGB output", SceneColorEncoding::Srgb, false, true, "1",
         [&](std::uint32_t, std::uint32_t) {
             return Texel{LinearToSrgb(0.5f), LinearToSrgb(0.25f), LinearToSrgb(0.125f), 1};
         }},
        {"GI debug 7: the direct radiance", SceneColorEncoding::Srgb, false, true, "7",
         [](std::uint32_t, std::uint32_t) {
             return Texel{37.0f / 255.0f, 37.0f / 255.0f, 37.0f / 255.0f, 1};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        environment.Set("WEXOR_GRAPHICS_GI_DEBUG",
                        c.giDebug != nullptr ? std::optional<std::string>(c.giDebug) : std::nullopt);
        SceneCompositeParameters parameters = Parameters(c.encoding);
        parameters.ambientOcclusionBound = c.ao;
        parameters.globalIlluminationRan = c.gi;
        parameters.globalIlluminationIntensity = 0.8f;
        const std::vector<float> pixels = Composite(parameters);
        ASSERT_FALSE(pixels.empty());
        EXPECT_EQ(pass.OutputEncoding(), c.encoding);
        EXPECT_TRUE(pass.BarriersOwnedByNri());
        for (std::uint32_t y = 0; y < kHeight; ++y) {
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                const Texel got = At(pixels, x, y);
                const Texel want = c.expected(x, y);
                for (int ch = 0; ch < 4; ++ch) {
                    // Half precision keeps 11 bits.
                    EXPECT_NEAR(got[ch], want[ch], 1e-3f * std::max(1.0f, std::fabs(want[ch])))
                        << "pixel " << x << ", " << y << " channel " << ch;
                }
            }
        }
    }
}

TEST_F(PassLavapipeSceneComposite, TheDebugViewsShowEachInputFromItsBinding) {
    // One colour per image, so a view that shows the wrong binding shows the wrong colour.
    const auto constant = [](Texel t) { return [t](std::uint32_t, std::uint32_t) { return t; }; };
    SetFloat(AoVisibility, constant({0.375f, 0, 0, 1}));
    SetFloat(Reflection, constant({0.125f, 0.25f, 0.375f, 0.5f}));
    SetFloat(Material, constant({0.625f, 0.1f, 0.875f, 1}));
    SetFloat(Ambient, constant({0, 0, 0, 1}));
    SetFloat(Irradiance, constant({0.0625f, 0.1875f, 0.3125f, 1}));
    struct Case {
        const char* name;
        std::function<void(SceneCompositeParameters&)> set;
        const char* giDebug;
        Texel expected;
        bool alpha;  // whether the view sets alpha (else the scene colour's stays)
    };
    const std::vector<Case> cases = {
        {"reflection debug 3: the reflection colour",
         [](auto& p) {
             p.reflectionsBound = true;
             p.reflectionDebugView = 3;
         },
         nullptr,
         {0.125f, 0.25f, 0.375f, 0},
         false},
        {"reflection debug 1: the material's red and blue",
         [](auto& p) {
             p.reflectionsBound = true;
             p.reflectionDebugView = 1;
         },
         nullptr,
         {0.625f, 0.875f, 0.0f, 0},
         false},
        {"reflection strength 1 blends by the reflection weight",
         [](auto& p) {
             p.reflectionsBound = true;
             p.reflectionStrength = 1.0f;
         },
         nullptr,
         {-1, -1, -1, 0},
         false},
        {"AO debug grey view: the AO texel",
         [](auto& p) {
             p.ambientOcclusionBound = true;
             p.mxaoView = 7;
         },
         nullptr,
         {0.375f, 0.375f, 0.375f, 1},
         true},
        {"AO debug without AO changes nothing", [](auto& p) { p.mxaoView = 7; }, nullptr, {-2, -2, -2, 0}, false},
        {"GI debug 1: the irradiance, linear",
         [](auto& p) {
             p.globalIlluminationRan = true;
             p.colorEncoding = SceneColorEncoding::Linear;
         },
         "1",
         {0.0625f, 0.1875f, 0.3125f, 1},
         true},
        {"GI debug while GI is off changes nothing", [](auto&) {}, "2", {-2, -2, -2, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment environment;
        environment.Set("WEXOR_GRAPHICS_GI_DEBUG",
                        c.giDebug != nullptr ? std::optional<std::string>(c.giDebug) : std::nullopt);
        SceneCompositeParameters parameters = Parameters();
        c.set(parameters);
        const std::vector<float> pixels = Composite(parameters);
        ASSERT_FALSE(pixels.empty());
        for (std::uint32_t x : {0u, 5u, 15u}) {
            const Texel got = At(pixels, x, 2);
            const Texel scene = SceneTexel(x, 2);
            Texel want = c.expected;
            if (want[0] == -1) {  // mix(scene, reflection, 0.5)
                want = {(scene[0] + 0.125f) / 2, (scene[1] + 0.25f) / 2, (scene[2] + 0.375f) / 2, 0};
            } else if (want[0] == -2) {
                want = scene;
            }
            want[3] = c.alpha ? 1.0f : scene[3];
            for (int ch = 0; ch < 4; ++ch) {
                EXPECT_NEAR(got[ch], want[ch], 1e-3f) << "pixel " << x << " channel " << ch;
            }
        }
    }
}

TEST_F(PassLavapipeSceneComposite, OutlineFollowsTheDepthAndNormalGuides) {
    NormalGuide(1.0f);
    SceneDepth(0.5f, 0.5f);
    struct Case {
        const char* name;
        float step;  // the right half's depth above the left's, in the geometry guide
        float depthSensitivity, normalSensitivity;
        float edge;  // at the two pixels beside the step
    };
    const Case cases[] = {
        {"both sensitivities 0", 0.5f, 0.0f, 0.0f, 0.0f},
        {"a step below 0.0015 / sensitivity", 0.0014f / 2.0f, 2.0f, 0.0f, 0.0f},
        {"a step above 0.0090 / sensitivity", 0.0091f / 2.0f, 2.0f, 0.0f, 1.0f},
        {"a flat surface", 0.0f, 1.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryDepth(0.5f, 0.5f + c.step);
        const std::vector<float> row = OutlineRow(c.depthSensitivity, c.normalSensitivity);
        ASSERT_EQ(row.size(), kWidth);
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            const bool beside = x == kWidth / 2 - 1 || x == kWidth / 2;
            EXPECT_NEAR(row[x], beside ? c.edge : 0.0f, 2e-3f) << "pixel " << x;
        }
    }
    // A normal turn: the right half faces sideways on the normal guide; the depth is flat.
    GeometryDepth(0.5f, 0.5f);
    SetFloat(Normal, [](std::uint32_t x, std::uint32_t) {
        return x < kWidth / 2 ? Texel{0.5f, 0.5f, 1.0f, 1.0f} : Texel{1.0f, 0.5f, 0.5f, 1.0f};
    });
    const std::vector<float> turned = OutlineRow(0.0f, 1.0f);
    ASSERT_EQ(turned.size(), kWidth);
    EXPECT_NEAR(turned[kWidth / 2 - 1], 1.0f, 2e-3f);
    EXPECT_NEAR(turned[0], 0.0f, 2e-3f);
}

TEST_F(PassLavapipeSceneComposite, OnlyTheGuideAlpha64MarksExtensionGeometry) {
    // The game's surface is flat in the geometry guide; only the scene depth, which extension texels are
    // read from, steps back on the right half. The step shows only where the right half is extension.
    GeometryDepth(0.5f, 0.5f);
    SceneDepth(0.5f, 0.6f);
    for (const auto& [alpha, edge] :
         {std::pair{63.0f / 255.0f, 0.0f}, std::pair{64.0f / 255.0f, 1.0f}, std::pair{65.0f / 255.0f, 0.0f}}) {
        SCOPED_TRACE(testing::Message() << "alpha " << alpha * 255.0f << "/255");
        NormalGuide(alpha);
        const std::vector<float> row = OutlineRow(1.0f, 1.0f);
        ASSERT_EQ(row.size(), kWidth);
        EXPECT_NEAR(row[kWidth / 2 - 1], edge, 2e-3f);
        EXPECT_NEAR(row[kWidth / 2], 0.0f, 2e-3f) << "an extension centre draws no contour of its own";
    }
}

TEST_F(PassLavapipeSceneComposite, ExtensionInTheFootprintTakesTheGeometryContour) {
    // Extension geometry in front of the game's on the right half: its nearer depth draws no edge of its
    // own, but the game geometry behind it steps back, and that contour is kept unless the centre has no
    // geometry (code 0).
    NormalGuide(64.0f / 255.0f);
    SceneDepth(0.5f, 0.4f);
    struct Case {
        const char* name;
        float geometryRight;
        std::uint32_t leftCode;
        float edge;
    };
    const Case cases[] = {
        {"game geometry flat", 0.5f, kUpCode, 0.0f},
        {"game geometry steps back", 0.6f, kUpCode, 1.0f},
        {"no geometry at the centre", 0.6f, 0u, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeometryDepth(0.5f, c.geometryRight, c.leftCode);
        const std::vector<float> row = OutlineRow(1.0f, 1.0f);
        ASSERT_EQ(row.size(), kWidth);
        EXPECT_NEAR(row[kWidth / 2 - 1], c.edge, 2e-3f);
        EXPECT_NEAR(row[2], 0.0f, 2e-3f);
    }
}

TEST_F(PassLavapipeSceneComposite, ATransparentSurfaceInFrontOfAContourHidesIt) {
    NormalGuide(1.0f);
    SceneDepth(0.5f, 0.6f);
    GeometryDepth(0.5f, 0.6f);  // the contour's nearer side is at 0.5
    for (const auto& [name, transparentDepth, edge] :
         {std::tuple{"none", -1.0f, 1.0f}, std::tuple{"in front", 0.3f, 0.0f}, std::tuple{"behind", 0.8f, 1.0f}}) {
        SCOPED_TRACE(name);
        const float occlusion = transparentDepth < 0.0f ? 0.0f : 1.0f - transparentDepth;
        SetFloat(TransparentDepth, [=](std::uint32_t, std::uint32_t) { return Texel{0, 0, 0, occlusion}; });
        const std::vector<float> row = OutlineRow(1.0f, 0.0f);
        ASSERT_EQ(row.size(), kWidth);
        EXPECT_NEAR(row[kWidth / 2 - 1], edge, 2e-3f);
        EXPECT_NEAR(row[kWidth / 2], edge, 2e-3f);
    }
}

TEST_F(PassLavapipeSceneComposite, TheOutlineTakesTheFogTintInTheInputsEncoding) {
    NormalGuide(1.0f);
    SceneDepth(0.5f, 0.6f);
    GeometryDepth(0.5f, 0.6f);
    toon.OutlineTint = {0.5f, 0.5f, 0.5f};
    toon.OutlineOpacity = 0.5f;
    toon.OutlineDepthSensitivity = 1.0f;
    // Fog amount 0.25 of tint 0.5 over fog colour 1: tint 0.875 (sRGB-encoded), the edge at half opacity.
    SetFloat(Fog, [](std::uint32_t, std::uint32_t) { return Texel{1.0f, 1.0f, 1.0f, 0.25f}; });
    SetFloat(Colour, [](std::uint32_t, std::uint32_t) { return Texel{0.0f, 0.0f, 0.0f, 1.0f}; });
    for (const SceneColorEncoding encoding : {SceneColorEncoding::Srgb, SceneColorEncoding::Linear}) {
        SceneCompositeParameters parameters = Parameters(encoding);
        parameters.outlineActive = true;
        const std::vector<float> pixels = Composite(parameters);
        ASSERT_FALSE(pixels.empty());
        const float tint = encoding == SceneColorEncoding::Linear ? SrgbToLinear(0.875f) : 0.875f;
        EXPECT_NEAR(At(pixels, kWidth / 2 - 1, 1)[0], 0.5f * tint, 1e-3f);
        EXPECT_NEAR(At(pixels, 1, 1)[0], 0.0f, 1e-3f);
    }
}

TEST_F(PassLavapipeSceneComposite, DescriptorBlocksGrowInOneFrameAndAreReusedByTheSlotsNextFrame) {
    const SceneCompositeInputs inputs = Inputs();
    const auto plan = SampledOutputPlan(EffectResource::CompositeColor);
    for (int i = 0; i < 65; ++i) {
        ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, 100, inputs, Parameters(), plan)) << "execute " << i;
    }
    EXPECT_EQ(pass.DescriptorBlocksForTesting(0), 2u);
    EXPECT_EQ(pass.DescriptorSetsUsedForTesting(0), 65u);
    EXPECT_EQ(pass.DescriptorBlocksForTesting(1), 0u);
    Submit();
    // The other slot records the same serial: this slot's record stays as it is.
    ASSERT_TRUE(context.WrapFrameCommandBuffer(1, nri->VulkanCommandBuffer()));
    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 1, 100, inputs, Parameters(), plan));
    EXPECT_EQ(pass.DescriptorSetsUsedForTesting(0), 65u);
    EXPECT_EQ(pass.DescriptorBlocksForTesting(1), 1u);
    EXPECT_EQ(pass.DescriptorSetsUsedForTesting(1), 1u);
    Submit();
    // The slot's next frame starts from the first set again and keeps its blocks.
    ASSERT_TRUE(pass.Execute(VK_NULL_HANDLE, 0, 102, inputs, Parameters(), plan));
    EXPECT_EQ(pass.DescriptorBlocksForTesting(0), 2u);
    EXPECT_EQ(pass.DescriptorSetsUsedForTesting(0), 1u);
    pass.InvalidateScreenResources();
    EXPECT_EQ(pass.DescriptorBlocksForTesting(0), 2u) << "the blocks outlive the screen resources";
    Submit();
}

}  // namespace
}  // namespace wexor::test
