/*
 * Holds the GLSL fragments of the PBR shading and joins them on request. Accessors returning a
 * string_view expose constant literals, while builders that take a choice compose a fresh string.
 * The fragments talk to each other through shader locals with fixed pbr_ names, so their order is
 * a contract: Frame needs pbr_native_uv, Maps needs the frame, Material needs pbr_orm,
 * Accumulators opens the sums, the light pieces add to them and Output turns the total into the
 * final colour. Indented, Switched and IfElse place a fragment under a condition without altering
 * its statements.
 */
#include "frelk/wexor/shaders/PicaPbrShaderPieces.h"

namespace Frelk::RendererDuomar::PicaPbrPieces {
namespace {

// Native light colours are Lambert irradiance without the 1/pi factor, so the diffuse term carries no
// 1/pi and the specular term is multiplied by pi once instead of any extra light gain. Height is read as
// depth (1 - red); the march stops on the first layer under the surface and refines linearly between it
// and the layer before. Every map is sampled with explicit gradients: relief moves the UV per fragment,
// and the samples sit in branches that differ between neighbouring fragments.
constexpr std::string_view kLibrary = R"glsl(
// PBR shading
layout(set=0,binding=17,std140) uniform PicaPbrMaterial {
    vec4 base_color_dielectric_f0;
    vec4 emissive_normal_scale;
    vec4 orm_minimum_roughness;
    uvec4 control;
    vec4 specular_reflection_weight;
    vec4 seam_settings;
    uvec4 native_control;
    uvec4 native_lights[8];
    vec4 native_luts[7];
} pbr_material;
layout(set=0,binding=18) uniform sampler2D pbr_normal_map;
layout(set=0,binding=19) uniform sampler2D pbr_orm_map;
layout(set=0,binding=20) uniform sampler2D pbr_emissive_map;
layout(set=0,binding=21) uniform sampler2D pbr_height_map;
const float PBR_PI = 3.14159265359;
vec3 pbr_srgb_to_linear(vec3 x) {
    return mix(pow((x + 0.055) / 1.055, vec3(2.4)), x / 12.92, lessThanEqual(x, vec3(0.04045)));
}
vec3 pbr_linear_to_srgb(vec3 x) {
    x = max(x, vec3(0.0));
    return mix(1.055 * pow(x, vec3(1.0 / 2.4)) - 0.055, x * 12.92, lessThanEqual(x, vec3(0.0031308)));
}
bool pbr_surface_frame(vec2 uv, vec3 g, out vec3 t, out vec3 b) {
    vec3 dpdx = dFdx(-pica_view);
    vec3 dpdy = dFdy(-pica_view);
    vec2 dudx = dFdx(uv);
    vec2 dudy = dFdy(uv);
    float det = dudx.x * dudy.y - dudx.y * dudy.x;
    t = vec3(0.0);
    b = vec3(0.0);
    if (!(abs(det) > 1.0e-12)) return false;
    float orientation = sign(det);
    vec3 tangent = (dpdx * dudy.y - dpdy * dudx.y) * orientation;
    vec3 reference = (dpdy * dudx.x - dpdx * dudy.x) * orientation;
    tangent -= g * dot(g, tangent);
    if (!(dot(tangent, tangent) > 1.0e-20) || !(dot(reference, reference) > 1.0e-20)) return false;
    t = normalize(tangent);
    b = cross(g, t);
    if (dot(b, reference) < 0.0) b = -b;
    return true;
}
float pbr_relief_depth(vec2 uv, vec2 gx, vec2 gy, float seam_height, float seam_weight) {
    float depth = 1.0 - textureGrad(pbr_height_map, uv, gx, gy).r;
    return seam_weight > 0.0 ? mix(depth, 1.0 - seam_height, seam_weight) : depth;
}
vec2 pbr_parallax_uv(vec2 uv, vec3 view_tangent, vec2 gx, vec2 gy, float seam_height, float seam_weight) {
    float scale = uintBitsToFloat(pbr_material.control.w) * smoothstep(0.05, 0.2, view_tangent.z);
    if (!(scale > 0.0)) return uv;
    float layers = mix(32.0, 8.0, clamp(view_tangent.z, 0.0, 1.0));
    float step_depth = 1.0 / layers;
    vec2 step_uv = view_tangent.xy / max(view_tangent.z, 0.2) * scale * step_depth;
    float ray = 0.0;
    float surface = pbr_relief_depth(uv, gx, gy, seam_height, seam_weight);
    float previous = surface;
    for (int i = 0; i < 32 && ray < surface; ++i) {
        previous = surface - ray;
        uv -= step_uv;
        ray += step_depth;
        surface = pbr_relief_depth(uv, gx, gy, seam_height, seam_weight);
    }
    float difference = surface - ray;
    float weight = clamp(-difference / max(previous - difference, 1.0e-6), 0.0, 1.0);
    return uv + step_uv * weight;
}
vec3 pbr_surface_normal(vec2 uv, vec3 g, vec3 t, vec3 b, bool valid) {
    vec2 gx = dFdx(uv);
    vec2 gy = dFdy(uv);
    float w = pbr_material.emissive_normal_scale.w;
    if (!valid || (pbr_material.control.x & 1u) == 0u || w == 0.0) return g;
    vec3 m = textureGrad(pbr_normal_map, uv, gx, gy).rgb * 2.0 - 1.0;
    m.x *= abs(w);
    m.y *= w;
    vec3 n = t * m.x + b * m.y + g * m.z;
    return dot(n, n) > 1.0e-20 ? normalize(n) : g;
}
void pbr_ggx(vec3 n, vec3 v, vec3 l, vec3 albedo, vec3 f0, float roughness, float metallic, bool two_sided,
             out vec3 diffuse, out vec3 specular) {
    vec3 h = pica_surface_unit(v + l);
    float nl = two_sided ? abs(dot(n, l)) : max(dot(n, l), 0.0);
    float nv = two_sided ? abs(dot(n, v)) : max(dot(n, v), 0.0);
    float nh = two_sided ? abs(dot(n, h)) : max(dot(n, h), 0.0);
    float vh = max(dot(v, h), 0.0);
    vec3 fresnel = f0 + (1.0 - f0) * pow(clamp(1.0 - vh, 0.0, 1.0), 5.0);
    float alpha = roughness * roughness;
    float alpha2 = alpha * alpha;
    float lobe = nh * nh * (alpha2 - 1.0) + 1.0;
    float distribution = alpha2 / max(PBR_PI * lobe * lobe, 1.0e-8);
    float visibility = 0.5 / max(nl * sqrt(nv * nv * (1.0 - alpha2) + alpha2) +
                                     nv * sqrt(nl * nl * (1.0 - alpha2) + alpha2), 1.0e-6);
    diffuse = (1.0 - fresnel) * (1.0 - metallic) * albedo * nl;
    specular = fresnel * (PBR_PI * distribution * visibility * nl) * pbr_material.specular_reflection_weight.x;
}
vec3 pbr_baked_brdf_reference(vec3 v, vec3 l, vec3 albedo, vec3 f0, float roughness, float metallic,
                              inout vec3 diffuse, inout vec3 specular) {
    vec3 reference_diffuse;
    vec3 reference_specular;
    pbr_ggx(pica_surface_unit(pica_surface.baked_reference_up.xyz), v, l, albedo, f0, roughness, metallic, false,
            reference_diffuse, reference_specular);
    vec3 reference = reference_diffuse + reference_specular;
    vec3 scale = min(vec3(1.0), reference / max(diffuse + specular, vec3(1.0e-6)));
    diffuse *= scale;
    specular *= scale;
    return reference;
}
)glsl";

// The first component of config picks the cosine that indexes the table, the second picks the
// unsigned or signed lookup and the third scales the result. Selector 5 counts only when
// native_control.y is 8; otherwise, as for an unknown selector, x stays 0 and the table is read
// there. In the unsigned lookup x = -0.3 reads 0.3 for a two-sided light and 0.0 for a one-sided
// one.
constexpr std::string_view kNativeSpot = R"glsl(
float pbr_native_spot(int table, bool two_sided, vec3 n, vec3 t, vec3 v, vec3 l, vec3 h, vec3 spot) {
    vec4 config = pbr_material.native_luts[2];
    vec3 half_unit = pica_surface_unit(h);
    float x = 0.0;
    int selector = int(config.x);
    if (selector == 0) x = dot(n, half_unit);
    else if (selector == 1) x = dot(v, half_unit);
    else if (selector == 2) x = dot(n, v);
    else if (selector == 3) x = dot(l, n);
    else if (selector == 4) x = -dot(l, spot);
    else if (selector == 5 && pbr_material.native_control.y == 8u) x = dot(half_unit - n * dot(n, half_unit), t);
    if (config.y != 0.0) return config.z * pica_lighting_lut_unsigned(table, two_sided ? abs(x) : max(x, 0.0));
    return config.z * pica_lighting_lut_signed(table, x);
}
)glsl";

