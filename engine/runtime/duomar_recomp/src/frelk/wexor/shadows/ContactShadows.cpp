/*
 * Casts short screen-space shadow rays for a directional light in a compute shader, and works out
 * on the CPU which blocks of rays have to run. BuildContactShadowProjection reduces two camera
 * matrices to a projection with a fixed depth row, a form ResolveContactShadowDispatch can use to
 * place the light in pixels and lay a grid of 64-pixel blocks over the screen. The resulting
 * dispatch holds the values the shader declares as push constants, along with the group counts. No
 * state is kept between calls, and unusable input gives an empty optional or a default dispatch.
 */
#include "frelk/wexor/shadows/ContactShadows.h"

#include <algorithm>
#include <cmath>

#include "frelk/wexor/grass/scene/DirectionalShadowMatrix.h"

namespace Frelk::Wexor {
namespace {

bool ContactFinite(float value) {
    return std::isfinite(value);
}

// One wave of 64 threads marches one ray segment: the depths along it are fetched once into group memory,
// READ_COUNT per thread, and every thread then compares its start against the samples after it. Rays
// converge on (or diverge from) the light's screen position, or run parallel for a light in the image
// plane. The depth is reversed (1 near, 0 far or nothing drawn).
constexpr const char* kContactShaderBody = R"(#ifndef READ_COUNT
#define READ_COUNT 2
#endif
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform texture2D depth_texture;
layout(set = 0, binding = 1, r8) uniform writeonly image2D output_shadow;
layout(set = 0, binding = 2) uniform sampler depth_sampler;

layout(push_constant, std430) uniform Params {
    ivec2 screen_size;
    ivec2 light_offset;
    vec4 light_coordinate;
    float surface_thickness;
    float opacity;
    float blur;
    float taa_frame_count;
} params;

const int WAVE_SIZE = 64;
const int SAMPLE_COUNT = (READ_COUNT - 1) * WAVE_SIZE - 1;
const int HARD_SHADOW_SAMPLES = 4;
const int FADE_OUT_SAMPLES = 8;
const float NEAR_DEPTH = 1.0;
const float FAR_DEPTH = 0.0;
const float DEPTH_SIGN = -1.0;
const float BILINEAR_THRESHOLD = 0.02;

shared float DepthData[READ_COUNT * WAVE_SIZE];

float wexor_contact_noise(vec2 p) {
    return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715))));
}

float wexor_contact_depth(vec2 texel) {
    return textureLod(sampler2D(depth_texture, depth_sampler), (texel + 0.5) / vec2(params.screen_size), 0.0).r;
}

