/*
 * Fills the rim light, water and shadow receiver parts of a draw's surface lighting data from
 * scene state. The pieces are independent of one another: rim and water write into the shared
 * uniform structure, key colour resolution returns a colour, and the shadow binding is returned as
 * a mode, flags and packed bytes. For shadows, the lights are first matched by direction to the
 * shadow light, by a cheap float filter and then an exact test. The resulting slot mask decides
 * whether receiver data is packed at all.
 */
#include "frelk/wexor/shadows/PicaSurfaceLightingAssignments.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <numbers>
#include <utility>

#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"
#include "runtime/pica/frontend/PicaSceneShadowCasterTracker.h"

namespace Frelk::RendererDuomar {
namespace {

using Float4 = std::array<float, 4>;

// Counts up to 4 stay below kWholeWaterMode, so both can share one float without mixing.
constexpr std::size_t kWaterBodyLimit = 4;
constexpr float kWaterHeightMargin = 4.0f;
constexpr double kWaterClockWrapSeconds = 3600.0;
constexpr Float4 kWaterOptics{0.02f, 0.08f, 0.6f, 1.0f};
constexpr float kNoFallLanding = -1e9f;
constexpr float kWholeWaterMode = 8.0f;

// NaN and infinity fail, so a broken setting counts as out of range.
bool InRange(float value, float low, float high) {
    return std::isfinite(value) && value >= low && value <= high;
}

// One bad value turns the whole rim light off; nothing is clamped into range. An intensity of
// exactly 0 also counts as off.
bool RimSettingsValid(const PicaRimLightSettings& rim) {
    const bool colorValid =
        std::all_of(rim.color.begin(), rim.color.end(), [](float c) { return InRange(c, 0.0f, 1.0f); });
    return rim.enabled && InRange(rim.intensity, 0.0f, 8.0f) && rim.intensity != 0.0f &&
           InRange(rim.sharpness, 1.0f, 16.0f) && InRange(rim.azimuth, -180.0f, 180.0f) &&
           InRange(rim.coverage, 0.0f, 1.0f) &&
           (rim.source == RimLightSource::Independent || rim.source == RimLightSource::SceneLights) && colorValid;
}

PicaSurfaceShadowReceiverBindingBuilder& BindingBuilder() {
    static PicaSurfaceShadowReceiverBindingBuilder builder;
    return builder;
}

// How much the view-to-world matrix may shrink a direction against its own size (the root of the sum of
// its squared 3x3 elements) before the float transform's rounding could move the cosine by 2e-4.
constexpr float kRejectConditioning = 256.0f;
constexpr float kClearlyApartCosine = 0.998f;

// Bit i set when light i must go through the exact test: it may be shadowed (lit, directional, a slot the
// shader asks for) and the float estimate cannot show its world direction to lie more than about 3.6
// degrees from the unit shadow direction, as for one degenerate, not finite or under a badly conditioned
// matrix. The estimate runs on the lights as lanes without branches, so the compiler takes them four at
// a time.
std::uint32_t PicaSurfaceShadowLightsToTest(std::span<const PicaSurfaceShadowLight> lights,
                                            const std::array<float, 16>& viewToWorld,
                                            const std::array<float, 3>& unitShadow) {
    constexpr std::size_t kLanes = kPicaSurfaceShadowReceiverLightLimit;
    std::array<float, kLanes> x{}, y{}, z{};
    std::uint32_t candidates = 0;
    // Lanes past the last light keep a zero direction and no candidate bit, so the fixed-length
    // loop below can run over them without affecting the result.
    for (std::size_t i = 0; i < lights.size() && i < kLanes; ++i) {
        const PicaSurfaceShadowLight& light = lights[i];
        x[i] = light.direction[0];
        y[i] = light.direction[1];
        z[i] = light.direction[2];
        // The & 1u reduces the inverted local flag to its lowest bit: local 0 gives 1, local 1
        // gives 0. The slot test also bounds the shift the caller later makes with the slot.
        const std::uint32_t candidate = std::uint32_t{light.lit != 0} & ~std::uint32_t{light.local} & 1u &
                                        std::uint32_t{light.slot < kPicaSurfaceShadowReceiverLightLimit};
        // Bit i is the light's place in the list, not its slot; the caller turns it into a slot
        // after the exact test.
        candidates |= candidate << i;
    }
    float matrixSize2 = 0.0f;
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            matrixSize2 += viewToWorld[column * 4 + row] * viewToWorld[column * 4 + row];
        }
    }
    // No estimate can be relied on with such a matrix, so every candidate goes to the exact test.
    if (!std::isfinite(matrixSize2)) {
        return candidates;
    }
    const float* m = viewToWorld.data();
    const float limit = kRejectConditioning * kRejectConditioning;
    const float apart2 = kClearlyApartCosine * kClearlyApartCosine;
    std::array<std::uint32_t, kLanes> apart{};
    for (std::size_t i = 0; i < kLanes; ++i) {
        const float wx = m[0] * x[i] + m[4] * y[i] + m[8] * z[i];
        const float wy = m[1] * x[i] + m[5] * y[i] + m[9] * z[i];
        const float wz = m[2] * x[i] + m[6] * y[i] + m[10] * z[i];
        const float length2 = wx * wx + wy * wy + wz * wz;
        const float direction2 = x[i] * x[i] + y[i] * y[i] + z[i] * z[i];
        const float along = wx * unitShadow[0] + wy * unitShadow[1] + wz * unitShadow[2];
        // Bitwise, not short-circuit, so the loop has no branch. Every comparison is false for a NaN; the
        // upper bound on the length keeps limit x length2 finite.
        const std::uint32_t settled = std::uint32_t{length2 <= 1e30f} & std::uint32_t{length2 > 1e-30f} &
                                      std::uint32_t{matrixSize2 * direction2 <= limit * length2};
        // The sign is tested first because squaring would make an opposite direction look aligned.
        // With length2 = 4 and along = 1.9, 3.61 is below 0.996 x 4 = 3.984, so the light, at a
        // cosine of 0.95, is ruled out.
        const std::uint32_t away = std::uint32_t{along <= 0.0f} | std::uint32_t{along * along < apart2 * length2};
        apart[i] = settled & away;
    }
    std::uint32_t apartBits = 0;
    for (std::size_t i = 0; i < kLanes; ++i) {
        apartBits |= apart[i] << i;
    }
    return candidates & ~apartBits;
}

