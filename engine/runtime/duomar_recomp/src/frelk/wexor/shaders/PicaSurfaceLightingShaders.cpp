/*
 * Supplies the GLSL text that lights PICA surfaces, and decides whether a shader can take the
 * directional shadow receiver. The lighting pieces are joined into one constant at compile time,
 * and small functions hand out views of the finished texts. Inside a shader the body text has to
 * run first: it detects water, stores the water frame in shader globals and lights the primary
 * colour of the other fragments, and the water texts then read those globals. The light loops take
 * their data from one uniform block and their visibility from shadow functions. The last part
 * checks a shader's layout and returns the receiver text, a status and a new key.
 */
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "frelk/wexor/shaders/PicaFragmentInstrumentationVariant.h"

namespace Frelk::RendererDuomar {
namespace {

// Joins the pieces at compile time: the declarations are one constant text, and each piece stays a constant
// of its own that a test can assemble with only what it probes.
template <const std::string_view&... Pieces>
struct JoinedText {
    // The length is the plain sum of the piece lengths, with no separator and no terminator:
    // pieces of 5 and 7 characters give 12. Neighbouring pieces do not run together because each
    // raw string starts and ends with a line break, and a new piece should keep that shape. The
    // fold has no start value, so an empty list of pieces does not compile. The pieces arrive as
    // references in template arguments, which is why they have to be constants with static storage
    // and not locals.
    static constexpr std::size_t kSize = (Pieces.size() + ...);
    // The lambda is called on the spot and its result initialises a static constexpr member, so
    // the copying is done by the compiler and nothing is left to run at start-up. That also
    // removes any question of initialisation order: other constants, such as kDeclarations, can be
    // built from the result. The array has to be a static member because the view below points
    // into it and would dangle if the characters lived in a temporary.
    static constexpr std::array<char, kSize> kChars = [] {
        // The braces set every character to zero first. Constant evaluation may not read an
        // indeterminate value, and older language rules refuse an uninitialised local in a
        // constexpr function altogether.
        std::array<char, kSize> chars{};
        // Write position of the next piece. The comma fold runs strictly from left to right, and
        // within each step the copy uses the old offset before the size is added. Pieces of 4, 6
        // and 3 characters therefore land at 0, 4 and 10 and leave the offset at 13, which is
        // kSize. Swapping the copy and the addition would shift the text and write past the end,
        // which the compiler reports as an error because this is a constant expression. The cast
        // is there because iterator arithmetic takes a signed distance.
        std::size_t at = 0;
        ((std::copy(Pieces.begin(), Pieces.end(), chars.begin() + static_cast<std::ptrdiff_t>(at)),
          at += Pieces.size()),
         ...);
        // The offset has reached kSize here, so each zero from the initialisation has been
        // overwritten with text.
        return chars;
    }();
    // The size is passed explicitly because the array holds no terminating zero. Code that
    // receives this view must use its length as well, since treating data() as a C string would
    // read beyond the array. The characters have static storage, so the view and its copies stay
    // valid for the whole run.
    static constexpr std::string_view kText{kChars.data(), kSize};
};

}  // namespace

namespace PicaSurfaceLightingPieces {

// The vertex stage has to write the same two locations with the same types. The normal is in view
// space, as are the light directions it is dotted with. Interpolation between vertices shortens
// it, so the body passes it through pica_surface_unit before lighting. That function returns a
// zero vector for a zero normal instead of dividing by zero; the diffuse terms and the rim then
// come out as 0 and the ambient remains. The rgb of the tint scales the light this code computes,
// but not the colour that the shader had already worked out.
constexpr std::string_view kInputs = R"glsl(
layout(location=9) in vec3 pica_surface_normal;
layout(location=10) in vec4 pica_surface_tint;
)glsl";

// The CPU side must fill this block in the same order and with the same sizes. Everything is made
// of four-component vectors, so std140 adds no padding. In control, x turns the native lights on,
// y counts scene points, z counts scene directionals, and w holds a flag in bit 0 and the placed
// count in bits 8 to 15: 0x0501 means five placed lights with the flag set. Positions are in view
// space, and adding pica_view gives the vector from fragment to light. A placed light's code is an
// integer stored as a float: 971 = 60 * 16 + 8 + 3 is a two-sided rectangle straightened by 60.
constexpr std::string_view kBlock = R"glsl(
struct PicaSurfaceLight {
    vec4 direction_enabled;
    vec4 diffuse;
    vec4 position_radius;
};
struct PicaScenePointLight {
    vec4 position_radius;
    vec4 color;
};
struct PicaPlacedLight {
    vec4 position_reach;
    vec4 color;
    vec4 axis_kind;
    vec4 tangent_shape;
};
layout(set=0,binding=16,std140) uniform PicaSurfaceLighting {
    vec4 material_diffuse;
    vec4 material_ambient;
    vec4 resolved_ambient;
    uvec4 control;
    vec4 view_to_world_linear[3];
    PicaSurfaceLight lights[3];
    vec4 environment_parameters;
    vec4 environment_ambient;
    vec4 environment_directions[2];
    vec4 environment_colors[2];
    vec4 scene_directions[2];
    vec4 scene_directional_colors[2];
    PicaScenePointLight scene_points[32];
    vec4 gi_sources;
    vec4 point_shadow;
    vec4 point_shadow_atlas;
    PicaPlacedLight placed_lights[16];
    vec4 water_view_translation;
    vec4 water_footprints[4];
    vec4 water_heights;
    vec4 water_optics;
    vec4 water_ripples;
    vec4 water_flow;
    vec4 water_rings[16];
    vec4 rim;
    vec4 rim_color;
    vec4 rim_direction;
    vec4 baked_reference_up;
    vec4 baked_reference_key;
} pica_surface;
)glsl";

// The water frame of the fragment: the body fills it, the water shading reads it.
constexpr std::string_view kWaterState = R"glsl(
vec3 pica_surface_water_world = vec3(0.0);
float pica_surface_water_footprint = 0.0;
vec3 pica_surface_water_up = vec3(0.0, 1.0, 0.0);
vec3 pica_surface_water_tangent = vec3(1.0, 0.0, 0.0);
vec3 pica_surface_water_bitangent = vec3(0.0, 0.0, 1.0);
bool pica_surface_water_traced = false;
vec2 pica_surface_water_flow = vec2(0.0);
bool pica_surface_water_textured = false;
vec2 pica_surface_water_uv = vec2(0.0);
float pica_surface_water_uv_footprint = 0.0;
mat2 pica_surface_water_uv_per_unit = mat2(1.0);
bool pica_surface_water_fragment = false;
)glsl";

// Defined by the including shader: slots 0..2 the native lights, 8 and 9 the environment key and fill,
// 10 and 11 the scene directionals; the point shadow of a light's slot.
constexpr std::string_view kShadowPrototypes = R"glsl(
vec3 pica_surface_shadow(int slot);
float pica_point_shadow(float slot, vec3 light_to_fragment, float radius);
)glsl";

// The rows of `view_to_world_linear` turn a view vector into a world one; used as columns they turn a
// world vector back into the view.
constexpr std::string_view kBasic = R"glsl(
vec3 pica_surface_unit(vec3 v) {
    float length_squared = dot(v, v);
    return length_squared > 1.0e-20 ? v * inversesqrt(length_squared) : vec3(0.0);
}
vec3 pica_surface_to_world(vec3 v) {
    return vec3(dot(pica_surface.view_to_world_linear[0].xyz, v), dot(pica_surface.view_to_world_linear[1].xyz, v),
                dot(pica_surface.view_to_world_linear[2].xyz, v));
}
vec3 pica_surface_view_direction(vec3 w) {
    return pica_surface_unit(pica_surface.view_to_world_linear[0].xyz * w.x +
                             pica_surface.view_to_world_linear[1].xyz * w.y +
                             pica_surface.view_to_world_linear[2].xyz * w.z);
}
uint pica_surface_placed_count() {
    return (pica_surface.control.w >> 8u) & 0xFFu;
}
vec3 pica_surface_resolved_ambient(vec3 native_ambient) {
    return native_ambient * pica_surface.environment_parameters.y + pica_surface.environment_ambient.rgb;
}
float pica_surface_reach_window(float d, float reach) {
    float r = d / max(reach, 1.0e-3);
    float r2 = r * r;
    float w = clamp(1.0 - r2 * r2, 0.0, 1.0);
    return w * w;
}
float pica_surface_disc_overlap(float a, float b, float d) {
    if (d >= a + b) return 0.0;
    float smaller = min(a, b);
    if (d <= abs(a - b)) return 3.14159265 * smaller * smaller;
    float ca = clamp((d * d + a * a - b * b) / max(2.0 * d * a, 1.0e-20), -1.0, 1.0);
    float cb = clamp((d * d + b * b - a * a) / max(2.0 * d * b, 1.0e-20), -1.0, 1.0);
    float k = (-d + a + b) * (d + a - b) * (d - a + b) * (d + a + b);
    return a * a * acos(ca) + b * b * acos(cb) - 0.5 * sqrt(max(k, 0.0));
}
)glsl";

