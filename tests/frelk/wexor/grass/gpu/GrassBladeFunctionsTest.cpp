// The blade programs' functions run for real on lavapipe (a compute dispatch of the very function texts the
// programs are built from) against CPU transcriptions of their rules, and the lighting, PICA depth and fog
// against the renderer's CPU evaluations. Terms that hash a sine (blade variation, tuft sub-blades)
// amplify a last-bit difference of the sine by 4.4e4, so those cases are compared more loosely; every
// other value within 1e-5.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/culling/GrassStableVisibility.h"
#include "frelk/wexor/grass/gpu/GrassBladeRecords.h"
#include "frelk/wexor/grass/gpu/GrassBladeShaders.h"
#include "frelk/wexor/grass/scene/GrassShadingEnvironment.h"
#include "frelk/wexor/shaders/PicaToonShaderLibrary.h"
#include "tests/support/vulkan/GlslCompiler.h"
#include "tests/support/vulkan/OffscreenVulkanRunner.h"

namespace Frelk::Wexor {
namespace {

using wexor::test::vulkan::CompilesToValidSpirv;
using wexor::test::vulkan::ComputeDispatch;
using wexor::test::vulkan::OffscreenVulkanRunner;
using wexor::test::vulkan::ShaderStage;
using wexor::test::vulkan::TargetEnvironment;

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;

// The two sizes are repeated as the literals 12u and 2u in kPureMain, so changing one side alone
// makes the shader read another case's inputs or write over another case's outputs.
constexpr std::uint32_t kInputsPerCase = 12;
constexpr std::uint32_t kOutputsPerCase = 2;

// ---- CPU transcriptions of the blade rules ------------------------------------------------------------

float Fract(float x) {
    // Built on floor, so a negative argument still lands in [0, 1): -0.25 gives 0.75, as GLSL's
    // fract does. The sine hashes below depend on this, since their product is negative about half
    // the time.
    return x - std::floor(x);
}

float Clamp(float x, float lo, float hi) {
    return std::min(std::max(x, lo), hi);
}

// Returns the centre line offset in units of blade height, with the twist angle in the fourth
// component. The shape slots are curve, droop, variation and twist. For t 0.5, axis (0.6, 0.8) and
// shape (0.4, 0.2, 0, 0), t2 is 0.25 and the curve reaches 0.1, so the result is (0.06, 0.475,
// 0.08, 0).
Vec4 BladeShape(float t, float phase, Vec2 axis, Vec4 shape) {
    const float random = Fract(std::sin(phase * 12.9898f + 4.1414f) * 43758.5453f);
    // Remaps the hash from [0, 1) to [-1, 1), so variation turns and stretches a blade either way
    // around its nominal shape. With shape[2] at 0 the turn, the curve change and the side wave
    // vanish, and only the twist still depends on r.
    const float r = 2.0f * random - 1.0f;
    const float angle = r * shape[2] * 3.14159265f;
    const Vec2 direction = {std::cos(angle) * axis[0] - std::sin(angle) * axis[1],
                            std::sin(angle) * axis[0] + std::cos(angle) * axis[1]};
    const Vec2 side = {-direction[1], direction[0]};
    const float curve = shape[0] * (1.0f + r * shape[2]);
    const float t2 = t * t;
    // The factor t2 holds the side wave at zero at the root, as it does for the curve and the
    // twist, so the blade stays attached to its root point whatever the phase.
    const float wave = 0.35f * shape[2] * std::sin(3.14159265f * t + phase) * t2;
    return {direction[0] * curve * t2 + side[0] * wave, t - shape[1] * t2 * t,
            direction[1] * curve * t2 + side[1] * wave, shape[3] * r * t2};
}

// Smoothstep from start to end that turns into a hard step when the range is empty or inverted,
// which also keeps the division away from zero. Distance 0.6 in 0.5 to 0.7 gives t 0.5 and weight
// 0.5; distance 0.9 with both ends at 0.5 gives 1.
float TuftWeight(float d, float start, float end) {
    const float t = start < end ? Clamp((d - start) / (end - start), 0.0f, 1.0f) : (d >= start ? 1.0f : 0.0f);
    return t * t * (3.0f - 2.0f * t);
}

// This is the average of the growth term in TuftCoverage when the choice is spread evenly over [0,
// 1): integrating (w - c) / (1 - c) for c from 0 to w gives w + (1 - w) * ln(1 - w). A weight of
// 0.3 gives about 0.0503. The exit at w >= 1 keeps the logarithm away from zero.
float MeanGrowth(float w) {
    if (w <= 0.0f) return 0.0f;
    if (w >= 1.0f) return 1.0f;
    // For small w the closed form subtracts two nearly equal numbers and loses its digits in
    // float. The series w^2/2 + w^3/6 + w^4/12 + w^5/20 avoids that; at w 0.004 the answer is only
    // about 8e-6.
    if (w < 0.01f) return w * w * (0.5f + w * (1.0f / 6.0f + w * (1.0f / 12.0f + 0.05f * w)));
    return w + (1.0f - w) * std::log(1.0f - w);
}

float RetentionScale(float w, float blades, float density) {
    return (1.0f + (density - 1.0f) * w) / (1.0f + (blades - 1.0f) * MeanGrowth(w));
}

// Turns v into a 24-bit integer before hashing. Multiplying by 2^24 is exact in float, so the cast
// only drops bits below that step: 0.5 becomes 8388608. The input must not be negative, as the
// conversion to unsigned is then undefined.
float LodChoice(float v) {
    return GrassStableVisibilityValue(static_cast<std::uint32_t>(v * 16777216.0f));
}

// Three joined pieces: full retention up to start, a quartic fall to `far` at n = 1, then an
// inverse square tail. They meet without a jump, since q is 0 at n = 1 and both sides give `far`.
// With start 0.35 and far 0.4, n 0.32 keeps 1 and n 1.44 keeps 0.4 / 2.0736, about 0.193.
float DensityRetention(float n, float start, float far) {
    if (n <= start) return 1.0f;
    if (n > 1.0f) return far / (n * n);
    const float q = Clamp((1.0f - n) / std::max(1.0f - start, 1e-6f), 0.0f, 1.0f);
    return far + (1.0f - far) * q * q * q * q;
}

// A blade whose value v lies above the retention is gone, and one just below it is partly faded.
// The band is also limited to 1 - retention, so it shrinks away as retention nears 1 and meets the
// full-visibility exit. Retention 0.4, v 0.35 and softness 0.25 give a band of 0.1 and a fade of
// 0.5.
float VisibilityFade(float retention, float v, float softness) {
    if (retention <= 0.0f || v > retention) return 0.0f;
    if (softness <= 0.0f || retention >= 1.0f) return 1.0f;
    return TuftWeight(retention - v, 0.0f, std::min(retention * softness, 1.0f - retention));
}

// Covered, and the smallest margin of any sub-blade test (how far from flipping the answer is).
std::pair<bool, float> TuftCovered(Vec4 sample, float blades, float spread) {
    // Undoes the last line of TuftCoverage to get the growth back from the coverage in sample[2].
    // Coverage 2.5 with 4 blades and spread 0.6 gives 1.5 / 1.8, about 0.83; coverage 1 gives 0,
    // which stacks the sub-blades on the centre at full height. The floor on the divisor covers a
    // single blade or zero spread.
    const float weight = (sample[2] - 1.0f) / std::max((blades - 1.0f) * spread, 1e-6f);
    // Scales the position across the quad, -1 to 1, by the coverage, so x is measured in half
    // widths of a single blade, the same unit as the centres below.
    const float x = sample[0] * sample[2];
    bool covered = false;
    float margin = 1e9f;
    for (int i = 0; i < static_cast<int>(blades); ++i) {
        const float seed = Fract(std::sin(static_cast<float>(i) * 17.17f + sample[3] * 6.2831853f) * 43758.5453f);
        // At weight 0 each sub-blade is as tall as the whole blade; at weight 1 its height lies
        // between 0.75 and 1 depending on the seed. Blending by weight lets a tuft grow out of one
        // blade without a jump.
        const float height = 1.0f + (0.75f + 0.25f * seed - 1.0f) * weight;
        const float y = sample[1] / height;
        // Spaces the sub-blades evenly around the middle and adds a lean that grows with y
        // squared. At weight 1 with 4 blades and spread 0.6 the roots sit at -1.8, -0.6, 0.6 and
        // 1.8, so the outer edge is at 2.8, exactly the coverage 1 + 3 * 0.6.
        const float centre =
            (static_cast<float>(i) - 0.5f * (blades - 1.0f)) * 2.0f * weight * spread + (seed - 0.5f) * y * y * weight;
        // A sub-blade is a triangle with half width 1 at its root and 0 at its tip, so `inside` is
        // the distance left to its sloping edge. The margin also counts the distance to the tip,
        // the second test that could flip.
        const float inside = (1.0f - y) - std::fabs(x - centre);
        margin = std::min({margin, std::fabs(inside), std::fabs(1.0f - y)});
        covered = covered || (y <= 1.0f && inside >= 0.0f);
    }
    return {covered, margin};
}

// A tuft starts to widen once the weight passes its own hashed choice and is fully grown at weight
// 1, so neighbouring tufts change at different distances. The result multiplies the blade's half
// width: 1 while ungrown, 1 + (blades - 1) * spread when full. RetentionScale makes up for this
// growth on average.
float TuftCoverage(float weight, float stable, float blades, float spread) {
    const float choice = LodChoice(stable);
    const float growth = Clamp((weight - choice) / std::max(1.0f - choice, 1e-6f), 0.0f, 1.0f);
    return 1.0f + (blades - 1.0f) * growth * spread;
}

// Returns plane, height fraction and side. A tuft plane is a quad of 4 vertices with sides -1, 1,
// 1, -1 going round it. A blade plane has a left and right vertex per row plus one tip, so 3
// segments make 7 vertices: vertex 6 is the tip of plane 0 and vertex 7 the first root vertex of
// plane 1.
Vec3 IndexedVertex(std::uint32_t vertex, std::uint32_t segments, bool tuft) {
    if (tuft) {
        const std::uint32_t local = vertex % 4;
        return {static_cast<float>(vertex / 4), local >= 2 ? 1.0f : 0.0f, (local == 0 || local == 3) ? -1.0f : 1.0f};
    }
    const std::uint32_t perPlane = 2 * segments + 1;
    const std::uint32_t local = vertex % perPlane;
    // The last vertex of a plane gets side 0, which puts the tip on the centre line. Its height
    // needs no special case: with 3 segments, local 6 gives row 6 / 2 = 3, and 3 / 3 = 1.
    const float sign = local == 2 * segments ? 0.0f : (local % 2 == 0 ? -1.0f : 1.0f);
    return {static_cast<float>(vertex / perPlane), static_cast<float>(local / 2) / static_cast<float>(segments), sign};
}

// The mode is a float compared at half steps, so 1 to 5 need not arrive exact. Modes 1 and 2 fold
// a negative response with fabs, mode 3 keeps its sign, mode 4 ignores lighting and mode 5 clamps
// the response alone. With appearance 0.3 and response -0.5, modes 1, 2, 3 and 5 give 0.5, 0.8,
// -0.2 and 0.
Vec3 Recompose(Vec4 appearance, Vec3 raw, Vec3 directional, float visibility) {
    Vec3 result{};
    const float mode = appearance[3];
    for (int c = 0; c < 3; ++c) {
        // Takes away just the shadowed share of the directional light. This can go below zero: raw
        // 0.2 with directional 0.7 and visibility 0 leaves -0.5, which is why the modes differ in
        // how they treat the sign.
        float response = raw[c] - directional[c] * (1.0f - visibility);
        if (mode > 4.5f) {
            result[c] = Clamp(response, 0.0f, 1.0f);
        } else if (mode > 3.5f) {
            result[c] = appearance[c];
        } else {
            if (mode < 2.5f) response = std::min(std::fabs(response), 1.0f);
            result[c] = mode < 1.5f ? response : std::min(appearance[c] + response, 1.0f);
        }
    }
    return result;
}

// Rounds to the nearest of 256 levels, as an 8-bit colour channel would store it; 0.45 becomes 115
// / 255, about 0.451.
float Quantize(float v) {
    return std::floor(Clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f) / 255.0f;
}

// With response[3] set, the lighting is rounded first, then the product, and only then is the
// scale applied, so the order decides the last digits. Base 0.52 and lighting 0.45 give 115 / 255,
// then 60 / 255, and scale 4 gives about 0.941. Scaling before rounding would give other steps.
Vec3 NativeMaterial(Vec3 base, Vec3 lighting, std::array<std::uint32_t, 4> response) {
    Vec3 result{};
    for (int c = 0; c < 3; ++c) {
        result[c] =
            response[3] == 0
                ? Quantize(base[c] * lighting[c])
                : Clamp(Quantize(base[c] * Quantize(lighting[c])) * static_cast<float>(response[2]), 0.0f, 1.0f);
    }
    return result;
}

// Gives the horizontal bend as a fraction of blade height, made of a part along the wind and a
// smaller part across it. detail[3] is the on switch and detail[2] the longest bend. The time
// comes from the last argument; directionTime[2] is not read here.
Vec2 Wind(Vec4 directionTime, Vec4 primary, Vec4 detail, Vec3 p, float phase, float time) {
    if (detail[3] <= 0.5f) return {0.0f, 0.0f};
    const Vec2 d = {directionTime[0], directionTime[1]};
    const Vec2 lateral = {-d[1], d[0]};
    // Position along the wind direction shifts the phase, so waves travel across the field instead
    // of moving the blades in step. The random phase, scaled by detail[1], then breaks up blades
    // that stand in the same row.
    const float spatial = (p[0] * d[0] + p[2] * d[1]) * 0.01f * primary[1];
    const float randomPhase = phase * Clamp(detail[1], 0.0f, 1.0f);
    const float wave = std::sin(time * primary[0] + spatial + randomPhase);
    const float gust =
        0.5f + 0.5f * std::sin(time * primary[3] * 6.28318530718f + spatial * 0.21f + randomPhase * 0.37f);
    const float turbulence =
        std::sin(time * (primary[0] * 1.71f + 0.31f) - p[0] * 0.017f + p[2] * 0.013f + randomPhase * 2.13f);
    // The wave lowers the factor to 0.25 at least while the gust amount is not negative, so with a
    // positive strength blades sway around a downwind lean and don't swing back past upright.
    const float along = directionTime[3] * (0.55f + 0.30f * wave + 0.45f * gust * primary[2]);
    const float across = directionTime[3] * detail[0] * turbulence * 0.35f;
    Vec2 bend = {d[0] * along + lateral[0] * across, d[1] * along + lateral[1] * across};
    const float length = std::hypot(bend[0], bend[1]);
    // Shortens the bend to the maximum and keeps its direction. The second test keeps the division
    // away from a zero length when the maximum itself is 0.
    if (length > detail[2] && length > 1e-6f) {
        bend = {bend[0] * detail[2] / length, bend[1] * detail[2] / length};
    }
    return bend;
}

// Holds one argument set for grass_blade_position. `h` runs from 0 at the root to 1 at the tip,
// `sign` is -1, 0 or 1 across the width, `bend` is a fraction of the height, `plane` is an index
// while `planes` is the count, and `coverage` matters only for tufts.
struct BladePoint {
    Vec3 root;
    float height;
    Vec2 bend;
    float halfWidth;
    float phase;
    Vec2 axis;
    float h;
    float sign;
    Vec3 eye;
    float windTime;
    Vec4 shape;
    Vec4 windDirectionTime;
    Vec4 windPrimary;
    Vec4 windDetail;
    std::uint32_t plane;
    bool tuft;
    std::uint32_t planes;
    float coverage;
};

// Starts from the root, adds the curved centre line, then the wind and stored bend, then the step
// sideways along the width axis. Height changes only through the shape, since bend and width act
// on x and z.
Vec3 BladePosition(const BladePoint& b) {
    const float axisLength = std::hypot(b.axis[0], b.axis[1]);
    const Vec2 normalized = axisLength > 1e-6f ? Vec2{b.axis[0] / axisLength, b.axis[1] / axisLength} : Vec2{1, 0};
    Vec2 axis = normalized;
    // A single plane is turned so that its width axis is at right angles to the horizontal line
    // from eye to root. Root (120, -35) and eye (0, 300) in x and z give delta (120, -335) and
    // axis of about (-0.941, -0.337). Directly below the eye there is no such line, so (1, 0) is
    // used.
    if (b.planes == 1) {
        const Vec2 delta = {b.root[0] - b.eye[0], b.root[2] - b.eye[2]};
        const float length = std::hypot(delta[0], delta[1]);
        axis = length > 1e-6f ? Vec2{delta[1] / length, -delta[0] / length} : Vec2{1, 0};
    }
    // The second plane stands at a right angle to the first, giving a cross when seen from above.
    if (b.plane == 1) axis = {-axis[1], axis[0]};
    // Grows from 0 at the root to exactly 1 at the tip, so the tip takes the full bend; at h 0.5
    // it is 0.4125.
    const float bendFactor = b.h * (0.65f + 0.35f * b.h);
    // A blade narrows in a straight line toward a quarter of its width and closes to a point at h
    // 1; at h 0.5 the factor is 0.625. A tuft keeps its full coverage at both ends, because its
    // quad must hold the sub-blades that TuftCovered cuts out of it.
    const float widthFactor = b.tuft ? b.coverage : (b.h >= 1.0f ? 0.0f : 1.0f - 0.75f * b.h);
    const Vec2 wind = Wind(b.windDirectionTime, b.windPrimary, b.windDetail, b.root, b.phase, b.windTime);
    Vec2 bend = {wind[0] + b.bend[0], wind[1] + b.bend[1]};
    const float length = std::hypot(bend[0], bend[1]);
    // Wind is already limited on its own, but adding the stored bend can pass the maximum again,
    // so the sum is limited a second time. This must come before the scaling by height, as the
    // maximum is a fraction of height.
    if (length > b.windDetail[2] && length > 1e-6f) {
        bend = {bend[0] * b.windDetail[2] / length, bend[1] * b.windDetail[2] / length};
    }
    bend = {bend[0] * b.height, bend[1] * b.height};
    // Uses the blade's own axis, not the one turned toward the camera or to the second plane. The
    // centre line therefore stays put when the camera moves and is shared by crossed planes.
    const Vec4 shape = BladeShape(b.h, b.phase, normalized, b.shape);
    if (!b.tuft) {
        const float c = std::cos(shape[3]);
        const float s = std::sin(shape[3]);
        axis = {c * axis[0] - s * axis[1], s * axis[0] + c * axis[1]};
    }
    Vec3 point = {b.root[0] + shape[0] * b.height, b.root[1] + shape[1] * b.height, b.root[2] + shape[2] * b.height};
    point[0] += bend[0] * bendFactor + axis[0] * b.halfWidth * widthFactor * b.sign;
    point[2] += bend[1] * bendFactor + axis[1] * b.halfWidth * widthFactor * b.sign;
    return point;
}

// ---- the dispatch ------------------------------------------------------------------------------------

constexpr const char* kPureMain = R"GLSL(
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 0) readonly buffer Inputs { vec4 v[]; } inputs;
layout(std430, set = 0, binding = 1) buffer Outputs { vec4 o[]; } outputs;

void main() {
    uint c = gl_WorkGroupID.x;
    uint b = c * 12u;
    vec4 a[12];
    for (uint i = 0u; i < 12u; ++i) {
        a[i] = inputs.v[b + i];
    }
    vec4 r0 = vec4(0.0);
    vec4 r1 = vec4(0.0);
    uint kind = uint(a[0].x);
    if (kind == 0u) {
        float twist;
        r0.xyz = grass_blade_shape(a[1].x, a[1].y, a[1].zw, a[2], twist);
        r0.w = twist;
    } else if (kind == 1u) {
        r0 = vec4(grass_tuft_weight(a[1].x, a[1].y, a[1].z), grass_density_retention(a[2].x, a[2].y, a[2].z),
                  grass_visibility_fade(a[3].x, a[3].y, a[3].z), grass_lod_choice(a[1].w));
    } else if (kind == 2u) {
        r0 = vec4(grass_tuft_covered(a[1], a[2].x, a[2].y) ? 1.0 : 0.0, grass_tuft_mean_growth(a[2].z),
                  grass_tuft_retention_scale(a[2].z, a[2].x, a[2].w), grass_tuft_coverage(a[3].x, a[3].y, a[2].x, a[2].y));
    } else if (kind == 3u) {
        uint plane;
        float h;
        float width_sign;
        grass_indexed_vertex(uint(a[1].x), uint(a[1].y), a[1].z > 0.5, plane, h, width_sign);
        r0 = vec4(float(plane), h, width_sign, 0.0);
    } else if (kind == 4u) {
        r0.rgb = pica_surface_recompose(a[1], a[2].rgb, a[3].rgb, a[2].w);
    } else if (kind == 5u) {
        vec4 directions[3] = vec4[3](a[3], a[4], a[5]);
        vec4 diffuse[3] = vec4[3](a[6], a[7], a[8]);
        vec4 ambient[3] = vec4[3](a[9], a[10], a[11]);
        vec3 ambient_response;
        r0.rgb = grass_vertex_lighting(a[1], directions, diffuse, ambient, a[2].xyz, ambient_response);
        r1.rgb = ambient_response;
    } else if (kind == 6u) {
        r0.xyz = grass_blade_position(a[1].xyz, a[1].w, a[2].xy, a[2].z, a[2].w, a[3].xy, a[4].xyz, a[4].w, a[3].z,
                                      a[3].w, a[9].w, uint(a[9].x), a[9].y > 0.5, uint(a[9].z), a[5], a[6], a[7], a[8]);
    } else if (kind == 7u) {
        r0.rgb = grass_native_material_rgb(a[1].rgb, a[2].rgb, uvec4(a[3]));
    }
    outputs.o[c * 2u] = r0;
    outputs.o[c * 2u + 1u] = r1;
}
)GLSL";

