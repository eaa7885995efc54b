// The uber effect program's text: the draw's source with a declarations block, a main-entry prologue
// and four code blocks inserted at its six hooks, every effect behind a test of the uniform block.
#include <array>
#include <string>

#include "frelk/wexor/shaders/PicaGlslDeclarationHoisting.h"
#include "frelk/wexor/shaders/PicaGeometryNormalCodec.h"
#include "frelk/wexor/shaders/PicaGuideShaderLibrary.h"
#include "frelk/wexor/shaders/PicaPbrUberShader.h"
#include "frelk/wexor/shaders/PicaReactiveMask.h"
#include "frelk/wexor/shaders/PicaReflectionMaterial.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "frelk/wexor/shaders/PicaTextureRelief.h"
#include "frelk/wexor/shaders/PicaToonShaderLibrary.h"
#include "frelk/wexor/shaders/PicaUberEffectProgram.h"

namespace Frelk::Wexor {

using RendererDuomar::PicaShaderHookFeature;
using RendererDuomar::PicaShaderHookPoint;
namespace Capability = PicaUberCapability;

namespace {

// Must match PackPicaUberEffectBlock byte for byte: toon takes 128 bytes, control starts at 128
// and values at 144. The block can't come before the toon library, which defines
// ToonSurfaceParameters.
constexpr std::string_view kUniformBlock =
    "layout(set=0,binding=15,std140) uniform WexorUberEffects {\n"
    "    ToonSurfaceParameters toon;\n"
    "    uvec4 control;\n"
    "    vec4 values;\n"
    "} wexor_uber;\n";

// The macro gives location 3 a second name, so motion and transparent depth share one output and
// the later write wins for the channels it touches. The geometry guide is an unsigned integer
// target, hence the encoded normals and the float bits stored in it.
constexpr std::string_view kOutputs =
    "layout(location=1) out vec4 pica_normal_guide;\n"
    "layout(location=2) out vec4 pica_material_guide;\n"
    "layout(location=4) out vec4 pica_ambient_guide;\n"
    "layout(location=5) out vec4 pica_fog_guide;\n"
    "layout(location=6) out uvec4 pica_geometry_guide;\n"
    "layout(location=7) out vec4 pica_diffuse_albedo_guide;\n"
    "layout(location=3) out vec4 pica_rigid_motion_guide;\n"
    "#define pica_transparent_depth_guide pica_rigid_motion_guide\n"
    "layout(push_constant) uniform WexorDrawState { vec4 rigid_motion; vec4 jitter; } wexor_draw;\n";

// Inputs and outputs have separate location numbers, so input 7 doesn't clash with the albedo
// guide at output 7.
constexpr std::string_view kMotionInputs =
    "layout(location=7) in vec4 wexor_current_clip;\nlayout(location=8) in vec4 wexor_previous_clip;\n";

// Albedo and light for global illumination, a byte each in the two halves of every 16-bit channel.
constexpr std::string_view kAlbedoPacking = R"glsl(
vec3 wexor_uber_srgb(vec3 linear) {
    vec3 c = clamp(linear, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
vec4 wexor_uber_pack_albedo(vec3 albedo, vec3 light, float coverage) {
    return vec4((floor(albedo * 255.0 + 0.5) * 256.0 + floor(light * 255.0 + 0.5)) / 65535.0, coverage);
}
)glsl";

// The receiver function gets this new name so that a wrapper can take over the name
// pica_point_shadow and test the flag before calling it.
constexpr std::string_view kPointShadowReceiverHeader =
    "float pica_point_shadow_receiver(float slot, vec3 light_to_fragment, float radius) {";

// The argument is the mask itself, not a bit index: 64 gives WEXOR_U(64u). The macro wraps its
// test in parentheses, so a leading ! negates the whole of it.
std::string Bit(std::uint32_t value) {
    return "WEXOR_U(" + std::to_string(value) + "u)";
}

// Tests one four-bit selector for one value. Blocks guarded by the same shift and different values
// exclude each other.
std::string Field(unsigned shift, unsigned value) {
    return "(((wexor_uber.control.y >> " + std::to_string(shift) + "u) & 15u) == " + std::to_string(value) + "u)";
}

// The braces open a GLSL scope, so a variable declared in the code is gone after the block.
// Whatever later blocks need has to be declared outside.
std::string Guarded(std::string_view condition, std::string_view code) {
    std::string text = "    if (";
    text.append(condition).append(") {\n").append(code).append("    }\n");
    return text;
}

std::string And(std::string_view a, std::string_view b) {
    return std::string(a) + " && " + std::string(b);
}
// Only the second operand is negated, and no parentheses are added. The second must therefore be a
// single test such as Bit(), while the first may itself be a chain joined by &&, as the callers
// below rely on.
std::string AndNot(std::string_view a, std::string_view b) {
    return std::string(a) + " && !" + std::string(b);
}

// These expressions must keep to the bit layout that PackPicaUberEffectBlock writes into the third
// control word.
RendererDuomar::PicaPbrUberControls PbrControls() {
    return {Bit(2),
            "(wexor_uber.control.z & 3u)",
            "((wexor_uber.control.z & 4u) != 0u)",
            "((wexor_uber.control.z & 8u) != 0u)",
            "((wexor_uber.control.z & 16u) != 0u)",
            "((wexor_uber.control.z & 32u) != 0u)"};
}

// Facts fixed when the program is built. They decide which blocks exist in the text, while the
// flags in the uniform block decide at run time which of those blocks run.
struct Context {
    bool s = false;
    bool motion = false;
    bool fog = false;  // the source computes `fog_factor`
    std::uint64_t caps = 0;
    std::string depth;     // the depth expression
    std::string combiner;  // the source's combiner code
    // Filled only with surface lighting; otherwise its strings stay empty and are not read.
    RendererDuomar::PicaPbrUberShader pbr;

    bool Capable(std::uint64_t capability) const { return (caps & capability) != 0; }
};

// With surface lighting: the surface and shadow declarations; empty when the point-shadow receiver lacks
// its header.
bool AppendSurfaceDeclarations(const Context& c, std::string& td) {
    std::string receiver(RendererDuomar::PointShadowReceiverShader());
    const std::size_t header = receiver.find(RendererDuomar::kPicaPointShadowHeader);
    // The failure travels up through Declarations and makes the whole build return an empty
    // string.
    if (header == std::string::npos) return false;
    receiver.replace(header, RendererDuomar::kPicaPointShadowHeader.size(), kPointShadowReceiverHeader);
    td += RendererDuomar::PicaSurfaceLightingDeclarations();
    td += kPicaTypedNormalHelper;
    td += PicaDirectionalShadowLightingDeclarations();
    td += "vec3 pica_surface_shadow(int slot) {\n    if (!" + Bit(1024) + ") return vec3(1.0);\n";
    // The range test has to come before the shift, because GLSL leaves a shift by a negative
    // amount or by 32 or more undefined. A slot outside 0 to 31, or one whose bit is clear in the
    // receiver mask, counts as fully lit.
    td +=
        "    if (slot < 0 || slot > 31 || ((uint(pica_vsm.receiver.w) >> uint(slot)) & 1u) == 0u) "
        "return vec3(1.0);\n";
    td += "    return wexor_directional_shadow_visibility(pica_surface_normal);\n}\n";
    td += receiver;
    // With the flag off the wrapper returns 1.0, so callers need no test of their own for shadows
    // being disabled.
    td += "\nfloat pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {\n    return " + Bit(2048) +
          " ? pica_point_shadow_receiver(slot, light_to_fragment, radius) : 1.0;\n}\n";
    td += kAlbedoPacking;
    td += c.pbr.declarations;
    return true;
}

// Replaces td and then adds declarations in dependency order. The macro may name wexor_uber before
// the block exists, because it is expanded where it is used; functions that use it must still come
// after the toon declarations, which contain the block.
bool Declarations(const Context& c, std::string& td) {
    td = "\n// WEXOR always-available effect layer\n#define WEXOR_U(bit) ((wexor_uber.control.x & (bit)) != 0u)\n";
    td += PicaGeometryNormalCodecShaderText();
    td += kOutputs;
    if (c.motion) td += kMotionInputs;
    td += PicaToonUberDeclarations(kUniformBlock, Bit(16384) + " ? 1.0 : 0.0");
    td += PicaTextureReliefDeclarations("wexor_uber.values.x");
    td += kPicaNormalHelpers;
    td += kPicaNormalGuideSurfaceFromDerivatives;
    td += kPicaMaterialGuideShaderLibrary;
    return !c.s || AppendSurfaceDeclarations(c, td);
}

std::string ReliefPrologue(bool integer_texture0) {
    std::string hoisted;
    std::string body =
        "        uint wexor_relief_index = (wexor_uber.control.w >> 2u) & 3u;\n"
        "        vec2 wexor_relief_coordinate = wexor_relief_index == 0u ? pica_texcoord0 :\n"
        "            (wexor_relief_index == 1u ? pica_texcoord1 : pica_texcoord2);\n";
    // An integer texture 0 drops unit 0, so the chain then starts with unit 1 as the plain if and
    // continues with unit 2 as else if.
    for (unsigned unit = integer_texture0 ? 1 : 0, first = unit; unit <= 2; ++unit) {
        std::string unit_hoisted;
        const std::string prologue = RendererDuomar::HoistPicaGlslDeclarations(
            PicaTextureReliefPrologue(std::to_string(unit), "wexor_relief_coordinate"),
            {"wexor_relief_slope", "wexor_relief_dpdx", "wexor_relief_dpdy", "wexor_relief_duvdx",
             "wexor_relief_duvdy"},
            unit_hoisted);
        // The branches ask for the same variable names, so one set of declarations is kept; adding
        // it for each unit would declare them again.
        if (unit == first) hoisted = unit_hoisted;
        body += unit == first ? "        if" : "        else if";
        body += " ((wexor_uber.control.w & 3u) == " + std::to_string(unit) + "u) {\n" + prologue + "        }\n";
    }
    // The hoisted declarations stand before the guard because the relief step near the end of main
    // reads these variables from another scope.
    return "\n    // WEXOR_AO_TEXTURE_RELIEF\n" + hoisted + Guarded(Bit(64), body);
}

std::string CombinerEntry(const Context& c) {
    std::string tc;
    // The light colours are saved before the surface and toon code below can change them, since
    // CombinerExit runs the combiner again from the native values.
    if (c.s) {
        tc +=
            "    vec4 surface_native_primary = rounded_primary_color;\n"
            "    vec4 surface_native_fragment = primary_fragment_color;\n"
            "    vec4 surface_native_secondary = secondary_fragment_color;\n";
        // The coordinates are saved first and then hidden by local variables of the same name. The
        // source's combiner code works on these locals, and RepeatCombiner can set them back
        // before a second run. Declaring them inside a guard would hide them from both.
        for (char u = '0'; u <= '2'; ++u)
            tc += std::string("    vec2 wexor_native_texcoord") + u + " = pica_texcoord" + u + ";\n";
        for (char u = '0'; u <= '2'; ++u)
            tc += std::string("    vec2 pica_texcoord") + u + " = wexor_native_texcoord" + u + ";\n";
        tc += c.pbr.hoisted_declarations;
        tc += c.pbr.prologue;
        // The plain surface body runs when bit 1 is set and bit 2 is not, so it stays out of the
        // way when the PBR path is on.
        tc += Guarded(AndNot(Bit(1), Bit(2)), RendererDuomar::PicaSurfaceLightingBody());
    }
    // Bands the light colours before the combiner uses them. The primary gets the shadow tint; the
    // secondary goes without it but gains the rim, which reads the source's normal, hence the
    // capability test.
    if (c.Capable(Capability::FragmentNormal)) {
        tc += Guarded(Bit(8192),
                      "        primary_fragment_color.rgb = wexor_material_bands(primary_fragment_color.rgb, true);\n"
                      "        secondary_fragment_color.rgb = clamp(wexor_material_bands(secondary_fragment_color.rgb, "
                      "false) + wexor_material_rim(normal), 0.0, 1.0);\n");
    }
    return tc;
}

// The combiner again from reset buffers, after the given colour inputs.
std::string RepeatCombiner(const Context& c, std::string_view inputs) {
    // The inputs go first because they declare block-local variables that hide the outer light
    // colours, and the copied combiner code then reads those. The caller must wrap the result in a
    // scope of its own and needs surface lighting, which provides the wexor_native_texcoord
    // copies.
    std::string text(inputs);
    text +=
        "        combiner_buffer = vec4(0.0);\n"
        "        next_combiner_buffer = fragment_uniforms.combiner_buffer_color;\n"
        "        combiner_output = vec4(0.0);\n";
    for (char u = '0'; u <= '2'; ++u)
        text += std::string("        pica_texcoord") + u + " = wexor_native_texcoord" + u + ";\n";
    text += c.combiner;
    return text;
}

std::string CombinerExit(const Context& c) {
    if (!c.s) return {};
    std::string tx;
    // Runs the combiner again with the native light colours, then puts back the lit rgb. What
    // remains of the second run in combiner_output is its alpha, so surface lighting changes
    // colour without changing coverage.
    tx += Guarded(Bit(1), "        vec3 surface_lit_rgb = combiner_output.rgb;\n" +
                              RepeatCombiner(c,
                                             "        vec4 rounded_primary_color = surface_native_primary;\n"
                                             "        vec4 primary_fragment_color = surface_native_fragment;\n"
                                             "        vec4 secondary_fragment_color = surface_native_secondary;\n") +
                              "\n        combiner_output.rgb = surface_lit_rgb;\n");
    tx += Guarded(AndNot(Bit(1), Bit(2)), RendererDuomar::PicaSurfaceLightingWaterShading());
    tx += c.pbr.epilogue;
    // Both variables are declared outside a guard because the guide code at the end of main reads
    // them. Without bit 4 the albedo stays black.
    tx += "    vec3 surface_before_fog = combiner_output.rgb;\n    vec3 surface_gi_albedo = vec3(0.0);\n";
    // A third run uses white primary light and black secondary light while keeping the native
    // alphas, which leaves the material's own colour without the scene's light. The finished
    // combiner output is saved around it and restored.
    tx += Guarded(Bit(4), "        vec4 surface_gi_saved = combiner_output;\n" +
                              RepeatCombiner(c,
                                             "        vec4 rounded_primary_color = vec4(1.0, 1.0, 1.0, "
                                             "surface_native_primary.a);\n"
                                             "        vec4 primary_fragment_color = vec4(1.0, 1.0, 1.0, "
                                             "surface_native_fragment.a);\n"
                                             "        vec4 secondary_fragment_color = vec4(0.0, 0.0, 0.0, "
                                             "surface_native_secondary.a);\n") +
                              "\n        surface_gi_albedo = clamp(combiner_output.rgb, 0.0, 1.0);\n"
                              "        combiner_output = surface_gi_saved;\n");
    return tx;
}

// Emits one guarded write per normal source, with the numbers that PicaUberEffectSupports checks.
// Components go from -1..1 to 0..1, so a z of 1 is stored as 1.0 and an x of 0 as 0.5. Sources
// whose variables don't exist in this program are left out, as naming them would not compile.
std::string NormalWrite(const Context& c) {
    const auto write = [](unsigned k, std::string_view n) {
        return Guarded(Field(0, k), "        pica_normal_guide = vec4(" + std::string(n) + " * 0.5 + 0.5, 1.0);\n");
    };
    const std::string surface = "wexor_normal_guide_surface(pica_normquat, pica_view, wexor_view_dx, wexor_view_dy)";
    std::string text;
    if (c.s) text += write(0, "pbr_normal") + write(1, "pica_surface_unit(pica_surface_normal)");
    if (c.Capable(Capability::FragmentNormal)) text += write(2, "normal");
    if (c.s) text += write(3, "wexor_normal_guide_typed(pica_surface_normal, " + surface + ")");
    text += write(4, surface) + write(5, "wexor_normal_guide_rotate_z(pica_normquat)");
    return text;
}

std::string GuidesBeforeMaterial(const Context& c) {
    // A source without fog has no fog_factor variable, so the constant stands in to keep the text
    // compiling.
    const std::string fog = c.fog ? "fog_factor" : "1.0";
    std::string to =
        Guarded(And(Bit(8), Bit(16)), "        pica_fog_guide = vec4(fragment_uniforms.fog_color.rgb, " + fog + ");\n");
    to += Guarded(AndNot(Bit(8), Bit(16)), "        pica_fog_guide = vec4(0.0, 0.0, 0.0, 1.0);\n");
    to += "    if (" + Field(4, 1) + ") {\n" + NormalWrite(c) + "    }\n";
    to += "    if (" + Field(4, 2) + ") {\n" + NormalWrite(c) + "    }\n";
    // 0x3F800000 is the bit pattern of 1.0, in the same form as the depth that the blocks below
    // store with floatBitsToUint.
    to += "    pica_geometry_guide = uvec4(0u, 0u, 0u, 0x3F800000u);\n";
    const std::string depth = "        pica_geometry_guide.a = floatBitsToUint(" + c.depth + ");\n";
    const std::string outline = AndNot(Bit(128), Bit(256));
    // Encodes the normal guide just written, so it must stay after the normal writes. It also
    // comes before the relief step in GuidesFromMaterial, so the geometry guide keeps the normal
    // without relief. With bit 2 set, the PBR geometric normal is used instead.
    to += Guarded(
        AndNot(outline, Bit(2)),
        "        pica_geometry_guide.r = pica_geometry_encode_normal(pica_normal_guide.rgb * 2.0 - 1.0);\n" + depth);
    if (c.s)
        to += Guarded(And(outline, Bit(2)),
                      "        pica_geometry_guide.r = pica_geometry_encode_normal(pbr_geometric_normal);\n" + depth);
    to += Guarded(Bit(2147483648u),
                  "        pica_geometry_guide.g = pica_geometry_encode_normal(pica_geometry_face_normal(pica_view, "
                  "wexor_view_dx, wexor_view_dy));\n        pica_geometry_guide.b = 1u;\n");
    // Selector 0 means full coverage, 1 means none, and other values take the fragment's alpha.
    // The variable lives inside the guarded albedo block, where the packing calls use it.
    std::string albedo = "        float wexor_albedo_coverage = " + Field(12, 0) + " ? 1.0 : (" + Field(12, 1) +
                         " ? 0.0 : clamp(pica_color.a, 0.0, 1.0));\n";
    albedo += Guarded(Field(16, 0), "        pica_diffuse_albedo_guide = vec4(0.0);\n");
    if (c.s) {
        albedo += Guarded(Field(16, 1),
                          "        pica_diffuse_albedo_guide = wexor_uber_pack_albedo(wexor_uber_srgb(pbr_albedo), "
                          "wexor_uber_srgb(pbr_gi_radiance), wexor_albedo_coverage);\n");
        albedo += Guarded(Field(16, 2),
                          "        pica_diffuse_albedo_guide = wexor_uber_pack_albedo(surface_gi_albedo, "
                          "clamp(surface_gi_albedo * pica_surface_gi_direct(pica_surface_unit(pica_surface_normal)), "
                          "0.0, 1.0), wexor_albedo_coverage);\n");
    }
    // Packing puts two bytes into each 16-bit channel: an albedo of 0.5 rounds to 128 and a light
    // of 1.0 to 255, giving (128 * 256 + 255) / 65535. A reader must split the halves again;
    // filtering or blending the packed value would mix them.
    to += Guarded(Bit(512), albedo);
    const std::string ambient = Bit(32768);
    to += Guarded(And(ambient, Field(20, 2)), "        pica_ambient_guide = vec4(1.0, 1.0, 1.0, 1.0);\n");
    to += Guarded(And(ambient, Field(20, 3)), "        pica_ambient_guide = vec4(0.0, 0.0, 0.0, 1.0);\n");
    if (c.s) to += Guarded(And(ambient, Field(20, 0)), "        pica_ambient_guide = vec4(pbr_ao_response, 1.0);\n");
    if (c.Capable(Capability::AoResponse))
        to += Guarded(And(ambient, Field(20, 1)),
                      "        pica_ambient_guide = vec4(clamp(wexor_ao_response_rgb, 0.0, 1.0), 1.0);\n");
    to += Guarded(Bit(65536), "        pica_transparent_depth_guide = vec4(0.0);\n");
    // These overrides come after the regular writes because the ambient and albedo guides are
    // replaced whole. The normal guide loses only its alpha, so its direction survives. With bit
    // 1048576 clear, the stored alpha is 0.
    to += Guarded(Bit(131072),
                  "        float wexor_scene_alpha = " + Bit(1048576) + " ? pica_color.a : 0.0;\n" +
                      Guarded(Bit(2097152), "        pica_normal_guide.a = wexor_scene_alpha;\n") +
                      Guarded(Bit(4194304), "        pica_ambient_guide = vec4(1.0, 1.0, 1.0, wexor_scene_alpha);\n") +
                      Guarded(Bit(8388608),
                              "        pica_diffuse_albedo_guide = vec4(0.0, 0.0, 0.0, "
                              "wexor_scene_alpha);\n"));
    return to;
}

// The same clear is emitted at three places in GuidesFromMaterial, and the selector picks which
// one runs. The value 0 runs none of them.
std::string MaterialBaseline(unsigned n) {
    return Guarded(Field(8, n), "    pica_material_guide = vec4(0.0); // WEXOR material guide baseline\n");
}

// The order carries meaning: baseline 1 clears before the material writes, baseline 2 after them
// but before the reactive mask, and baseline 3 after both. Moving a block across a baseline
// changes which values survive.
std::string GuidesFromMaterial(const Context& c) {
    const std::string material = Bit(16777216);
    std::string to = MaterialBaseline(1);
    if (c.s)
        to += Guarded(And(material, Bit(67108864)),
                      "        pica_material_guide = vec4(pbr_reflectivity, pbr_roughness, "
                      "pica_encode_reflection_weight(pbr_material.specular_reflection_weight.y), 0.0);\n");
    to += Guarded(And(material, Bit(33554432)),
                  "        pica_material_guide = vec4(wexor_uber.values.y, wexor_uber.values.z, (127.0 / 255.0), "
                  "0.0);\n");
    // The calibrated block runs when neither the constant values nor the PBR values were chosen.
    // The nested AndNot expands to material && !constant && !PBR.
    to += Guarded(AndNot(AndNot(material, Bit(33554432)), Bit(67108864)), PicaCalibratedReflectionMaterialBlock());
    to += MaterialBaseline(2);
    std::string reactive;
    // Coverage 0 has no branch, so it leaves the guide as it was.
    for (unsigned k = 1; k <= 3; ++k) {
        reactive += Guarded(Field(24, k), BuildPicaReactiveMaskAssignment({static_cast<PicaReactiveCoverage>(k)}));
    }
    to += Guarded(Bit(134217728), reactive);
    to += MaterialBaseline(3);
    if (c.s) to += Guarded(AndNot(Bit(1), Bit(2)), RendererDuomar::PicaSurfaceLightingWaterMarker());
    // The shader without motion inputs can't name the clip positions, so it takes one motion
    // vector for the whole draw from the push constants.
    to += Guarded(Bit(268435456), c.motion ? std::string(kPicaMotionGuideAssignment)
                                           : "        pica_rigid_motion_guide = vec4(wexor_draw.rigid_motion.xyz, "
                                             "0.0);\n");
    // Unpacks the normal to -1..1, bends it by the slope found in the relief prologue and packs it
    // again, leaving alpha alone.
    to += Guarded(Bit(64),
                  "        pica_normal_guide.rgb = wexor_relief_normal(pica_normal_guide.rgb * 2.0 - 1.0, "
                  "wexor_relief_slope, wexor_relief_dpdx, wexor_relief_dpdy, wexor_relief_duvdx, "
                  "wexor_relief_duvdy) * 0.5 + 0.5;\n");
    // Comes after the motion write, as both use location 3; bit 524288 keeps the motion rgb. Alpha
    // holds one minus depth, so a depth of 0.25 gives 0.75. The small lower limit keeps a visible
    // fragment at depth 1.0 distinct from the 0.0 written for a nearly transparent one.
    to +=
        Guarded(Bit(262144), Guarded("!" + Bit(524288), "        pica_transparent_depth_guide.rgb = vec3(0.0);\n") +
                                 "        pica_transparent_depth_guide.a = pica_color.a > 0.0039215686 ? clamp(1.0 - " +
                                 c.depth + ", 0.0000152588, 1.0) : 0.0;\n");
    if (c.s) {
        to += Guarded(Bit(536870912),
                      "        if (pica_surface.environment_parameters.w != 0.0 && !pica_surface_water_fragment)\n"
                      "            pica_color.rgb = mix(surface_before_fog, pica_color.rgb, "
                      "pica_surface.environment_parameters.z);\n");
        to += Guarded(Bit(2), c.pbr.diagnostic);
    }
    return to;
}

}  // namespace

// Returns an empty string when the request is invalid or the surface declarations can't be built,
// so callers must test for that. The effect decisions are not an input: one text serves them all,
// and PicaUberEffectSupports tells whether it fits a given set.
std::string BuildPicaUberEffectProgram(const PicaUberEffectProgramRequest& request) {
    if (!PicaUberEffectRequestValid(request)) return {};
    const auto hook = [&](PicaShaderHookPoint point) { return static_cast<std::size_t>(request.layout.Hook(point)); };
    const std::size_t declarations = hook(PicaShaderHookPoint::MainDeclaration);
    const std::size_t main_entry = hook(PicaShaderHookPoint::MainBodyBegin);
    const std::size_t combiner_entry = hook(PicaShaderHookPoint::LightingExtension);
    const std::size_t combiner_exit = hook(PicaShaderHookPoint::CombinerEnd);
    const std::size_t pre_fog = hook(PicaShaderHookPoint::DepthEpilogue);
    const std::size_t output = hook(PicaShaderHookPoint::MainBodyEnd);
    const std::string_view source = request.source;

    Context c;
    c.s = request.surface_lighting != 0;
    c.motion = request.motion_inputs == 1;
    c.fog = request.layout.Has(PicaShaderHookFeature::HasFog);
    c.caps = Capabilities(request, request.layout);
    c.depth = c.Capable(Capability::ShaderDepth) ? "gl_FragDepth" : "gl_FragCoord.z";
    // Taken from the untouched source, so the repeats in CombinerExit don't contain the inserted
    // entry code.
    c.combiner = std::string(source.substr(combiner_entry, combiner_exit - combiner_entry));
    // Must precede Declarations, which copies the PBR declarations into the text.
    if (c.s)
        c.pbr = RendererDuomar::BuildPicaPbrUberShader(PbrControls(), c.Capable(Capability::LightingLutShadow),
                                                       (request.pbr_seams & 1) != 0);
    std::string td;
    if (!Declarations(c, td)) return {};
    const std::string tp =
        std::string(kPicaViewDerivativesPrologue) + ReliefPrologue(c.Capable(Capability::IntegerTexture0));
    // Skipped when bit 8192 is set, because CombinerEntry has then already banded the light and
    // the colour would be banded twice.
    const std::string tf =
        Guarded(AndNot(Bit(4096), Bit(8192)), "        combiner_output.rgb = wexor_apply_toon(combiner_output.rgb);\n");
    // The hook offsets refer to the original source, so the slices are appended to a new string;
    // inserting in place would shift the later hooks. Hooks at 100 and 300, for example, give a
    // slice of 200 characters with new text on both sides.
    std::string text;
    text.append(source.substr(0, declarations)).append(td);
    text.append(source.substr(declarations, main_entry - declarations)).append(tp);
    text.append(source.substr(main_entry, combiner_entry - main_entry)).append("\n").append(CombinerEntry(c));
    text.append(source.substr(combiner_entry, combiner_exit - combiner_entry)).append("\n").append(CombinerExit(c));
    text.append(source.substr(combiner_exit, pre_fog - combiner_exit)).append("\n").append(tf);
    text.append(source.substr(pre_fog, output - pre_fog)).append("\n");
    // The two guide parts keep this order, since the relief, motion and transparent-depth steps in
    // the second change or replace what the first wrote.
    text.append(GuidesBeforeMaterial(c)).append(GuidesFromMaterial(c));
    text.append(source.substr(output));
    return text;
}

}  // namespace Frelk::Wexor
