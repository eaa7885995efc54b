/*
 * Builds the block of lighting values for one draw from its uniform registers, the scene's point
 * and directional light snapshots and the environment settings. The register reader recovers the
 * material and three native lights first. The fill routine then moves light positions into view
 * space, weights scene, placed and environment colours by the material, and packs the lights that
 * remain into fixed arrays with their counts in `control`. Later steps read what earlier ones
 * stored in the block, so their order matters. A required input that is absent or a light count
 * over its limit means the draw gets no block at all.
 */
#include "frelk/wexor/shadows/PicaSurfaceLightingUniforms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "frelk/wexor/shadows/PicaEnvironmentKeyLight.h"
#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"
#include "runtime/pica/frontend/PicaSceneLightSnapshots.h"
#include "runtime/pica/frontend/PicaSceneShadowCasterTracker.h"

namespace Frelk::RendererDuomar {
namespace {

using Vec4 = PicaSurfaceVec4;
using Vec3 = std::array<float, 3>;

constexpr std::size_t kRegisterBytes = 16;
constexpr std::size_t kRegisterCount = 96;
constexpr std::uint8_t kLocalPointLight = 2;
constexpr std::uint32_t kSceneDirectionalLimit = 2;
constexpr std::uint32_t kScenePointSettings = 4;
constexpr std::uint8_t kPlacedKindLimit = 5;

// The holder is built on first use and starts empty, which selects the normal fill path. It has no
// lock of its own, so a builder must be installed while no other thread is building blocks.
PicaSurfaceLightingUniformsBuilder& Builder() {
    static PicaSurfaceLightingUniformsBuilder builder;
    return builder;
}

bool Finite(const Vec4& v) {
    constexpr float largest = std::numeric_limits<float>::max();
    // The comparison is false for NaN as well as for both infinities, so one test rejects them
    // all.
    return std::all_of(v.begin(), v.end(), [](float x) { return std::abs(x) <= largest; });
}

// Register r of the float uniforms: inside the span and finite in every lane, else nothing.
std::optional<Vec4> Register(std::span<const std::uint8_t> floats, std::size_t r) {
    // Register 5 occupies bytes 80 to 95, so the span must hold at least 96 bytes for it to be
    // read.
    if (r >= kRegisterCount || (r + 1) * kRegisterBytes > floats.size()) {
        return std::nullopt;
    }
    Vec4 v{};
    // A byte span promises no alignment for float, so the lanes are copied out instead of being
    // read through a cast pointer.
    std::memcpy(v.data(), floats.data() + r * kRegisterBytes, sizeof(v));
    if (!Finite(v)) {
        return std::nullopt;
    }
    return v;
}

std::optional<float> Component(std::span<const std::uint8_t> floats, const PicaVertexUniformComponent& c) {
    if (!c.Available()) {
        return std::nullopt;
    }
    // The whole register is checked, so a component is also refused when only a neighbouring lane
    // is not finite.
    const std::optional<Vec4> v = Register(floats, c.uniform);
    return v ? std::optional<float>((*v)[c.component]) : std::nullopt;
}

Vec3 Rgb(const Vec4& v) {
    return {v[0], v[1], v[2]};
}

Vec4 WithW(const Vec3& v, float w) {
    return {v[0], v[1], v[2], w};
}

Vec3 Times(const Vec3& a, const Vec3& b) {
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2]};
}

Vec3 Scaled(const Vec3& a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}

// rows x v, with the rows' translation when `point`, and w. Written as one aggregate so the result stays in
// registers (a lane-by-lane store read back whole stalls the caller on every light of every draw), and
// inlined: a call per light returns the three lanes split over two registers that the caller must
// reassemble, a third of the block's time.
[[gnu::always_inline]] inline Vec4 Apply(const PicaSurfaceViewRows& rows, const Vec3& v, bool point, float w) {
    // Directions take t = 0, which drops the translation in lane 3 of each row; otherwise they
    // would change as the camera moves.
    const float t = point ? 1.0f : 0.0f;
    const auto row = [&](const Vec4& r) { return r[0] * v[0] + r[1] * v[1] + r[2] * v[2] + r[3] * t; };
    return {row(rows[0]), row(rows[1]), row(rows[2]), w};
}

