// The GLSL text of per-fragment lighting, specialised (the program as constants) or parametric (the
// program from the uniform block), both with the same precise arithmetic.

#include "runtime/pica/lighting/WexorPicaFragmentLightingGlsl.h"

#include <cstddef>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/lighting/PicaFragmentLightingState.h"
#include "runtime/pica/lighting/PicaLightingProgram.h"
#include "runtime/pica/lighting/WexorPicaFragmentLighting.h"
#include "runtime/pica/shaders/GlslFloatLiteral.h"

namespace WexorNativeGame {
namespace {

using Frelk::RendererDuomar::PicaLightingProgram;

// Generates the declarations and the body text that compute the primary and secondary fragment
// colours. One light loop is written against the uniform program; a specialised shader gets the
// same text with that name replaced by a constant built from the packet. The body first derives
// the surface normal, tangent and shadow factor, rotates them into the lighting frame, then sums
// diffuse and specular light over the slots. Positions, colours and attenuation come from the
// uniform block in both forms. The fragments share GLSL variable names, so they must be joined in
// the order GenerateWexorPicaFragmentLightingSource uses.
constexpr std::string_view kUniformProgram = "fragment_uniforms.lighting_program";
constexpr std::string_view kConstantProgram = "pica_lighting_constant_program";

// Every operation precise, so that a specialised shader (constants) and a parametric one (uniforms)
// evaluate the same arithmetic in the same order: no fusion, no reassociation.
constexpr std::string_view kUtilities = R"glsl(
float pica_lighting_dot(vec2 a, vec2 b) {
    precise float result = a.x * b.x + a.y * b.y;
    return result;
}
float pica_lighting_dot(vec3 a, vec3 b) {
    precise float result = a.x * b.x + a.y * b.y + a.z * b.z;
    return result;
}
float pica_lighting_dot(vec4 a, vec4 b) {
    precise float result = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    return result;
}
vec3 pica_lighting_normalize(vec3 v) {
    precise vec3 result = v * inversesqrt(pica_lighting_dot(v, v));
    return result;
}
vec4 pica_lighting_normalize(vec4 v) {
    precise vec4 result = v * inversesqrt(pica_lighting_dot(v, v));
    return result;
}
float pica_lighting_length(vec3 v) {
    precise float result = sqrt(pica_lighting_dot(v, v));
    return result;
}
vec3 pica_lighting_cross(vec3 a, vec3 b) {
    precise vec3 result = vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    return result;
}
vec3 pica_quaternion_rotate(vec4 q, vec3 v) {
    precise vec3 result = v + 2.0 * pica_lighting_cross(q.xyz, pica_lighting_cross(q.xyz, v) + q.w * v);
    return result;
}
)glsl";

// Entry format: value in bits 0-11 over 4095, difference to the next entry in bits 12-22 over 2047, its
// sign in bit 23. Texel (entry, table) of the 256 x 24 table texture. The declaration is written without
// spaces, as the NRI fragment variant searches for it literally to split it into a texture and a sampler.
constexpr std::string_view kLutFunctions = R"glsl(
layout(set=0,binding=13) uniform usampler2D pica_lighting_lut;
float pica_lighting_lut_lookup(int table_index, int entry_index, float delta) {
    uint entry = texelFetch(pica_lighting_lut, ivec2(entry_index, table_index), 0).r;
    float difference = float((entry >> 12u) & 0x7FFu);
    if ((entry & 0x800000u) != 0u) {
        difference = -difference;
    }
    precise float result = float(entry & 0xFFFu) / 4095.0 + difference / 2047.0 * delta;
    return result;
}
float pica_lighting_lut_unsigned(int table_index, float position) {
    precise float scaled = position * 256.0;
    int entry_index = int(clamp(floor(scaled), 0.0, 255.0));
    precise float delta = scaled - float(entry_index);
    return pica_lighting_lut_lookup(table_index, entry_index, delta);
}
float pica_lighting_lut_signed(int table_index, float position) {
    precise float scaled = position * 128.0;
    int index = int(clamp(floor(scaled), -128.0, 127.0));
    precise float delta = scaled - float(index);
    return pica_lighting_lut_lookup(table_index, index < 0 ? index + 256 : index, delta);
}
)glsl";

// Lighting that reads no table never calls these with an effect on the result; no sampler is bound.
constexpr std::string_view kLutStubs = R"glsl(
float pica_lighting_lut_unsigned(int table_index, float position) {
    return 1.0;
}
float pica_lighting_lut_signed(int table_index, float position) {
    return 1.0;
}
)glsl";