// The tint replaces the primary colour only without a baked reference, and then only if surface
// lights are on, or the environment is on with bit 0 of control.w clear. The absolute value and
// the cap keep the input of byteround3 within 0 to 1.
constexpr std::string_view kSurfaceTint =
    "    if (pica_surface.baked_reference_up.w == 0.0 && (pica_surface.control.x != 0u ||\n"
    "        (pica_surface.environment_parameters.w != 0.0 && (pica_surface.control.w & 1u) == 0u)))\n"
    "        rounded_primary_color.rgb = byteround3(min(abs(pica_surface_tint.rgb), vec3(1.0)));\n";

// White and black are the neutral values for multiplying and adding, so combiners that use the
// light colours that way yield an unlit colour. Material takes that output as albedo; with real
// light left in, the surface would be lit twice. Alpha is not touched.
constexpr std::string_view kNeutralNativeLighting =
    "    primary_fragment_color.rgb = vec3(1.0);\n"
    "    secondary_fragment_color.rgb = vec3(0.0);\n";

// The division comes before the flip: x = 1, y = 1, w = 4 gives (0.25, 0.75). Flipping first would
// give a different point.
constexpr std::string_view kProjectedUv =
    "vec2(pica_texcoord0.x / pica_texcoord0_w, 1.0 - pica_texcoord0.y / pica_texcoord0_w)";