void main() {
    int thread = int(gl_LocalInvocationID.x);
    ivec3 group = ivec3(gl_WorkGroupID);
    vec4 light = params.light_coordinate;
    float converging = -light.w;
    vec2 group_start;
    vec2 group_end;
    vec2 pixel;
    vec2 delta;
    float distance_to_light;
    bool major_x;
    if (converging != 0.0) {
        vec2 light_xy = floor(light.xy) + 0.5;
        vec2 light_frac = light.xy - light_xy;
        vec2 xy = vec2(ivec2(group.y, group.z) * WAVE_SIZE + params.light_offset);
        vec2 s = sign(xy);
        bool horizontal = abs(xy.y) > abs(xy.x) || xy.x == xy.y;
        vec2 axis = horizontal ? vec2(-s.y, 0.0) : vec2(0.0, s.x);
        xy += axis * float(group.x);
        major_x = abs(xy.x) > abs(xy.y);
        float major = major_x ? xy.x : xy.y;
        float f = major_x ? light_frac.x : light_frac.y;
        if (major > 0.0) {
            f = -f;
        }
        float ray_start = abs(major) + f;
        float ray_end = max(ray_start - 64.0, 0.0);
        group_start = xy + light_xy;
        group_end = mix(light.xy, group_start, ray_start > 0.0 ? ray_end / ray_start : 0.0);
        int step_index = thread ^ (converging > 0.0 ? 63 : 0);
        pixel = mix(group_start, group_end, float(step_index) / 64.0);
        distance_to_light = ray_start - float(step_index);
        delta = converging * (group_start - group_end);
    } else {
        vec2 xy = vec2(ivec2(group.y, group.z) * WAVE_SIZE + params.light_offset);
        bool horizontal = abs(light.x) > abs(light.y);
        vec2 axis = horizontal ? vec2(0.0, 1.0) : vec2(1.0, 0.0);
        major_x = horizontal;
        xy += axis * float(group.x);
        group_start = xy;
        group_end = group_start + 64.0 * light.xy;
        pixel = mix(group_start, group_end, float(thread) / 64.0);
        distance_to_light = float(thread);
        delta = group_end - group_start;
    }
    vec2 size = vec2(params.screen_size);
    vec2 group_max = max(group_start, group_end);
    vec2 group_min = min(group_start, group_end);
    if (group_max.x < 0.0 || group_max.y < 0.0 || group_min.x > size.x || group_min.y > size.y) {
        return;
    }

    ivec2 write_position = ivec2(pixel);
    vec2 minor_axis = major_x ? vec2(0.0, 1.0) : vec2(1.0, 0.0);
    float sampling_depth[READ_COUNT];
    float sample_distance[READ_COUNT];
    float thickness_scale[READ_COUNT];
    for (int i = 0; i < READ_COUNT; ++i) {
        vec2 read_position = floor(pixel);
        float minor = major_x ? pixel.y : pixel.x;
        vec2 neighbour = read_position + minor_axis * (fract(minor) - 0.5 > 0.0 ? 1.0 : -1.0);
        float d0 = wexor_contact_depth(read_position);
        float d1 = wexor_contact_depth(neighbour);
        thickness_scale[i] = abs(FAR_DEPTH - d0);
        bool point_filter = abs(d0 - d1) > thickness_scale[i] * BILINEAR_THRESHOLD;
        sampling_depth[i] = d0;
        float shadowing_depth = point_filter ? d0 : d0 - abs(d0 - d1);
        float stored;
        if (converging != 0.0) {
            sample_distance[i] = distance_to_light + 64.0 * float(i) * converging;
            stored = (shadowing_depth - light.z) / sample_distance[i];
        } else {
            sample_distance[i] = distance_to_light + 64.0 * float(i);
            stored = shadowing_depth - light.z * sample_distance[i];
        }
        if (i > 0 && !(sample_distance[i] > 0.0)) {
            stored = 1e10;
        }
        DepthData[WAVE_SIZE * i + thread] = stored;
        pixel += delta;
    }
    memoryBarrierShared();
    barrier();

    bool inside = all(greaterThanEqual(write_position, ivec2(0))) && all(lessThan(write_position, params.screen_size));
    if (sampling_depth[0] <= FAR_DEPTH) {
        if (inside) {
            imageStore(output_shadow, write_position, vec4(1.0));
        }
        return;
    }
    float scale;
    float start;
    if (converging != 0.0) {
        scale = (1.0 / params.surface_thickness) * sample_distance[0] / thickness_scale[0];
        start = (sampling_depth[0] - light.z) / sample_distance[0] * scale + 1.0;
    } else {
        scale = (10.0 / params.surface_thickness) / thickness_scale[0];
        start = (sampling_depth[0] - light.z * sample_distance[0]) * scale + 1.0;
    }
    start += params.blur * wexor_contact_noise(vec2(write_position) + params.taa_frame_count * 5.588238);

    int k = thread + 1;
    float hard = 1.0;
    for (int i = 0; i < HARD_SHADOW_SAMPLES; ++i) {
        hard = min(hard, abs(start - DepthData[k + i] * scale));
    }
    float bucket[4] = float[4](1.0, 1.0, 1.0, 1.0);
    for (int i = HARD_SHADOW_SAMPLES; i < SAMPLE_COUNT - FADE_OUT_SAMPLES; ++i) {
        bucket[i % 4] = min(bucket[i % 4], abs(start - DepthData[k + i] * scale));
    }
    for (int i = SAMPLE_COUNT - FADE_OUT_SAMPLES; i < SAMPLE_COUNT; ++i) {
        float fade = float(i + 1 - (SAMPLE_COUNT - FADE_OUT_SAMPLES)) / float(FADE_OUT_SAMPLES + 1) * 0.75;
        bucket[i % 4] = min(bucket[i % 4], abs(start - DepthData[k + i] * scale) + fade);
    }
    float soft = 0.0;
    for (int i = 0; i < 4; ++i) {
        soft += clamp(2.0 * bucket[i] - 1.0, 0.0, 1.0);
    }
    hard = clamp(2.0 * hard - 1.0, 0.0, 1.0);
    float shadow = mix(1.0, min(hard, soft * 0.25), params.opacity);
    if (inside) {
        imageStore(output_shadow, write_position, vec4(shadow));
    }
}
)";