// The rim: rim.x intensity, y sharpness, z 1 independent or 2 carried by the scene lights, w coverage.
constexpr std::string_view kRim = R"glsl(
float pica_surface_rim_fresnel(vec3 n, vec3 v) {
    if (dot(n, n) < 0.5 || dot(v, v) < 0.5) return 0.0;
    return pow(clamp(1.0 - abs(dot(n, v)), 0.0, 1.0), pica_surface.rim.y);
}
float pica_surface_rim_weight(vec3 n, vec3 v, vec3 l) {
    if (!(pica_surface.rim.x > 0.0) || pica_surface.rim.z != 2.0) return 0.0;
    l = pica_surface_unit(l);
    if (dot(l, l) < 0.5) return 0.0;
    float back = smoothstep(-0.25, 0.5, dot(l, -v));
    float wrap = clamp((dot(n, l) + 0.5) / 1.5, 0.0, 1.0);
    return pica_surface.rim.x * pica_surface_rim_fresnel(n, v) * back * wrap;
}
vec3 pica_surface_rim_independent(vec3 n, vec3 v) {
    if (!(pica_surface.rim.x > 0.0) || pica_surface.rim.z != 1.0) return vec3(0.0);
    float p = dot(n.xy, n.xy);
    float side = p > 1.0e-8 ? smoothstep(-0.25, 0.75, dot(n.xy * inversesqrt(p), pica_surface.rim_direction.xy)) : 0.0;
    float coverage = mix(side, 1.0, pica_surface.rim.w);
    return pica_surface.rim_color.rgb * pica_surface.rim.x * pica_surface_rim_fresnel(n, v) * coverage;
}
float pica_surface_diffuse_rim(vec3 n, vec3 l, bool rim) {
    float diffuse = max(dot(n, l), 0.0);
    if (rim && pica_surface.rim.x > 0.0) diffuse += pica_surface_rim_weight(n, pica_surface_unit(pica_view), l);
    return diffuse;
}
)glsl";

// Each light gives the view direction toward it and the radiance it brings to the fragment. A placed
// light's code holds the kind in bits 0..2 (0 omni, 1 point, 2 spot, 3 rectangle, 4 disc, 5 sun), two-sidedness
// in bit 3 and the straightening in the bits above: an area light of straightening s spreads its light over
// 180 - s degrees, which narrows the part of it a fragment sees to a footprint around the fragment.
constexpr std::string_view kLights = R"glsl(
void pica_surface_light(int slot, out vec3 direction, out vec3 radiance) {
    PicaSurfaceLight light = pica_surface.lights[slot];
    direction = light.direction_enabled.xyz;
    radiance = light.diffuse.rgb;
    float radius = light.position_radius.w;
    if (radius > 0.0) {
        vec3 delta = light.position_radius.xyz + pica_view;
        vec3 w = pica_surface_to_world(delta);
        float attenuation = max(0.0, 1.0 - dot(w, w) / (radius * radius));
        direction = pica_surface_unit(delta);
        radiance *= attenuation * pica_point_shadow(light.diffuse.w, -w, radius);
    }
}
void pica_surface_scene_point(int slot, out vec3 direction, out vec3 radiance) {
    PicaScenePointLight light = pica_surface.scene_points[slot];
    float radius = light.position_radius.w;
    vec3 delta = light.position_radius.xyz + pica_view;
    vec3 w = pica_surface_to_world(delta);
    float attenuation = radius > 0.0 ? max(0.0, 1.0 - dot(w, w) / (radius * radius)) : 0.0;
    direction = pica_surface_unit(delta);
    radiance = light.color.rgb * attenuation * pica_point_shadow(light.color.w, -w, radius);
}
void pica_surface_placed_light(int slot, out vec3 direction, out vec3 radiance) {
    PicaPlacedLight light = pica_surface.placed_lights[slot];
    uint code = uint(max(light.axis_kind.w, 0.0) + 0.5);
    bool two_sided = (code & 8u) != 0u;
    uint kind = code & 7u;
    float straightening = float(code >> 4u);
    vec3 axis = light.axis_kind.xyz;
    radiance = light.color.rgb;
    direction = vec3(0.0, 0.0, 1.0);
    if (kind == 5u) {
        direction = pica_surface_view_direction(-axis);
        return;
    }
    if (kind > 5u) {
        radiance = vec3(0.0);
        return;
    }
    float reach = light.position_reach.w;
    vec3 to_light = pica_surface_to_world(light.position_reach.xyz + pica_view);
    float d = length(to_light);
    if (kind == 3u || kind == 4u) {
        vec3 from_centre = -to_light;
        float side = dot(from_centre, axis);
        if (!two_sided && side <= 0.0) {
            radiance = vec3(0.0);
            return;
        }
        float height = abs(side);
        float footprint = straightening > 0.0 ? height * tan(radians(180.0 - straightening) * 0.5) : -1.0;
        vec3 closest;
        vec3 centre = vec3(0.0);
        float shape_area;
        float area;
        if (kind == 3u) {
            float half_width = length(light.tangent_shape.xyz);
            vec3 tangent = light.tangent_shape.xyz / max(half_width, 1.0e-6);
            vec3 bitangent = cross(axis, tangent);
            vec2 half_size = vec2(half_width, light.tangent_shape.w);
            vec2 projected = vec2(dot(from_centre, tangent), dot(from_centre, bitangent));
            closest = tangent * clamp(projected.x, -half_size.x, half_size.x) +
                      bitangent * clamp(projected.y, -half_size.y, half_size.y);
            shape_area = 4.0 * half_size.x * half_size.y;
            area = shape_area;
            if (footprint >= 0.0) {
                // A square of the footprint disc's area.
                vec2 low = max(-half_size, projected - footprint * 0.886226925);
                vec2 high = min(half_size, projected + footprint * 0.886226925);
                vec2 extent = max(high - low, vec2(0.0));
                area = extent.x * extent.y;
                vec2 middle = 0.5 * (low + high);
                centre = tangent * middle.x + bitangent * middle.y;
            }
        } else {
            float rho = length(light.tangent_shape.xyz);
            vec3 planar = from_centre - axis * side;
            float p = length(planar);
            closest = p > rho ? planar * (rho / p) : planar;
            shape_area = 3.14159265 * rho * rho;
            area = shape_area;
            if (footprint >= 0.0) {
                area = pica_surface_disc_overlap(rho, footprint, p);
                float near_edge = max(-rho, p - footprint);
                float far_edge = min(rho, p + footprint);
                centre = p > 1.0e-3 ? planar * (0.5 * (near_edge + far_edge) / p) : vec3(0.0);
            }
        }
        vec3 to_surface = closest - from_centre;
        float cos_light = height / max(footprint >= 0.0 ? length(centre - from_centre) : d, 1.0e-3);
        float form = area * cos_light / max(3.14159265 * dot(to_surface, to_surface) + area, 1.0e-20);
        if (footprint >= 0.0) {
            // The spread correction: what the footprint reaches stands for the whole shape.
            float reached = min(shape_area, 3.14159265 * footprint * footprint);
            float spread_disc = 3.14159265 * height * height;
            form *= shape_area / max(spread_disc + shape_area, 1.0e-20) * (spread_disc + reached) /
                    max(reached, 1.0e-12);
        }
        direction = pica_surface_view_direction(to_surface);
        radiance *= form * pica_surface_reach_window(d, reach);
    } else {
        direction = pica_surface_view_direction(to_light);
        float attenuation;
        if (kind == 0u) {
            attenuation = max(0.0, 1.0 - d * d / max(reach * reach, 1.0e-6));
        } else {
            attenuation = 10000.0 / max(d * d, 100.0) * pica_surface_reach_window(d, reach);
            if (kind == 2u) {
                attenuation *= smoothstep(light.tangent_shape.x, max(light.tangent_shape.y, light.tangent_shape.x + 1.0e-4),
                                          dot(-to_light / max(d, 1.0e-3), axis));
            }
        }
        radiance *= attenuation;
    }
    radiance *= pica_point_shadow(light.color.w, -to_light, reach);
}
)glsl";