// Points into the request's body list, so it must not outlive the call that built it.
struct ChosenWater {
    const PicaSceneWaterBody* body = nullptr;
    float area = 0.0f;
};

}  // namespace

// Writes all three vectors each time, so zeros replace an earlier draw's rim when the settings are
// invalid. The third value selects the mode: 0 off, 1 independent, 2 scene lights. Scene lights
// leave coverage, colour and direction at zero.
void AssignPicaSurfaceRim(PicaSurfaceLightingUniforms& uniforms, const PicaRimLightSettings& rim) {
    Float4 values{};
    Float4 color{};
    Float4 direction{};
    if (RimSettingsValid(rim)) {
        values[0] = rim.intensity;
        values[1] = rim.sharpness;
        if (rim.source == RimLightSource::SceneLights) {
            values[2] = 2.0f;
        } else {
            values[2] = 1.0f;
            values[3] = rim.coverage;
            color = {rim.color[0], rim.color[1], rim.color[2], 0.0f};
            const double radians = static_cast<double>(rim.azimuth) * std::numbers::pi / 180.0;
            // Azimuth 0 gives (0, 1) and azimuth 90 gives (1, 0), so the angle is measured from
            // the second axis towards the first.
            direction = {static_cast<float>(std::sin(radians)), static_cast<float>(std::cos(radians)), 0.0f, 0.0f};
        }
    }
    uniforms.rim = values;
    uniforms.rim_color = color;
    uniforms.rim_direction = direction;
}

// Uses the environment's first directional light as the key.
std::array<float, 3> ResolvePicaEnvironmentKeyColor(const PicaEnvironmentLighting& environment,
                                                    const PicaSceneDirectionalLights* lights) {
    return ResolvePicaEnvironmentKeyColor(environment.directionalLights[0].color, environment, lights);
}

std::array<float, 3> ResolvePicaEnvironmentKeyColor(const std::array<float, 3>& key,
                                                    const PicaEnvironmentLighting& environment,
                                                    const PicaSceneDirectionalLights* lights) {
    // An authored key direction, or a scene without directional lights, leaves the key colour
    // untouched by the scene.
    if (lights == nullptr || environment.keyLightDirection == KeyLightDirection::Authored || lights->count == 0) {
        return key;
    }
    const PicaSceneDirectionalLight* main = FindPicaSceneMainDirectional(*lights);
    // The scene has lights but no main one, so the key goes black instead of falling back to its
    // own colour.
    if (main == nullptr) {
        return {};
    }
    const float horizon = PicaSceneDirectHorizon(*main, lights->referenceDirection);
    std::array<float, 3> color{};
    for (std::size_t c = 0; c < 3; ++c) {
        // The key acts as a tint on the scene light: a key of 0.8, a light of 0.5 and a horizon of
        // 0.5 give 0.2. Negative light components count as 0.
        color[c] = key[c] * std::max(main->color[c], 0.0f) * horizon;
    }
    return color;
}