// Bump mode 1 replaces the normal and mode 2 the tangent, each expanding a sample from 0..1 to
// -1..1. Renormalisation rebuilds z from x and y: with x 0.6 and y 0, z is sqrt(1 - 0.36) = 0.8,
// and the max keeps the root real when x and y are already too long. In the lookup, selector 5
// gives a non-zero position only under configuration 8. An absolute input folds or cuts negative
// positions and spreads 0..1 over 256 entries; otherwise a position of -0.25 becomes index -32 and
// wraps to entry 224.
constexpr std::string_view kProgramFunctions = R"glsl(
void pica_program_surface(PicaLightingProgram p, vec4 bump_sample, vec4 shadow_sample, out vec3 n, out vec3 t,
                          out vec4 shadow) {
    n = vec3(0.0, 0.0, 1.0);
    t = vec3(1.0, 0.0, 0.0);
    uint bump_mode = (p.control.w >> 4u) & 3u;
    if (bump_mode == 1u) {
        precise vec3 mapped = 2.0 * bump_sample.rgb - 1.0;
        n = mapped;
        if ((p.control.w & 64u) != 0u) {
            precise float z = sqrt(max(1.0 - pica_lighting_dot(n.xy, n.xy), 0.0));
            n.z = z;
        }
    } else if (bump_mode == 2u) {
        precise vec3 mapped = 2.0 * bump_sample.rgb - 1.0;
        t = mapped;
    }
    shadow = vec4(1.0);
    if ((p.control.w & 128u) != 0u) {
        precise vec4 inverted = vec4(1.0) - shadow_sample;
        shadow = (p.control.w & 256u) != 0u ? inverted : shadow_sample;
    }
}
float pica_program_lut(PicaLightingProgram p, int sampler_index, int table_index, bool two_sided, vec3 n, vec3 t,
                       vec3 v, vec3 l, vec3 h, vec3 spot) {
    vec4 config = p.luts[sampler_index];
    precise float x = 0.0;
    switch (int(config.x)) {
    case 0: x = pica_lighting_dot(n, pica_lighting_normalize(h)); break;
    case 1: x = pica_lighting_dot(v, pica_lighting_normalize(h)); break;
    case 2: x = pica_lighting_dot(n, v); break;
    case 3: x = pica_lighting_dot(l, n); break;
    case 4: x = pica_lighting_dot(l, spot); break;
    case 5:
        if (p.control.y == 8u) {
            precise vec3 half_unit = pica_lighting_normalize(h);
            precise vec3 projected = half_unit - n * pica_lighting_dot(n, half_unit);
            x = pica_lighting_dot(projected, t);
        }
        break;
    default: x = 0.0; break;
    }
    precise float result;
    if (config.y != 0.0) {
        x = two_sided ? abs(x) : max(x, 0.0);
        result = config.z * pica_lighting_lut_unsigned(table_index, x);
    } else {
        result = config.z * pica_lighting_lut_signed(table_index, x);
    }
    return result;
}
)glsl";

// The quaternion is normalised again before use because pica_quaternion_rotate is a pure rotation
// only for unit length. The view vector is kept in both forms: the loop adds the raw pica_view to
// a light's position, while the half vector and the lookups need the unit one.
constexpr std::string_view kFrame = R"glsl(    vec4 pica_normal_quaternion = pica_lighting_normalize(pica_normquat);
    vec3 pica_lighting_normal = pica_quaternion_rotate(pica_normal_quaternion, pica_surface_normal);
    vec3 pica_lighting_tangent = pica_quaternion_rotate(pica_normal_quaternion, pica_surface_tangent);
    vec3 normal = pica_lighting_normal;
    vec3 tangent = pica_lighting_tangent;
    vec3 pica_normalized_view = pica_lighting_normalize(pica_view);
)glsl";

// The lookup of input `sampler` in table `table` for the current light.
std::string Lookup(int sampler, std::string_view table) {
    // The call names variables declared inside the light loop, so it may stand only after
    // pica_spot_vector and pica_half_vector are set. The sampler picks the selector, scale and
    // sign handling; the table is a GLSL expression, because the spotlight table depends on the
    // light. The program is spelled exactly as in kUniformProgram, or the replacement for
    // specialised shaders would miss it.
    return std::string("pica_program_lut(fragment_uniforms.lighting_program, ") + std::to_string(sampler) + ", " +
           std::string(table) +
           ", pica_light_two_sided, pica_lighting_normal, pica_lighting_tangent, pica_normalized_view, "
           "pica_light_vector, pica_half_vector, pica_spot_vector)";
}