// Shared result for rejected input, holding just the default member values of
// ContactShadowDispatch.
ContactShadowDispatch EmptyContactDispatch() {
    return {};
}

}  // namespace

// World space cancels out of the product of world-to-clip and view-to-world, which leaves the
// camera's own projection. There is no result when clipToWorld cannot be inverted, when the
// product is not finite outside its depth row, or when w does not vary with view position.
std::optional<std::array<float, 16>> BuildContactShadowProjection(const std::array<float, 16>& clipToWorld,
                                                                  const std::array<float, 16>& viewToWorld) {
    DirectionalShadowMatrix worldToClip{};
    if (!InvertDirectionalShadowMatrix(clipToWorld, worldToClip)) {
        return std::nullopt;
    }
    std::array<float, 16> r = MultiplyDirectionalShadowMatrices(worldToClip, viewToWorld);
    // Elements 2, 6, 10 and 14 are the depth row in column-major order. They are overwritten
    // below, so an infinity or NaN there is no reason to fail.
    for (std::size_t i = 0; i < r.size(); ++i) {
        if (i % 4 != 2 && !ContactFinite(r[i])) {
            return std::nullopt;
        }
    }
    // These are the w row's factors for x, y and z. All three are zero for an orthographic camera,
    // where a direction would get w 0 whichever way it points.
    if (!(std::fabs(r[3]) + std::fabs(r[7]) + std::fabs(r[11]) > 0.0f)) {
        return std::nullopt;
    }
    // With the depth row set to 0, 0, 0, 1, clip z is 1 for a view-space point and its depth
    // becomes 1 / w: w 1 gives 1, w 4 gives 0.25, and distant points tend to 0. This follows the
    // reversed depth the shader expects.
    r[2] = 0.0f;
    r[6] = 0.0f;
    r[10] = 0.0f;
    r[14] = 1.0f;
    return r;
}