// The light counts are clamped to the block's arrays, so a bad count never reads past them.
constexpr std::string_view kAccumulators = R"glsl(
vec3 pica_surface_scene_point_primary(vec3 n, bool rim) {
    vec3 sum = vec3(0.0);
    uint points = min(pica_surface.control.y, 32u);
    for (uint s = 0u; s < points; ++s) {
        vec3 direction;
        vec3 radiance;
        pica_surface_scene_point(int(s), direction, radiance);
        sum += pica_surface_diffuse_rim(n, direction, rim) * radiance;
    }
    uint placed = min(pica_surface_placed_count(), 16u);
    for (uint s = 0u; s < placed; ++s) {
        vec3 direction;
        vec3 radiance;
        pica_surface_placed_light(int(s), direction, radiance);
        sum += pica_surface_diffuse_rim(n, direction, rim) * radiance;
    }
    return sum;
}
vec3 pica_surface_scene_directional_response(vec3 n, uint capture_mask, out vec3 captured, bool rim) {
    vec3 sum = vec3(0.0);
    captured = vec3(0.0);
    uint count = min(pica_surface.control.z, 2u);
    for (uint s = 0u; s < count; ++s) {
        vec3 response = pica_surface_diffuse_rim(n, pica_surface_unit(pica_surface.scene_directions[s].xyz), rim) *
                        pica_surface.scene_directional_colors[s].rgb * pica_surface_shadow(10 + int(s));
        sum += response;
        if ((capture_mask & (1u << (10u + s))) != 0u) captured += response;
    }
    return sum;
}
vec3 pica_surface_scene_directional_primary(vec3 n) {
    vec3 captured;
    return pica_surface_scene_directional_response(n, 0u, captured, false);
}
vec3 pica_surface_native_response(vec3 n, uint capture_mask, out vec3 captured) {
    bool environment = pica_surface.environment_parameters.w != 0.0;
    bool native_direct = !environment || pica_surface.environment_parameters.x != 0.0;
    vec3 direct = vec3(0.0);
    captured = vec3(0.0);
    if (pica_surface.control.x != 0u && native_direct) {
        for (int s = 0; s < 3; ++s) {
            if (pica_surface.lights[s].direction_enabled.w == 0.0 ||
                all(equal(pica_surface.lights[s].diffuse.rgb, vec3(0.0)))) {
                continue;
            }
            vec3 direction;
            vec3 radiance;
            pica_surface_light(s, direction, radiance);
            vec3 response = pica_surface_diffuse_rim(n, direction, true) * radiance * pica_surface_shadow(s);
            direct += response;
            if ((capture_mask & (1u << uint(s))) != 0u) captured += response;
        }
    }
    vec3 color = direct * pica_surface.material_diffuse.rgb;
    captured *= pica_surface.material_diffuse.rgb;
    if (environment) {
        color *= pica_surface.environment_parameters.x;
        captured *= pica_surface.environment_parameters.x;
    }
    color += pica_surface.resolved_ambient.rgb;
    color += pica_surface_rim_independent(n, pica_surface_unit(pica_view));
    if (environment) {
        for (int s = 0; s < 2; ++s) {
            float gain = pica_surface.environment_directions[s].w;
            if (!(gain > 0.0)) continue;
            vec3 response = pica_surface_diffuse_rim(n, pica_surface_unit(pica_surface.environment_directions[s].xyz), true) *
                            pica_surface.environment_colors[s].rgb * gain * pica_surface_shadow(8 + s);
            color += response;
            if ((capture_mask & (1u << uint(8 + s))) != 0u) captured += response;
        }
    }
    vec3 scene_captured;
    color += pica_surface_scene_point_primary(n, true) +
             pica_surface_scene_directional_response(n, capture_mask, scene_captured, true);
    captured += scene_captured;
    return color;
}
vec3 pica_surface_native_primary(vec3 n) {
    vec3 captured;
    return min(abs(pica_surface_native_response(n, 0u, captured) * pica_surface_tint.rgb), vec3(1.0));
}
)glsl";

// The game's baked outdoor colour is already lit; the added lights redistribute it against the lit
// reference of a horizontal surface, so a light near the horizon never lights a facing wall more than the
// ground.
constexpr std::string_view kBaked = R"glsl(
vec3 pica_surface_baked_ambient() {
    return pica_surface.control.x != 0u
               ? pica_surface.resolved_ambient.rgb
               : vec3(pica_surface.environment_parameters.y) + pica_surface.environment_ambient.rgb;
}
float pica_surface_baked_diffuse(vec3 n, vec3 up, vec3 l) {
    return min(max(dot(n, l), 0.0), max(dot(up, l), 0.0)) + pica_surface_rim_weight(n, pica_surface_unit(pica_view), l);
}
vec3 pica_surface_baked_response(vec3 n, uint capture_mask, out vec3 reference, out vec3 captured) {
    vec3 up = pica_surface_unit(pica_surface.baked_reference_up.xyz);
    vec3 response = pica_surface_baked_ambient();
    reference = response;
    captured = vec3(0.0);
    if (pica_surface.environment_parameters.w != 0.0) {
        for (int s = 0; s < 2; ++s) {
            vec3 l = pica_surface_unit(pica_surface.environment_directions[s].xyz);
            vec3 light = pica_surface.environment_colors[s].rgb * pica_surface.environment_directions[s].w;
            vec3 direct = light * pica_surface_baked_diffuse(n, up, l) * pica_surface_shadow(8 + s);
            response += direct;
            if ((capture_mask & (1u << uint(8 + s))) != 0u) captured += direct;
            reference += (s == 0 ? pica_surface.baked_reference_key.rgb : light) * max(dot(up, l), 0.0);
        }
    }
    uint count = min(pica_surface.control.z, 2u);
    for (uint s = 0u; s < count; ++s) {
        vec3 l = pica_surface_unit(pica_surface.scene_directions[s].xyz);
        vec3 light = pica_surface.scene_directional_colors[s].rgb;
        vec3 direct = light * pica_surface_baked_diffuse(n, up, l) * pica_surface_shadow(10 + int(s));
        response += direct;
        if ((capture_mask & (1u << (10u + s))) != 0u) captured += direct;
        reference += light * max(dot(up, l), 0.0);
    }
    return response;
}
vec3 pica_surface_baked_response(vec3 n, out vec3 reference) {
    vec3 captured;
    return pica_surface_baked_response(n, 0u, reference, captured);
}
)glsl";

// The direct light that seeds global illumination, weighted per light group; PICA lighting is gamma
// encoded, hence the weights' power. Ambient, the fill light and the independent rim never seed it.
constexpr std::string_view kGiDirect = R"glsl(
vec3 pica_surface_gi_direct(vec3 n) {
    vec3 weight = pow(max(pica_surface.gi_sources.xyz, vec3(0.0)), vec3(1.0 / 2.2));
    bool environment = pica_surface.environment_parameters.w != 0.0;
    bool native_direct = !environment || pica_surface.environment_parameters.x != 0.0;
    vec3 color = vec3(0.0);
    if (pica_surface.control.x != 0u && native_direct) {
        for (int s = 0; s < 3; ++s) {
            if (pica_surface.lights[s].direction_enabled.w == 0.0) continue;
            vec3 direction;
            vec3 radiance;
            pica_surface_light(s, direction, radiance);
            bool local = pica_surface.lights[s].position_radius.w > 0.0;
            color += max(dot(n, direction), 0.0) * radiance * pica_surface_shadow(s) * (local ? weight.z : weight.x);
        }
    }
    color *= pica_surface.material_diffuse.rgb;
    if (environment) {
        color *= pica_surface.environment_parameters.x;
        float gain = pica_surface.environment_directions[0].w;
        if (gain > 0.0) {
            color += max(dot(n, pica_surface_unit(pica_surface.environment_directions[0].xyz)), 0.0) *
                     pica_surface.environment_colors[0].rgb * gain * pica_surface_shadow(8) * weight.y;
        }
    }
    color += pica_surface_scene_point_primary(n, false) * weight.z + pica_surface_scene_directional_primary(n) * weight.x;
    return min(abs(color * pica_surface_tint.rgb), vec3(1.0));
}
)glsl";

// Chooses how computed light meets the colour the shader already has. Native lights, or an
// environment with bit 0 of control.w clear, replace that colour; an environment with the bit set
// and native lights off is added to it. Baked colour is tested ahead of both and is scaled by
// response over reference: 0.5 with a response of 1.0 and a reference of 0.8 becomes 0.625. The
// floor of 1.0e-6 keeps a black reference from dividing by zero. Scene points and the independent
// rim are not part of that ratio, so they are added afterwards with the tint. The last return
// handles scene lights alone.
constexpr std::string_view kPrimary = R"glsl(
vec3 pica_surface_primary(vec3 native_color, vec3 n) {
    // Each light loop appears once in the branches below: every call is inlined into the fragment shader.
    bool baked = pica_surface.baked_reference_up.w != 0.0;
    bool environment = pica_surface.environment_parameters.w != 0.0;
    bool native_only = pica_surface.control.x != 0u || (environment && (pica_surface.control.w & 1u) == 0u);
    if (!baked && (native_only || environment)) {
        vec3 lit = pica_surface_native_primary(n);
        return native_only ? lit : min(native_color + lit, vec3(1.0));
    }
    vec3 scene = pica_surface_scene_point_primary(n, true);
    if (baked) {
        vec3 reference;
        vec3 response = pica_surface_baked_response(n, reference);
        vec3 color = native_color * response / max(reference, vec3(1.0e-6)) +
                     (scene + pica_surface_rim_independent(n, pica_surface_unit(pica_view))) * pica_surface_tint.rgb;
        return clamp(color, 0.0, 1.0);
    }
    return min(native_color + (scene + pica_surface_scene_directional_primary(n)) * pica_surface_tint.rgb, vec3(1.0));
}
)glsl";