// Expects environment_state to be declared by the text placed before it. Two record fields carry
// test inputs instead of their usual content: camera_position holds fog depth, z / w, 1 / w and
// the native flag, and wind_primary holds the depth state. In the reversed mode the fog depth is
// mirrored before the lookup.
constexpr const char* kRecordMain = R"GLSL(
layout(local_size_x = 1) in;
layout(std430, set = 0, binding = 1) buffer Outputs { vec4 o[]; } outputs;

void main() {
    uint c = gl_WorkGroupID.x;
    vec4 fog = environment_state.records[c].camera_position;
    vec4 depth_state = environment_state.records[c].wind_primary;
    float mode = environment_state.records[c].color_and_mode.w;
    float fog_depth = mode > 1.5 ? 1.0 - fog.x : fog.x;
    float resolved = grass_resolved_depth(depth_state, uint(fog.w), fog.y, fog.z);
    outputs.o[c] = vec4(grass_fog_factor(c, fog_depth), clamp(resolved, 0.0, 1.0), 0.0, 0.0);
}
)GLSL";

// Slots left unset are zero, so they reach the shader as zeros. The inputs are copied byte for
// byte into a std430 vec4 array, which works because a Vec4 is four packed floats, 16 bytes.
struct Case {
    std::array<Vec4, kInputsPerCase> inputs{};
    std::array<Vec4, kOutputsPerCase> expected{};
    float tolerance = 1e-5f;
    int compared = 4;  // components of r0 compared (and of r1 when `both`)
    bool both = false;
    std::string name;
};