// The gradients are taken from the unshifted UV and outside any branch, because implicit
// derivatives are undefined in non-uniform control flow and relief makes the shifted UV jump
// between fragments. Later samples reuse them. The view vector is projected onto the three frame
// axes for the march, and the two trailing zeros mean that no seam height takes part yet. Without
// relief pbr_uv stays equal to pbr_native_uv.
constexpr std::string_view kFrame =
    "    vec3 pbr_geometric_normal = pica_surface_unit(pica_surface_normal);\n"
    "    vec3 pbr_view = pica_surface_unit(pica_view);\n"
    "    vec3 pbr_tangent;\n"
    "    vec3 pbr_bitangent;\n"
    "    bool pbr_valid_frame = pbr_surface_frame(pbr_native_uv, pbr_geometric_normal, pbr_tangent, "
    "pbr_bitangent);\n"
    "    vec2 pbr_gradient_x = dFdx(pbr_native_uv);\n"
    "    vec2 pbr_gradient_y = dFdy(pbr_native_uv);\n"
    "    vec2 pbr_uv = pbr_native_uv;\n"
    "    bool pbr_relief = pbr_valid_frame && (pbr_material.control.x & 8u) != 0u &&\n"
    "        uintBitsToFloat(pbr_material.control.w) > 0.0;\n"
    "    if (pbr_relief)\n"
    "        pbr_uv = pbr_parallax_uv(pbr_native_uv, vec3(dot(pbr_view, pbr_tangent), dot(pbr_view, "
    "pbr_bitangent),\n"
    "            dot(pbr_view, pbr_geometric_normal)), pbr_gradient_x, pbr_gradient_y, 0.0, 0.0);\n";

// When the seam also carries height, the march is repeated with that height mixed in. It starts
// again from pbr_native_uv, not from the shifted pbr_uv, so the displacement is not applied twice.
// The position passed is -pica_view, the same quantity pbr_surface_frame differentiates. pbr_seam
// and pbr_seam_channels stay in scope for the two seam pieces of the epilogue.
constexpr std::string_view kSeamSmoothing =
    "    PbrSeamBlend pbr_seam = pbr_seam_blend(uint(gl_PrimitiveID), -pica_view, pbr_geometric_normal,\n"
    "        dFdx(-pica_view), dFdy(-pica_view));\n"
    "    uint pbr_seam_channels = floatBitsToUint(pbr_material.seam_settings.z);\n"
    "    if (pbr_relief && (pbr_seam_channels & 32u) != 0u && pbr_seam.weight > 0.0)\n"
    "        pbr_uv = pbr_parallax_uv(pbr_native_uv, vec3(dot(pbr_view, pbr_tangent), dot(pbr_view, "
    "pbr_bitangent),\n"
    "            dot(pbr_view, pbr_geometric_normal)), pbr_gradient_x, pbr_gradient_y, pbr_seam.value.height,\n"
    "            pbr_seam.weight);\n";

// A missing ORM map reads as 1.0 in every channel, so the material's own factors pass through
// unchanged. The normal likewise falls back to the geometric one when the map is off or the frame
// is invalid.
constexpr std::string_view kMaps =
    "    vec3 pbr_normal = pbr_surface_normal(pbr_uv, pbr_geometric_normal, pbr_tangent, pbr_bitangent, "
    "pbr_valid_frame);\n"
    "    vec3 pbr_orm = (pbr_material.control.x & 2u) != 0u ?\n"
    "        textureGrad(pbr_orm_map, pbr_uv, pbr_gradient_x, pbr_gradient_y).rgb : vec3(1.0);\n";

// Each ORM channel has its own bit, so one can be smoothed while the others keep their sampled
// value. With weight 0.5, a roughness of 0.2 against a seam value of 0.6 becomes 0.4. The mixed
// normal is renormalised, and if the two cancel out the geometric normal is used, since
// normalising a zero vector is undefined.
constexpr std::string_view kSeamMaps =
    "    if (pbr_seam.weight > 0.0) {\n"
    "        if ((pbr_seam_channels & 1u) != 0u) {\n"
    "            vec3 pbr_seam_normal = mix(pbr_normal, pbr_seam.value.normal, pbr_seam.weight);\n"
    "            pbr_normal = dot(pbr_seam_normal, pbr_seam_normal) > 1.0e-20 ? normalize(pbr_seam_normal) :\n"
    "                pbr_geometric_normal;\n"
    "        }\n"
    "        if ((pbr_seam_channels & 2u) != 0u) pbr_orm.r = mix(pbr_orm.r, pbr_seam.value.orm.r, pbr_seam.weight);\n"
    "        if ((pbr_seam_channels & 4u) != 0u) pbr_orm.g = mix(pbr_orm.g, pbr_seam.value.orm.g, pbr_seam.weight);\n"
    "        if ((pbr_seam_channels & 8u) != 0u) pbr_orm.b = mix(pbr_orm.b, pbr_seam.value.orm.b, pbr_seam.weight);\n"
    "    }\n";

constexpr std::string_view kMaterial =
    "    float pbr_ao = mix(1.0, pbr_orm.r, pbr_material.orm_minimum_roughness.x);\n"
    "    float pbr_authored_roughness = clamp(pbr_orm.g * pbr_material.orm_minimum_roughness.y, 0.0, 1.0);\n"
    "    float pbr_roughness = clamp(1.0 - (1.0 - pbr_authored_roughness) * "
    "uintBitsToFloat(pbr_material.control.y),\n"
    "        pbr_material.orm_minimum_roughness.w, 1.0);\n"
    "    float pbr_metallic = clamp(pbr_orm.b * pbr_material.orm_minimum_roughness.z, 0.0, 1.0);\n"
    "    vec3 pbr_albedo = pbr_srgb_to_linear(clamp(combiner_output.rgb, 0.0, 1.0)) *\n"
    "        pbr_material.base_color_dielectric_f0.rgb;\n"
    "    vec3 pbr_f0 = mix(vec3(pbr_material.base_color_dielectric_f0.w), pbr_albedo, pbr_metallic);\n"
    "    vec3 pbr_emission = (pbr_material.control.x & 4u) != 0u ?\n"
    "        pbr_srgb_to_linear(textureGrad(pbr_emissive_map, pbr_uv, pbr_gradient_x, pbr_gradient_y).rgb) : "
    "vec3(1.0);\n";