// Water: the mode counts the chosen bodies (0..4) plus 8 for a draw that is water as a whole. Level water
// over a chosen body is traced by the reflection pass; a whole-water draw also takes steep faces, which
// flow downhill.
constexpr std::string_view kWater = R"glsl(
const float pica_surface_water_textured_wavelengths[8] = float[8](0.50, 0.36, 0.27, 0.20, 0.14, 0.10, 0.075, 0.055);
const float pica_surface_water_world_wavelengths[8] = float[8](157.0, 113.0, 83.0, 61.0, 43.0, 31.0, 23.0, 17.0);
const float pica_surface_water_wave_directions[8] = float[8](0.0, 37.0, -29.0, 71.0, -63.0, 113.0, -101.0, 151.0);
const float pica_surface_water_wave_slopes[8] = float[8](0.050, 0.045, 0.040, 0.035, 0.030, 0.025, 0.020, 0.020);
bool pica_surface_water(vec3 face) {
    uint mode = uint(max(pica_surface.water_view_translation.w, 0.0));
    uint count = mode & 7u;
    bool whole = mode >= 8u;
    if (count == 0u && !whole) return false;
    if (dot(face, pica_view) < 0.0) face = -face;
    vec3 world_face = pica_surface_to_world(face);
    float face_length = length(world_face);
    if (!(face_length > 0.0)) return false;
    pica_surface_water_world = pica_surface_to_world(-pica_view - pica_surface.water_view_translation.xyz);
    vec3 world = pica_surface_water_world;
    if (whole && world_face.y > 0.75 * face_length) {
        pica_surface_water_traced = true;
        return true;
    }
    if (abs(world_face.y) >= 0.95 * face_length) {
        uint bodies = min(count, 4u);
        for (uint i = 0u; i < bodies; ++i) {
            vec4 footprint = pica_surface.water_footprints[i];
            if (abs(world.y - pica_surface.water_heights[i]) <= 4.0 && world.x >= footprint.x &&
                world.x <= footprint.z && world.z >= footprint.y && world.z <= footprint.w) {
                pica_surface_water_traced = true;
                return true;
            }
        }
    }
    if (!whole) return false;
    vec3 up = world_face / face_length;
    if (abs(up.y) >= 0.75) up = vec3(0.0, sign(up.y), 0.0);
    pica_surface_water_up = up;
    pica_surface_water_tangent = abs(up.y) > 0.95 ? vec3(1.0, 0.0, 0.0) : normalize(cross(vec3(0.0, 1.0, 0.0), up));
    pica_surface_water_bitangent = cross(pica_surface_water_tangent, up);
    return true;
}
vec3 pica_surface_water_flow_world(vec2 uv_dx, vec2 uv_dy, vec3 view_dx, vec3 view_dy) {
    if (pica_surface.water_flow.z <= 0.0) return vec3(0.0);
    vec3 world_dx = pica_surface_to_world(-view_dx);
    vec3 world_dy = pica_surface_to_world(-view_dy);
    mat2 uv_per_pixel = mat2(uv_dx, uv_dy);
    if (abs(determinant(uv_per_pixel)) < 1.0e-12) return vec3(0.0);
    vec3 flow = -(mat2x3(world_dx, world_dy) * (inverse(uv_per_pixel) * pica_surface.water_flow.xy));
    float speed = length(flow);
    if (speed > 400.0) flow *= 400.0 / speed;
    return flow;
}
float pica_surface_water_rapid() {
    return smoothstep(10.0, 80.0, length(pica_surface_water_flow));
}
float pica_surface_water_fresnel(float c) {
    float f0 = pica_surface.water_optics.x;
    float g = 1.0 - clamp(c, 0.0, 1.0);
    float g2 = g * g;
    return f0 + (1.0 - f0) * g2 * g2 * g;
}
vec3 pica_surface_water_specular(vec3 n, vec3 v, vec3 l, vec3 radiance) {
    float n_dot_l = dot(n, l);
    if (n_dot_l <= 0.0) return vec3(0.0);
    vec3 h = pica_surface_unit(l + v);
    float alpha = mix(pica_surface.water_optics.y, 0.16, pica_surface_water_rapid());
    float alpha2 = alpha * alpha;
    float n_dot_h = clamp(dot(n, h), 0.0, 1.0);
    float denominator = n_dot_h * n_dot_h * (alpha2 - 1.0) + 1.0;
    float distribution = alpha2 / max(3.14159265 * denominator * denominator, 1.0e-20);
    float fresnel = pica_surface_water_fresnel(dot(v, h));
    return radiance * distribution * fresnel / (4.0 * max(dot(n, v), 0.1)) * smoothstep(0.0, 0.1, n_dot_l);
}
// The slope of the ripples along the water's tangent and bitangent. Waves and rings fade out where the
// pixel's footprint would alias them.
vec2 pica_surface_water_slope() {
    float t = pica_surface.water_ripples.x;
    float rapidity = pica_surface_water_rapid();
    float wave_scale = max(pica_surface.water_ripples.z, 0.05);
    vec3 world = pica_surface_water_world;
    vec2 slope = vec2(0.0);
    if (pica_surface_water_textured) {
        for (int i = 0; i < 8; ++i) {
            float wavelength = pica_surface_water_textured_wavelengths[i] * wave_scale;
            float fade = clamp(1.5 - 3.0 * pica_surface_water_uv_footprint / wavelength, 0.0, 1.0);
            if (fade <= 0.0) continue;
            float angle = 0.38 + radians(pica_surface_water_wave_directions[i]);
            vec2 d = vec2(cos(angle), sin(angle));
            float k = 6.2831853 / wavelength;
            float phase = k * dot(d, pica_surface_water_uv) - 0.9 * sqrt(k) * t + float(i) * 1.618;
            vec2 across = transpose(pica_surface_water_uv_per_unit) * d;
            float across_length = length(across);
            if (!(across_length > 0.0)) continue;
            slope += across / across_length * pica_surface_water_wave_slopes[i] * cos(phase) * fade;
        }
        slope *= pica_surface.water_ripples.y;
    } else {
        vec2 position = vec2(dot(world, pica_surface_water_tangent), dot(world, pica_surface_water_bitangent)) -
                        pica_surface_water_flow * t;
        float scale = wave_scale * mix(1.0, 0.6, rapidity);
        for (int i = 0; i < 8; ++i) {
            float wavelength = pica_surface_water_world_wavelengths[i] * scale;
            float fade = clamp(1.5 - 3.0 * pica_surface_water_footprint / wavelength, 0.0, 1.0);
            if (fade <= 0.0) continue;
            float angle = 0.38 + radians(pica_surface_water_wave_directions[i]);
            vec2 d = vec2(cos(angle), sin(angle));
            float k = 6.2831853 / wavelength;
            float speed = 0.33 * sqrt(981.0 / k);
            float phase = k * (dot(d, position) - speed * t) + float(i) * 1.618;
            slope += d * pica_surface_water_wave_slopes[i] * cos(phase) * fade;
        }
        slope *= pica_surface.water_ripples.y * mix(1.0, 1.8, rapidity);
    }
    if (pica_surface_water_up.y > 0.95) {
        float fade = clamp(1.5 - 3.0 * pica_surface_water_footprint / 12.0, 0.0, 1.0);
        for (int r = 0; r < 16 && fade > 0.0; ++r) {
            vec4 ring = pica_surface.water_rings[r];
            float age = t - ring.z;
            if (ring.w <= 0.0 || age < 0.0 || age > 3.0) continue;
            vec2 offset = world.xz - ring.xy;
            float ring_distance = length(offset);
            float front = ring_distance - (6.0 + 55.0 * age);
            float width = 6.0 + 5.0 * age;
            float envelope = ring.w * exp(-1.2 * age) * exp(-0.5 * front * front / (width * width));
            slope += offset / max(ring_distance, 1.0e-3) * 0.9 * fade * envelope * sin(0.5236 * front);
        }
    }
    return slope;
}
)glsl";