class GrassBladeFunctions : public ::testing::Test {
protected:
    // A failed assertion here keeps googletest from running the test body, so Run can rely on a
    // non-null runner.
    void SetUp() override {
        WEXOR_REQUIRE_LAVAPIPE("frelk_grass_blade_functions_lavapipe");
        std::string error;
        runner_ = OffscreenVulkanRunner::Create(&error);
        ASSERT_NE(runner_, nullptr) << error;
    }

    // Each group handles one case, as the shaders have a local size of 1 and use gl_WorkGroupID.x
    // as the case index. EXPECT is used because ASSERT needs a void function. If the output comes
    // back short, the returned values stay zero.
    std::vector<float> Run(const std::string& source, const std::vector<std::byte>& input, std::uint32_t groups,
                           std::size_t outputFloats) {
        ComputeDispatch dispatch;
        EXPECT_TRUE(CompilesToValidSpirv(source, ShaderStage::Compute, "grass_blade_functions.comp",
                                         &dispatch.compute_spirv, TargetEnvironment::Vulkan1_1));
        dispatch.group_count = groups;
        dispatch.input_data = input;
        dispatch.output_size = outputFloats * sizeof(float);
        std::vector<std::byte> output;
        std::string error;
        EXPECT_TRUE(runner_->Dispatch(dispatch, output, &error)) << error;
        std::vector<float> values(outputFloats);
        if (output.size() >= values.size() * sizeof(float)) {
            std::memcpy(values.data(), output.data(), values.size() * sizeof(float));
        }
        return values;
    }