// Both sides of this mix are already linear, since pbr_seam_sample decodes each sample before
// averaging. The emissive colour factor is applied afterwards, so it affects the two alike.
constexpr std::string_view kSeamEmission =
    "    if ((pbr_seam_channels & 16u) != 0u && pbr_seam.weight > 0.0)\n"
    "        pbr_emission = mix(pbr_emission, pbr_seam.value.emission, pbr_seam.weight);\n";

// The two GI sums collect only diffuse direct light: ambient, fill, emission and specular never seed GI.
constexpr std::string_view kAccumulators =
    "    pbr_emission *= pbr_material.emissive_normal_scale.rgb;\n"
    "    vec3 pbr_direct = vec3(0.0);\n"
    "    vec3 pbr_ambient = vec3(0.0);\n"
    "    vec3 pbr_gi_native = vec3(0.0);\n"
    "    vec3 pbr_gi_direct = vec3(0.0);\n";

// Later pieces test both names, so native shaders still have to declare them. As constants they
// let the shader compiler drop the branches that depend on them.
constexpr std::string_view kConstantReferences =
    "    const bool pbr_baked_reference = false;\n"
    "    const bool pbr_unlit_reference = false;\n";

// The first gain applies when surface or native lights exist, the second when there are none. With
// the environment off, direct light is kept whatever the gain. With it on, a zero gain switches
// the direct work off, except for an unlit reference, whose direct term is not multiplied by the
// gain.
constexpr std::string_view kGains =
    "    vec4 pbr_environment = pica_surface.environment_parameters;\n"
    "    float pbr_native_gain = (pica_surface.control.x != 0u || pbr_material.native_control.x != 0u) ?\n"
    "        pbr_environment.x : pbr_environment.y;\n"
    "    bool pbr_native_direct = pbr_unlit_reference || pbr_environment.w == 0.0 || pbr_native_gain != 0.0;\n"
    "    bool pbr_native_ambient = pbr_environment.w == 0.0 ||\n"
    "        ((pica_surface.control.w & 1u) == 0u && pbr_environment.y != 0.0);\n";

// The light index is clamped to the eight native light slots so a bad program word never indexes past
// the uniform arrays.
constexpr std::string_view kNativeLightHead =
    "    for (uint pbr_slot = 0u; pbr_slot < min(pbr_material.native_control.x, 8u) &&\n"
    "         (pbr_native_direct || pbr_native_ambient); ++pbr_slot) {\n"
    "        uint pbr_index = min(pbr_material.native_lights[pbr_slot].x, 7u);\n"
    "        uint pbr_flags = pbr_material.native_lights[pbr_slot].y;\n"
    "        bool pbr_two_sided = (pbr_flags & 2u) != 0u;\n"
    "        vec3 pbr_delta = fragment_uniforms.lighting_position[pbr_index].xyz;\n"
    "        if ((pbr_flags & 1u) == 0u) pbr_delta += pica_view;\n"
    "        vec3 pbr_l = pica_surface_unit(pbr_delta);\n"
    "        float pbr_attenuation = 1.0;\n";

// The distance is taken from pbr_delta, because pbr_l is already normalised and has lost it. A
// scale of 0.1, a bias of 0.2 and a distance of 5 read the table at 0.7. Both factors multiply the
// 1.0 set in the loop head. As the light index is at most 7, the tables used are 8 to 15 for the
// spot and 16 to 23 for the distance.
constexpr std::string_view kNativeAttenuation =
    "    if ((pbr_flags & 32u) != 0u)\n"
    "        pbr_attenuation *= pbr_native_spot(8 + int(pbr_index), pbr_two_sided, pbr_normal, pbr_tangent, "
    "pbr_view, pbr_l,\n"
    "            pbr_view + pbr_l, fragment_uniforms.lighting_spot_direction[pbr_index].xyz);\n"
    "    if ((pbr_flags & 64u) != 0u)\n"
    "        pbr_attenuation *= pica_lighting_lut_unsigned(16 + int(pbr_index),\n"
    "            clamp(fragment_uniforms.lighting_attenuation[pbr_index].y * length(pbr_delta) +\n"
    "                  fragment_uniforms.lighting_attenuation[pbr_index].x, 0.0, 1.0));\n";