// The slot 0..7 of the id among the assignment's ids; -1 for id 0, an id not found or no assignment.
float PointShadowSlot(const PicaPointShadowAssignment* assignment, std::uint64_t id) {
    if (assignment == nullptr || id == 0) {
        return -1.0f;
    }
    const auto found = std::find(assignment->ids.begin(), assignment->ids.end(), id);
    return found == assignment->ids.end() ? -1.0f : static_cast<float>(found - assignment->ids.begin());
}

bool IdOfSceneLight(std::uint64_t id, const PicaScenePointLights* points,
                    const PicaSceneDirectionalLights* directionals) {
    // Id 0 means the light has no identity. Without this exit, a native slot and a scene light
    // that both lack one would count as the same light.
    if (id == 0) {
        return false;
    }
    if (points != nullptr) {
        for (std::uint32_t i = 0; i < points->count; ++i) {
            if (points->lights[i].sourceIdentity == id) {
                return true;
            }
        }
    }
    if (directionals != nullptr) {
        for (std::uint32_t i = 0; i < directionals->count; ++i) {
            if (directionals->lights[i].sourceIdentity == id) {
                return true;
            }
        }
    }
    return false;
}

// A spot light's kind code is its kind; a surface light adds 16 per degree its spread falls short of a
// hemisphere, so the shader can decode both from one float.
float PlacedKindCode(const PicaPlacedLight& light) {
    const auto kind = static_cast<std::uint32_t>(light.kind);
    // Kinds that reach this point are at most 5, so adding 8 for a two-sided light cannot collide
    // with the kind, and steps of 16 stay clear of both.
    std::uint32_t code = kind + (light.twoSided ? 8u : 0u);
    if (light.kind == PicaPlacedLightKind::Rectangle || light.kind == PicaPlacedLightKind::Disc) {
        // A spread that is not finite counts as a full 180 degrees and adds nothing. It must be
        // replaced before the clamp, because NaN would pass through the clamp and has no defined
        // conversion to an integer.
        const float spread = std::isfinite(light.spreadDegrees) ? light.spreadDegrees : 180.0f;
        const auto degrees = static_cast<std::uint32_t>(std::round(std::clamp(spread, 1.0f, 180.0f)));
        // A two-sided light with a 120 degree spread adds 16 * 60 = 960 to its kind + 8. The
        // largest possible code is below 3,000, which a float holds exactly.
        code += 16u * (180u - degrees);
    }
    return static_cast<float>(code);
}

}  // namespace

