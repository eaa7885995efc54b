// The defaults of the rendering API, observed through the pure slots they call.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interfaces/PicaProgramPreparationBackend.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"

namespace {

using Frelk::GfxFramebufferColorFormat;
using Frelk::RendererDuomar::NativeBlendState;
using Frelk::RendererDuomar::NativeCullMode;
using wexor::test::RecordingGfxRenderingAPI;
using Calls = std::vector<std::string>;

// Takes seven bytes of the same type, so swapped arguments compile without a warning. The order is
// the enable flag, the colour and alpha equations, then the source and destination factors for
// colour and again for alpha. Blend(1, 0, 0, 6, 7, 6, 7) sets both equations to 0, both source
// factors to 6 and both destination factors to 7.
NativeBlendState Blend(std::uint8_t enabled, std::uint8_t equation_rgb, std::uint8_t equation_alpha,
                       std::uint8_t source_rgb, std::uint8_t dest_rgb, std::uint8_t source_alpha,
                       std::uint8_t dest_alpha) {
    NativeBlendState state;
    state.enabled = enabled;
    state.equation_rgb = equation_rgb;
    state.equation_alpha = equation_alpha;
    state.source_rgb = source_rgb;
    state.dest_rgb = dest_rgb;
    state.source_alpha = source_alpha;
    state.dest_alpha = dest_alpha;
    return state;
}

// Checks the return value and the complete recording for each state. A refused state must leave
// the recording empty, so a false answer also means that no blending change reached the backend.
TEST(GfxRenderingAPIDefaults, BlendStateMapsOnlyOpaqueAndSourceAlphaBlending) {
    struct Case {
        const char* name;
        NativeBlendState state;
        bool accepted;
        Calls calls;
    };
    // The first row carries odd equations and factors on purpose: with enabled at 0 they must not
    // matter. The last four rows are enabled and differ from the accepted tuples in a factor or
    // one equation. In the last one the colour pair 6, 7 and the alpha pair 1, 0 each occur in an
    // accepted row, but their mixture is refused.
    const Case cases[] = {
        {"disabled, whatever the factors", Blend(0, 1, 4, 1, 1, 9, 9), true, {"SetUseAlpha(false)"}},
        {"opaque", Blend(1, 0, 0, 1, 0, 1, 0), true, {"SetUseAlpha(false)"}},
        {"source alpha", Blend(1, 0, 0, 6, 7, 6, 7), true, {"SetUseAlpha(true)"}},
        {"additive", Blend(1, 0, 0, 1, 1, 1, 1), false, {}},
        {"source alpha with a subtracting colour equation", Blend(1, 1, 0, 6, 7, 6, 7), false, {}},
        {"source alpha with a subtracting alpha equation", Blend(1, 0, 1, 6, 7, 6, 7), false, {}},
        {"source alpha colour over opaque alpha", Blend(1, 0, 0, 6, 7, 1, 0), false, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The recorder appends, so one shared between rows would carry an earlier SetUseAlpha into
        // the next comparison.
        RecordingGfxRenderingAPI api;
        EXPECT_EQ(api.SetNativeBlendState(test.state), test.accepted);
        EXPECT_EQ(api.calls, test.calls);
    }
}

// The single check at the end covers all three calls: even the accepted None reaches no slot,
// because there is nothing to switch off.
TEST(GfxRenderingAPIDefaults, CullModeAcceptsOnlyNoCulling) {
    RecordingGfxRenderingAPI api;
    EXPECT_TRUE(api.SetNativeCullMode(NativeCullMode::None));
    EXPECT_FALSE(api.SetNativeCullMode(NativeCullMode::BackClockwiseFront));
    EXPECT_FALSE(api.SetNativeCullMode(NativeCullMode::BackCounterClockwiseFront));
    EXPECT_TRUE(api.calls.empty());
}

// The second call inverts all four flags of the first and changes every number. A hard-coded value
// or two neighbouring flags swapped would therefore show in the recorded text.
TEST(GfxRenderingAPIDefaults, ColorFormatDefaultForwardsEveryArgumentAndOtherFormatsAreRefused) {
    RecordingGfxRenderingAPI api;
    EXPECT_TRUE(api.UpdateFramebufferParametersWithColorFormat(3, 640, 480, 4, true, false, true, false,
                                                               GfxFramebufferColorFormat::Default));
    EXPECT_TRUE(api.UpdateFramebufferParametersWithColorFormat(5, 1, 2, 0, false, true, false, true,
                                                               GfxFramebufferColorFormat::Default));
    EXPECT_EQ(api.calls, (Calls{"UpdateFramebufferParameters(3,640,480,4,true,false,true,false)",
                                "UpdateFramebufferParameters(5,1,2,0,false,true,false,true)"}));

    // Drops the two forwarded calls, so that the empty recording below speaks for the refused
    // format alone.
    api.calls.clear();
    EXPECT_FALSE(api.UpdateFramebufferParametersWithColorFormat(3, 640, 480, 4, true, false, true, false,
                                                                GfxFramebufferColorFormat::R32Uint));
    EXPECT_TRUE(api.calls.empty());
}

// The recording keeps the order of the calls, so one comparison covers both defaults. The
// rectangle 10, 20, 30, 40 leaves no trace in it.
TEST(GfxRenderingAPIDefaults, ForwardingDefaultsReachTheirPureSlots) {
    RecordingGfxRenderingAPI api;
    api.ClearDepthRegion(10, 20, 30, 40);  // the whole depth buffer, never colour
    api.ResumeFromBackground();
    EXPECT_EQ(api.calls, (Calls{"ClearFramebuffer(false,true)", "OnResize()"}));
}

// Setting the colour only stores it; a backend reads it back when it needs it. The four components
// are exact in binary floating point, which is why plain equality is enough.
TEST(GfxRenderingAPIDefaults, ClearColorIsStoredForTheBackend) {
    RecordingGfxRenderingAPI api;
    EXPECT_EQ(api.StoredClearColor(), (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}));
    api.SetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    EXPECT_EQ(api.StoredClearColor(), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_TRUE(api.calls.empty());
}

TEST(GfxRenderingAPIDefaults, OptionalCapabilitiesAnswerNotSupportedWithoutSideEffects) {
    RecordingGfxRenderingAPI api;
    // Real buffers of a fitting size, so that no refusal can be put down to a null pointer: 16
    // bytes are a 2 by 2 image at four bytes a pixel, 12 bytes the same image as RGB8.
    float triangles[9] = {};
    const unsigned int fog_lut[128] = {};
    const unsigned char pixels[16] = {};
    unsigned char rgb[12] = {};
    // Wrapping each call in a function without arguments lets one loop check signatures that have
    // nothing in common. The captures are references, so the functions are only valid inside this
    // test.
    const std::function<bool()> unsupported[] = {
        [&] { return api.UploadTextureMipLevel(1, pixels, 2, 2); },
        [&] { return api.SetNativeSamplerParameters(0, {}); },
        [&] { return api.SetWexorNativeTransform(triangles); },
        [&] { return api.DrawTrianglesCached(1, 2, triangles, 9, 1); },
        [&] { return api.SupportsWexorShadow2dR32uiPipeline(); },
        [&] { return api.BindWexorShadow2dTexture(0, 1); },
        [&] { return api.SetWexorShadow2dShaderParameters(1, true, false); },
        [&] { return api.SupportsWexorPicaFogLut(); },
        [&] { return api.SetWexorPicaFogShaderParameters(fog_lut, 128, true, 99); },
        [&] { return api.SetWexorPicaAlphaTestShaderParameters(true, 4, 128); },
        [&] { return api.SupportsWexorPicaTexture2(); },
        [&] { return api.StartWexorShadow2dDepthEncodePass(1, 0); },
        [&] { return api.DrawWexorShadow2dDepthEncodedTriangles(triangles, 9, 1); },
        [&] { return api.ReadFramebufferRgb8ToCPU(2, 2, rgb); },
    };
    for (std::size_t i = 0; i < std::size(unsupported); ++i) {
        // The functions have no names, so the index is what identifies a failing entry; it counts
        // from 0 in the order above.
        EXPECT_FALSE(unsupported[i]()) << "case " << i;
    }
    // These defaults return nothing and must simply be callable. HasActiveFrame is the exception
    // among the answers here, as it defaults to true. The statistics still equal a fresh value
    // after the geometry cache was enabled.
    api.Shutdown();
    api.WaitForIdle();
    api.SetNativePicaGeometryCacheEnabled(true);
    api.EndWexorShadow2dDepthEncodePass();
    EXPECT_TRUE(api.HasActiveFrame());
    EXPECT_EQ(api.GetNativePicaBackendStats(), Frelk::NativePicaBackendStats{});
    EXPECT_TRUE(api.calls.empty());
}

// Casting through the base pointer makes this a run-time lookup. A pointer cast that fails yields
// null instead of throwing, so a caller can probe for an optional interface this way.
TEST(GfxRenderingAPIDefaults, ABackendWithoutTheTitleInterfacesCastsToNull) {
    RecordingGfxRenderingAPI recording;
    Frelk::GfxRenderingAPI* api = &recording;
    EXPECT_EQ(dynamic_cast<Frelk::Wexor::TitleRenderBackend*>(api), nullptr);
    EXPECT_EQ(dynamic_cast<Frelk::RendererDuomar::PicaProgramPreparationBackend*>(api), nullptr);
}

}  // namespace