// Projects d with the column-major matrix k, then picks the blocks from bx up to but not including
// ex, and from by up to ey, whose rays cover the screen. The range checks must stay ahead of the
// integer conversions, because converting an out-of-range float is undefined.
ContactShadowDispatch ResolveContactShadowDispatch(const std::array<float, 16>& k, const std::array<float, 3>& d,
                                                   std::uint32_t width, std::uint32_t height,
                                                   const ContactShadowSettings& settings, std::uint64_t temporalFrame) {
    if (width == 0 || height == 0) {
        return EmptyContactDispatch();
    }
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    // The direction as a point at infinity.
    const float px = k[0] * d[0] + k[4] * d[1] + k[8] * d[2];
    const float py = k[1] * d[0] + k[5] * d[1] + k[9] * d[2];
    // This is 0 for a matrix from BuildContactShadowProjection, which puts the light at the
    // shader's FAR_DEPTH.
    const float pz = k[2] * d[0] + k[6] * d[1] + k[10] * d[2];
    // Elements 12 to 15 take no part in these sums, since a direction has no position to
    // translate.
    const float pw = k[3] * d[0] + k[7] * d[1] + k[11] * d[2];
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    // Stays 0 for a light in the image plane. The shader reads it as light.w and marches parallel
    // rays when it is 0.
    float side = 0.0f;
    float bx = 0.0f;
    float by = 0.0f;
    float ex = 0.0f;
    float ey = 0.0f;
    // Dividing by a w near 0 would throw the light's position toward infinity, so such a light is
    // handled as a pure screen direction instead.
    if (std::fabs(pw) > 1e-6f) {
        x = (px / pw * 0.5f + 0.5f) * w;
        y = (py / pw * 0.5f + 0.5f) * h;
        z = pz / pw;
        // The divide mirrors a light with negative w through the screen centre, so the sign has to
        // be kept: the shader marches toward the point for 1 and away from it for -1.
        side = pw > 0.0f ? 1.0f : -1.0f;
        // Blocks are counted from the light, and a ray's pixels run inward from its outer end, so
        // extra blocks are needed past the edges. With w 1920 and x 960, bx is -15 - 1 = -16 and
        // ex is 15 + 2 = 17, giving 33 columns.
        bx = std::floor(-x / 64.0f) - 1.0f;
        by = std::floor(-y / 64.0f) - 1.0f;
        ex = std::ceil((w - x) / 64.0f) + 2.0f;
        ey = std::ceil((h - y) / 64.0f) + 2.0f;
    } else {
        x = px * w * 0.5f;
        y = py * h * 0.5f;
        // Dividing by the larger component makes the ray advance one pixel per step on its major
        // axis: 480, 54 becomes 1, 0.1125.
        const float m = std::max(std::fabs(x), std::fabs(y));
        // A NaN in y can slip through std::max here, but it survives the division and is caught by
        // the finite check further down.
        if (!ContactFinite(m) || !(m > 0.0f)) {
            return EmptyContactDispatch();
        }
        x /= m;
        y /= m;
        // Depth change per pixel step, which the shader multiplies by the distance along the ray.
        z = pz / m;
        // A positive minor component makes rays drift up to 64 pixels that way, so one more block
        // is needed before the screen. For the direction 1, 0.1125 only by becomes -1.
        bx = 0.0f < x && x < std::fabs(y) ? -1.0f : 0.0f;
        by = 0.0f < y && y < std::fabs(x) ? -1.0f : 0.0f;
        // Rays with a negative component run back from their start, so the last columns are
        // reached from a block that begins past them.
        ex = std::ceil(w / 64.0f) + (x < 0.0f ? 1.0f : 0.0f);
        ey = std::ceil(h / 64.0f) + (y < 0.0f ? 1.0f : 0.0f);
    }
    // A light far outside the screen would give wave indices beyond what the pixel offsets can hold.
    constexpr float kWaveIndexLimit = 16777216.0f;
    // The limit is 2^24. Multiplied by 64 it gives 2^30, which still fits the signed 32-bit
    // offsets.
    if (!ContactFinite(x) || !ContactFinite(y) || !ContactFinite(z) || !ContactFinite(side) ||
        std::fabs(bx) > kWaveIndexLimit || std::fabs(by) > kWaveIndexLimit) {
        return EmptyContactDispatch();
    }
    const float countX = ex - bx;
    const float countY = ey - by;
    constexpr float kMaxGroups = static_cast<float>(kContactShadowMaxGroups);
    // Phrased as a negated range so that a NaN count is rejected too.
    if (!(countX >= 1.0f && countX <= kMaxGroups && countY >= 1.0f && countY <= kMaxGroups)) {
        return EmptyContactDispatch();
    }
    ContactShadowDispatch dispatch;
    dispatch.screen_size = {static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
    // Pixel offset of the first block from the light, or from the screen origin for parallel rays.
    // The shader adds 64 for each step of group.y and group.z.
    dispatch.light_offset = {static_cast<std::int32_t>(bx) * 64, static_cast<std::int32_t>(by) * 64};
    dispatch.light_coordinate = {x, y, z, side};
    // Written so that a value that is not a number takes the lower bound rather than reaching the shader.
    const float thickness = settings.SurfaceThickness;
    // The shader divides by the thickness, so it must stay above zero.
    dispatch.surface_thickness = thickness > 1e-5f ? thickness : 1e-5f;
    dispatch.opacity = settings.Opacity > 0.0f ? std::min(settings.Opacity, 1.0f) : 0.0f;
    dispatch.blur = settings.Blur > 0.0f ? settings.Blur : 0.0f;
    // Wrapping keeps the noise offset small enough for float precision; frame 1025 gives 1.
    dispatch.taa_frame_count = static_cast<float>(temporalFrame % 1024);
    dispatch.waveSize = kContactShadowWaveSize;
    // These count along group.y and group.z in the shader, while group.x shifts a ray sideways by
    // one pixel.
    dispatch.groupCounts = {static_cast<std::uint32_t>(countX), static_cast<std::uint32_t>(countY)};
    return dispatch;
}

// Lengths 0, 1 and 2 give a READ_COUNT of 2, 3 and 4, hence 63, 127 and 191 samples per pixel;
// larger lengths act as 2. The define has to come before the body, whose own fallback applies only
// when READ_COUNT is not set.
std::string ContactShadowComputeShader(std::uint32_t length) {
    std::string text = "#version 450\n#define READ_COUNT ";
    text += std::to_string(std::min<std::uint32_t>(length, 2) + 2);
    text += '\n';
    text += kContactShaderBody;
    return text;
}

// The length is not clamped here, so 2 and 5 give different names for the same source text.
std::string ContactShadowShaderName(std::uint32_t length) {
    return "wexor_contact_shadows_" + std::to_string(length) + ".comp";
}

}  // namespace Frelk::Wexor