// Decodes the material and the three lights that the draw's own shader would use. The result is
// all or nothing: one register out of range or not finite gives no value, even if it belongs to a
// light that is switched off.
std::optional<PicaNativeSurfaceLighting> ReadPicaNativeSurfaceLighting(const PicaVertexShaderHookLayout& hooks,
                                                                       std::uint32_t booleans,
                                                                       std::span<const std::uint8_t> floats) {
    const PicaVertexSurfaceLayout& surface = hooks.surface;
    if (!surface.Available()) {
        return std::nullopt;
    }
    const std::optional<Vec4> diffuse = Register(floats, surface.tint_first_uniform);
    const std::optional<Vec4> ambient = Register(floats, surface.tint_second_uniform);
    const std::optional<float> selector = Component(floats, surface.light_selector);
    if (!diffuse || !ambient || !selector) {
        return std::nullopt;
    }
    PicaNativeSurfaceLighting native;
    native.materialDiffuse = *diffuse;
    native.materialAmbient = *ambient;
    native.enabled = (booleans >> surface.tint_boolean_uniform) & 1u;
    for (std::size_t i = 0; i < 3; ++i) {
        // Each light takes three consecutive registers: direction with its selector value in w,
        // then colour, then ambient.
        const std::size_t base = surface.light_rows[i];
        const std::optional<Vec4> direction = Register(floats, base);
        const std::optional<Vec4> color = Register(floats, base + 1);
        const std::optional<Vec4> lightAmbient = Register(floats, base + 2);
        if (!direction || !color || !lightAmbient) {
            return std::nullopt;
        }
        // A light is active when its w equals the draw's selector exactly; no tolerance is
        // applied.
        const bool active = (*direction)[3] == *selector;
        PicaSurfaceLight& light = native.lights[i];
        // The stored vector is the negated register. Direction and colour are recorded for
        // inactive lights too, with w = 0 marking them so that the fill routine can clear them
        // later.
        light.direction_enabled = {-(*direction)[0], -(*direction)[1], -(*direction)[2], active ? 1.0f : 0.0f};
        light.diffuse = *color;
        if (native.enabled == 0 || !active) {
            continue;
        }
        for (std::size_t c = 0; c < 3; ++c) {
            native.resolvedAmbient[c] += native.materialAmbient[c] * (*lightAmbient)[c];
        }
        bool meets = false;
        for (std::size_t c = 0; c < 3; ++c) {
            // A light counts as direct only if some channel is nonzero in both its colour and the
            // material. A pure red light on a pure green material multiplies to black, so its bit
            // in directMask stays clear.
            meets = meets || ((*color)[c] != 0.0f && native.materialDiffuse[c] != 0.0f);
        }
        if (meets) {
            native.directMask |= 1u << i;
        }
    }
    // Mode 0 is lighting disabled, 1 is lighting with no direct contribution from the three
    // lights, and 2 is at least one direct contribution.
    native.mode = native.enabled == 0 ? 0 : (native.directMask == 0 ? 1 : 2);
    return native;
}