    void RunPure(const std::vector<Case>& cases) {
        // GLSL wants the version line first and functions declared before use, so the main that
        // calls them goes last.
        std::string source = "#version 450\n";
        source += GrassBladeShapeShaderText();
        source += GrassTuftLodShaderText();
        source += GrassIndexedVertexShaderText();
        source += PicaSurfaceRecomposeShaderText();
        source += GrassBladeGeometryShaderText();
        source += kPureMain;
        std::vector<std::byte> input(cases.size() * sizeof(Case::inputs));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            std::memcpy(input.data() + i * sizeof(Case::inputs), cases[i].inputs.data(), sizeof(Case::inputs));
        }
        const std::vector<float> output =
            Run(source, input, static_cast<std::uint32_t>(cases.size()), cases.size() * kOutputsPerCase * 4);
        // Eight floats per case: two vec4 outputs. Component 2 of the second output of case 3 is
        // therefore at 3 * 8 + 4 + 2 = 30.
        ASSERT_EQ(output.size(), cases.size() * 8);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            for (int o = 0; o < (c.both ? 2 : 1); ++o) {
                for (int k = 0; k < c.compared; ++k) {
                    EXPECT_NEAR(output[i * 8 + o * 4 + k], c.expected[o][k], c.tolerance)
                        << c.name << " output " << o << " component " << k;
                }
            }
        }
    }

    std::unique_ptr<OffscreenVulkanRunner> runner_;
};