// This closes the loop that the head opens, so neither works alone. Flag 16 lets the shadow factor
// act, and the bits of native_control.w choose on what: a value of 2 darkens diffuse and rim but
// not specular. Ambient follows the attenuation but not the shadows. Global ambient is added after
// the loop, so it counts once, and only then is the sum resolved.
constexpr std::string_view kNativeLightTail =
    "        if (pbr_native_direct) {\n"
    "            vec3 pbr_diffuse;\n"
    "            vec3 pbr_specular;\n"
    "            pbr_ggx(pbr_normal, pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness, pbr_metallic, "
    "pbr_two_sided,\n"
    "                pbr_diffuse, pbr_specular);\n"
    "            vec3 pbr_rim = pbr_albedo * pica_surface_rim_weight(pbr_normal, pbr_view, pbr_l);\n"
    "            if ((pbr_flags & 16u) != 0u) {\n"
    "                if ((pbr_material.native_control.w & 2u) != 0u) pbr_diffuse *= pica_shadow_factor.rgb;\n"
    "                if ((pbr_material.native_control.w & 4u) != 0u) pbr_specular *= pica_shadow_factor.rgb;\n"
    "                if ((pbr_material.native_control.w & 6u) != 0u) pbr_rim *= pica_shadow_factor.rgb;\n"
    "            }\n"
    "            vec3 pbr_radiance = fragment_uniforms.lighting_diffuse[pbr_index].rgb * pbr_attenuation *\n"
    "                pica_surface_shadow(int(pbr_index));\n"
    "            pbr_direct += (pbr_diffuse + pbr_specular + pbr_rim) * pbr_radiance;\n"
    "            pbr_gi_native += pbr_diffuse * pbr_radiance *\n"
    "                ((pbr_flags & 1u) != 0u ? pica_surface.gi_sources.x : pica_surface.gi_sources.z);\n"
    "        }\n"
    "        if (pbr_native_ambient) pbr_ambient += fragment_uniforms.lighting_ambient[pbr_index].rgb * "
    "pbr_attenuation;\n"
    "    }\n"
    "    pbr_ambient += fragment_uniforms.lighting_global_ambient.rgb;\n"
    "    pbr_ambient = pica_surface_resolved_ambient(pbr_ambient);\n";

// Direct light is either summed over the enabled slots or, without surface lights, set to the
// plain albedo times a shadow term. A baked reference then discards that direct light and takes
// baked ambient instead, leaving the directional pieces that follow to build direct light anew.
// The GI weight depends on whether the slot has a positive radius.
constexpr std::string_view kSurfaceLights =
    "    if (pica_surface.control.x != 0u) {\n"
    "        for (int pbr_slot = 0; pbr_slot < 3 && pbr_native_direct; ++pbr_slot) {\n"
    "            if (pica_surface.lights[pbr_slot].direction_enabled.w == 0.0 ||\n"
    "                all(equal(pica_surface.lights[pbr_slot].diffuse.rgb, vec3(0.0))))\n"
    "                continue;\n"
    "            vec3 pbr_l;\n"
    "            vec3 pbr_radiance;\n"
    "            pica_surface_light(pbr_slot, pbr_l, pbr_radiance);\n"
    "            pbr_l = pica_surface_unit(pbr_l);\n"
    "            vec3 pbr_diffuse;\n"
    "            vec3 pbr_specular;\n"
    "            pbr_ggx(pbr_normal, pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness, pbr_metallic, false, "
    "pbr_diffuse,\n"
    "                pbr_specular);\n"
    "            vec3 pbr_rim = pbr_albedo * pica_surface_rim_weight(pbr_normal, pbr_view, pbr_l);\n"
    "            pbr_radiance *= pica_surface.material_diffuse.rgb * pica_surface_shadow(pbr_slot);\n"
    "            pbr_direct += (pbr_diffuse + pbr_specular + pbr_rim) * pbr_radiance;\n"
    "            pbr_gi_native += pbr_diffuse * pbr_radiance *\n"
    "                (pica_surface.lights[pbr_slot].position_radius.w > 0.0 ? pica_surface.gi_sources.z :\n"
    "                                                                         pica_surface.gi_sources.x);\n"
    "        }\n"
    "    } else if (pbr_native_direct) {\n"
    "        pbr_direct = pbr_albedo * pica_surface_shadow(-1);\n"
    "    }\n"
    "    pbr_ambient = pica_surface.resolved_ambient.rgb;\n"
    "    if (pbr_baked_reference) {\n"
    "        pbr_direct = vec3(0.0);\n"
    "        pbr_ambient = pica_surface_baked_ambient();\n"
    "    }\n";

// The reference leaves occlusion out while the indirect term includes it, so the later calibration
// sees occlusion as a loss of light. Metals get no diffuse ambient.
constexpr std::string_view kIndirect =
    "    vec3 pbr_reference = pbr_ambient * pbr_albedo * (1.0 - pbr_metallic);\n"
    "    vec3 pbr_indirect = pbr_reference * pbr_ao;\n";

// A directional source evaluated one-sided toward `pbr_l`, with the rim the scene lights carry.
constexpr std::string_view kOneSided =
    "            vec3 pbr_diffuse;\n"
    "            vec3 pbr_specular;\n"
    "            pbr_ggx(pbr_normal, pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness, pbr_metallic, false, "
    "pbr_diffuse,\n"
    "                pbr_specular);\n";

// The rim is kept apart from pbr_diffuse, because the GI sums read that variable and must not pick
// it up.
constexpr std::string_view kRim =
    "            vec3 pbr_rim = pbr_albedo * pica_surface_rim_weight(pbr_normal, pbr_view, pbr_l);\n";

// The text stops at an open multiplication, and the caller has to append the weight and the
// semicolon. The call also changes pbr_diffuse and pbr_specular: a reference of 0.3 against their
// sum of 0.6 halves both, while a larger reference leaves them alone.
constexpr std::string_view kBakedReferenceTerm =
    "            if (pbr_baked_reference)\n"
    "                pbr_reference += pbr_baked_brdf_reference(pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness,\n"
    "                    pbr_metallic, pbr_diffuse, pbr_specular) * ";

