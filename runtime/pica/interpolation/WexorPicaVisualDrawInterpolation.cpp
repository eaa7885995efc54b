// Interpolation of one matched pair of draw plans.

#include "runtime/pica/interpolation/WexorPicaVisualDrawInterpolation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/pica/interpolation/PicaTextureTranslation.h"
#include "runtime/pica/interpolation/WexorPicaVisualDrawMatching.h"

namespace WexorNativeGame {

namespace {

using Frelk::RendererDuomar::PicaNativeLightBinding;
using Frelk::RendererDuomar::PicaSceneDirectionalLights;
using Frelk::RendererDuomar::PicaScenePointLights;

// Builds an in-between draw from two matched plans by copying the current plan and overwriting the
// values that can move. InterpolateCompatibleVisualDraw drives the work: vertex uniforms, fragment
// uniforms, draw state, light binding, then vertex data. The vertex uniform step comes before the
// light step because its result decides whether the light camera is moved rigidly. Values that
// cannot be paired keep the current plan's state. The caller's light cache carries interpolated
// snapshots from one draw to the next and is valid for a single fraction.
void Blend(WexorPicaVec4& out, const WexorPicaVec4& a, const WexorPicaVec4& b, float t) {
    for (std::size_t k = 0; k < 4; ++k) {
        out[k] = GuardedWexorPicaInterpolation(a[k], b[k], t);
    }
}

// The finite test applies per component, so one NaN or infinity takes the current value while its
// neighbours still blend.
template <std::size_t N>
void Blend(std::array<float, N>& out, const std::array<float, N>& a, const std::array<float, N>& b, float t) {
    for (std::size_t k = 0; k < N; ++k) {
        out[k] = GuardedWexorPicaInterpolation(a[k], b[k], t);
    }
}

template <std::size_t N>
void Blend(std::array<WexorPicaVec4, N>& out, const std::array<WexorPicaVec4, N>& a,
           const std::array<WexorPicaVec4, N>& b, float t) {
    for (std::size_t i = 0; i < N; ++i) {
        Blend(out[i], a[i], b[i], t);
    }
}

// Starts from a copy of the current snapshot, so a light without a partner shows its current
// values at once, and one that exists only in the previous snapshot is absent from the result.
std::shared_ptr<const PicaScenePointLights> InterpolatePointLights(const PicaScenePointLights& p,
                                                                   const PicaScenePointLights& c, float t) {
    auto result = std::make_shared<PicaScenePointLights>(c);
    // The stored counts are capped at the array size, so a count that is too large cannot index
    // past the end.
    const std::size_t previousCount = std::min<std::size_t>(p.count, p.lights.size());
    const std::size_t currentCount = std::min<std::size_t>(c.count, c.lights.size());
    for (std::size_t i = 0; i < currentCount; ++i) {
        auto& light = result->lights[i];
        // Searches by identity because a light may change its index between frames. With previous
        // identities {7, 9} and current {9, 7} in one group, current light 0 pairs with previous
        // light 1. If identities repeat, the first match wins.
        for (std::size_t j = 0; j < previousCount; ++j) {
            const auto& before = p.lights[j];
            if (before.sourceIdentity == light.sourceIdentity && before.group == light.group) {
                Blend(light.positionWorld, before.positionWorld, c.lights[i].positionWorld, t);
                Blend(light.color, before.color, c.lights[i].color, t);
                light.radius = GuardedWexorPicaInterpolation(before.radius, c.lights[i].radius, t);
                break;
            }
        }
    }
    return result;
}

std::shared_ptr<const PicaSceneDirectionalLights> InterpolateDirectionalLights(const PicaSceneDirectionalLights& p,
                                                                               const PicaSceneDirectionalLights& c,
                                                                               float t) {
    auto result = std::make_shared<PicaSceneDirectionalLights>(c);
    // A strength belongs to its caster: when the caster changes, the current strength is kept
    // instead of fading between two unrelated shadows.
    if (p.shadowCasterIdentity == c.shadowCasterIdentity) {
        result->shadowStrength = GuardedWexorPicaInterpolation(p.shadowStrength, c.shadowStrength, t);
    }
    const std::size_t previousCount = std::min<std::size_t>(p.count, p.lights.size());
    const std::size_t currentCount = std::min<std::size_t>(c.count, c.lights.size());
    for (std::size_t i = 0; i < currentCount; ++i) {
        auto& light = result->lights[i];
        for (std::size_t j = 0; j < previousCount; ++j) {
            const auto& before = p.lights[j];
            // Identity alone pairs directional lights; point lights must also agree on their
            // group.
            if (before.sourceIdentity == light.sourceIdentity) {
                Blend(light.directionTowardSource, before.directionTowardSource, c.lights[i].directionTowardSource, t);
                Blend(light.color, before.color, c.lights[i].color, t);
                break;
            }
        }
    }
    return result;
}

// One attribute of every record of the three bindings; true when a component differs.
bool BlendAttribute(const WexorPicaVulkanVertexAttribute& attribute, const std::vector<std::uint8_t>& from,
                    const std::vector<std::uint8_t>& to, std::vector<std::uint8_t>& out, std::size_t stride, float t) {
    // The caller has already checked that the three buffers have equal length and that the
    // attribute fits the stride. The loop below depends on this, as it bounds its reads and writes
    // by the size of `to` alone.
    const std::size_t element = WexorPicaAttributeElementSize(attribute.format);
    const std::size_t size = element * attribute.componentCount;
    const double fraction = t;
    bool differs = false;
    // A last record cut short after this attribute is still blended. With offset 12, size 12,
    // stride 32 and 88 bytes, the starts are 12, 44 and 76, and 76 + 12 = 88 still fits.
    for (std::size_t start = attribute.offset; start + size <= to.size(); start += stride) {
        for (std::size_t k = 0; k < attribute.componentCount; ++k) {
            const std::size_t at = start + k * element;
            if (attribute.format == 3) {
                float a = 0.0f;
                float b = 0.0f;
                // Copied through locals because attribute bytes need not be aligned for a float.
                std::memcpy(&a, from.data() + at, 4);
                std::memcpy(&b, to.data() + at, 4);
                // Compares bits, not values: 0.0 and -0.0 count as different, while two NaNs with
                // the same bits count as equal.
                differs = differs || std::memcmp(&a, &b, 4) != 0;
                const float value = GuardedWexorPicaInterpolation(a, b, t);
                std::memcpy(out.data() + at, &value, 4);
            } else if (attribute.format == 2) {
                std::int16_t a = 0;
                std::int16_t b = 0;
                std::memcpy(&a, from.data() + at, 2);
                std::memcpy(&b, to.data() + at, 2);
                differs = differs || a != b;
                // Rounds to the nearest integer, halves away from zero: from 100 to 103 at 0.5
                // gives 101.5, stored as 102. The clamp matters because the fraction may lie
                // outside [0, 1]: from 0 to 30000 at 2 would give 60000, which does not fit and
                // becomes 32767.
                const double value = std::clamp(std::round(fraction * (b - a) + a), -32768.0, 32767.0);
                const auto result = static_cast<std::int16_t>(value);
                std::memcpy(out.data() + at, &result, 2);
            } else {
                // Any format other than 2 or 3 that passes the caller's blendable test is read as
                // signed bytes. Signedness changes the result: from 0xF0 to 0x10 is -16 to 16,
                // whose midpoint is 0, not 128.
                const auto a = static_cast<std::int8_t>(from[at]);
                const auto b = static_cast<std::int8_t>(to[at]);
                differs = differs || a != b;
                const double value = std::clamp(std::round(fraction * (b - a) + a), -128.0, 127.0);
                out[at] = static_cast<std::uint8_t>(static_cast<std::int8_t>(value));
            }
        }
    }
    return differs;
}

// The pointer refers into the vector, so it holds only while the vector is not resized.
WexorPicaVulkanVertexBinding* FindBinding(std::vector<WexorPicaVulkanVertexBinding>& bindings, std::uint8_t binding) {
    for (WexorPicaVulkanVertexBinding& candidate : bindings) {
        if (candidate.binding == binding) {
            return &candidate;
        }
    }
    return nullptr;
}

}  // namespace

float ClampWexorPicaInterpolationFraction(float t) {
    // NaN is tested first because std::clamp would return it unchanged, both of its comparisons
    // being false. Infinities clamp normally, to 0 or 1.
    return std::isnan(t) ? 1.0f : std::clamp(t, 0.0f, 1.0f);
}

bool InterpolateWexorPicaFactoredModel(const WexorPicaVulkanDrawPlan& current,
                                       const std::array<WexorPicaVec4, kWexorPicaFloatUniformCount>& from,
                                       std::uint32_t slots, const Frelk::RendererDuomar::PicaAffineMatrix* motion,
                                       float t, std::array<WexorPicaVec4, kWexorPicaFloatUniformCount>& floats) {
    const auto& program = current.vertexShader.temporal_program;
    // The uniform groups to move come from this program, so without it there is nothing to factor.
    if (program == nullptr) {
        return false;
    }
    const auto& to = current.vertexShader.uniforms->f;
    // Both groups are moved in a copy, and `floats` is assigned after both succeed. Otherwise a
    // failure in the second group would leave a rigidly moved palette beside a base matrix that
    // was merely blended.
    std::array<WexorPicaVec4, kWexorPicaFloatUniformCount> moved = floats;
    // Group 1 is moved with the palette's slot count and the optional motion; group 0 follows as a
    // single slot without a motion. The || stops at the first failure.
    if (!Frelk::RendererDuomar::InterpolatePicaFactoredUniformGroup(from, to, program->uniform_groups[1], slots, t,
                                                                    moved, motion) ||
        !Frelk::RendererDuomar::InterpolatePicaFactoredUniformGroup(from, to, program->uniform_groups[0], 1u, t, moved,
                                                                    nullptr)) {
        return false;
    }
    floats = moved;
    return true;
}

bool InterpolateVisualVertexUniforms(const WexorPicaVulkanDrawPlan& p, const WexorPicaVulkanDrawPlan& c, float t,
                                     WexorPicaVertexUniformState& out, const VisualFactoredPalette* palette) {
    // Clamped here as well because the function can be called directly; clamping an already
    // clamped fraction changes nothing.
    t = ClampWexorPicaInterpolationFraction(t);
    const auto& from = p.vertexShader.uniforms->f;
    const auto& to = c.vertexShader.uniforms->f;
    for (std::size_t v = 0; v <= 91; ++v) {
        // Vector 89 is left out of the blend, so `out` keeps the current value it came with.
        if (v == 89) {
            continue;
        }
        // The ends are copied, not computed, so they are exact. The formula at 1 can lose the
        // current value to rounding: from 1e8 to 1 the float difference is -1e8, and the sum is 0,
        // not 1. At 0 it would replace a non-finite previous value with the current one.
        if (t == 0.0f) {
            out.f[v] = from[v];
        } else if (t == 1.0f) {
            out.f[v] = to[v];
        } else {
            Blend(out.f[v], from[v], to[v], t);
        }
    }
    const auto& previousProgram = p.vertexShader.temporal_program;
    const auto& currentProgram = c.vertexShader.temporal_program;
    // At either end the copied vectors are already final. False here tells the caller that no
    // rigid move took place, so the light camera is blended by component.
    if (!(t > 0.0f && t < 1.0f) || previousProgram == nullptr || currentProgram == nullptr) {
        return false;
    }
    // Each frame's scrolls are described with its own program, booleans, draw state and fragment
    // control, as these may differ within the pair.
    const auto previousScroll =
        DescribeWexorTextureTranslations(previousProgram->qmd_texture_coordinates, from, p.vertexShader.uniforms->b,
                                         p.drawState, p.fragmentShader.uniforms->fragment_control[2]);
    const auto currentScroll =
        DescribeWexorTextureTranslations(currentProgram->qmd_texture_coordinates, to, c.vertexShader.uniforms->b,
                                         c.drawState, c.fragmentShader.uniforms->fragment_control[2]);
    // Runs after the plain blend and on the same vectors, so that its scroll values are the ones
    // that remain. It also applies to draws that are not skinned, which leave just below.
    Frelk::RendererDuomar::InterpolatePicaTextureTranslations(from, to, previousScroll, currentScroll, out.f, t);

    if (!WexorPicaHasSkinnedLayout(p) || !WexorPicaHasSkinnedLayout(c)) {
        return false;
    }
    std::optional<std::uint32_t> slots;
    // A palette prepared by the caller saves deriving the slots again.
    // InterpolateWexorPicaVisualDraw passes none, so there they are worked out from the pair.
    if (palette != nullptr && palette->present) {
        slots = palette->slots;
    } else {
        slots = QmdPaletteSlots(p, c);
    }
    // Without slots the matrices keep the component blend made above, which is also the fallback
    // when the factored move fails.
    if (!slots) {
        return false;
    }
    const Frelk::RendererDuomar::PicaAffineMatrix* motion =
        palette != nullptr && palette->motion ? &*palette->motion : nullptr;
    return InterpolateWexorPicaFactoredModel(c, from, *slots, motion, t, out.f);
}

void InterpolateVisualFragmentUniforms(const WexorPicaVulkanDrawPlan& previous, const WexorPicaVulkanDrawPlan& current,
                                       float t, WexorPicaFragmentUniformState& out) {
    t = ClampWexorPicaInterpolationFraction(t);
    const WexorPicaFragmentUniformState& p = previous.fragmentShader.uniforms;
    const WexorPicaFragmentUniformState& c = current.fragmentShader.uniforms;
    Blend(out.tev_constants, p.tev_constants, c.tev_constants, t);
    Blend(out.combiner_buffer_color, p.combiner_buffer_color, c.combiner_buffer_color, t);
    Blend(out.fog_color, p.fog_color, c.fog_color, t);
    Blend(out.fog_lut, p.fog_lut, c.fog_lut, t);
    Blend(out.texture_lod_bias, p.texture_lod_bias, c.texture_lod_bias, t);
    auto& lighting = out.lighting_uniforms;
    const auto& before = p.lighting_uniforms;
    const auto& after = c.lighting_uniforms;
    Blend(lighting.specular0, before.specular0, after.specular0, t);
    Blend(lighting.specular1, before.specular1, after.specular1, t);
    Blend(lighting.diffuse, before.diffuse, after.diffuse, t);
    Blend(lighting.ambient, before.ambient, after.ambient, t);
    Blend(lighting.position, before.position, after.position, t);
    Blend(lighting.spot_direction, before.spot_direction, after.spot_direction, t);
    Blend(lighting.attenuation, before.attenuation, after.attenuation, t);
    Blend(lighting.global_ambient, before.global_ambient, after.global_ambient, t);
    out.shadow_bias_constant = GuardedWexorPicaInterpolation(p.shadow_bias_constant, c.shadow_bias_constant, t);
    out.shadow_bias_linear = GuardedWexorPicaInterpolation(p.shadow_bias_linear, c.shadow_bias_linear, t);
}

void InterpolateVisualLightBinding(const PicaNativeLightBinding& p, const PicaNativeLightBinding& c, float t,
                                   PicaNativeLightBinding& out, VisualSceneLightInterpolation& cache, bool rigid) {
    t = ClampWexorPicaInterpolationFraction(t);
    // Everything not written below, including the snapshot pointers, therefore stays the current
    // frame's.
    out = c;
    // The current snapshot is used directly when t is 1, when both plans share one snapshot, or
    // when either has none.
    if (p.scenePointLights != nullptr && c.scenePointLights != nullptr && t < 1.0f &&
        p.scenePointLights != c.scenePointLights) {
        // The key is the pair of snapshots and does not include t, so a cache must not be reused
        // for another fraction. It remembers one pair: draws that alternate between two pairs
        // rebuild it each time. Holding shared pointers keeps the cached snapshots alive, so a new
        // snapshot cannot take the address of one of them and match by accident.
        if (cache.previousPointLights != p.scenePointLights || cache.currentPointLights != c.scenePointLights ||
            cache.interpolatedPointLights == nullptr) {
            cache.previousPointLights = p.scenePointLights;
            cache.currentPointLights = c.scenePointLights;
            cache.interpolatedPointLights = InterpolatePointLights(*p.scenePointLights, *c.scenePointLights, t);
        }
        out.scenePointLights = cache.interpolatedPointLights;
    }
    if (p.sceneDirectionalLights != nullptr && c.sceneDirectionalLights != nullptr && t < 1.0f &&
        p.sceneDirectionalLights != c.sceneDirectionalLights &&
        p.sceneDirectionalLights->continuityEpoch == c.sceneDirectionalLights->continuityEpoch) {
        if (cache.previousDirectionalLights != p.sceneDirectionalLights ||
            cache.currentDirectionalLights != c.sceneDirectionalLights ||
            cache.interpolatedDirectionalLights == nullptr) {
            cache.previousDirectionalLights = p.sceneDirectionalLights;
            cache.currentDirectionalLights = c.sceneDirectionalLights;
            cache.interpolatedDirectionalLights =
                InterpolateDirectionalLights(*p.sceneDirectionalLights, *c.sceneDirectionalLights, t);
        }
        out.sceneDirectionalLights = cache.interpolatedDirectionalLights;
    }
    // Both frames need a matrix. If either lacks one, the result has none, even when the current
    // frame has its own.
    if (p.hasWorldToView && c.hasWorldToView) {
        // The rigid move is tried only when the vertex uniforms moved rigidly, so that camera and
        // geometry follow the same path. If it is not tried or fails, the component blend writes
        // the whole matrix.
        if (!rigid || !Frelk::RendererDuomar::InterpolatePicaRigidCameraMatrix(p.worldToView, c.worldToView, t,
                                                                               out.worldToView)) {
            Blend(out.worldToView, p.worldToView, c.worldToView, t);
        }
    } else {
        out.hasWorldToView = false;
        out.worldToView = {};
    }
    // Selected lights are paired by index, not searched for like the scene lights. If index 2 held
    // source 5 and now holds source 8, it keeps the current values. An identity of 0 counts as
    // unknown and is not paired.
    for (std::size_t i = 0; i < out.selectedLights.size(); ++i) {
        const auto& before = p.selectedLights[i];
        const auto& after = c.selectedLights[i];
        if (before.kind != after.kind || after.sourceIdentity == 0 || before.sourceIdentity != after.sourceIdentity) {
            continue;
        }
        auto& light = out.selectedLights[i];
        Blend(light.positionWorld, before.positionWorld, after.positionWorld, t);
        Blend(light.values, before.values, after.values, t);
        light.radius = GuardedWexorPicaInterpolation(before.radius, after.radius, t);
    }
}

bool InterpolateVertexValues(const WexorPicaVulkanDrawPlan& p, const WexorPicaVulkanDrawPlan& c, float t,
                             WexorPicaVertexInputRate rate, std::vector<WexorPicaVulkanVertexBinding>& outBindings) {
    // The fraction is not clamped here, but a fraction that is not a number leaves the current data.
    if (!std::isfinite(t)) {
        t = 1.0f;
    }
    const auto wanted = static_cast<std::uint8_t>(rate);
    bool differs = false;
    for (const WexorPicaVulkanVertexAttribute& attribute : c.vertexAttributes) {
        if (!WexorPicaAttributeIsBlendable(c, attribute)) {
            continue;
        }
        const WexorPicaVulkanVertexBinding* from = FindWexorPicaVertexBinding(p, attribute.binding);
        const WexorPicaVulkanVertexBinding* to = FindWexorPicaVertexBinding(c, attribute.binding);
        WexorPicaVulkanVertexBinding* out = FindBinding(outBindings, attribute.binding);
        // All three bindings must exist and agree on rate and stride, or one byte position would
        // mean different things in each. A skipped attribute keeps the current bytes already in
        // `out`.
        if (from == nullptr || to == nullptr || out == nullptr || from->inputRate != wanted ||
            to->inputRate != wanted || out->inputRate != wanted || from->stride != to->stride ||
            out->stride != to->stride || !WexorPicaAttributeFitsStride(attribute, to->stride)) {
            continue;
        }
        const std::size_t length = to->Bytes().size();
        const std::size_t size = WexorPicaAttributeElementSize(attribute.format) * attribute.componentCount;
        // BlendAttribute checks its bounds against one buffer, so all three must have the same
        // length. The last test skips buffers too short for even one record: offset 12 and size 12
        // need at least 24 bytes.
        if (from->Bytes().size() != length || out->Bytes().size() != length || length < attribute.offset + size) {
            continue;
        }
        // Asked for after every check has passed, so a binding with nothing to blend is not opened
        // for writing.
        std::vector<std::uint8_t>& bytes = out->MutableBytes();
        // The call stands on the left of || on purpose: with `differs` first, the attributes after
        // the first changed one would not be blended at all.
        differs = BlendAttribute(attribute, from->Bytes(), to->Bytes(), bytes, to->stride, t) || differs;
    }
    return differs;
}

void InterpolateCompatibleVisualDraw(const WexorPicaVulkanDrawPlan& p, const WexorPicaVulkanDrawPlan& c, float t,
                                     WexorPicaVulkanDrawPlan& out, VisualSceneLightInterpolation& cache,
                                     const VisualFactoredPalette* palette) {
    // The light and vertex steps below rely on this copy: vertex bindings that cannot be blended
    // simply keep it.
    out = c;
    const float clamped = ClampWexorPicaInterpolationFraction(t);
    const bool rigid = InterpolateVisualVertexUniforms(p, c, clamped, out.vertexShader.uniforms.Mutable(), palette);
    InterpolateVisualFragmentUniforms(p, c, clamped, out.fragmentShader.uniforms.Mutable());
    out.drawState.half_width = GuardedWexorPicaInterpolation(p.drawState.half_width, c.drawState.half_width, clamped);
    out.drawState.half_height =
        GuardedWexorPicaInterpolation(p.drawState.half_height, c.drawState.half_height, clamped);
    out.drawState.depth_range =
        GuardedWexorPicaInterpolation(p.drawState.depth_range, c.drawState.depth_range, clamped);
    out.drawState.near_plane = GuardedWexorPicaInterpolation(p.drawState.near_plane, c.drawState.near_plane, clamped);
    Blend(out.drawState.blend_constant, p.drawState.blend_constant, c.drawState.blend_constant, clamped);
    InterpolateVisualLightBinding(p.lightBinding, c.lightBinding, clamped, out.lightBinding, cache, rigid);
    // Receives the raw fraction, not the clamped one. At t = 1.25 the uniforms stop at the current
    // frame, while a float attribute going from 0 to 4 continues to 5.
    const bool instanceChanged =
        InterpolateVertexValues(p, c, t, WexorPicaVertexInputRate::PerInstance, out.vertexBindings);
    // With another base vertex or other indices, the same record may no longer be the same vertex,
    // so blending would mix unrelated points. Instance data does not depend on the indices and has
    // been blended before this test.
    if (p.baseVertex != c.baseVertex || !EqualIndexBytes(p, c)) {
        if (instanceChanged) {
            out.geometryIdentityAvailable = false;
        }
        return;
    }
    const bool vertexChanged =
        InterpolateVertexValues(p, c, t, WexorPicaVertexInputRate::PerVertex, out.vertexBindings);
    // The blended bytes no longer match the geometry that the copied identity stands for, so the
    // identity is withdrawn. The flags compare the two plans, not the output, so this happens even
    // at t = 1 when the plans differ.
    if (instanceChanged || vertexChanged) {
        out.geometryIdentityAvailable = false;
    }
}

bool InterpolateWexorPicaVisualDraw(const WexorPicaVulkanDrawPlan& previous, const WexorPicaVulkanDrawPlan& current,
                                    float t, WexorPicaVulkanDrawPlan& out) {
    // Checked before anything is written, because the functions below assume a matching pair and
    // test little themselves.
    if (!AreWexorPicaVisualDrawsCompatible(previous, current)) {
        return false;
    }
    // A cache local to this call means that separate calls do not share interpolated light
    // snapshots.
    VisualSceneLightInterpolation cache;
    InterpolateCompatibleVisualDraw(previous, current, t, out, cache, nullptr);
    return true;
}

}  // namespace WexorNativeGame