// The fog colour stands for the sky the water reflects. Debug codes in water_optics.w: -1 marks water,
// -2 shows the slope, -3 the flow's rapidity, -4 the trace, the reflectance and the untraced water.
constexpr std::string_view kWaterShade = R"glsl(
vec3 pica_surface_water_shade(vec3 native_rgb, vec3 sky) {
    float code = pica_surface.water_optics.w;
    if (code == -1.0) return vec3(1.0, 0.0, 1.0);
    vec2 slope = pica_surface_water_slope();
    if (code == -2.0) return vec3(0.5 + 2.5 * slope.x, 0.5, 0.5 + 2.5 * slope.y);
    float rapidity = pica_surface_water_rapid();
    if (code == -3.0) {
        return pica_surface.water_flow.z > 0.0 ? mix(vec3(0.0, 0.3, 1.0), vec3(1.0, 0.2, 0.0), rapidity)
                                               : vec3(0.2, 1.0, 0.2);
    }
    vec3 v = pica_surface_unit(pica_view);
    vec3 normal = pica_surface_view_direction(pica_surface_water_up - slope.x * pica_surface_water_tangent -
                                              slope.y * pica_surface_water_bitangent);
    if (dot(normal, v) < 0.0) normal = -normal;
    float reflectance = pica_surface_water_fresnel(dot(normal, v));
    bool traced = pica_surface.water_flow.w > 0.0 && pica_surface_water_traced;
    vec3 color = mix(native_rgb, sky, traced ? 0.0 : reflectance * pica_surface.water_optics.z);
    if (code == -4.0) return vec3(traced ? 1.0 : 0.0, reflectance, pica_surface_water_traced ? 0.0 : 1.0);
    vec3 world = pica_surface_water_world;
    float t = pica_surface.water_ripples.x;
    if (rapidity > 0.0) {
        float speed = length(pica_surface_water_flow);
        vec2 along_direction = pica_surface_water_flow / max(speed, 1.0e-3);
        vec2 position = vec2(dot(world, pica_surface_water_tangent), dot(world, pica_surface_water_bitangent));
        float along = dot(position, along_direction) - speed * t;
        float across = dot(position, vec2(-along_direction.y, along_direction.x));
        if (pica_surface_water_textured) {
            float scroll = length(pica_surface.water_flow.xy);
            vec2 s = scroll > 0.0 ? pica_surface.water_flow.xy / scroll : vec2(1.0, 0.0);
            along = 6.0 * dot(pica_surface_water_uv, s);
            across = 20.0 * dot(pica_surface_water_uv, vec2(-s.y, s.x));
        }
        float first = sin(0.13 * across + 1.7 * sin(0.021 * along + 0.017 * across));
        float second = sin(0.31 * across - 1.3 * sin(0.047 * along + 0.7) + 0.013 * along);
        float pattern = 0.5 + 0.3 * first + 0.2 * second;
        float streak = smoothstep(0.35, 0.95, pattern);
        float landing = 1.0 - smoothstep(0.0, 60.0, world.y - pica_surface.water_ripples.w);
        float light = clamp(1.3 * dot(native_rgb, vec3(0.299, 0.587, 0.114)) + 0.15, 0.6, 1.0);
        color = mix(color, vec3(light),
                    max(0.45 * rapidity * streak, 0.7 * landing * smoothstep(0.2, 0.7, pattern)));
    }
    vec3 specular = vec3(0.0);
    uint directionals = min(pica_surface.control.z, 2u);
    for (uint s = 0u; s < directionals; ++s) {
        specular += pica_surface_water_specular(normal, v, pica_surface_unit(pica_surface.scene_directions[s].xyz),
                                                pica_surface.scene_directional_colors[s].rgb *
                                                    pica_surface_shadow(10 + int(s)));
    }
    if (pica_surface.environment_parameters.w != 0.0) {
        for (int s = 0; s < 2; ++s) {
            float gain = pica_surface.environment_directions[s].w;
            if (!(gain > 0.0)) continue;
            specular += pica_surface_water_specular(normal, v, pica_surface_unit(pica_surface.environment_directions[s].xyz),
                                                    pica_surface.environment_colors[s].rgb * gain *
                                                        pica_surface_shadow(8 + s));
        }
    }
    uint points = min(pica_surface.control.y, 32u);
    for (uint s = 0u; s < points; ++s) {
        vec3 direction;
        vec3 radiance;
        pica_surface_scene_point(int(s), direction, radiance);
        specular += pica_surface_water_specular(normal, v, direction, radiance);
    }
    uint placed = min(pica_surface_placed_count(), 16u);
    for (uint s = 0u; s < placed; ++s) {
        vec3 direction;
        vec3 radiance;
        pica_surface_placed_light(int(s), direction, radiance);
        specular += pica_surface_water_specular(normal, v, direction, radiance);
    }
    return color + specular * pica_surface.water_optics.w;
}
)glsl";

}  // namespace PicaSurfaceLightingPieces

namespace {

using namespace PicaSurfaceLightingPieces;

// GLSL wants a name declared before it is used, so the order of this list matters. The block comes
// before the functions that read it, the shadow prototypes before kLights, which calls one of
// them, kBasic before the pieces that normalise vectors, kRim before the accumulators, and kLights
// and kWater before kWaterShade. A new piece belongs after whatever it calls. The point shadow
// text is left out of the list: it reads pica_surface, so it has to follow this text, and it
// supplies the body of one prototype. The other, pica_surface_shadow, must be defined by the
// including shader.
constexpr std::string_view kDeclarations =
    JoinedText<kInputs, kBlock, kWaterState, kShadowPrototypes, kBasic, kRim, kLights, kAccumulators, kBaked, kGiDirect,
               kPrimary, kWater, kWaterShade>::kText;

// Water detection and the water frame from the screen derivatives (faces steeper than 0.75 flow downhill
// at 150 units per second), then the lit primary colour of every fragment that is not water.
constexpr std::string_view kBody = R"glsl(    {
        vec3 pica_surface_body_view_dx = dFdx(pica_view);
        vec3 pica_surface_body_view_dy = dFdy(pica_view);
        pica_surface_water_fragment =
            pica_surface_water(cross(pica_surface_body_view_dx, pica_surface_body_view_dy));
        pica_surface_water_footprint = length(fwidth(pica_view)) * length(pica_surface.view_to_world_linear[0].xyz);
        if (pica_surface_water_fragment) {
            vec2 pica_surface_body_uv_dx = dFdx(pica_texcoord0);
            vec2 pica_surface_body_uv_dy = dFdy(pica_texcoord0);
            vec3 pica_surface_body_flow = pica_surface_water_flow_world(pica_surface_body_uv_dx,
                pica_surface_body_uv_dy, pica_surface_body_view_dx, pica_surface_body_view_dy);
            pica_surface_water_flow = vec2(dot(pica_surface_body_flow, pica_surface_water_tangent),
                                           dot(pica_surface_body_flow, pica_surface_water_bitangent));
            vec3 pica_surface_body_world_dx = pica_surface_to_world(-pica_surface_body_view_dx);
            vec3 pica_surface_body_world_dy = pica_surface_to_world(-pica_surface_body_view_dy);
            mat2 pica_surface_body_screen = mat2(
                vec2(dot(pica_surface_body_world_dx, pica_surface_water_tangent),
                     dot(pica_surface_body_world_dx, pica_surface_water_bitangent)),
                vec2(dot(pica_surface_body_world_dy, pica_surface_water_tangent),
                     dot(pica_surface_body_world_dy, pica_surface_water_bitangent)));
            mat2 pica_surface_body_uv = mat2(pica_surface_body_uv_dx, pica_surface_body_uv_dy);
            vec3 pica_surface_body_up = pica_surface_water_up;
            if (abs(pica_surface_body_up.y) >= 0.75 && pica_surface.water_flow.z > 0.0 &&
                abs(determinant(pica_surface_body_screen)) > 1.0e-12 && abs(determinant(pica_surface_body_uv)) > 1.0e-12) {
                pica_surface_water_textured = true;
                pica_surface_water_uv = pica_texcoord0;
                pica_surface_water_uv_footprint = length(fwidth(pica_texcoord0));
                pica_surface_water_uv_per_unit = pica_surface_body_uv * inverse(pica_surface_body_screen);
            } else if (abs(pica_surface_body_up.y) < 0.75) {
                vec3 pica_surface_body_down = vec3(0.0, -1.0, 0.0) + pica_surface_body_up * pica_surface_body_up.y;
                vec2 pica_surface_body_downhill = vec2(dot(pica_surface_body_down, pica_surface_water_tangent),
                                                       dot(pica_surface_body_down, pica_surface_water_bitangent));
                pica_surface_water_flow =
                    150.0 * pica_surface_body_downhill / max(length(pica_surface_body_downhill), 1.0e-3);
            }
        }
        if ((pica_surface.control.x != 0u || pica_surface.environment_parameters.w != 0.0 ||
             pica_surface.control.y != 0u || pica_surface.control.z != 0u) && !pica_surface_water_fragment) {
            rounded_primary_color.rgb =
                byteround3(pica_surface_primary(rounded_primary_color.rgb, pica_surface_unit(pica_surface_normal)));
        }
    }
)glsl";