// The ratio of actual to reference light is applied to the sRGB-encoded albedo and the product is
// decoded again. If the total equals a non-zero reference, the ratio is 1 and the sum comes out as
// the albedo itself. One scale is applied to direct, indirect and both GI sums, so their
// proportions within a channel survive. The small floors prevent a division by zero where no light
// arrives.
constexpr std::string_view kBakedCalibration =
    "    if (pbr_baked_reference) {\n"
    "        vec3 pbr_total = max(pbr_direct + pbr_indirect, vec3(0.0));\n"
    "        vec3 pbr_response = pbr_total / max(pbr_reference, vec3(1.0e-6));\n"
    "        vec3 pbr_calibrated = pbr_srgb_to_linear(pbr_linear_to_srgb(pbr_albedo) * pbr_response);\n"
    "        vec3 pbr_scale = pbr_calibrated / max(pbr_total, vec3(1.0e-6));\n"
    "        pbr_direct *= pbr_scale;\n"
    "        pbr_indirect *= pbr_scale;\n"
    "        pbr_gi_native *= pbr_scale;\n"
    "        pbr_gi_direct *= pbr_scale;\n"
    "    }\n";

// Both loops cap their count, at 32 and 16, and skip a light with zero radiance before the costly
// reflection model. They test no environment or native gain, so these lights contribute whatever
// those settings are.
constexpr std::string_view kPointAndPlacedLights =
    "    for (int pbr_slot = 0; pbr_slot < int(min(pica_surface.control.y, 32u)); ++pbr_slot) {\n"
    "        vec3 pbr_l;\n"
    "        vec3 pbr_radiance;\n"
    "        pica_surface_scene_point(pbr_slot, pbr_l, pbr_radiance);\n"
    "        if (all(equal(pbr_radiance, vec3(0.0)))) continue;\n"
    "        vec3 pbr_diffuse;\n"
    "        vec3 pbr_specular;\n"
    "        pbr_ggx(pbr_normal, pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness, pbr_metallic, false, "
    "pbr_diffuse,\n"
    "            pbr_specular);\n"
    "        vec3 pbr_rim = pbr_albedo * pica_surface_rim_weight(pbr_normal, pbr_view, pbr_l);\n"
    "        pbr_direct += (pbr_diffuse + pbr_specular + pbr_rim) * pbr_radiance;\n"
    "        pbr_gi_direct += pbr_diffuse * pbr_radiance * pica_surface.gi_sources.z;\n"
    "    }\n"
    "    for (int pbr_slot = 0; pbr_slot < int(min(pica_surface_placed_count(), 16u)); ++pbr_slot) {\n"
    "        vec3 pbr_l;\n"
    "        vec3 pbr_radiance;\n"
    "        pica_surface_placed_light(pbr_slot, pbr_l, pbr_radiance);\n"
    "        if (all(equal(pbr_radiance, vec3(0.0)))) continue;\n"
    "        vec3 pbr_diffuse;\n"
    "        vec3 pbr_specular;\n"
    "        pbr_ggx(pbr_normal, pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness, pbr_metallic, false, "
    "pbr_diffuse,\n"
    "            pbr_specular);\n"
    "        vec3 pbr_rim = pbr_albedo * pica_surface_rim_weight(pbr_normal, pbr_view, pbr_l);\n"
    "        pbr_direct += (pbr_diffuse + pbr_specular + pbr_rim) * pbr_radiance;\n"
    "        pbr_gi_direct += pbr_diffuse * pbr_radiance * pica_surface.gi_sources.z;\n"
    "    }\n";

// The independent rim is camera-relative: no albedo, gain, occlusion, attenuation or shadow, never GI.
constexpr std::string_view kGiAndIndependentRim =
    "    vec3 pbr_gi_radiance = max(pbr_gi_native + pbr_gi_direct, vec3(0.0));\n"
    "    pbr_direct += pica_surface_rim_independent(pbr_normal, pbr_view);\n";

// The occlusion response is the indirect share of the final light: 0.2 out of 0.8 gives 0.25.
// Reflectivity is the strongest channel of pbr_f0. A non-zero control.z clears both but leaves the
// colour as computed. Light is summed in linear space, and only the encoded result is clamped to
// 1.
constexpr std::string_view kOutput =
    "    vec3 pbr_lit = max(pbr_direct + pbr_indirect + pbr_emission, vec3(0.0));\n"
    "    vec3 pbr_ao_response = clamp(pbr_indirect / max(pbr_lit, vec3(1.0e-6)), 0.0, 1.0);\n"
    "    float pbr_reflectivity = clamp(max(pbr_f0.r, max(pbr_f0.g, pbr_f0.b)), 0.0, 1.0);\n"
    "    combiner_output.rgb = clamp(pbr_linear_to_srgb(pbr_lit), 0.0, 1.0);\n"
    "    if (pbr_material.control.z != 0u) {\n"
    "        pbr_ao_response = vec3(0.0);\n"
    "        pbr_reflectivity = 0.0;\n"
    "    }\n";

}  // namespace

