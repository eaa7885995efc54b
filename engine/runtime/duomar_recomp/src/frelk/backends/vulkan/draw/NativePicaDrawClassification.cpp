// Effect classification of a native PICA draw: every flag the later phases read, decided once.
#include "frelk/backends/vulkan/draw/NativePicaDrawClassification.h"

#include <cstring>
#include <optional>
#include <span>

#include "frelk/backends/vulkan/texture_cache/NativePicaTextureSizes.h"
#include "frelk/wexor/scene/PicaProjectionDecoding.h"

namespace Frelk {

namespace {

using Wexor::GlobalIlluminationMode;
using Wexor::PointShadowMode;
using Wexor::ReflectionMode;
using Wexor::SurfaceLightingMode;

constexpr std::uint8_t kSceneDomain = 1;
constexpr std::uint8_t kOpaqueWorldLayer = 1;
constexpr std::uint8_t kBlendEquationAdd = 0;
constexpr std::uint8_t kBlendFactorOne = 1;
constexpr std::uint8_t kTextureType2d = 0;

bool PerPixel(SurfaceLightingMode mode) {
    return mode == SurfaceLightingMode::PerPixel || mode == SurfaceLightingMode::PerPixelPBR;
}

// The reflection keys: the draw's 2D textures on units 0 to 2 with a valid base-level hash, in order, at
// most three; a texture without a hash takes no place.
void TakeReflectionKeys(const RendererDuomar::PicaDrawView& draw, NativePicaDrawClassification& out) {
    for (const RendererDuomar::PicaTextureView& texture : draw.textures) {
        // Tested before the append below, so the count never runs past the key array. Counting
        // goes on from whatever count the caller's record already holds.
        if (out.reflectionKeyCount == kNativePicaReflectionKeyLimit) {
            break;
        }
        if (texture.type != kTextureType2d || texture.unit >= RendererDuomar::kPicaDrawMaxTextures) {
            continue;
        }
        const std::optional<std::uint64_t> hash = ResolveNativeTextureBaseLevelContentHash(texture);
        if (!hash) {
            continue;
        }
        out.reflectionKeys[out.reflectionKeyCount++] = {*hash, texture.width, texture.height, texture.unit};
    }
}

}  // namespace

// Reads one bit of the first 32-bit word of the vertex uniforms, at the index the surface layout
// names. Without a layout or with fewer than four uniform bytes it answers true, so the
// classification below then takes the draw as lit.
bool NativePicaVertexLightingBoolean(const RendererDuomar::PicaDrawView& draw) {
    const RendererDuomar::PicaVertexSurfaceLayout& surface = draw.temporalVertexProgram.hook_layout.surface;
    if (!surface.Available() || draw.vertexUniformBytes.size() < sizeof(std::uint32_t)) {
        return true;
    }
    std::uint32_t booleans = 0;
    std::memcpy(&booleans, draw.vertexUniformBytes.data(), sizeof(booleans));
    // With the word 0b0100, index 2 gives true and index 1 gives false.
    return ((booleans >> surface.tint_boolean_uniform) & 1u) != 0;
}

NativePicaDrawClassification ClassifyNativePicaDraw(const RendererDuomar::PicaDrawView& draw,
                                                    const NativePicaDrawClassificationState& state) {
    NativePicaDrawClassification out;
    ClassifyNativePicaDrawInto(draw, state, out);
    return out;
}

// The record must arrive freshly constructed: reflection keys are appended to it, and the
// reflection profile is assigned only when reflections are classified. state.effects must not be
// null.
void ClassifyNativePicaDrawInto(const RendererDuomar::PicaDrawView& draw,
                                const NativePicaDrawClassificationState& state, NativePicaDrawClassification& out) {
    const Wexor::EffectsSettings& effects = *state.effects;
    const bool flush = state.dependencyFlush;
    out.dependencyFlush = flush;
    out.perspective = Wexor::UsesPicaPerspectiveProjection(draw.vertexUniformBytes);
    out.sceneLayerOne = draw.domain == kSceneDomain && draw.layer == kOpaqueWorldLayer;
    out.lit = draw.fragmentFeatures.lightingEnabled || NativePicaVertexLightingBoolean(draw);
    // The source factor plays no part: source alpha with destination one is additive, source alpha
    // with one minus source alpha is not.
    out.additive = draw.blendEnabled && draw.blendColorEquation == kBlendEquationAdd &&
                   draw.blendDestinationColor == kBlendFactorOne;
    out.perPixelLighting = PerPixel(effects.SurfaceLighting);
    out.isolatedSurfaceLighting = !flush && draw.isolatedLighting && out.perPixelLighting;
    const bool litOpaque = out.lit && !out.additive;
    // Not just the opposite of litOpaque: with per-pixel lighting off, no draw is exempt.
    out.perPixelExempt = out.perPixelLighting && !litOpaque;

    // Specular Brixelizer GI needs the material profile too, so the keys are gathered even with
    // the reflection mode off.
    out.reflectionClassification =
        !flush && (effects.Reflections.Mode != ReflectionMode::Off ||
                   (effects.GlobalIllumination.Mode == GlobalIlluminationMode::BrixelizerGI &&
                    effects.GlobalIllumination.Specular));
    if (out.reflectionClassification) {
        TakeReflectionKeys(draw, out);
        // The span stops at the keys found, so unused slots never reach the look-up.
        out.reflectionProfile = Wexor::ResolveReflectionMaterialProfile(
            effects.Reflections.Materials, std::span(out.reflectionKeys.data(), out.reflectionKeyCount));
    }
    out.profileApplied = out.reflectionProfile.valid && !out.perPixelExempt;

    const bool waterLayer = draw.layer == 1 || draw.layer == 2;
    // Layer 2 counts here as well, so a draw can want water while sceneLayerOne is false.
    out.waterWanted = !flush && !state.nativeFidelity && litOpaque && out.perPixelLighting &&
                      draw.domain == kSceneDomain && waterLayer && out.perspective;

    out.directionalShadowLighting = !flush && out.perPixelLighting && litOpaque && !out.isolatedSurfaceLighting &&
                                    state.directionalShadowPass && out.perspective;
    // Projection is left out on purpose of this flag: a draw without perspective can be considered
    // and still get no point-shadow lighting.
    out.pointShadowConsidered = !flush && !out.isolatedSurfaceLighting && !state.nativeFidelity &&
                                !out.perPixelExempt && effects.PointShadows.Mode == PointShadowMode::CubeMaps &&
                                out.perPixelLighting && state.pointShadowPass;
    out.pointShadowLighting = out.pointShadowConsidered && out.perspective;

    out.temporal = state.temporalHistory && !flush;
    // A flush draw reports native fidelity whatever the state says. The tests above read the
    // state's own flag and check the flush separately.
    out.nativeFidelity = state.nativeFidelity || flush;
}

// Call after the classification and once the water result is filled in: the classifier sets
// neither water field read here. Run earlier, a draw that qualifies only through water would miss
// the native surface path.
void FinishNativePicaDrawClassification(NativePicaDrawClassification& classification) {
    classification.nativeSurfacePath = classification.isolatedSurfaceLighting || classification.perPixelExempt ||
                                       classification.water.matchedBody.has_value() ||
                                       classification.water.catalogWater;
}

}  // namespace Frelk