// The loop over the light slots and what follows it, written against the uniform program.
std::string BuildLightLoop() {
    // A directional light uses its position as the direction; others add the view vector first.
    // The distance must be taken before the vector is normalised, or it would come out as 1. The
    // half vector stays unnormalised because the geometric factor divides by its squared length:
    // with light, view and normal all aligned, it is 2 long and the factor is 1 / 4 = 0.25. The
    // zero test avoids a division by zero when light and view are opposite. Clamped highlights use
    // the sign of the diffuse term, so an unlit side gets 0.
    std::string text =
        R"glsl(    for (uint pica_light_slot = 0u; pica_light_slot < fragment_uniforms.lighting_program.control.x; ++pica_light_slot) {
        uvec4 pica_light = fragment_uniforms.lighting_program.lights[pica_light_slot];
        uint pica_light_index = pica_light.x;
        bool pica_light_two_sided = (pica_light.y & 2u) != 0u;
        precise vec3 pica_light_vector = fragment_uniforms.lighting_position[pica_light_index].xyz;
        if ((pica_light.y & 1u) == 0u) {
            pica_light_vector += pica_view;
        }
        precise float pica_light_distance = pica_lighting_length(pica_light_vector);
        pica_light_vector = pica_lighting_normalize(pica_light_vector);
        vec3 pica_spot_vector = fragment_uniforms.lighting_spot_direction[pica_light_index].xyz;
        precise vec3 pica_half_vector = pica_normalized_view + pica_light_vector;
        float pica_light_dot = pica_lighting_dot(pica_light_vector, pica_lighting_normal);
        float pica_ndotl = pica_light_two_sided ? abs(pica_light_dot) : max(pica_light_dot, 0.0);
        float pica_highlight = (fragment_uniforms.lighting_program.control.w & 1u) != 0u ? sign(pica_ndotl) : 1.0;
        precise float pica_geometric = 0.0;
        if ((pica_light.y & 12u) != 0u) {
            float pica_half_square = pica_lighting_dot(pica_half_vector, pica_half_vector);
            pica_geometric = pica_half_square == 0.0 ? 0.0 : min(pica_ndotl / pica_half_square, 1.0);
        }
        float pica_spot_attenuation = 1.0;
        if ((pica_light.y & 32u) != 0u) {
            pica_spot_attenuation = )glsl";
    // Input 2 is the spotlight input, and its w is not tested here: bit 5 of the light's flags
    // already combines the light's own switch with the configuration.
    text += Lookup(2, "8 + int(pica_light_index)");
    // The distance table is read straight from the clamped position, with no selector or scale.
    // With bias 0.1, scale 0.05 and distance 4 the position is 0.3, which is 76.8 entries: entry
    // 76 plus 0.8 of its difference. At position 1.0 the lookup uses entry 255 plus its whole
    // difference.
    text += R"glsl(;
        }
        float pica_distance_attenuation = 1.0;
        if ((pica_light.y & 64u) != 0u) {
            precise float pica_distance_position = clamp(fragment_uniforms.lighting_attenuation[pica_light_index].y * pica_light_distance + fragment_uniforms.lighting_attenuation[pica_light_index].x, 0.0, 1.0);
            pica_distance_attenuation = pica_lighting_lut_unsigned(16 + int(pica_light_index), pica_distance_position);
        }
        precise float pica_attenuation = pica_spot_attenuation * pica_distance_attenuation;
        float pica_d0 = fragment_uniforms.lighting_program.luts[0].w != 0.0 ? )glsl";
    // An inactive input yields 1.0, which leaves the specular colour unchanged; 0.0 would remove
    // the highlight instead.
    text += Lookup(0, "0");
    text += R"glsl( : 1.0;
        precise vec3 pica_specular0 = fragment_uniforms.lighting_specular0[pica_light_index].rgb * pica_d0;
        if ((pica_light.y & 4u) != 0u) {
            pica_specular0 *= pica_geometric;
        }
        float pica_reflect_red = fragment_uniforms.lighting_program.luts[6].w != 0.0 ? )glsl";
    // Red is looked up before green and blue because both fall back to it. With only the red input
    // active, one lookup therefore tints all three channels equally.
    text += Lookup(6, "6");
    text += R"glsl( : 1.0;
        float pica_reflect_green = fragment_uniforms.lighting_program.luts[5].w != 0.0 ? )glsl";
    text += Lookup(5, "5");
    text += R"glsl( : pica_reflect_red;
        float pica_reflect_blue = fragment_uniforms.lighting_program.luts[4].w != 0.0 ? )glsl";
    text += Lookup(4, "4");
    text += R"glsl( : pica_reflect_red;
        float pica_d1 = fragment_uniforms.lighting_program.luts[1].w != 0.0 ? )glsl";
    text += Lookup(1, "1");
    // The reflection colours multiply only the second specular term, and each term has its own
    // flag for the geometric factor: 4 for the first, 8 for the second.
    text += R"glsl( : 1.0;
        precise vec3 pica_specular1 = fragment_uniforms.lighting_specular1[pica_light_index].rgb * vec3(pica_reflect_red, pica_reflect_green, pica_reflect_blue) * pica_d1;
        if ((pica_light.y & 8u) != 0u) {
            pica_specular1 *= pica_geometric;
        }
        if (pica_light_slot + 1u == fragment_uniforms.lighting_program.control.x && fragment_uniforms.lighting_program.luts[3].w != 0.0) {
            float pica_fresnel = )glsl";
    // Fresnel is evaluated only in the last active slot, so it uses that light's vectors, and
    // reordering the slots can change the alpha. Selector bit 0 sends it to the diffuse alpha and
    // bit 1 to the specular alpha; 3 writes both and 0 neither.
    text += Lookup(3, "3");
    // The shadow darkens the diffuse term before ambient is added, so ambient light is attenuated
    // but never shadowed. Specular is shadowed under its own control bit, and both also need the
    // light's shadow flag. Alpha is shadowed once, after the loop, and only where the selector
    // chose Fresnel; doing it inside the loop would multiply it once per light.
    text += R"glsl(;
            if ((fragment_uniforms.lighting_program.control.z & 1u) != 0u) {
                pica_diffuse_sum.a = pica_fresnel;
            }
            if ((fragment_uniforms.lighting_program.control.z & 2u) != 0u) {
                pica_specular_sum.a = pica_fresnel;
            }
        }
        bool pica_light_shadowed = (pica_light.y & 16u) != 0u;
        precise vec3 pica_diffuse = fragment_uniforms.lighting_diffuse[pica_light_index].rgb * pica_ndotl;
        if ((fragment_uniforms.lighting_program.control.w & 2u) != 0u && pica_light_shadowed) {
            pica_diffuse *= pica_shadow_factor.rgb;
        }
        pica_diffuse_sum.rgb += pica_diffuse * pica_attenuation + fragment_uniforms.lighting_ambient[pica_light_index].rgb * pica_attenuation;
        precise vec3 pica_specular = (pica_specular0 + pica_specular1) * pica_highlight * pica_attenuation;
        if ((fragment_uniforms.lighting_program.control.w & 4u) != 0u && pica_light_shadowed) {
            pica_specular *= pica_shadow_factor.rgb;
        }
        pica_specular_sum.rgb += pica_specular;
    }
    if ((fragment_uniforms.lighting_program.control.w & 8u) != 0u) {
        if ((fragment_uniforms.lighting_program.control.z & 1u) != 0u) {
            pica_diffuse_sum.a *= pica_shadow_factor.a;
        }
        if ((fragment_uniforms.lighting_program.control.z & 2u) != 0u) {
            pica_specular_sum.a *= pica_shadow_factor.a;
        }
    }
)glsl";
    return text;
}