// The indent is added just before the first character of a line, so empty lines stay empty and a
// trailing newline leaves no stray spaces: "a\n\nb\n" becomes "    a\n\n    b\n". The reserved
// size is only an estimate, and the string grows if it is exceeded.
std::string Indented(std::string_view code) {
    std::string out;
    out.reserve(code.size() + code.size() / 8);
    bool line_start = true;
    for (const char c : code) {
        if (line_start && c != '\n') out += "    ";
        out += c;
        line_start = c == '\n';
    }
    return out;
}

// An absent condition drops the code, an empty one emits it unconditionally, and any other text
// becomes a runtime test around it.
std::string Switched(const Switch& condition, std::string_view code) {
    // This asks whether a condition is present, not whether it has text, and must come before the
    // dereference below.
    if (!condition) return {};
    if (condition->empty()) return std::string(code);
    std::string text = "    if (";
    text.append(*condition).append(") {\n").append(Indented(code)).append("    }\n");
    return text;
}

// Each branch must end with a newline, as the closing brace is appended straight after it.
std::string IfElse(std::string_view condition, std::string_view then_code, std::string_view else_code) {
    std::string text = "    if (";
    text.append(condition).append(") {\n").append(Indented(then_code));
    text.append("    } else {\n").append(Indented(else_code)).append("    }\n");
    return text;
}

// The text relies on pica_view, pica_surface and pica_surface_unit, so their declarations must
// come first. In the relief march a view z of 0.5 gives mix(32, 8, 0.5) = 20 layers of depth 0.05;
// the loop bound of 32 matches the largest layer count. If the ray was 0.03 above the surface
// before the last step and is 0.01 below it after, the weight is 0.01 / 0.04 = 0.25 and the UV
// moves back a quarter of a step.
std::string_view Library() {
    return kLibrary;
}
// This is needed whenever NativeLights is built with attenuation, since that code calls
// pbr_native_spot. It must follow Library, which declares the material block.
std::string_view NativeSpot() {
    return kNativeSpot;
}
std::string_view SurfaceTint() {
    return kSurfaceTint;
}
std::string_view NeutralNativeLighting() {
    return kNeutralNativeLighting;
}

// With declare set, the text introduces both variables, as in "vec2 pbr_native_coordinate =
// pica_texcoord1;". Without it they are merely assigned and must already be in scope. The raw
// coordinate and the UV for the maps are kept separately because they differ by the flip and, if
// projective, by the division.
std::string NativeCoordinate(bool declare, std::string_view coordinate, std::string_view uv) {
    const std::string_view type = declare ? "vec2 " : "";
    std::string text = "    ";
    text.append(type).append("pbr_native_coordinate = ").append(coordinate).append(";\n");
    text.append("    ").append(type).append("pbr_native_uv = ").append(uv).append(";\n");
    return text;
}

// The argument is pasted twice, so it should be a plain name or another expression that can take a
// member suffix.
std::string PlanarUv(std::string_view coordinate) {
    std::string c(coordinate);
    return "vec2(" + c + ".x, 1.0 - " + c + ".y)";
}
std::string_view ProjectedUv() {
    return kProjectedUv;
}
std::string_view Frame() {
    return kFrame;
}
std::string_view SeamSmoothing() {
    return kSeamSmoothing;
}

// This inverts the mapping to map UVs, so the result can be sampled like the original coordinate.
// For the projective kind w is multiplied back in because sampling divides by it again: UV (0.25,
// 0.75) with w = 4 returns (1, 1).
std::string ReliefCoordinate(bool projective) {
    return projective ? "vec2(pbr_uv.x, 1.0 - pbr_uv.y) * pica_texcoord0_w" : "vec2(pbr_uv.x, 1.0 - pbr_uv.y)";
}

// Place this after any seam smoothing, which may still replace pbr_uv.
std::string_view Maps() {
    return kMaps;
}
std::string_view SeamMaps() {
    return kSeamMaps;
}
// This reads combiner_output, so the combiners must have finished, and Output must not yet have
// overwritten the colour.
std::string_view Material() {
    return kMaterial;
}
std::string_view SeamEmission() {
    return kSeamEmission;
}
// Every light piece needs these sums, so none may come earlier. Emission is multiplied in place,
// which makes a second insertion wrong.
std::string_view Accumulators() {
    return kAccumulators;
}

// The prefix is pasted in front of both tests and has to end in an operator such as "&&", or be
// empty. Since && binds tighter than ||, the second test sits in its own brackets and the prefix
// guards all of it. A baked reference always counts as unlit too.
std::string References(std::string_view not_native) {
    std::string text = "    bool pbr_baked_reference = ";
    text.append(not_native).append("pica_surface.baked_reference_up.w != 0.0;\n");
    text.append("    bool pbr_unlit_reference = pbr_baked_reference || (");
    text.append(not_native).append("(pica_surface.control.w & 1u) != 0u && pica_surface.control.x == 0u);\n");
    return text;
}

std::string_view ConstantReferences() {
    return kConstantReferences;
}
// This reads pbr_unlit_reference, so one of the two reference pieces must come first, but not
// both, as they declare the same names.
std::string_view Gains() {
    return kGains;
}

// Without attenuation code, pbr_attenuation simply keeps its initial 1.0. The wrapped text is
// indented once more because it sits inside the loop body.
std::string NativeLights(const Switch& attenuation) {
    std::string text(kNativeLightHead);
    text += Indented(Switched(attenuation, kNativeAttenuation));
    text += kNativeLightTail;
    return text;
}