void AssignPicaSurfaceWater(PicaSurfaceLightingUniforms& uniforms, const PicaSurfaceWaterRequest& request) {
    // Without a view nothing is written, so the uniforms keep whatever water values they had.
    if (request.view == nullptr) {
        return;
    }
    const std::array<float, 3>& low = request.boundsMinimum;
    const std::array<float, 3>& high = request.boundsMaximum;
    // At most 64 candidates: kept on the stack, as this runs for every draw near water.
    std::array<ChosenWater, kPicaSceneWaterBodyCapacity> candidates{};
    std::size_t candidateCount = 0;
    if (request.bodies != nullptr) {
        const std::uint32_t count = std::min(request.bodies->count, kPicaSceneWaterBodyCapacity);
        for (std::uint32_t i = 0; i < count; ++i) {
            const PicaSceneWaterBody& body = request.bodies->bodies[i];
            // Bounds from 10 to 12 in height accept water between 6 and 16, which keeps surfaces
            // just above or below the draw.
            const bool level =
                body.height >= low[1] - kWaterHeightMargin && body.height <= high[1] + kWaterHeightMargin;
            // The comparisons include the edges, so a body that merely touches the bounds still
            // qualifies, with an area of 0.
            const bool overlaps =
                body.minX <= high[0] && body.maxX >= low[0] && body.minZ <= high[2] && body.maxZ >= low[2];
            if (!level || !overlaps) {
                continue;
            }
            // The width shared by both rectangles: a body from 0 to 10 against bounds from 6 to 20
            // overlaps by 4.
            const float x = std::min(body.maxX, high[0]) - std::max(body.minX, low[0]);
            const float z = std::min(body.maxZ, high[2]) - std::max(body.minZ, low[2]);
            candidates[candidateCount++] = {&body, x * z};
        }
    }
    const auto chosen = std::span(candidates).first(candidateCount);
    // Largest overlap first, as just the first four are kept. Being stable, the sort leaves equal
    // areas in list order, so the choice does not change between otherwise identical draws.
    std::stable_sort(chosen.begin(), chosen.end(),
                     [](const ChosenWater& a, const ChosenWater& b) { return a.area > b.area; });
    const std::size_t used = std::min(chosen.size(), kWaterBodyLimit);
    Float4 heights{};
    // Footprints past the used count are left as they were; the count inside the mode value tells
    // how many apply.
    for (std::size_t i = 0; i < used; ++i) {
        const PicaSceneWaterBody& body = *chosen[i].body;
        uniforms.water_footprints[i] = {body.minX, body.minZ, body.maxX, body.maxZ};
        heights[i] = body.height;
    }
    uniforms.water_heights = heights;
    const std::array<float, 16>& view = request.view->worldToView;
    // Catalogue water with three bodies gives 11, and ordinary surfaces with three give 3.
    const float mode = (request.catalogWater ? kWholeWaterMode : 0.0f) + static_cast<float>(used);
    uniforms.water_view_translation = {view[12], view[13], view[14], mode};
    uniforms.water_optics = kWaterOptics;
    // Wrapped in double before narrowing, so a long-running clock does not lose its fractions in a
    // float: 3605.25 becomes 5.25. Negative times count as 0.
    const double time = std::fmod(std::max(request.clockSeconds, 0.0), kWaterClockWrapSeconds);
    uniforms.water_ripples = {static_cast<float>(time), 1.0f, 1.0f, kNoFallLanding};
    // Copies as many rings as fit; entries after the last copied one are not cleared.
    const std::size_t rings = std::min(request.rings.size(), uniforms.water_rings.size());
    std::copy_n(request.rings.begin(), rings, uniforms.water_rings.begin());
}