// Goes into the main function after the body text. The flag it tests starts as false and is set
// only there, so in any other order the condition fails and water keeps its ordinary colour. It
// also has to follow the final write to combiner_output that water should replace, because the
// shading takes that colour as its input and mixes the reflection into it. Only rgb changes, so
// the alpha from the combiner survives. The leading line break lets the text be inserted directly
// behind another statement.
constexpr std::string_view kWaterShading =
    "\n    if (pica_surface_water_fragment)\n"
    "        combiner_output.rgb = pica_surface_water_shade(combiner_output.rgb, fragment_uniforms.fog_color.rgb);\n";

// Tags water in the guide output by setting its rgb to (0, 0, 1). The alpha is read back from the
// same variable, so the shader must have written pica_material_guide before this statement, and a
// later full write would erase the tag. The test is for water as such and not for traced water, so
// steep faces of a whole-water draw are tagged too. It is kept apart from the shading text because
// it needs an output that the shading does not use, so a shader can take one without the other.
constexpr std::string_view kWaterMarker =
    "\n    if (pica_surface_water_fragment)\n        pica_material_guide = vec4(0.0, 0.0, 1.0, "
    "pica_material_guide.a);\n";

// The cube faces of the atlas in the order of `PointShadowFaces()`; the dominant axis of the light-to-fragment
// vector picks the face, x winning ties with y and z, y with z. The tent filter takes four gathers over the
// 4 x 4 texels around the receiver (each axis weighs 1 - f, 1, 1, f, so the weights sum to 9); the reference
// depth sits one and a half texels toward the light so that a surface does not shadow itself.
constexpr std::string_view kPointShadow = R"glsl(
layout(set=0,binding=27) uniform sampler2D pica_point_shadow_atlas;
const vec3 pica_point_shadow_forward[6] = vec3[6](vec3(1.0, 0.0, 0.0), vec3(-1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0),
    vec3(0.0, -1.0, 0.0), vec3(0.0, 0.0, 1.0), vec3(0.0, 0.0, -1.0));
const vec3 pica_point_shadow_right[6] = vec3[6](vec3(0.0, 0.0, -1.0), vec3(0.0, 0.0, 1.0), vec3(1.0, 0.0, 0.0),
    vec3(1.0, 0.0, 0.0), vec3(1.0, 0.0, 0.0), vec3(-1.0, 0.0, 0.0));
const vec3 pica_point_shadow_up[6] = vec3[6](vec3(0.0, 1.0, 0.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 0.0, -1.0),
    vec3(0.0, 0.0, 1.0), vec3(0.0, 1.0, 0.0), vec3(0.0, 1.0, 0.0));
float pica_point_shadow_tent(int offset, float fraction) {
    return offset == -1 ? 1.0 - fraction : (offset == 2 ? fraction : 1.0);
}
float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {
    vec4 shadow = pica_surface.point_shadow;
    vec4 atlas = pica_surface.point_shadow_atlas;
    if (slot < 0.0 || atlas.w == 0.0 || radius <= 0.0) return 1.0;
    vec3 magnitude = abs(light_to_fragment);
    int face = 4;
    float axis = light_to_fragment.z;
    if (magnitude.x >= magnitude.y && magnitude.x >= magnitude.z) {
        face = 0;
        axis = light_to_fragment.x;
    } else if (magnitude.y >= magnitude.z) {
        face = 2;
        axis = light_to_fragment.y;
    }
    if (axis < 0.0) face += 1;
    float far_distance = radius * shadow.x;
    float near_distance = far_distance * atlas.z;
    float m = dot(light_to_fragment, pica_point_shadow_forward[face]);
    if (m <= near_distance || m >= far_distance) return 1.0;
    float tile = shadow.z + 2.0 * shadow.w;
    float extent = tile / shadow.z;
    vec2 tangent = vec2(dot(light_to_fragment, pica_point_shadow_right[face]),
                        dot(light_to_fragment, pica_point_shadow_up[face])) / m;
    vec2 position = (tangent / extent * 0.5 + 0.5) * tile + vec2(float(face), slot) * tile - 0.5;
    vec2 base = floor(position);
    vec2 fraction = position - base;
    float k = far_distance * near_distance / (far_distance - near_distance);
    float texel = 2.0 * extent * m / tile;
    float reference = far_distance / (far_distance - near_distance) - k / m - k / (m * m) * 1.5 * texel;
    float visibility = 0.0;
    for (int y = -1; y <= 1; y += 2) {
        for (int x = -1; x <= 1; x += 2) {
            vec2 uv = (base + vec2(float(x + 1), float(y + 1))) * atlas.xy;
            // Gathered in the order (x, y + 1), (x + 1, y + 1), (x + 1, y), (x, y).
            vec4 depth = textureGather(pica_point_shadow_atlas, uv);
            float x0 = pica_point_shadow_tent(x, fraction.x);
            float x1 = pica_point_shadow_tent(x + 1, fraction.x);
            float y0 = pica_point_shadow_tent(y, fraction.y);
            float y1 = pica_point_shadow_tent(y + 1, fraction.y);
            visibility += step(reference, depth.x) * x0 * y1 + step(reference, depth.y) * x1 * y1 +
                          step(reference, depth.z) * x1 * y0 + step(reference, depth.w) * x0 * y0;
        }
    }
    visibility /= 9.0;
    float fade = smoothstep(0.9 * far_distance, far_distance, m);
    return 1.0 - (1.0 - visibility) * clamp(shadow.y, 0.0, 1.0) * (1.0 - fade);
}
)glsl";

}  // namespace

// Text for global scope, ahead of the main function. The shader must already have declared
// pica_view, the vector from the fragment to the eye, since the light, rim and water functions
// read it. Two falloffs are worth knowing when tuning. A scene point of radius 100 at distance 50
// keeps 1 - 0.25 = 0.75 of its light. A placed point light follows 10000 / d² times a reach
// window: at 200 units with a reach of 400 that is 0.25 * 0.9375², about 0.22. Below 10 units the
// squared distance is held at 100, so the light stops growing.
std::string_view PicaSurfaceLightingDeclarations() {
    return kDeclarations;
}
// Text for the main function, placed where rounded_primary_color already has its value and before
// the combiner reads it. It also expects byteround3 and pica_texcoord0. Its own braces keep the
// locals out of the surrounding code, while the water frame goes to globals for later texts. Water
// leaves the primary colour untouched. On a steep face the flow follows the slope: an up vector of
// (0.8, 0.6, 0) gives the downhill vector (0.48, -0.64, 0), which lies wholly along the bitangent,
// so after scaling to 150 the flow is (0, 150).
std::string_view PicaSurfaceLightingBody() {
    return kBody;
}
// The call behind this text mixes the sky colour in by the Fresnel reflectance, then adds foam
// where the flow is rapid and a highlight per light. With a base reflectance of 0.02 and a cosine
// of 0.5 the reflectance is 0.02 + 0.98 * 0.5^5, about 0.051, so water seen from above stays close
// to its own colour and grazing views turn to sky. Water that is traced, while water_flow.w is
// positive, gets no sky here, or it would carry two reflections. water_optics.w scales the
// highlights, and its values -1 to -4 select the debug views instead.
std::string_view PicaSurfaceLightingWaterShading() {
    return kWaterShading;
}
// For shaders that write pica_material_guide; elsewhere the name is undeclared and the shader does
// not compile. Like the water shading, it depends on the flag set by the body text and so has to
// come after it. The two water texts do not depend on each other, so their relative order is free.
std::string_view PicaSurfaceLightingWaterMarker() {
    return kWaterMarker;
}
// Defines pica_point_shadow and must follow the declarations, whose block it reads. Columns of the
// atlas are cube faces and rows are slots. With a 256-texel face and a border of 4, a tile is 264
// texels, so face 3 of slot 2 starts at texel (792, 528). A light-to-fragment vector of (-3, 2, 1)
// is dominated by x and negative there, which selects face 1. A negative slot, a disabled atlas, a
// radius of zero or a depth outside the near and far range returns 1, meaning fully lit. Over the
// last tenth of the range the shadow fades out, so it does not end in a hard line.
std::string_view PointShadowReceiverShader() {
    return kPointShadow;
}

}  // namespace Frelk::RendererDuomar