// This piece assigns direct and ambient light in some branches instead of adding, so it has to be
// the first to write them.
std::string_view SurfaceLights() {
    return kSurfaceLights;
}
// Ambient must be final here, as later changes to it would no longer reach the indirect term.
std::string_view Indirect() {
    return kIndirect;
}

// Slot 0 is the key light: with a baked reference it is evaluated even when switched off, so the
// reference carries the key colour. Its strength is floored at 0 so such a slot never subtracts light.
std::string EnvironmentLights(bool baked) {
    // The gain multiplies what the native or surface lights have gathered, before the loop adds
    // the environment's own light. Calling this after another light source would scale that source
    // as well. An unlit reference is exempt.
    std::string text =
        "    if (pbr_environment.w != 0.0) {\n"
        "        if (!pbr_unlit_reference) {\n"
        "            pbr_direct *= pbr_native_gain;\n"
        "            pbr_gi_native *= pbr_native_gain;\n"
        "        }\n"
        "        for (int pbr_slot = 0; pbr_slot < 2; ++pbr_slot) {\n"
        "            vec4 pbr_direction = pica_surface.environment_directions[pbr_slot];\n"
        "            vec3 pbr_color = pica_surface.environment_colors[pbr_slot].rgb;\n";
    text += baked ? "            if (pbr_direction.w <= 0.0 && !(pbr_slot == 0 && pbr_baked_reference)) continue;\n"
                  : "            if (pbr_direction.w <= 0.0) continue;\n";
    text += "            vec3 pbr_l = pica_surface_unit(pbr_direction.xyz);\n";
    text += kOneSided;
    // The reference term goes between the reflection model and the sum, because it limits
    // pbr_diffuse and pbr_specular in place. Slot 0 is weighted by the baked key colour, slot 1 by
    // its own colour and strength.
    if (baked) {
        text += kBakedReferenceTerm;
        text +=
            "(pbr_slot == 0 ? pica_surface.baked_reference_key.rgb :\n"
            "                    pbr_color * pbr_direction.w);\n";
    }
    text += kRim;
    // Shadow slots 8 and 9 belong to these two lights. Only slot 0 feeds GI.
    text +=
        "            vec3 pbr_radiance = pbr_color * max(pbr_direction.w, 0.0) * pica_surface_shadow(8 + pbr_slot);\n"
        "            pbr_direct += (pbr_diffuse + pbr_specular + pbr_rim) * pbr_radiance;\n"
        "            if (pbr_slot == 0) pbr_gi_direct += pbr_diffuse * pbr_radiance * pica_surface.gi_sources.y;\n"
        "        }\n"
        "    }\n";
    return text;
}

// These lights do not depend on the environment being enabled. Their colour already acts as the
// strength, so a black slot is skipped, and shadow slots 10 and 11 are theirs.
std::string SceneDirectionalLights(bool baked) {
    std::string text =
        "    for (uint pbr_slot = 0u; pbr_slot < min(pica_surface.control.z, 2u); ++pbr_slot) {\n"
        "        vec3 pbr_color = pica_surface.scene_directional_colors[pbr_slot].rgb;\n"
        "        if (all(equal(pbr_color, vec3(0.0)))) continue;\n"
        "        vec3 pbr_l = pica_surface_unit(pica_surface.scene_directions[pbr_slot].xyz);\n"
        "        vec3 pbr_diffuse;\n"
        "        vec3 pbr_specular;\n"
        "        pbr_ggx(pbr_normal, pbr_view, pbr_l, pbr_albedo, pbr_f0, pbr_roughness, pbr_metallic, false, "
        "pbr_diffuse,\n"
        "            pbr_specular);\n";
    // The reference is weighted by the unshadowed colour. A shadow therefore lowers only the
    // direct sum, and the calibration carries that darkening into the result.
    if (baked)
        text +=
            "        if (pbr_baked_reference)\n"
            "            pbr_reference += pbr_baked_brdf_reference(pbr_view, pbr_l, pbr_albedo, pbr_f0, "
            "pbr_roughness,\n"
            "                pbr_metallic, pbr_diffuse, pbr_specular) * pbr_color;\n";
    // The rim is computed after the reference has limited the other two terms, so it is not
    // limited with them.
    text +=
        "        vec3 pbr_rim = pbr_albedo * pica_surface_rim_weight(pbr_normal, pbr_view, pbr_l);\n"
        "        vec3 pbr_radiance = pbr_color * pica_surface_shadow(10 + int(pbr_slot));\n"
        "        pbr_direct += (pbr_diffuse + pbr_specular + pbr_rim) * pbr_radiance;\n"
        "        pbr_gi_direct += pbr_diffuse * pbr_radiance * pica_surface.gi_sources.x;\n"
        "    }\n";
    return text;
}

// Insert this after the last piece that adds to pbr_reference; a reference added later would have
// no effect.
std::string_view BakedCalibration() {
    return kBakedCalibration;
}
std::string_view PointAndPlacedLights() {
    return kPointAndPlacedLights;
}
// The GI sums are combined here, so every light that should seed GI has to come before this piece.
std::string_view GiAndIndependentRim() {
    return kGiAndIndependentRim;
}
// This comes last, since it consumes the finished sums and replaces the colour that Material used
// as its input.
std::string_view Output() {
    return kOutput;
}

}  // namespace Frelk::RendererDuomar::PicaPbrPieces
