/*
 * Turns effect settings into a bit mask of the shader instrumentation they call for, either for
 * one draw or for a whole settings profile. The draw resolver settles surface lighting first,
 * because toon shading and both shadow receivers depend on the outcome, and then adds guides
 * according to the draw's state. The profile resolver applies the same settings with no draw to
 * test. Both share the small predicates, so a change to one of those moves both results. Apart
 * from one environment variable, which is read once, the results depend only on the arguments.
 */
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"

#include <cstdlib>

namespace Frelk::Wexor {

namespace {

using Feature = PicaShaderInstrumentationFeature;
using RendererDuomar::PicaShaderHookFeature;
using RendererDuomar::PicaShaderHookPoint;

constexpr std::uint32_t Bits(Feature feature) {
    return static_cast<std::uint32_t>(feature);
}
// Two features combine to a plain integer, and the overload below lets a further feature join that
// integer.
constexpr std::uint32_t operator|(Feature a, Feature b) {
    return Bits(a) | Bits(b);
}
constexpr std::uint32_t operator|(std::uint32_t a, Feature b) {
    return a | Bits(b);
}

constexpr std::uint32_t kSurfaceLightingBits = Bits(Feature::SurfaceLighting);
// PBR bits include the surface lighting bit, so a test for lighting alone also catches PBR draws.
constexpr std::uint32_t kPbrBits = Feature::SurfaceLighting | Feature::PbrSurface;
constexpr std::uint32_t kTemporalGuides = Feature::ReactiveMask | Feature::RigidMotionGuide;
constexpr std::uint32_t kOcclusionWork = Feature::OcclusionGuides | Feature::NormalGuide;
constexpr std::uint32_t kOutlineGuides = Feature::FogGuide | Feature::OutlineGeometryGuide;

bool PerPixel(SurfaceLightingMode mode) {
    return mode == SurfaceLightingMode::PerPixel || mode == SurfaceLightingMode::PerPixelPBR;
}
// NativePBR counts as PBR but not as per-pixel, while PerPixelPBR counts as both.
bool PbrMode(SurfaceLightingMode mode) {
    return mode == SurfaceLightingMode::PerPixelPBR || mode == SurfaceLightingMode::NativePBR;
}
bool ToonOn(const EffectsSettings& settings) {
    return settings.Toon.Mode != ToonMode::Off;
}
bool ToonOutline(const EffectsSettings& settings) {
    return ToonOn(settings) && settings.Toon.OutlineEnabled;
}
bool GlobalIlluminationOn(const EffectsSettings& settings) {
    return settings.GlobalIllumination.Mode != GlobalIlluminationMode::Off;
}
bool AmbientOcclusionOn(const EffectsSettings& settings) {
    return settings.AO.Mode != AmbientOcclusionMode::Off;
}

// Blending is not looked at: a blended draw that tests and writes depth still counts as opaque
// here.
bool Opaque(const PicaShaderPipelineRequest& request) {
    return request.fragment_mode == 0 && request.depth_test != 0 && request.depth_write != 0 &&
           (request.color_mask & 7u) != 0;
}

// The guides ambient occlusion, GI, reflections and outlines read, apart from the opaque-only ambient
// guide.
std::uint32_t OcclusionFeatures(const EffectsSettings& settings) {
    // Ambient occlusion needs both guides, so the other effects can add nothing.
    if (AmbientOcclusionOn(settings)) return kOcclusionWork;
    std::uint32_t f = 0;
    if (GlobalIlluminationOn(settings) || ToonOutline(settings)) f |= Bits(Feature::OcclusionGuides);
    // Reflections alone ask for the normal guide without the occlusion guides; GI and toon
    // outlines ask for both.
    if (ToonOutline(settings) || settings.Reflections.Mode != ReflectionMode::Off || GlobalIlluminationOn(settings))
        f |= Bits(Feature::NormalGuide);
    return f;
}

bool FaceNormalWanted(const EffectsSettings& settings) {
    // Within MXAO, debug views 11 and 12 ask for the face normal whatever normal source is set.
    const bool mxao = settings.AO.Mode == AmbientOcclusionMode::MXAO &&
                      (settings.AO.Mxao.Normals == MxaoNormalSource::Geometry || settings.MxaoDebugView == 11 ||
                       settings.MxaoDebugView == 12);
    return mxao || settings.GlobalIllumination.Mode == GlobalIlluminationMode::ScreenSpaceGI ||
           PicaFaceNormalGuideDiagnosticRequested();
}

std::uint32_t MaterialAndAlbedoFeatures(const EffectsSettings& settings) {
    std::uint32_t f = 0;
    // GI needs the material guide only for Brixelizer with specular on. ScreenSpaceGI without
    // reflections therefore adds the albedo guide alone.
    if (settings.Reflections.Mode != ReflectionMode::Off ||
        (settings.GlobalIllumination.Mode == GlobalIlluminationMode::BrixelizerGI &&
         settings.GlobalIllumination.Specular))
        f |= Bits(Feature::MaterialGuide);
    if (GlobalIlluminationOn(settings)) f |= Bits(Feature::DiffuseAlbedoGuide);
    return f;
}

// Returns no bits, lighting alone, or lighting with PBR. With a texture slot above 2, PerPixelPBR
// falls back to plain lighting, whereas NativePBR gets nothing.
std::uint32_t DrawSurfaceLighting(const PicaShaderPipelineRequest& request, const EffectsSettings& settings) {
    const SurfaceLightingMode mode = settings.SurfaceLighting;
    const bool pbr_slot = request.pbr.texture_slot <= 2;
    const bool mode_allows = PerPixel(mode) || (mode == SurfaceLightingMode::NativePBR && pbr_slot);
    const RendererDuomar::PicaShaderHookLayout& hooks = request.fragment_hooks;
    // Both fragment hook points are required along with the vertex surface layout; a draw that
    // lacks one stays unlit instead of being partly instrumented.
    const bool eligible =
        (request.layer == 1 || request.layer == 2) && request.fragment_mode != 3 && request.perspective != 0 &&
        request.surface_lighting != 0 && mode_allows && request.vertex_hooks.hook_layout.surface.Available() &&
        hooks.HasHook(PicaShaderHookPoint::LightingExtension) && hooks.HasHook(PicaShaderHookPoint::CombinerEnd) &&
        hooks.Has(PicaShaderHookFeature::UsesPrimaryColor) && hooks.Has(PicaShaderHookFeature::UsesView);
    if (!eligible) return 0;
    return pbr_slot && PbrMode(mode) ? kPbrBits : kSurfaceLightingBits;
}

}  // namespace

std::uint32_t ResolvePicaDrawInstrumentationFeatures(const PicaShaderPipelineRequest& request,
                                                     const EffectsSettings& settings) {
    if (request.domain != 1) return 0;
    const bool opaque = Opaque(request);
    const bool perspective = request.perspective != 0;
    std::uint32_t f = DrawSurfaceLighting(request, settings);
    const bool lit = (f & Bits(Feature::SurfaceLighting)) != 0;
    // PBR shading excludes toon on the same draw, which is why the lighting bits have to be known
    // by now.
    if (request.fragment_mode != 3 && ToonOn(settings) && (f & Bits(Feature::PbrSurface)) == 0)
        f |= Bits(Feature::Toon);
    if (request.temporal_motion != 0) {
        f |= kTemporalGuides;
        if (PicaTemporalVertexViewValid(request)) f |= Bits(Feature::TemporalVertexMotion);
    }
    // The lit test alone would let NativePBR through, so the per-pixel mode is tested as well.
    // Unlike the point shadow receiver below, this one also needs an opaque draw.
    if (request.directional_shadow_receiver != 0 && PerPixel(settings.SurfaceLighting) && lit && opaque && perspective)
        f |= Bits(Feature::DirectionalShadowReceiver);
    if (request.point_shadow_receiver != 0 && settings.PointShadows.Mode == PointShadowMode::CubeMaps &&
        PerPixel(settings.SurfaceLighting) && perspective && lit)
        f |= Bits(Feature::PointShadowReceiver);
    if (AmbientOcclusionOn(settings) && opaque) f |= Bits(Feature::AmbientGuide);
    // Depends on settings alone, so a draw that is not opaque still requests the occlusion and
    // normal guides but not the ambient guide.
    f |= OcclusionFeatures(settings);
    // Relief refines the normal guide for ambient occlusion, so it must come after the bits it
    // tests. A relief value above 2 turns it off for the draw.
    if ((f & Bits(Feature::NormalGuide)) != 0 && AmbientOcclusionOn(settings) &&
        settings.AO.TextureRelief != AoReliefLevel::Off && request.relief <= 2 && perspective && opaque)
        f |= Bits(Feature::TextureRelief);
    if (ToonOutline(settings) && request.depth_write == 1) f |= kOutlineGuides;
    // The face normal joins only a mask that already has bits, so it comes after the others. The
    // material and albedo bits are added later and do not bring it in by themselves.
    if (f != 0 && request.depth_write != 0 && FaceNormalWanted(settings)) f |= Bits(Feature::FaceNormalGuide);
    return f | MaterialAndAlbedoFeatures(settings);
}

// Answers from settings and two flags, so requirements such as opacity or available hooks are not
// applied. Toon and PBR can therefore both be set here, though a single draw gets one or the
// other.
std::uint32_t ResolvePicaShaderProfileFeatures(const EffectsSettings& settings, bool temporal_motion,
                                               bool directional_shadow_lighting) {
    const SurfaceLightingMode mode = settings.SurfaceLighting;
    std::uint32_t f = mode == SurfaceLightingMode::Native ? 0 : PbrMode(mode) ? kPbrBits : kSurfaceLightingBits;
    if (ToonOn(settings)) f |= Bits(Feature::Toon);
    if (temporal_motion) f |= kTemporalGuides | Feature::TemporalVertexMotion;
    if (directional_shadow_lighting && PerPixel(mode)) f |= Bits(Feature::DirectionalShadowReceiver);
    if (AmbientOcclusionOn(settings)) {
        f |= Bits(Feature::AmbientGuide) | kOcclusionWork;
        if (settings.AO.TextureRelief != AoReliefLevel::Off) f |= Bits(Feature::TextureRelief);
    } else {
        f |= OcclusionFeatures(settings);
    }
    if (ToonOutline(settings)) f |= kOutlineGuides;
    if (f != 0 && FaceNormalWanted(settings)) f |= Bits(Feature::FaceNormalGuide);
    return f | MaterialAndAlbedoFeatures(settings);
}

bool PicaFaceNormalGuideDiagnosticRequested() {
    // A function-local static is initialised once, under the language's own guard.
    static const bool requested = [] {
        const char* value = std::getenv("WEXOR_GRAPHICS_FACE_NORMAL_GUIDE");
        // Only the first character counts, so 10 enables it as well as 1. Changing the variable
        // after the first call has no effect.
        return value != nullptr && value[0] == '1';
    }();
    return requested;
}

}  // namespace Frelk::Wexor