namespace Frelk::Wexor {
namespace {

// The receiver of the directional virtual shadow map and the contact shadow, sampled once per fragment.
constexpr std::string_view kDirectionalReceiverDeclarations = R"glsl(
layout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;
#ifdef PICA_VSM_LAYOUT_ATLASES
layout(set=0,binding=11) uniform sampler2D pica_vsm_older_atlas;
#endif
layout(set=0,binding=29) uniform sampler2D pica_contact_shadow;
struct PicaVirtualShadowLayout {
    mat4 input_to_light;
    vec4 camera_light;
    vec4 levels[10];
    uvec4 page_table[160];
};
layout(set=0,binding=12,std140) uniform PicaVirtualShadowReceiver {
    vec4 shadow_state;
    vec4 receiver;
    uvec4 extent;
    vec4 dissolve;
    mat4 contact_projection;
    PicaVirtualShadowLayout layouts[2];
} pica_vsm;
vec4 pica_vsm_gather(int index, vec2 uv) {
#ifdef PICA_VSM_LAYOUT_ATLASES
    return index == 0 ? textureGather(pica_vsm_atlas, uv, 0) : textureGather(pica_vsm_older_atlas, uv, 0);
#else
    return textureGather(pica_vsm_atlas, uv, 0);
#endif
}
uint pica_vsm_page(int index, int level, ivec2 cell) {
    ivec2 relative = cell - ivec2(pica_vsm.layouts[index].levels[level].xy);
    if (any(lessThan(relative, ivec2(0))) || any(greaterThan(relative, ivec2(7)))) return 0u;
    int entry = level * 64 + relative.y * 8 + relative.x;
    return pica_vsm.layouts[index].page_table[entry >> 2][entry & 3];
}
// Pages are 128 texels with a 3-texel gutter on each side (134), which holds the whole filter footprint.
vec2 pica_vsm_physical(int index, uint entry, vec2 local) {
    uint side = max(pica_vsm.extent.x / 134u, 1u);
    uint page = entry - 1u;
    float column = index == 0 ? pica_vsm.dissolve.z : pica_vsm.dissolve.w;
    return vec2(float(page % side), float(page / side)) * 134.0 + local + 3.0 + vec2(column, 0.0);
}
vec2 pica_vsm_depth_gradient(vec3 dx, vec3 dy) {
    float det = dx.x * dy.y - dx.y * dy.x;
    if (abs(det) <= 1.0e-12) return vec2(0.0);
    return vec2(dx.z * dy.y - dy.z * dx.y, dx.x * dy.z - dy.x * dx.z) / det;
}
float pica_vsm_tent(int offset, int radius, float fraction) {
    return offset == -radius ? 1.0 - fraction : (offset == radius + 1 ? fraction : 1.0);
}
float pica_vsm_depth_scale() {
    return 2.0 * max(4.0 * pica_vsm.shadow_state.z, 65536.0);
}
// Visibility 0..1 of one level, -1 where the level has no page.
float pica_vsm_filter(int index, int level, vec3 light, vec2 gradient) {
    float page_size = pica_vsm.layouts[index].levels[level].z;
    vec2 centre = floor(light.xy / page_size);
    uint entry = pica_vsm_page(index, level, ivec2(centre));
    if (entry == 0u) return -1.0;
    if (entry == 0xFFFFFFFFu) return 1.0;
    vec2 position = light.xy * (128.0 / page_size) - 0.5;
    vec2 base = floor(position);
    vec2 fraction = position - base;
    int radius = int(min(pica_vsm.extent.z, 2u));
    float texel = page_size / 128.0;
    float depth = light.z - max(2.0 * exp2(-24.0), 0.25 * texel / pica_vsm_depth_scale()) -
                  pica_vsm.shadow_state.w * exp2(float(level));
    vec2 slope = gradient * texel;
    vec2 origin = pica_vsm_physical(index, entry, base - centre * 128.0);
    vec2 scale = vec2(pica_vsm.shadow_state.y, pica_vsm.dissolve.y);
    float sum = 0.0;
    for (int y = -radius; y <= radius; y += 2) {
        for (int x = -radius; x <= radius; x += 2) {
            // Gathered in the order (x, y + 1), (x + 1, y + 1), (x + 1, y), (x, y).
            vec4 stored = pica_vsm_gather(index, (origin + vec2(float(x + 1), float(y + 1))) * scale);
            float x0 = pica_vsm_tent(x, radius, fraction.x);
            float x1 = pica_vsm_tent(x + 1, radius, fraction.x);
            float y0 = pica_vsm_tent(y, radius, fraction.y);
            float y1 = pica_vsm_tent(y + 1, radius, fraction.y);
            float d0 = depth + slope.x * (float(x) - fraction.x);
            float d1 = depth + slope.x * (float(x + 1) - fraction.x);
            float e0 = slope.y * (float(y) - fraction.y);
            float e1 = slope.y * (float(y + 1) - fraction.y);
            sum += step(d0 + e1, stored.x) * x0 * y1 + step(d1 + e1, stored.y) * x1 * y1 +
                   step(d1 + e0, stored.z) * x1 * y0 + step(d0 + e0, stored.w) * x0 * y0;
        }
    }
    float width = float(2 * radius + 1);
    return sum / (width * width);
}
int pica_vsm_first_level(int index, vec3 light) {
    vec3 delta = light - pica_vsm.layouts[index].camera_light.xyz;
    float d = max(abs(delta.x), abs(delta.y));
    int count = int(pica_vsm.layouts[index].camera_light.w);
    float level = ceil(log2(max(d / (3.0 * pica_vsm.layouts[index].levels[0].z), 1.0)));
    return clamp(int(level), 0, max(count - 1, 0));
}
// (occlusion, fade) of one layout.
vec2 pica_vsm_occlusion(int index, vec3 light, vec2 gradient) {
    if ((pica_vsm.extent.w & 1u) == 0u || light.z < 0.0 || light.z > 1.0) return vec2(0.0);
    float maximum = pica_vsm.shadow_state.z;
    vec3 delta = light - pica_vsm.layouts[index].camera_light.xyz;
    float world_distance = length(vec3(delta.xy, delta.z * pica_vsm_depth_scale()));
    if (world_distance >= maximum) return vec2(0.0);
    int count = int(pica_vsm.layouts[index].camera_light.w);
    float d = max(abs(delta.x), abs(delta.y));
    float visibility = -1.0;
    for (int level = pica_vsm_first_level(index, light); level < count; ++level) {
        visibility = pica_vsm_filter(index, level, light, gradient);
        if (visibility < 0.0) continue;
        // Near the edge of the level's reach the next mapped coarser level takes over smoothly.
        float page_size = pica_vsm.layouts[index].levels[level].z;
        float blend = smoothstep(2.75 * page_size, 3.0 * page_size, d);
        if (blend > 0.0) {
            for (int coarser = level + 1; coarser < count; ++coarser) {
                float next = pica_vsm_filter(index, coarser, light, gradient);
                if (next >= 0.0) {
                    visibility = mix(visibility, next, blend);
                    break;
                }
            }
        }
        break;
    }
    if (visibility < 0.0) return vec2(0.0);
    float fade = 1.0 - smoothstep(0.9 * maximum, maximum, world_distance);
    return vec2(1.0 - visibility, fade);
}
float pica_vsm_layout_visibility(int index, vec3 position, vec3 dx, vec3 dy, vec3 normal) {
    mat4 to_light = pica_vsm.layouts[index].input_to_light;
    vec4 light = to_light * vec4(position, 1.0);
    if (abs(light.w) <= 1.0e-7) return 1.0;
    if (pica_vsm.receiver.x > 0.0 && dot(normal, normal) > 1.0e-12) {
        vec3 n = normalize(normal);
        vec3 depth_row = vec3(to_light[0][2], to_light[1][2], to_light[2][2]);
        vec3 toward = dot(depth_row, depth_row) > 1.0e-20 ? -normalize(depth_row) : vec3(0.0);
        vec3 bias = n * (1.0 - max(0.0, dot(toward, -n)));
        bias -= toward * dot(bias, toward);
        int first = pica_vsm_first_level(index, light.xyz / light.w);
        float texel = pica_vsm.layouts[index].levels[first].z / 128.0;
        light += to_light * vec4(bias * pica_vsm.receiver.x * texel, 0.0);
    }
    mat3 linear = mat3(to_light);
    vec2 gradient = pica_vsm_depth_gradient(linear * dx, linear * dy);
    vec2 occlusion = pica_vsm_occlusion(index, light.xyz / light.w, gradient);
    return max(0.0, 1.0 - occlusion.x * clamp(pica_vsm.shadow_state.x, 0.0, 4.0) * occlusion.y);
}
float pica_vsm_visibility(vec3 position, vec3 dx, vec3 dy, vec3 normal) {
    float displayed = pica_vsm_layout_visibility(0, position, dx, dy, normal);
    if ((pica_vsm.extent.w & 2u) == 0u) return displayed;
    return mix(pica_vsm_layout_visibility(1, position, dx, dy, normal), displayed, pica_vsm.dissolve.x);
}
float wexor_contact_shadow_visibility(vec3 position) {
    if (pica_vsm.receiver.y < 0.5) return 1.0;
    vec4 clip = pica_vsm.contact_projection * vec4(position, 1.0);
    if (clip.w <= 0.0) return 1.0;
    vec2 screen = clip.xy / clip.w * 0.5 + 0.5;
    if (any(lessThan(screen, vec2(0.0))) || any(greaterThan(screen, vec2(1.0)))) return 1.0;
    float contact = textureLod(pica_contact_shadow, screen, 0.0).r;
    return max(0.0, 1.0 - (1.0 - contact) * clamp(pica_vsm.shadow_state.x, 0.0, 4.0));
}
// Every shadowed light of a fragment shares one lookup.
bool wexor_directional_shadow_ready = false;
vec3 wexor_directional_shadow_value = vec3(1.0);
vec3 wexor_directional_shadow_visibility(vec3 surface_normal) {
    if ((pica_vsm.extent.w & 1u) == 0u) return vec3(1.0);
    if (!wexor_directional_shadow_ready) {
        vec3 position = -pica_view;
        float visibility = min(pica_vsm_visibility(position, vec3(0.0), vec3(0.0), surface_normal),
                               wexor_contact_shadow_visibility(position));
        wexor_directional_shadow_value = vec3(visibility);
        wexor_directional_shadow_ready = true;
    }
    return wexor_directional_shadow_value;
}
)glsl";

// Mixed into the key of each shader that gets the receiver, which keeps such a key apart from the
// one passed in. The receiver text itself is not hashed. After an edit to that text, a store that
// looks shaders up by key would still find the earlier build under an unchanged key, so this
// string has to change together with the text. Its exact characters matter, and even a different
// letter case gives other keys.
constexpr std::string_view kVirtualShadowLightingSalt = "WEXOR_PICA_VIRTUAL_SHADOW_LIGHTING_V10";
// Start state of the key hash. Each derived key depends on it, so another value changes all of
// them at once, just as a new salt does.
constexpr std::uint64_t kFnvBasis = 0x14650FB0739D0383ull;
// The 64-bit FNV prime. It is odd, so multiplying by it modulo 2^64 can be undone and two
// different states never fall together in this step. The choice of the last byte in the builder
// relies on that.
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

// One step of the hash: the byte is mixed into the low end of the state, and the multiplication
// then spreads it upwards. The result depends on the order of the bytes. From state 0, the bytes 1
// then 0 give the prime times itself, while 0 then 1 give the prime alone. A product beyond 64
// bits wraps, which is well defined for unsigned integers and part of the scheme. The caller
// carries the state from step to step, as the function keeps none.
std::uint64_t FnvByte(std::uint64_t hash, std::uint8_t byte) {
    // The exclusive or comes before the multiplication; the reverse order would leave the last
    // byte in the low bits only, with nothing to spread it. The unsigned byte type matters as
    // well: it widens with zeros, whereas a negative signed character would flip the upper 56 bits
    // of the state too.
    return (hash ^ byte) * kFnvPrime;
}

}  // namespace