// Returns one bit per light slot whose world direction matches the shadow direction. Lights in
// slots 0 and 2 that both match give a mask of 5, whatever their order in the list.
std::uint16_t ResolvePicaSurfaceDirectionalShadowMask(std::span<const PicaSurfaceShadowLight> lights,
                                                      const std::array<float, 16>& viewToWorld,
                                                      const std::array<float, 3>& shadowDirection) {
    const float shadowLength2 = shadowDirection[0] * shadowDirection[0] + shadowDirection[1] * shadowDirection[1] +
                                shadowDirection[2] * shadowDirection[2];
    // A direction this short or not finite cannot be normalised meaningfully, so no light matches
    // it.
    if (!std::isfinite(shadowLength2) || shadowLength2 <= 1e-6f || lights.empty()) {
        return 0;
    }
    const float shadowLength = std::sqrt(shadowLength2);
    const float inverseShadowLength = 1.0f / shadowLength;
    const std::array<float, 3> unitShadow{shadowDirection[0] * inverseShadowLength,
                                          shadowDirection[1] * inverseShadowLength,
                                          shadowDirection[2] * inverseShadowLength};
    // Most lights point well away from the shadow light, and the exact test (a double-precision transform,
    // a normalisation and a division per light) showed in every receiving draw's cost. A float transform
    // and a division-free comparison rule those out first: it errs by at most 2e-4 in cosine while the
    // matrix does not shrink the light's direction by more than kRejectConditioning against its size, so
    // ruling out below 0.998 never drops a light the exact test keeps.
    const auto read = lights.first(std::min(lights.size(), kPicaSurfaceShadowReceiverLightLimit));
    std::uint16_t mask = 0;
    // Visits the set bits from the lowest up; toTest & (toTest - 1) clears the one just handled,
    // so ruled-out lights cost nothing here.
    for (std::uint32_t toTest = PicaSurfaceShadowLightsToTest(read, viewToWorld, unitShadow); toTest != 0;
         toTest &= toTest - 1) {
        const PicaSurfaceShadowLight& light = read[static_cast<std::size_t>(std::countr_zero(toTest))];
        const std::array<float, 3> world = Wexor::TransformPicaLightDirectionToWorld(light.direction, viewToWorld);
        const float length2 = world[0] * world[0] + world[1] * world[1] + world[2] * world[2];
        if (!std::isfinite(length2) || length2 <= 1e-6f) {
            continue;
        }
        // Divides by both lengths because neither vector is normalised here; the cosine then does
        // not depend on their scale.
        const float cosine =
            (world[0] * shadowDirection[0] + world[1] * shadowDirection[1] + world[2] * shadowDirection[2]) /
            (std::sqrt(length2) * shadowLength);
        // A cosine of 0.999 allows about 2.6 degrees between the two directions. The filter's
        // limit of 0.998 is looser, so borderline lights are still decided here.
        if (cosine >= 0.999f) {
            mask = static_cast<std::uint16_t>(mask | (1u << light.slot));
        }
    }
    return mask;
}

std::optional<PicaSurfaceShadowReceiverBinding> BuildPicaSurfaceShadowReceiverBinding(
    const PicaSurfaceShadowReceiverRequest& request) {
    // An installed builder answers before the request is examined, so it also receives requests
    // without history.
    if (const PicaSurfaceShadowReceiverBindingBuilder& builder = BindingBuilder()) {
        return builder(request);
    }
    PicaSurfaceShadowReceiverBinding binding;
    const PicaDirectionalShadowHistoryState* history = request.history;
    // Without a usable shadow history the default binding is returned, with neither mode nor bytes
    // set here.
    if (history == nullptr || history->frameId == 0 || history->displayedLayout.levelCount == 0) {
        return binding;
    }
    const std::uint16_t mask =
        ResolvePicaSurfaceDirectionalShadowMask(request.lights, request.viewToWorld, history->lightDirection);
    if (mask == 0) {
        // Shadow history exists but no light of this draw matches it, so the mode is set and no
        // receiver bytes are packed.
        binding.mode = 3;
        return binding;
    }
    binding.mode = 4;
    // The mask travels as a float, which holds every 16-bit integer exactly.
    PackPicaDirectionalShadowReceiverBytes(request.viewToWorld, *history, static_cast<float>(mask), binding.bytes);
    std::uint32_t extentW = 0;
    // Reads the fourth component of extent back from the packed bytes as an integer, so the flags
    // follow what was actually packed. Copying the bytes avoids an unaligned or wrongly typed
    // read.
    std::memcpy(&extentW,
                binding.bytes.data() + offsetof(PicaDirectionalShadowReceiverUniforms, extent) + 3 * sizeof(extentW),
                sizeof(extentW));
    // Bit 0 is set whenever receiver data is packed, and bit 1 repeats bit 1 of the extent word: 6
    // gives flags 3, and 4 gives flags 1.
    binding.flags = 1u | ((extentW & 2u) != 0 ? 2u : 0u);
    return binding;
}

// Passing an empty builder brings back the normal path.
void SetPicaSurfaceShadowReceiverBindingBuilderForTesting(PicaSurfaceShadowReceiverBindingBuilder builder) {
    BindingBuilder() = std::move(builder);
}

}  // namespace Frelk::RendererDuomar