const std::string& LightLoop() {
    // The text does not depend on the packet, so it is built on the first call and shared.
    // Initialisation of a function-local static is thread-safe, and the returned reference stays
    // valid for later calls.
    static const std::string text = BuildLightLoop();
    return text;
}

// The text is taken by value, so replacing names in the shared loop works on a copy.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a replacement that contained the searched
    // name would not be replaced again. The searched name must not be empty: an empty one matches
    // everywhere and the loop would not end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Writes a GLSL constructor call with the separator before every component but the first. The
// values 2, 0, 1, 208 under "uvec4" become uvec4(2u, 0u, 1u, 208u).
template <typename Value, typename Format>
std::string Vector(std::string_view type, const std::array<Value, 4>& values, Format format) {
    std::string text(type);
    text += '(';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) text += ", ";
        text += format(values[i]);
    }
    return text + ')';
}

std::string Uvec4(const std::array<std::uint32_t, 4>& values) {
    // The suffix makes each literal unsigned, matching the unsigned masks and comparisons in the
    // GLSL.
    return Vector("uvec4", values, [](std::uint32_t value) { return std::to_string(value) + 'u'; });
}

std::string Vec4(const std::array<float, 4>& values) {
    return Vector("vec4", values, [](float value) { return FloatLiteral(value); });
}