// Stores the branch number for kPureMain in the first slot as a float; small whole numbers survive
// the trip to uint exactly.
Case Make(float kind, std::string name) {
    Case c;
    c.inputs[0] = {kind, 0, 0, 0};
    c.name = std::move(name);
    return c;
}

TEST_F(GrassBladeFunctions, ShapeLodTuftsVerticesAndRecompositionMatchTheirRules) {
    std::vector<Case> cases;
    // Blade shape: without variation the random stream drops out (exact); with it, compared loosely.
    for (const auto& [t, phase, shape, loose] : std::vector<std::tuple<float, float, Vec4, bool>>{
             {0.0f, 0.3f, {0.4f, 0.2f, 0.0f, 0.0f}, false},
             {0.5f, 1.7f, {0.4f, 0.2f, 0.0f, 0.0f}, false},
             {1.0f, 2.9f, {0.8f, 0.35f, 0.0f, 0.0f}, false},
             {0.7f, 0.9f, {0.5f, 0.1f, 0.3f, 0.6f}, true},
         }) {
        Case c = Make(0, "shape t=" + std::to_string(t));
        const Vec2 axis = {0.6f, 0.8f};
        c.inputs[1] = {t, phase, axis[0], axis[1]};
        c.inputs[2] = shape;
        c.expected[0] = BladeShape(t, phase, axis, shape);
        c.tolerance = loose ? 2e-2f : 1e-5f;
        cases.push_back(c);
    }
    // LOD weights, retention and fade, and the LOD choice hash.
    for (const Vec4& p : std::vector<Vec4>{{0.2f, 0.5f, 0.7f, 0.123f},
                                           {0.6f, 0.5f, 0.7f, 0.5f},
                                           {0.9f, 0.5f, 0.5f, 0.999f},
                                           {0.3f, 0.5f, 0.5f, 0.0f}}) {
        Case c = Make(1, "lod d=" + std::to_string(p[0]));
        c.inputs[1] = p;
        // The factor 1.6 turns the four distances into 0.32, 0.96, 1.44 and 0.48, which reach the
        // flat part, the quartic and the inverse square tail of DensityRetention.
        c.inputs[2] = {p[0] * 1.6f, 0.35f, 0.4f, 0.0f};
        // Retentions of 0.4, 0.6, 0.75 and 0.45 meet v values of 0.0984, 0.4, 0.7992 and 0, so the
        // third row is faded out and the others are fully visible.
        c.inputs[3] = {0.3f + p[0] * 0.5f, p[3] * 0.8f, 0.25f, 0.0f};
        c.expected[0] = {TuftWeight(p[0], p[1], p[2]), DensityRetention(p[0] * 1.6f, 0.35f, 0.4f),
                         VisibilityFade(0.3f + p[0] * 0.5f, p[3] * 0.8f, 0.25f), LodChoice(p[3])};
        cases.push_back(c);
    }
    // Tuft growth and retention (exact) and coverage (its sub-blade seeds are sine hashes: only samples
    // clear of a sub-blade's edge are compared).
    for (const float w : {0.0f, 0.004f, 0.3f, 0.999f, 1.0f}) {
        for (const Vec4& sample : std::vector<Vec4>{{1.0f, 0.2f, 2.5f, 0.4f},
                                                    {-1.0f, 0.6f, 3.0f, 1.3f},
                                                    {1.0f, 0.95f, 1.5f, 2.2f},
                                                    {0.0f, 0.1f, 1.0f, 0.7f}}) {
            Case c = Make(2, "tuft w=" + std::to_string(w));
            const float blades = 4.0f;
            const float spread = 0.6f;
            c.inputs[1] = sample;
            c.inputs[2] = {blades, spread, w, 2.5f};
            c.inputs[3] = {w, 0.37f, 0.0f, 0.0f};
            const auto [covered, margin] = TuftCovered(sample, blades, spread);
            c.expected[0] = {covered ? 1.0f : 0.0f, MeanGrowth(w), RetentionScale(w, blades, 2.5f),
                             TuftCoverage(w, 0.37f, blades, spread)};
            // The replacement has coverage 1, hence weight 0 and height 1 for each sub-blade, so
            // the seeds no longer matter and y = 2 lies clear of the tip. The growth, scale and
            // coverage outputs of the case are still compared.
            if (margin < 1e-2f) {
                c.inputs[1] = {0.0f, 2.0f, 1.0f, 0.0f};  // above every sub-blade's tip: never covered
                c.expected[0][0] = 0.0f;
            }
            cases.push_back(c);
        }
    }
    // Indexed vertices of blades and tufts.
    for (const auto& [vertex, segments, tuft] :
         std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>>{{0, 3, false},
                                                                     {1, 3, false},
                                                                     {5, 3, false},
                                                                     {6, 3, false},
                                                                     {7, 3, false},
                                                                     {13, 3, false},
                                                                     {24, 12, false},
                                                                     {25, 12, false},
                                                                     {0, 1, true},
                                                                     {2, 1, true},
                                                                     {3, 1, true},
                                                                     {7, 1, true}}) {
        Case c = Make(3, "vertex " + std::to_string(vertex) + " of " + std::to_string(segments));
        c.inputs[1] = {static_cast<float>(vertex), static_cast<float>(segments), tuft ? 1.0f : 0.0f, 0.0f};
        const Vec3 expected = IndexedVertex(vertex, segments, tuft);
        c.expected[0] = {expected[0], expected[1], expected[2], 0.0f};
        c.compared = 3;
        cases.push_back(c);
    }
    // Recomposition in every mode.
    for (const float mode : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
        for (const float visibility : {0.0f, 0.4f, 1.0f}) {
            Case c = Make(4, "recompose mode " + std::to_string(mode));
            const Vec4 appearance = {0.3f, 0.6f, 0.9f, mode};
            // Red turns negative once the directional part is removed, and green plus its
            // appearance of 0.6 passes 1, so both the sign handling and the upper limit are
            // exercised.
            const Vec3 raw = {0.2f, 0.9f, 0.5f};
            const Vec3 directional = {0.7f, 0.1f, 0.4f};
            c.inputs[1] = appearance;
            c.inputs[2] = {raw[0], raw[1], raw[2], visibility};
            c.inputs[3] = {directional[0], directional[1], directional[2], 0.0f};
            const Vec3 expected = Recompose(appearance, raw, directional, visibility);
            c.expected[0] = {expected[0], expected[1], expected[2], 0.0f};
            c.compared = 3;
            cases.push_back(c);
        }
    }
    // Native material colours, with and without the native response.
    for (const std::array<std::uint32_t, 4>& response :
         std::vector<std::array<std::uint32_t, 4>>{{0, 1, 1, 0}, {0, 1, 2, 1}, {0, 1, 4, 1}}) {
        Case c = Make(7, "material scale " + std::to_string(response[2]));
        // Blue is 196 / 255 after rounding, so a scale of 2 already drives it into the final
        // clamp, while red and green stay below 1 at that scale.
        const Vec3 base = {0.31f, 0.52f, 0.77f};
        const Vec3 lighting = {0.8f, 0.45f, 1.0f};
        c.inputs[1] = {base[0], base[1], base[2], 0.0f};
        c.inputs[2] = {lighting[0], lighting[1], lighting[2], 0.0f};
        c.inputs[3] = {static_cast<float>(response[0]), static_cast<float>(response[1]),
                       static_cast<float>(response[2]), static_cast<float>(response[3])};
        const Vec3 expected = NativeMaterial(base, lighting, response);
        c.expected[0] = {expected[0], expected[1], expected[2], 0.0f};
        c.compared = 3;
        cases.push_back(c);
    }
    RunPure(cases);
}

