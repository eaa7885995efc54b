/*
 * Turns a draw's uniform blocks into the lights, depth mapping and fog for shading grass, and
 * evaluates these on the CPU. The decode comes first and packs the usable lights at the front of
 * the array; the evaluators then read that environment without changing it. The fog lookup takes a
 * depth in the 0 to 1 range that the depth evaluator returns. Input that cannot be used gets a
 * neutral answer: a default lighting result, depth 0 or fog factor 1.
 */
#include "frelk/wexor/grass/scene/GrassShadingEnvironment.h"

#include <algorithm>
#include <cmath>

#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "frelk/wexor/grass/scene/PicaNativeDrawEnvironment.h"

namespace Frelk::Wexor {

namespace {

std::array<float, 3> Clamp01(const std::array<float, 3>& colour) {
    std::array<float, 3> out{};
    for (std::size_t i = 0; i < 3; ++i) {
        out[i] = std::clamp(colour[i], 0.0f, 1.0f);
    }
    return out;
}

}  // namespace

GrassShadingEnvironment DecodeGrassShadingEnvironment(std::span<const std::uint8_t> vertexUniformBytes,
                                                      std::span<const std::uint8_t> fragmentUniformBytes,
                                                      const RendererDuomar::PicaFragmentFeatureView& features,
                                                      const std::array<float, 16>& viewToWorld) {
    GrassShadingEnvironment environment;
    const PicaNativeDrawEnvironment native =
        DecodePicaNativeDrawEnvironment(vertexUniformBytes, fragmentUniformBytes, features);
    const PicaNativeDepthState& depth = native.lighting.depthState;
    environment.depth = {depth.depthScale, depth.depthOffset, depth.wBuffering, depth.present};

    const PicaNativeLightingState& lighting = native.lighting;
    if (lighting.vertexLightingPresent && lighting.vertexLightingEnabled) {
        // Lights past the third are dropped, in the order the decoder packed them.
        const std::size_t count = std::min<std::size_t>(lighting.vertexLightCount, 3);
        for (std::size_t i = 0; i < count; ++i) {
            const PicaNativeVertexLight& light = lighting.vertexLights[i];
            const std::array<float, 3> direction = TransformPicaLightDirectionToWorld(light.direction, viewToWorld);
            // An all-zero world direction gives no usable light. The next light then takes the
            // slot, because lightCount moves on for kept lights only.
            if (direction == std::array<float, 3>{}) {
                continue;
            }
            environment.lights[environment.lightCount++] = {direction, Clamp01(light.color), Clamp01(light.secondColor),
                                                            true};
        }
    }

    const PicaNativeFogState& fog = native.fog;
    // The table decode stands last, so it runs just for present, enabled fog, and the enabled flag
    // is set only once the table is filled.
    if (fog.present && fog.fogEnabled != 0 &&
        DecodePicaNativeFogLut(fragmentUniformBytes, fog, environment.fog.table)) {
        environment.fog.color = Clamp01(fog.color);
        environment.fog.reversed = fog.fogDepthFlipped != 0;
        environment.fog.enabled = true;
    }
    return environment;
}

GrassLightingResult EvaluateGrassLighting(const GrassShadingEnvironment& environment,
                                          const std::array<float, 3>& normal) {
    GrassLightingResult result;
    std::array<float, 3> n{};
    const float lengthSquared = normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2];
    // A tiny, zero or non-finite normal leaves n at zero, which the check below answers with the
    // default result.
    if (std::isfinite(lengthSquared) && lengthSquared > 1e-12f) {
        // A nearly unit normal is used as it stands, without a square root; (0, 0, 2) has squared
        // length 4 and is scaled by 0.5.
        const float scale = std::fabs(lengthSquared - 1.0f) <= 1e-5f ? 1.0f : 1.0f / std::sqrt(lengthSquared);
        n = {normal[0] * scale, normal[1] * scale, normal[2] * scale};
    }
    if (environment.lightCount == 0 || n == std::array<float, 3>{}) {
        return result;
    }
    std::array<float, 3> ambient{};
    std::array<float, 3> direct{};
    for (const GrassShadingLight& light : environment.lights) {
        if (!light.enabled) {
            continue;
        }
        // The absolute value lights both sides of a surface alike, and the cap removes rounding
        // above 1.
        const float f = std::min(
            std::fabs(n[0] * light.direction[0] + n[1] * light.direction[1] + n[2] * light.direction[2]), 1.0f);
        for (std::size_t c = 0; c < 3; ++c) {
            ambient[c] += light.ambient[c];
            direct[c] += light.diffuse[c] * f;
        }
    }
    for (std::size_t c = 0; c < 3; ++c) {
        const float sum = ambient[c] + direct[c];
        result.lighting[c] = std::clamp(sum, 0.0f, 1.0f);
        // The ratio uses the unclamped sum: ambient 0.3 and direct 0.9 give 1.2, so lighting is 1
        // and the ratio 0.25. With no light at all the ratio is 1, which avoids a division by
        // zero.
        result.ambientRatio[c] = sum > 1e-6f ? std::clamp(ambient[c] / sum, 0.0f, 1.0f) : 1.0f;
    }
    result.evaluated = true;
    return result;
}

float EvaluateGrassPicaDepth(const GrassPicaDepthState& depth, const std::array<float, 4>& clip) {
    const float z = clip[2];
    const float w = clip[3];
    if (!depth.valid || !std::isfinite(z) || !std::isfinite(w) || std::fabs(w) <= 1e-7f) {
        return 0.0f;
    }
    float d = (z / w) * depth.scale + depth.offset;
    if (depth.wBuffer) {
        // Undoes the divide, leaving z * scale + offset * w.
        d *= w;
    }
    // std::clamp passes a NaN through, hence the test before it.
    return std::isnan(d) ? 0.0f : std::clamp(d, 0.0f, 1.0f);
}

float SampleGrassPicaFog(const GrassPicaFogState& fog, float depth) {
    if (!std::isfinite(depth) || !fog.enabled) {
        return 1.0f;
    }
    const float x = (fog.reversed ? 1.0f - depth : depth) * static_cast<float>(kGrassPicaFogEntries);
    // The index is clamped but x is not: at depth 1 the last entry is used with a fraction of 1,
    // so the result is its base plus its whole delta.
    const float index = std::clamp(std::floor(x), 0.0f, static_cast<float>(kGrassPicaFogEntries - 1));
    const std::array<float, 2>& entry = fog.table[static_cast<std::size_t>(index)];
    const float value = entry[0] + entry[1] * (x - index);
    return std::isnan(value) ? 1.0f : std::clamp(value, 0.0f, 1.0f);
}

}  // namespace Frelk::Wexor