namespace {

// Steps 1 to 13 into a zeroed block; false when the draw gets none.
bool FillPicaSurfaceLightingUniforms(const PicaSurfaceLightingRequest& request, PicaSurfaceLightingUniforms& block) {
    // The block must arrive zeroed, since lanes and entries that are skipped below are never
    // written. On a false return it may be partly filled, and the caller has to discard it.
    if (request.hooks == nullptr || request.lightBinding == nullptr || request.environment == nullptr) {
        return false;
    }
    const PicaVertexShaderHookLayout& hooks = *request.hooks;
    const PicaNativeLightBinding& binding = *request.lightBinding;
    const PicaEnvironmentLighting& environment = *request.environment;
    const PicaScenePointLights* points = binding.scenePointLights.get();
    const PicaSceneDirectionalLights* directionals = binding.sceneDirectionalLights.get();
    const PicaPointShadowAssignment* assignment = request.pointShadows;

    // 1, 2: the native state and the limits.
    const std::optional<PicaNativeSurfaceLighting> native =
        ReadPicaNativeSurfaceLighting(hooks, request.boolUniforms, request.floatUniforms);
    // The transform layout is required even when the request supplies a view, although its
    // registers are read only when there is none.
    if (!native || !hooks.transform.Available()) {
        return false;
    }
    const std::uint32_t pointCount = points != nullptr ? points->count : 0;
    const std::uint32_t directionalCount = directionals != nullptr ? directionals->count : 0;
    // The loops below index the block's fixed arrays with these counts, so they must be checked
    // before anything is written.
    if (pointCount > kPicaSurfaceScenePointLimit || directionalCount > kSceneDirectionalLimit ||
        environment.placedLightCount > kPicaPlacedLightLimit) {
        return false;
    }

    // 3: the native records.
    block.material_diffuse = native->materialDiffuse;
    block.material_ambient = native->materialAmbient;
    block.resolved_ambient = native->resolvedAmbient;
    block.lights = native->lights;
    block.control[0] = native->enabled;

    // 4: the view.
    const bool localSlot = std::any_of(binding.selectedLights.begin(), binding.selectedLights.end(),
                                       [](const PicaNativeLightSlot& slot) { return slot.kind == kLocalPointLight; });
    const bool viewRequired = directionalCount > 0 || pointCount > 0 || environment.enabled || localSlot;
    PicaSurfaceViewRows rows{};
    if (request.view != nullptr) {
        rows = request.view->view_rows;
        block.view_to_world_linear = request.view->view_to_world_linear;
    } else {
        // Scene, environment and local lights are given in world space and need the view supplied
        // with the request. The draw's own registers serve only when none of those is present.
        if (viewRequired) {
            return false;
        }
        for (std::size_t j = 0; j < 3; ++j) {
            // The three view rows sit in consecutive registers starting at view_first_uniform.
            const std::optional<Vec4> row = Register(request.floatUniforms, hooks.transform.view_first_uniform + j);
            if (!row) {
                return false;
            }
            rows[j] = *row;
        }
        if (!InvertViewLinear(rows, block.view_to_world_linear)) {
            return false;
        }
    }

    // 5: native lights; a slot that is also a scene light is lit by the scene entry alone.
    for (std::size_t i = 0; i < 3; ++i) {
        PicaSurfaceLight& light = block.lights[i];
        const PicaNativeLightSlot& slot = binding.selectedLights[i];
        // Four cases clear a slot: lighting disabled, light inactive, an enabled environment with
        // no local strength, or an identity already in the scene lists. The last keeps a light
        // from being added twice, here and in steps 7 or 8.
        const bool cleared = block.control[0] == 0 || light.direction_enabled[3] == 0.0f ||
                             (environment.enabled && environment.nativeLocalStrength <= 0.0f) ||
                             IdOfSceneLight(slot.sourceIdentity, points, directionals);
        if (cleared) {
            light = {};
            continue;
        }
        // Only a local point light with a positive radius gets a position. Other surviving slots
        // keep the direction and colour taken from the registers.
        if (slot.kind == kLocalPointLight && slot.radius > 0.0f) {
            light.position_radius = Apply(rows, slot.positionWorld, true, slot.radius);
            light.diffuse[3] = PointShadowSlot(assignment, slot.sourceIdentity);
            for (std::size_t c = 0; c < 3; ++c) {
                const float nativeColor = slot.values[3 + c];
                // Dividing by the slot's second colour triple removes it from the register colour,
                // and the first triple takes its place. With a register value of 0.5, a second
                // value of 0.25 and a first of 0.8, the result is 0.5 / 0.25 * 0.8 = 1.6. A second
                // value of zero or less cannot be divided by, so the ratio becomes 1 and the
                // result is the first value.
                light.diffuse[c] = (nativeColor > 0.0f ? light.diffuse[c] / nativeColor : 1.0f) * slot.values[c];
            }
        }
    }

    const Vec3 materialDiffuse = Rgb(native->materialDiffuse);
    const bool diffuseLit = materialDiffuse[0] != 0.0f || materialDiffuse[1] != 0.0f || materialDiffuse[2] != 0.0f;
    // Lights in the later steps are multiplied by this colour. A material with black diffuse falls
    // back to its ambient colour, as it would otherwise show none of them.
    const Vec3 reference = diffuseLit ? materialDiffuse : Rgb(native->materialAmbient);

    // 6: the baked reference up.
    if (native->mode != 2 && directionalCount > 0) {
        const Vec3& up = directionals->referenceDirection;
        Vec3 viewUp{};
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t j = 0; j < 3; ++j) {
                // This multiplies by the transpose of view_to_world_linear. A dot product of the
                // result with a view space normal therefore equals the dot product of `up` with
                // that normal taken to world space, even if the view contains scale.
                viewUp[k] += block.view_to_world_linear[j][k] * up[j];
            }
        }
        block.baked_reference_up = WithW(viewUp, 1.0f);
    }

    // 7: scene directionals.
    const float directStrength = environment.enabled ? environment.nativeDirectStrength : 1.0f;
    if (directStrength > 0.0f) {
        for (std::uint32_t n = 0; n < directionalCount; ++n) {
            const PicaSceneDirectionalLight& light = directionals->lights[n];
            // The horizon factor scales the colour alone, so a light faded to zero still occupies
            // its entry and the indices match the snapshot.
            const float horizon = PicaSceneDirectHorizon(light, directionals->referenceDirection);
            block.scene_directions[n] = Apply(rows, light.directionTowardSource, false, 0.0f);
            block.scene_directional_colors[n] =
                WithW(Times(Scaled(light.color, directStrength * horizon), reference), 0.0f);
        }
        block.control[2] = directionalCount;
    }

    // 8: scene points, in snapshot order.
    for (std::uint32_t i = 0; i < pointCount; ++i) {
        const PicaScenePointLight& point = points->lights[i];
        // The group indexes the settings array, so a value of 4 or more rejects the whole block.
        // This test comes before the skips below and applies to lights that would have been
        // dropped anyway.
        if (point.group >= kScenePointSettings) {
            return false;
        }
        const PicaScenePointLightSettings& setting = environment.pointLights[point.group];
        // The per-group settings apply even when the environment as a whole is disabled.
        if (!setting.enabled || setting.intensity <= 0.0f || point.radius <= 0.0f) {
            continue;
        }
        // The count advances only for accepted lights, so entries stay contiguous: if the first of
        // three is skipped, the other two land in entries 0 and 1.
        PicaSurfaceScenePointLight& entry = block.scene_points[block.control[1]++];
        entry.position_radius = Apply(rows, point.positionWorld, true, point.radius * setting.radiusScale);
        entry.color = WithW(Times(Scaled(Times(point.color, setting.colorTint), setting.intensity), reference),
                            PointShadowSlot(assignment, point.sourceIdentity));
    }

    // 9: placed lights.
    if (environment.enabled) {
        std::uint32_t placed = 0;
        for (std::uint32_t i = 0; i < environment.placedLightCount; ++i) {
            const PicaPlacedLight& light = environment.placedLights[i];
            const auto kind = static_cast<std::uint8_t>(light.kind);
            const bool sun = light.kind == PicaPlacedLightKind::Sun;
            // A sun needs no reach. For the other kinds, the negated comparison also drops a reach
            // that is NaN.
            if (kind > kPlacedKindLimit || (!sun && !(light.reach > 0.0f))) {
                continue;
            }
            PicaSurfacePlacedLight& entry = block.placed_lights[placed++];
            entry.position_reach = Apply(rows, light.positionWorld, true, light.reach);
            // A slot of -1 marks a light without a point shadow; suns get it regardless of
            // castShadows.
            const float shadowSlot = !sun && light.castShadows ? PointShadowSlot(assignment, light.identity) : -1.0f;
            entry.color = WithW(Times(light.linearColorTimesIntensity, reference), shadowSlot);
            // The emission and width axes are passed on in world space, unlike the position, which
            // is now in view space.
            entry.axis_kind = WithW(light.emissionAxisWorld, PlacedKindCode(light));
            if (light.kind == PicaPlacedLightKind::Spot) {
                // Spots put two cosines in this field, while the other kinds use it for a width
                // axis scaled to the half width, with the half height in w. A reader must look at
                // the kind code before interpreting it.
                entry.tangent_shape = {light.cosBeamHalfAngle, light.cosCoreHalfAngle, 0.0f, 0.0f};
            } else {
                entry.tangent_shape = WithW(Scaled(light.widthAxisWorld, light.halfExtents[0]), light.halfExtents[1]);
            }
        }
        // The count starts at bit 8 because bit 0 holds the preserve brightness flag. Three placed
        // lights with that flag set give 3 * 256 + 1 = 769.
        block.control[3] |= placed << 8;
    }

    // 10, 11: the environment's strengths, ambient and key and fill lights.
    const float ambientStrength =
        environment.enabled && !environment.preserveSceneBrightness ? environment.nativeAmbientStrength : 1.0f;
    // Written outside the branch so that a draw with the environment disabled still carries an
    // ambient strength of 1.
    block.environment_parameters[1] = ambientStrength;
    if (environment.enabled) {
        block.environment_parameters = {environment.nativeLocalStrength, ambientStrength, environment.fogStrength,
                                        1.0f};
        block.environment_ambient = WithW(
            Times(Scaled(environment.ambientColor, environment.ambientIntensity), Rgb(native->materialAmbient)), 0.0f);
        block.control[3] |= environment.preserveSceneBrightness ? 1u : 0u;
        const bool baked = block.baked_reference_up[3] != 0.0f;
        if (baked) {
            const Vec3 unitKey{1.0f, 1.0f, 1.0f};
            // The key colour is resolved here from a white input, whereas the key entry below uses
            // the environment's own key.
            block.baked_reference_key =
                WithW(Times(ResolvePicaEnvironmentKeyColor(unitKey, environment, directionals), reference), 0.0f);
        }
        for (std::size_t i = 0; i < 2; ++i) {
            const PicaEnvironmentDirectionalLight& light = environment.directionalLights[i];
            // The key light at index 0 is kept at zero intensity when the baked reference is in
            // use, because its direction and colour are still filled in then. The second light has
            // no such exception.
            if (!(light.intensity > 0.0f) && !(i == 0 && baked)) {
                continue;
            }
            const Vec3 direction =
                i == 0 ? ResolvePicaEnvironmentKeyDirection(environment, directionals) : light.directionTowardSource;
            const Vec3 color = i == 0 ? ResolvePicaEnvironmentKeyColor(environment, directionals) : light.color;
            block.environment_directions[i] = Apply(rows, direction, false, light.intensity);
            block.environment_colors[i] = WithW(Times(color, reference), 0.0f);
        }
    }

    // 12: the resolved ambient.
    for (std::size_t c = 0; c < 3; ++c) {
        // With a native ambient of 0.4, a strength of 0.5 and an environment ambient of 0.1, the
        // result is 0.4 * 0.5 + 0.1 = 0.3. This has to follow step 10, which fills
        // environment_ambient; with the environment disabled that term is still zero.
        block.resolved_ambient[c] = native->resolvedAmbient[c] * ambientStrength + block.environment_ambient[c];
    }

    // 13: the point shadow receiver.
    if (assignment != nullptr) {
        // Without an assignment, both fields keep the zeros of the fresh block.
        block.point_shadow = assignment->point_shadow;
        block.point_shadow_atlas = assignment->point_shadow_atlas;
    }
    return true;
}

}  // namespace

std::optional<PicaSurfaceLightingUniforms> BuildPicaSurfaceLightingUniforms(const PicaSurfaceLightingRequest& request) {
    // Every return hands back this one object, so the block is built in the caller's storage instead of
    // being copied out whole, 2,992 bytes, on every draw.
    // Engaged from the start: an empty optional declared first is zeroed whole once more.
    std::optional<PicaSurfaceLightingUniforms> result(std::in_place);
    if (const PicaSurfaceLightingUniformsBuilder& builder = Builder()) {
        // An installed builder replaces the whole computation, and its answer, including an empty
        // one, is returned as it is.
        result = builder(request);
        return result;
    }
    if (!FillPicaSurfaceLightingUniforms(request, *result)) {
        // Drops the partly written block, so callers see either a complete one or none.
        result.reset();
    }
    return result;
}

// Passing an empty builder restores the normal computation.
void SetPicaSurfaceLightingUniformsBuilderForTesting(PicaSurfaceLightingUniformsBuilder builder) {
    Builder() = std::move(builder);
}

}  // namespace Frelk::RendererDuomar