TEST_F(GrassBladeFunctions, BladePointsBendWithWindAndFaceTheCamera) {
    std::vector<Case> cases;
    // The slot order must match the argument list of branch 6 in kPureMain; a swapped pair still
    // compiles and shows up only as wrong positions.
    const auto add = [&cases](const BladePoint& b, std::string name, float tolerance) {
        Case c = Make(6, std::move(name));
        c.inputs[1] = {b.root[0], b.root[1], b.root[2], b.height};
        c.inputs[2] = {b.bend[0], b.bend[1], b.halfWidth, b.phase};
        c.inputs[3] = {b.axis[0], b.axis[1], b.h, b.sign};
        c.inputs[4] = {b.eye[0], b.eye[1], b.eye[2], b.windTime};
        c.inputs[5] = b.shape;
        c.inputs[6] = b.windDirectionTime;
        c.inputs[7] = b.windPrimary;
        c.inputs[8] = b.windDetail;
        c.inputs[9] = {static_cast<float>(b.plane), b.tuft ? 1.0f : 0.0f, static_cast<float>(b.planes), b.coverage};
        const Vec3 expected = BladePosition(b);
        c.expected[0] = {expected[0], expected[1], expected[2], 0.0f};
        c.compared = 3;
        c.tolerance = tolerance;
        cases.push_back(c);
    };
    BladePoint base{};
    base.root = {120.0f, 4.0f, -35.0f};
    base.height = 30.0f;
    base.bend = {0.05f, -0.1f};
    base.halfWidth = 1.5f;
    base.phase = 2.1f;
    // Length 2 on purpose: a missing normalisation would double the curve offset.
    base.axis = {0.0f, 2.0f};
    base.h = 0.5f;
    base.sign = 1.0f;
    base.eye = {0.0f, 150.0f, 300.0f};
    base.windTime = 3.25f;
    base.shape = {0.3f, 0.15f, 0.0f, 0.0f};
    base.windDirectionTime = {0.8f, 0.6f, 3.25f, 0.4f};
    base.windPrimary = {1.3f, 0.7f, 0.5f, 0.25f};
    base.windDetail = {0.6f, 0.8f, 0.45f, 1.0f};
    base.planes = 1;
    base.coverage = 1.0f;
    // Positions are about 300 units from the origin: 1e-5 relative.
    add(base, "one plane facing the camera", 3e-3f);
    BladePoint crossed = base;
    // Two planes skip the turn toward the camera, so the width axis is the normalised (0, 1)
    // rotated to (-1, 0).
    crossed.planes = 2;
    crossed.plane = 1;
    crossed.sign = -1.0f;
    add(crossed, "second crossed plane", 3e-3f);
    // Worked through, the bend of 2 is cut to 0.45 and times height 30 moves x by 13.5, the droop
    // leaves y at 4 + 0.85 * 30, and the curve moves z by 9. The tip lands at about (133.5, 29.5,
    // -26).
    BladePoint calm = base;
    calm.windDetail[3] = 0.0f;
    calm.bend = {2.0f, 0.0f};  // longer than the maximum bend
    calm.h = 1.0f;
    calm.sign = 0.0f;
    add(calm, "tip without wind, bend clamped", 3e-3f);
    // At h 0 the shape and the bend vanish, which leaves just the width: 1.5 * 2.2 = 3.3 units
    // from the root.
    BladePoint tuft = base;
    tuft.tuft = true;
    tuft.coverage = 2.2f;
    tuft.h = 0.0f;
    add(tuft, "tuft root", 3e-3f);

    // A single-plane blade right under the camera: the width axis is (1, 0), so the first vertex of its
    // root row sits half a width along -x.
    BladePoint under = base;
    under.eye = {base.root[0], 500.0f, base.root[2]};
    under.windDetail[3] = 0.0f;
    under.bend = {0.0f, 0.0f};
    under.h = 0.0f;
    under.sign = -1.0f;
    add(under, "root right under the camera", 1e-5f);
    // Checks the CPU transcription itself against a position known by hand, 120 - 1.5 = 118.5.
    // Exact equality works because these values are exact in float and the other terms are zero.
    ASSERT_EQ(BladePosition(under)[0], base.root[0] - base.halfWidth);
    ASSERT_EQ(BladePosition(under)[2], base.root[2]);
    RunPure(cases);
}