// Hands out the same text the builder below puts in its result, for callers that have no key or
// layout. The shader must declare pica_view first. With PICA_VSM_LAYOUT_ATLASES defined ahead of
// the text, the second layout has its own atlas at binding 11; otherwise both share binding 10,
// kept apart by a column offset. Level 2 with relative cell (5, 3) is entry 2 * 64 + 3 * 8 + 5 =
// 157, read from page_table[39][1]. An entry of 0 means no page, all bits set means fully lit, and
// other values are a page number plus one.
std::string_view PicaDirectionalShadowLightingDeclarations() {
    return kDirectionalReceiverDeclarations;
}

// Decides whether one shader can carry the directional shadow receiver and under which key. There
// are three ways out. An unwanted request returns the caller's key with the other fields at their
// defaults. A layout that does not fit returns the caller's key with status 1. A layout that fits
// returns the receiver text, a new key, and status 2 or 3 for the kind of match. The result
// depends on the arguments and constants alone, so repeated calls with the same input agree and a
// key may be kept between runs while the constants stay as they are.
PicaDirectionalShadowLightingInstrumentation BuildPicaDirectionalShadowLightingInstrumentation(
    std::uint64_t key, bool wanted, const RendererDuomar::PicaShaderHookLayout& layout) {
    using RendererDuomar::PicaShaderHookFeature;
    using F = PicaShaderHookFeature;
    // Starts from the defaults of the type, and the early returns below rely on them for the
    // fields they leave alone.
    PicaDirectionalShadowLightingInstrumentation result;
    // Set before the checks so that both early returns give back the caller's key unchanged. A
    // shader that gets no receiver thus keeps the identity it came with, and only the successful
    // path at the end replaces it.
    result.key = key;
    // Tested before the layout is looked at, so a caller that does not want the receiver needs no
    // usable layout. The status is not set to 1 here, because that value is for a request that was
    // made and turned down.
    if (!wanted) return result;
    // A receiver needs a lit point to shade at: fragment (material) lighting with its secondary colour, or a
    // lighting extension point whose combiner reads the rounded primary colour.
    const std::uint32_t material = F::UsesSecondaryColor | F::MaterialToonPoint;
    // All three bits are needed together. Reading the rounded primary colour is what lets light
    // reach the output on this path: the lighting changes that variable, and a combiner that never
    // reads it would show no difference.
    const std::uint32_t extension = F::UsesPrimaryColor | F::ReadsRoundedPrimaryColor | F::LightingExtensionPoint;
    // Compares with the whole mask instead of testing for non-zero, because one bit out of two is
    // not enough. If the mask were 0101 and the features 0001, the masked value 0001 would be
    // non-zero yet differ from the mask, so there is no match. Extra feature bits are removed by
    // the mask and do no harm.
    const bool materialMatch = (layout.features & material) == material;
    // Worked out separately from the material match since a layout may satisfy both. In that case
    // the material match decides the key and the status further down.
    const bool extensionMatch = (layout.features & extension) == extension;
    // Three conditions have to hold: the layout is usable, it has the hook at the beginning of the
    // main body, and at least one of the two feature sets is complete. Usable() is asked first and
    // the evaluation stops at the first failure, so the hook is looked up only in a usable layout.
    // A shader with matching features but without the hook is turned down, and so is one with the
    // hook but no lit point to shade.
    if (!layout.Usable() || !layout.HasHook(RendererDuomar::PicaShaderHookPoint::MainBodyBegin) ||
        (!materialMatch && !extensionMatch)) {
        // One value covers each reason for refusal, so a caller that needs to know which condition
        // failed has to examine the layout itself. The value stays distinct from 2 and 3, which
        // report success.
        result.status = 1;
        // The receiver text has not been assigned yet, so a refused request carries none, and its
        // key is still the caller's.
        return result;
    }
    // Both kinds of match receive the same text; what differs is the status and the last byte of
    // the key. A shader that uses it should know that the directional visibility is computed once
    // per fragment and then reused. The first call fixes the surface normal for the bias, and
    // later calls with another normal get the stored value. That value is the smaller of the
    // shadow map and the contact shadow, so a point hidden in both is not darkened twice.
    result.declarations = kDirectionalReceiverDeclarations;
    // The state starts fresh on each call. The order of what follows, first the key, then the
    // salt, then the kind of match, is part of the result, and moving a step changes the keys.
    std::uint64_t hash = kFnvBasis;
    // Feeds the key with its lowest byte first, taken out by shifts and not by reading memory, so
    // the result is the same on machines of either byte order. A key of 0x0102 supplies 02, then
    // 01, then six zeros. The leading zero bytes are kept on purpose of a fixed length: the salt
    // always starts at the ninth byte.
    for (int i = 0; i < 8; ++i)
        hash = FnvByte(hash, static_cast<std::uint8_t>(key >> (8 * i)));
    // The loop covers the characters of the view, so no terminating zero goes into the hash. The
    // cast gives the same byte value whether plain char is signed or unsigned on the platform.
    for (const char c : kVirtualShadowLightingSalt)
        hash = FnvByte(hash, static_cast<std::uint8_t>(c));
    // The kind of match goes in last. Two layouts that share an input key but match differently
    // reach this point with the same state, and the bytes 1 and 0 then lead to different results,
    // because the multiplication by an odd number keeps unequal states unequal. Nothing else about
    // the layout enters the hash: other differences have to be present in the caller's key
    // already, or two shaders would end up with the same new key.
    result.key = FnvByte(hash, materialMatch ? 1 : 0);
    // 3 stands for the material match and 2 for the extension point alone. A layout that satisfies
    // both reports 3, in agreement with the byte hashed above; the two lines have to keep the same
    // preference, or the key and the status would describe different variants.
    result.status = materialMatch ? 3 : 2;
    return result;
}

}  // namespace Frelk::Wexor