// "const PicaLightingProgram pica_lighting_constant_program = PicaLightingProgram(...);"
std::string ConstantProgram(const PicaLightingProgram& program) {
    // A GLSL structure constructor is positional, so control, lights and luts must follow the
    // order in PicaLightingProgramGlslStruct. The array sizes 8 and 7 are spelled out here and
    // must change together with the host arrays.
    std::string text = "    const PicaLightingProgram pica_lighting_constant_program = PicaLightingProgram(";
    text += Uvec4(program.control) + ", uvec4[8](";
    for (std::size_t k = 0; k < program.lights.size(); ++k)
        text += (k != 0 ? ", " : "") + Uvec4(program.lights[k]);
    text += "), vec4[7](";
    for (std::size_t s = 0; s < program.luts.size(); ++s)
        text += (s != 0 ? ", " : "") + Vec4(program.luts[s]);
    return text + "));\n";
}

}  // namespace

bool GenerateWexorPicaFragmentLightingSource(const WexorPicaDrawPacket& packet, std::string_view bump_sample,
                                             std::string_view shadow_sample, std::string& declarations,
                                             std::string& body, std::string* error, WexorPicaShaderBuildPurpose purpose,
                                             bool parametric) {
    // Both outputs are emptied before the first return, so disabled lighting and every refusal
    // leave them empty. Only the return value tells the two apart.
    declarations.clear();
    body.clear();
    const Frelk::Wexor::PicaFragmentLightingState state = Frelk::Wexor::DecodePicaFragmentLighting(packet.registers);
    if (!state.enabled) return true;
    // Refusing first means that the packing and the GLSL see only bump modes 0-2 and known
    // configurations.
    if (!WexorPicaFragmentLightingConfigurationSupported(packet, error, purpose)) return false;
    // A missing sample is an error only when the state uses it. This holds for parametric shaders
    // as well, since the sample expression is part of their text.
    if (state.bump_mode != 0 && bump_sample.empty()) {
        return Fail(error, "PICA fragment-lighting bump texture sample is unavailable");
    }
    if (state.shadow_factor && shadow_sample.empty()) {
        return Fail(error, "PICA fragment-lighting shadow texture sample is unavailable");
    }
    const std::string_view program = parametric ? kUniformProgram : kConstantProgram;

    declarations += kUtilities;
    // GLSL needs a type declared before its use. The specialised form brings the struct itself,
    // while the parametric form relies on the surrounding shader, whose uniform block already
    // needs it; emitting it twice would be a redefinition.
    if (!parametric) declarations += Frelk::RendererDuomar::PicaLightingProgramGlslStruct();
    // The stubs have the same signatures as the real lookups, so the functions and loop that
    // follow compile either way. The choice follows the packet even in parametric form, so the
    // declarations are not the same for every packet.
    declarations += Frelk::Wexor::PicaFragmentLightingUsesLuts(state) ? kLutFunctions : kLutStubs;
    declarations += kProgramFunctions;

    // Both alphas start at 1.0 and keep that value unless the Fresnel step overwrites them.
    body += "    precise vec4 pica_diffuse_sum = vec4(0.0, 0.0, 0.0, 1.0);\n";
    body += "    precise vec4 pica_specular_sum = vec4(0.0, 0.0, 0.0, 1.0);\n";
    // The constant must be declared ahead of pica_program_surface, whose first argument names it.
    if (!parametric) body += ConstantProgram(Frelk::Wexor::BuildPicaLightingProgram(state));
    body += "    vec3 pica_surface_normal;\n    vec3 pica_surface_tangent;\n    vec4 pica_shadow_factor;\n";
    body += "    pica_program_surface(" + std::string(program) + ", " +
            std::string(bump_sample.empty() ? "vec4(0.0)" : bump_sample) + ", " +
            std::string(shadow_sample.empty() ? "vec4(1.0)" : shadow_sample) +
            ", pica_surface_normal, pica_surface_tangent, pica_shadow_factor);\n";
    body += kFrame;
    // Only the program's name is replaced. Other members of fragment_uniforms, such as
    // lighting_position, stay uniform reads, so a specialised shader still follows a moving light
    // without being rebuilt.
    body += parametric ? LightLoop() : ReplaceAll(LightLoop(), kUniformProgram, kConstantProgram);
    // Global ambient is added once, outside the loop, so it does not grow with the light count and
    // gets neither attenuation nor shadow. It must come before the clamp.
    body += "    pica_diffuse_sum.rgb += fragment_uniforms.lighting_global_ambient.rgb;\n";
    // The sums are clamped only here, not per light: 0.8 and 0.7 from two lights add up to 1.5 and
    // are written as 1.0. The surrounding shader has to declare both output variables.
    body += "    primary_fragment_color = clamp(pica_diffuse_sum, 0.0, 1.0);\n";
    body += "    secondary_fragment_color = clamp(pica_specular_sum, 0.0, 1.0);\n";
    return true;
}

}  // namespace WexorNativeGame