TEST_F(GrassBladeFunctions, LightingDepthAndFogMatchTheRendererReference) {
    // Lighting against EvaluateGrassLighting.
    std::vector<Case> cases;
    GrassShadingEnvironment environment;
    environment.lights[0] = {{0.0f, 1.0f, 0.0f}, {0.7f, 0.6f, 0.5f}, {0.2f, 0.25f, 0.3f}, true};
    environment.lights[1] = {{0.6f, 0.0f, -0.8f}, {0.4f, 0.5f, 0.1f}, {0.1f, 0.0f, 0.2f}, true};
    // Disabled but bright, so reading it by mistake would change the result clearly.
    environment.lights[2] = {{0.0f, 0.0f, 1.0f}, {0.9f, 0.9f, 0.9f}, {0.05f, 0.05f, 0.05f}, false};
    for (const std::uint8_t count : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{2}}) {
        // The last normal is not of unit length; both sides receive it as it is, so they must
        // agree on how such a vector is treated.
        for (const Vec3& normal : std::vector<Vec3>{{0.0f, 1.0f, 0.0f}, {0.3f, -0.9f, 0.3f}, {1.0f, 1.0f, 0.0f}}) {
            GrassShadingEnvironment lit = environment;
            lit.lightCount = count;
            // Keeps the enabled flags in step with the count, so lights beyond it are off by both
            // measures.
            for (std::size_t i = count; i < 3; ++i) {
                lit.lights[i].enabled = false;
            }
            Case c = Make(5, "lights " + std::to_string(count));
            c.inputs[1] = {0.0f, 0.0f, 1.0f, static_cast<float>(count)};
            c.inputs[2] = {normal[0], normal[1], normal[2], 0.0f};
            for (std::size_t i = 0; i < 3; ++i) {
                const GrassShadingLight& light = lit.lights[i];
                c.inputs[3 + i] = {light.direction[0], light.direction[1], light.direction[2],
                                   light.enabled ? 1.0f : 0.0f};
                c.inputs[6 + i] = {light.diffuse[0], light.diffuse[1], light.diffuse[2], 0.0f};
                c.inputs[9 + i] = {light.ambient[0], light.ambient[1], light.ambient[2], 0.0f};
            }
            const GrassLightingResult expected = EvaluateGrassLighting(lit, normal);
            c.expected[0] = {expected.lighting[0], expected.lighting[1], expected.lighting[2], 0.0f};
            c.expected[1] = {expected.ambientRatio[0], expected.ambientRatio[1], expected.ambientRatio[2], 0.0f};
            c.compared = 3;
            c.both = true;
            cases.push_back(c);
        }
    }
    RunPure(cases);

    // PICA depth against EvaluateGrassPicaDepth and fog against SampleGrassPicaFog, one record each.
    struct DepthFog {
        Vec4 clip;
        bool native;
        GrassPicaDepthState depth;
        float fogDepth;
        bool reversed;
    };
    const DepthFog rows[] = {
        {{0.1f, 0.2f, 0.4f, 2.0f}, false, {0.5f, 0.5f, false, true}, 0.0f, false},
        {{0.1f, 0.2f, -0.6f, 3.0f}, true, {-1.0f, 0.0f, false, true}, 0.37f, false},
        {{0.1f, 0.2f, 0.9f, 1.5f}, false, {0.6f, 0.2f, true, true}, 0.37f, true},
        {{0.1f, 0.2f, -1.2f, 4.0f}, true, {-0.5f, 0.25f, true, true}, 0.99f, false},
        {{0.1f, 0.2f, 0.25f, 1.0f}, false, {1.0f, 0.0f, false, true}, 1.0f, true},
    };
    GrassPicaFogState fog;
    fog.enabled = true;
    for (std::size_t i = 0; i < kGrassPicaFogEntries; ++i) {
        // A straight ramp that starts at 1 and falls by 0.9 / 127 per entry. The second number of
        // each pair is the step to the next entry, so it has to follow the slope if the ramp is
        // changed.
        const float value = 1.0f - 0.9f * static_cast<float>(i) / 127.0f;
        fog.table[i] = {value, -0.9f / 127.0f};
    }
    std::vector<GrassEnvironmentRecord> records(std::size(rows));
    for (std::size_t i = 0; i < records.size(); ++i) {
        const DepthFog& row = rows[i];
        GrassEnvironmentRecord& record = records[i];
        for (std::size_t e = 0; e < kGrassPicaFogEntries; ++e) {
            record.lut[e] = fog.table[e];
        }
        // Modes 2 and 1 lie on either side of the 1.5 threshold in kRecordMain, which decides
        // whether the fog depth is mirrored.
        record.color_and_mode = {0.5f, 0.5f, 0.5f, row.reversed ? 2.0f : 1.0f};
        const float z = row.native ? -row.clip[2] : row.clip[2];  // the clip z the blade program emits
        record.camera_position = {row.fogDepth, z / row.clip[3], 1.0f / row.clip[3], row.native ? 1.0f : 0.0f};
        record.wind_primary = {row.depth.scale, row.depth.offset, row.depth.wBuffer ? 1.0f : 0.0f, 1.0f};
    }
    std::string source = "#version 450\n";
    source += PicaToon::LibraryText();
    source += GrassEnvironmentShaderText();
    source += kRecordMain;
    // The records go to the shader as raw bytes, so this also depends on the C++ record having the
    // same layout as the GLSL block.
    std::vector<std::byte> input(records.size() * sizeof(GrassEnvironmentRecord));
    std::memcpy(input.data(), records.data(), input.size());
    const std::vector<float> output =
        Run(source, input, static_cast<std::uint32_t>(records.size()), records.size() * 4);
    // Four floats per record here, not eight, as kRecordMain writes a single vec4: fog first,
    // depth second.
    ASSERT_EQ(output.size(), records.size() * 4);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const DepthFog& row = rows[i];
        GrassPicaFogState rowFog = fog;
        rowFog.reversed = row.reversed;
        EXPECT_NEAR(output[i * 4], SampleGrassPicaFog(rowFog, row.fogDepth), 1e-5) << "fog row " << i;
        // The CPU side gets the row's clip position with its z unchanged, while the shader got the
        // negated z together with the native flag. The two agree only if the shader undoes that
        // flip. Its result was clamped to 0 to 1 before being written.
        EXPECT_NEAR(output[i * 4 + 1], EvaluateGrassPicaDepth(row.depth, row.clip), 1e-5) << "depth row " << i;
    }
}

}  // namespace
}  // namespace Frelk::Wexor
