/*
 * Turns a canonical PICA fragment shader into an instrumented variant by editing its text:
 * declarations go before main, insertions at hook offsets inside it, and an epilogue at its end. A
 * Builder walks the requested features in a fixed order; a step first checks that the source and
 * draw state can take it, then adds text and decision flags and, for most features, changes the
 * key. Later steps read what earlier ones settled, and the key depends on the sequence, so the
 * order is part of the result. When nothing applies or an edit cannot be placed, the result has no
 * source and keeps the request's key.
 */
#include "frelk/wexor/shaders/PicaFragmentInstrumentationVariant.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>
#include <vector>

#include "frelk/wexor/shaders/PicaFragmentShaderHookAnalysis.h"
#include "frelk/wexor/shaders/PicaGeometryNormalCodec.h"
#include "frelk/wexor/shaders/PicaGuideShaderLibrary.h"
#include "frelk/wexor/shaders/PicaReactiveMask.h"
#include "frelk/wexor/shaders/PicaReflectionMaterial.h"
#include "frelk/wexor/shaders/PicaRigidMotion.h"
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "frelk/wexor/shaders/PicaTextureRelief.h"
#include "frelk/wexor/shaders/PicaToonInstrumentation.h"

namespace Frelk::Wexor {

using RendererDuomar::PicaFragmentDepthOutput;
using RendererDuomar::PicaShaderHookFeature;
using RendererDuomar::PicaShaderHookLayout;
using RendererDuomar::PicaShaderHookPoint;
using RendererDuomar::PicaTextureSamplingKind;
using Feature = PicaShaderInstrumentationFeature;
using HookFeature = PicaShaderHookFeature;
namespace Flag = PicaEffectDecisionFlag;

namespace {

constexpr std::uint64_t kHashBasis = 0x14650fb0739d0383ull;
// These tags are XORed into the key by the steps that write the matching text. XOR undoes itself
// when repeated, so a tag must go in at most once per variant.
constexpr std::uint64_t kExplicitMaterialTag = 0x7265666c74787402ull;
constexpr std::uint64_t kMaterialBaselineTag = 0x6d61746c62617365ull;
constexpr std::uint64_t kRigidMotionWithoutClipTag = 0x4e4f434c4950494eull;

// The enumerator's value is used as the mask itself, without a shift, so each feature needs a bit
// of its own.
constexpr std::uint32_t Bit(Feature feature) {
    return static_cast<std::uint32_t>(feature);
}

// The numbers are stored in the effect decisions. Only the step that really declares the output is
// recorded; a later one that finds it present leaves the entry alone.
enum class NormalWriterKind : std::uint8_t { None = 0, NormalGuide = 1, OutlineGuide = 2 };
enum class MaterialWriterKind : std::uint8_t { None = 0, Reflection = 1, Reactive = 2, Baseline = 3 };

// The offset counts in the unedited source, not in the growing output, so insertions can be
// collected in any order without adjusting one another.
struct Insertion {
    std::uint64_t offset = 0;
    std::string text;
};

constexpr std::string_view kViewDerivatives = kPicaViewDerivativesPrologue;

constexpr std::string_view kRotateZ = kPicaNormalHelpers;

constexpr std::string_view kSurfaceFromDerivatives = kPicaNormalGuideSurfaceFromDerivatives;

// Fallback for sources without a hook at the start of main: it takes the derivatives where it is
// called. A quaternion with squared length below 0.000001 gives no normal, so the face normal is
// used, turned to the same side as to_eye; a degenerate face gives +Z.
constexpr std::string_view kSurfaceTwoArguments = R"glsl(
vec3 wexor_normal_guide_surface(vec4 q, vec3 to_eye) {
    if (dot(q, q) >= 0.000001) return wexor_normal_guide_rotate_z(q);
    vec3 face = cross(dFdx(to_eye), dFdy(to_eye));
    if (dot(face, face) <= 1.0e-20) return vec3(0.0, 0.0, 1.0);
    face = normalize(face);
    return dot(face, to_eye) < 0.0 ? -face : face;
}
)glsl";

constexpr std::string_view kTypedNormal = kPicaTypedNormalHelper;

constexpr std::string_view kReflectionWeights = kPicaMaterialGuideShaderLibrary;

constexpr std::string_view kRigidMotionDeclarations =
    "layout(location=3) out vec4 pica_rigid_motion_guide;\n"
    "layout(push_constant) uniform WexorDrawState { vec4 rigid_motion; vec4 jitter; } wexor_draw;\n";

constexpr std::string_view kRigidMotionWrite = kPicaMotionGuideAssignment;

// Relies on surface_before_fog, which SurfaceLighting declares only when the source writes colour
// at location 0. With environment_parameters.z at 0 the colour from before fog returns, and at 1
// the fogged colour stays.
constexpr std::string_view kWaterFog =
    "\n    // Water keeps its native fog (its native colour is its appearance;\n"
    "    // far water meets the native horizon).\n"
    "    if (pica_surface.environment_parameters.w != 0.0 && !pica_surface_water_fragment)\n"
    "        pica_color.rgb = mix(surface_before_fog, pica_color.rgb, pica_surface.environment_parameters.z);\n";

// Feeds the key in from the lowest byte up by shifting, so the result does not depend on host byte
// order. Key 0x0102 goes in as 0x02, 0x01 and six zero bytes.
std::uint64_t HashBytes(std::uint64_t hash, std::uint64_t key) {
    for (int i = 0; i < 8; ++i)
        hash = FnvStep(hash, (key >> (8 * i)) & 0xffu);
    return hash;
}

// One Builder serves one Run. It keeps a reference to the request, which must outlive it, and d_
// refers into its own v_, so a copied Builder would write its decisions into the object it was
// copied from.
class Builder {
public:
    explicit Builder(const PicaFragmentInstrumentationRequest& request) : r_(request) {}
    PicaFragmentInstrumentationVariant Run();

private:
    bool Has(HookFeature feature) const { return layout_.Has(feature); }
    bool Asks(Feature feature) const { return (r_.features & Bit(feature)) != 0; }
    // Looks only at the original source, not at declarations_. Steps that share a location must
    // keep apart by other means: rigid_eligible_ for location 3, ambient_written_ for 4,
    // albedo_written_ for 7.
    bool Free(std::uint32_t location) const { return !HasOutputAtLocation(r_.source, location, ""); }
    // Enabled blending still counts as opaque with equation 0 and colour factors 1 and 0.
    // OcclusionOverlays tests blend.enabled directly instead, so such a draw is opaque here and
    // blended there.
    bool OpaqueBlend() const {
        return r_.blend.enabled == 0 ||
               (r_.blend.equation[0] == 0 && r_.blend.factors[0] == 1 && r_.blend.factors[1] == 0);
    }
    // True when at least one of the three low mask bits is set: mask 1 passes, mask 8 does not.
    bool Rgb() const { return (r_.color_mask & 7u) != 0; }
    bool Scene() const { return r_.domain == 1; }
    bool Always() const { return r_.depth_compare == 1; }
    bool WritesDepth() const { return layout_.outputs.depth_output == PicaFragmentDepthOutput::ShaderWritten; }
    // Rehashes the whole current key together with the salt, so the same salts in another order
    // give another key.
    void Salt(std::string_view salt) { v_.key = SaltedVariantKey(v_.key, salt); }
    void Apply(Feature feature) { v_.applied_features |= Bit(feature); }
    // Does not report a missing hook: Compose drops text whose offset is the absent marker. A step
    // whose epilogue uses names from the inserted text must therefore check the hook first.
    void Insert(PicaShaderHookPoint point, std::string text) {
        insertions_.push_back({layout_.Hook(point), std::move(text)});
    }
    void InsertViewDerivatives();
    std::string_view Between(std::uint64_t begin, std::uint64_t end) const {
        return r_.source.substr(begin, end - begin);
    }

    bool NormalWriter(NormalWriterKind writer);
    std::string QuaternionNormal();
    bool MaterialWriter(MaterialWriterKind writer);

    void PrepareLighting();
    void SurfaceLighting();
    void FogGuide();
    void NormalGuideAndRelief();
    void GeometryGuide();
    bool DiffuseAlbedoGuideWritable() const;
    void DiffuseAlbedoGuide();
    void Shadows();
    void Toon();
    void AmbientGuide();
    void OcclusionGuides();
    void OcclusionOverlays();
    void MaterialGuide();
    void ReactiveAndBaseline();
    void RigidMotionGuide();
    void WaterAndCompletion();
    std::string Compose() const;
    void Finish();

    const PicaFragmentInstrumentationRequest& r_;
    PicaFragmentInstrumentationVariant v_;
    PicaShaderHookLayout layout_;
    // An alias of v_.effect_decisions, declared after v_ so that it binds to a constructed member.
    // Resetting the decisions in Finish resets what d_ sees too.
    PicaEffectDecisions& d_ = v_.effect_decisions;
    std::string declarations_;
    std::string epilogue_;
    // Joined to epilogue_ after all guide steps. It holds statements that must follow assignments
    // made by steps that run later than the one adding them.
    std::string late_epilogue_;
    std::vector<Insertion> insertions_;
    // True when the layout fits this source. The guide writers refuse to touch the shader without
    // it.
    bool usable_ = false;
    bool surface_ = false;
    // Set only while surface_ is true, so a test of pbr_ also implies the surface-lighting edits.
    std::optional<RendererDuomar::PicaPbrShader> pbr_;
    PicaPbrShaderOptions pbr_options_;  // the request's, as far as the source can take them
    bool normal_available_ = false;
    bool material_available_ = false;
    bool view_derivatives_ = false;
    // Reserves location 3 for the motion guide. It is settled before the occlusion step, which
    // would otherwise claim the same location.
    bool rigid_eligible_ = false;
    bool ambient_written_ = false;
    bool albedo_written_ = false;
};

// Both the normal guide and the face normal need these derivatives, and a second copy would
// declare the same names twice in main. Callers check for the hook and for pica_view beforehand.
void Builder::InsertViewDerivatives() {
    if (view_derivatives_) return;
    view_derivatives_ = true;
    Insert(PicaShaderHookPoint::MainBodyBegin, std::string(kViewDerivatives));
    Salt("WEXOR_NORMAL_GUIDE_VIEW_DERIVATIVES_V1");
}

// Returns a GLSL expression and adds the helpers it needs to declarations_, so it may run only
// once per variant; NormalWriter sees to that. The recorded source is 3 with a vertex surface
// normal, otherwise 4 with a view vector and 5 without one.
std::string Builder::QuaternionNormal() {
    d_.normal_source = r_.vertex_surface_ready ? 3 : Has(HookFeature::UsesView) ? 4 : 5;
    if (r_.vertex_surface_ready) declarations_ += "layout(location=9) in vec3 pica_surface_normal;\n";
    declarations_ += kRotateZ;
    if (!Has(HookFeature::UsesView)) return "wexor_normal_guide_rotate_z(pica_normquat)";
    if (!layout_.HasHook(PicaShaderHookPoint::MainBodyBegin)) {
        declarations_ += kSurfaceTwoArguments;
        return "wexor_normal_guide_surface(pica_normquat, pica_view)";
    }
    declarations_ += kSurfaceFromDerivatives;
    InsertViewDerivatives();
    return "wexor_normal_guide_surface(pica_normquat, pica_view, wexor_view_dx, wexor_view_dy)";
}

// Returns true if the guide exists afterwards, whether the source wrote it already or this call
// adds it. All refusals come before the first edit, so a false result leaves the text untouched.
// The best normal at hand wins: PBR, then the surface normal, then the shader's own normal, then
// the quaternion.
bool Builder::NormalWriter(NormalWriterKind writer) {
    if (normal_available_) return true;
    const bool has_normal = surface_ || Has(HookFeature::UsesNormalQuaternion) || Has(HookFeature::UsesNormal);
    if (!usable_ || !has_normal || !Free(1)) return false;
    declarations_ += "layout(location=1) out vec4 pica_normal_guide;\n";
    d_.flags |= Flag::NormalGuide;
    d_.normal_writer = static_cast<std::uint8_t>(writer);
    if (pbr_) {
        epilogue_ += "    pica_normal_guide = vec4(pbr_normal * 0.5 + 0.5, 1.0);\n";
        d_.normal_source = 0;
    } else if (surface_) {
        epilogue_ += "    pica_normal_guide = vec4(pica_surface_unit(pica_surface_normal) * 0.5 + 0.5, 1.0);\n";
        d_.normal_source = 1;
    } else if (Has(HookFeature::UsesNormal)) {
        epilogue_ += "    pica_normal_guide = vec4(normal * 0.5 + 0.5, 1.0);\n";
        d_.normal_source = 2;
    } else {
        const std::string e = QuaternionNormal();
        // The typed helper receives both the interpolated surface normal and the quaternion
        // expression. This text differs from the plain form for the same source, hence the extra
        // salt.
        if (r_.vertex_surface_ready) {
            declarations_ += kTypedNormal;
            epilogue_ += "    pica_normal_guide = vec4(wexor_normal_guide_typed(pica_surface_normal, " + e +
                         ") * 0.5 + 0.5, 1.0);\n";
            Salt("WEXOR_PICA_TYPED_NORMAL_GUIDE_V1");
            v_.typed_normal_guide = 1;
        } else {
            epilogue_ += "    pica_normal_guide = vec4(" + e + " * 0.5 + 0.5, 1.0);\n";
        }
    }
    normal_available_ = true;
    return true;
}

// Starts the guide at zero, and the calling step appends its own assignment afterwards, which then
// takes effect. If the source already writes the guide, no zero is added and its value stands
// until a step replaces it.
bool Builder::MaterialWriter(MaterialWriterKind writer) {
    if (material_available_) return true;
    if (!usable_ || !Free(2)) return false;
    d_.material_writer = static_cast<std::uint8_t>(writer);
    declarations_ += "layout(location=2) out vec4 pica_material_guide;\n";
    epilogue_ += "    pica_material_guide = vec4(0.0); // WEXOR material guide baseline\n";
    material_available_ = true;
    return true;
}

// Chooses the lighting form before any text is added, because nearly all later steps branch on
// surface_ and pbr_.
void Builder::PrepareLighting() {
    if (WritesDepth()) d_.flags |= Flag::SourceWritesDepth;
    const std::uint64_t l = layout_.Hook(PicaShaderHookPoint::LightingExtension);
    const std::uint64_t s = layout_.Hook(PicaShaderHookPoint::CombinerEnd);
    // Offsets of an analysed layout sit one line break earlier: only typed hooks place the lighting edits.
    const bool possible = Asks(Feature::SurfaceLighting) && v_.typed_hooks != 0 &&
                          layout_.HasHook(PicaShaderHookPoint::LightingExtension) &&
                          layout_.HasHook(PicaShaderHookPoint::CombinerEnd) && l <= s && s <= r_.source.size() &&
                          Has(HookFeature::UsesPrimaryColor);
    if (!possible) return;
    surface_ = Has(HookFeature::UsesView);
    if (!Asks(Feature::PbrSurface) || !Has(HookFeature::UsesView)) return;
    // Native PBR lighting reads the source's native light tables and shadow factor; a source without
    // native fragment lighting has neither, so its PBR draw takes the surface-light form.
    pbr_options_ = r_.pbr;
    if (!ContainsIdentifier(r_.source, "pica_lighting_lut_unsigned") ||
        !ContainsIdentifier(r_.source, "pica_shadow_factor")) {
        pbr_options_.native_lighting = 0;
        pbr_options_.native_attenuation = 0;
    }
    pbr_ = RendererDuomar::BuildPicaPbrShader(layout_, pbr_options_);
}

// Lights the fragment before the combiners run, then corrects the result after them. Insertions at
// CombinerEnd keep the order in which they are made here, so moving one changes which colour the
// next one reads.
void Builder::SurfaceLighting() {
    if (!surface_) return;
    const std::uint64_t l = layout_.Hook(PicaShaderHookPoint::LightingExtension);
    const std::uint64_t s = layout_.Hook(PicaShaderHookPoint::CombinerEnd);
    const std::string_view combiner = Between(l, s);
    d_.flags |= Flag::SurfaceLighting;
    declarations_ += RendererDuomar::PicaSurfaceLightingDeclarations();
    // The native colours are saved first, because the lighting text that follows may change the
    // originals and the reruns below need them as they were.
    Insert(PicaShaderHookPoint::LightingExtension,
           "\n    vec4 surface_native_primary = rounded_primary_color;\n"
           "    vec4 surface_native_fragment = primary_fragment_color;\n"
           "    vec4 surface_native_secondary = secondary_fragment_color;\n" +
               (pbr_ ? pbr_->prologue : std::string(RendererDuomar::PicaSurfaceLightingBody())));
    // The alpha comes from the combiners rerun on the native colours (and, with PBR, on the coordinate
    // relief has not moved).
    std::string rerun = "\n    {\n";
    if (pbr_) rerun += pbr_->coordinate_rebind;
    // Inside this block the redeclared colours and buffers shadow the outer ones, so the pasted
    // combiner text reads native inputs unchanged. combiner_output is not redeclared: its rgb is
    // saved and put back, and only alpha is replaced. A lit (0.8, 0.6, 0.4, 0.5) with a native
    // alpha of 0.3 ends as (0.8, 0.6, 0.4, 0.3).
    rerun +=
        "        vec3 surface_lit_rgb = combiner_output.rgb;\n"
        "        vec4 rounded_primary_color = surface_native_primary;\n"
        "        vec4 primary_fragment_color = surface_native_fragment;\n"
        "        vec4 secondary_fragment_color = surface_native_secondary;\n"
        "        vec4 combiner_buffer = vec4(0.0);\n"
        "        vec4 next_combiner_buffer = fragment_uniforms.combiner_buffer_color;\n"
        "        combiner_output = vec4(0.0);\n";
    rerun.append(combiner);
    rerun += "\n        combiner_output.rgb = surface_lit_rgb;\n    }\n";
    Insert(PicaShaderHookPoint::CombinerEnd, std::move(rerun));
    if (!pbr_) Insert(PicaShaderHookPoint::CombinerEnd, std::string(RendererDuomar::PicaSurfaceLightingWaterShading()));
    Salt("PICA_NATIVE_PER_PIXEL_LIGHTING_V20_WATER_NATIVE_FOG");
    Apply(Feature::SurfaceLighting);
    if (pbr_) {
        declarations_ += pbr_->declarations;
        Insert(PicaShaderHookPoint::CombinerEnd, pbr_->epilogue);
        Salt("PICA_PBR_GGX_V12_GI_SOURCES");
        // The options shape the PBR text, so they belong in the key. The reduced options are
        // hashed, not the requested ones, so requests that reduce to the same options do not
        // differ here.
        for (std::uint8_t option : {pbr_options_.texture_slot, pbr_options_.native_lighting,
                                    pbr_options_.native_attenuation, pbr_options_.seams})
            v_.key = FnvStep(v_.key, option);
        Apply(Feature::PbrSurface);
        d_.flags |= Flag::PbrSurface;
        // The slot is capped for the array access: slot 5 reads sampler 2.
        const auto& sampler = layout_.samplers[std::min<std::size_t>(pbr_options_.texture_slot, 2)];
        d_.pbr_controls[0] = sampler.coordinate_set;
        d_.pbr_controls[1] = sampler.kind == PicaTextureSamplingKind::Projective ? 1 : 0;
        d_.pbr_controls[2] = pbr_options_.native_lighting;
        d_.pbr_controls[3] = pbr_options_.native_attenuation;
        d_.pbr_controls[4] = pbr_options_.seams;
    }
    // Must come after the rerun and the water or PBR text, so that it holds the finished colour,
    // and it must be declared in main itself for the epilogue to see it.
    if (Has(HookFeature::WritesColorAtLocation0))
        Insert(PicaShaderHookPoint::CombinerEnd, "\n    vec3 surface_before_fog = combiner_output.rgb;\n");
    // The captured albedo feeds only the diffuse albedo guide, and the capture takes no salt of its own: a
    // capture the guide would not read would give a second text under the key of the text without it.
    if (!pbr_ && DiffuseAlbedoGuideWritable()) {
        d_.flags |= Flag::SurfaceGiAlbedo;
        // Runs the combiners with white primary and fragment light and black secondary light, so
        // what is left is the surface's own colour. Texture times primary with a texel of 0.5
        // gives 0.5. The finished combiner_output is saved and restored around it.
        std::string gi =
            "\n    vec3 surface_gi_albedo;\n    {\n        vec4 surface_gi_saved = combiner_output;\n"
            "        vec4 rounded_primary_color = vec4(vec3(1.0), surface_native_primary.a);\n"
            "        vec4 primary_fragment_color = vec4(vec3(1.0), surface_native_fragment.a);\n"
            "        vec4 secondary_fragment_color = vec4(vec3(0.0), surface_native_secondary.a);\n"
            "        vec4 combiner_buffer = vec4(0.0);\n"
            "        vec4 next_combiner_buffer = fragment_uniforms.combiner_buffer_color;\n"
            "        combiner_output = vec4(0.0);\n";
        gi.append(combiner);
        gi +=
            "\n        surface_gi_albedo = clamp(combiner_output.rgb, 0.0, 1.0);\n"
            "        combiner_output = surface_gi_saved;\n    }\n";
        Insert(PicaShaderHookPoint::CombinerEnd, std::move(gi));
    }
}

// A shader without fog writes black with factor 1.0. Both forms share one salt, because the source
// alone decides between them.
void Builder::FogGuide() {
    if (!Asks(Feature::FogGuide) || !usable_ || !Free(5)) return;
    declarations_ += "layout(location=5) out vec4 pica_fog_guide;\n";
    d_.flags |= Flag::FogGuide;
    if (Has(HookFeature::HasFog)) {
        epilogue_ += "    pica_fog_guide = vec4(fragment_uniforms.fog_color.rgb, fog_factor);\n";
        d_.flags |= Flag::NativeFogGuide;
    } else {
        epilogue_ += "    pica_fog_guide = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    Salt("PICA_NATIVE_FOG_GUIDE_V1");
    v_.output_layout.writes_fog_guide = 1;
    Apply(Feature::FogGuide);
}

// Relief is an addition to the normal guide: each early return after the first leaves the plain
// guide applied and only drops the relief.
void Builder::NormalGuideAndRelief() {
    if (!Asks(Feature::NormalGuide) || !NormalWriter(NormalWriterKind::NormalGuide)) return;
    Salt("WEXOR_PICA_NORMAL_GUIDE_V1");
    Apply(Feature::NormalGuide);
    if (!Asks(Feature::TextureRelief) || pbr_) return;
    const std::uint8_t unit = r_.relief_unit;
    // Keeps the index within the three units; the coordinate set is limited in the same way, since
    // it becomes the digit in pica_texcoord0 to pica_texcoord2.
    if (unit >= 3) return;
    const auto& sampler = layout_.samplers[unit];
    if (sampler.coordinate_set >= 3 || sampler.kind != PicaTextureSamplingKind::FlippedPlanar) return;
    if (r_.source.find("usampler2D pica_texture" + std::to_string(unit)) != std::string_view::npos) return;
    // The negated comparison also rejects NaN, and the second test rejects infinity. Either would
    // otherwise be printed into the shader as something that is not a number literal.
    if (!(r_.relief_strength > 0.0f) || !std::isfinite(r_.relief_strength)) return;
    if (!layout_.HasHook(PicaShaderHookPoint::MainBodyBegin) || !Has(HookFeature::UsesView)) return;
    declarations_ += PicaTextureReliefDeclarations(FixedLiteral(r_.relief_strength));
    Insert(
        PicaShaderHookPoint::MainBodyBegin,
        "\n    // WEXOR_AO_TEXTURE_RELIEF\n" +
            PicaTextureReliefPrologue(std::to_string(unit), "pica_texcoord" + std::to_string(sampler.coordinate_set)));
    // Placed late so that it bends the final normal. The outline normal in the geometry guide is
    // encoded earlier and therefore stays without relief. Only rgb is written, which keeps an
    // alpha set by the occlusion overlays.
    late_epilogue_ +=
        "    pica_normal_guide.rgb = wexor_relief_normal(pica_normal_guide.rgb * 2.0 - 1.0,\n"
        "        wexor_relief_slope, wexor_relief_dpdx, wexor_relief_dpdy, wexor_relief_duvdx,\n"
        "        wexor_relief_duvdy) * 0.5 + 0.5;\n";
    d_.flags |= Flag::TextureRelief;
    d_.relief_texture = unit;
    d_.relief_coordinate = sampler.coordinate_set;
    // Records the strength as the shader text states it, after rounding to six decimals, whereas
    // the key below takes the exact bits.
    d_.relief_scale = LiteralValue(r_.relief_strength);
    Salt("WEXOR_AO_TEXTURE_RELIEF_V1");
    v_.key = FnvStep(FnvStep(v_.key, unit), sampler.coordinate_set);
    v_.key = FnvStep(v_.key, std::bit_cast<std::uint32_t>(r_.relief_strength));
    Apply(Feature::TextureRelief);
}

// Two features share one output and one declaration: r holds the outline normal, g the face
// normal, b marks the face step and a holds the outline depth as float bits.
void Builder::GeometryGuide() {
    const bool depth = r_.depth_test != 0 && r_.depth_write != 0;
    // NormalWriter comes last because it edits the shader. Tested earlier, it could add a normal
    // guide for an outline that a later condition then refuses.
    const bool outline = Asks(Feature::OutlineGeometryGuide) && depth && OpaqueBlend() && r_.fragment_mode == 0 &&
                         Rgb() && Scene() && Free(6) && NormalWriter(NormalWriterKind::OutlineGuide);
    const bool face =
        Asks(Feature::FaceNormalGuide) && usable_ && depth && r_.fragment_mode != 3 && Rgb() && Scene() && Free(6);
    if (!outline && !face) return;
    declarations_ += "layout(location=6) out uvec4 pica_geometry_guide;\n";
    declarations_ += PicaGeometryNormalCodecShaderText();
    // Gives all four channels a value, since each feature fills only its own. 0x3F800000 is the
    // bit pattern of 1.0, so the depth starts at the far end; with Always() the outline channels
    // keep these values.
    epilogue_ += "    pica_geometry_guide = uvec4(0u, 0u, 0u, 0x3F800000u);\n";
    if (outline) {
        d_.flags |= Flag::OutlineGeometryGuide | (Always() ? Flag::OutlineCanvasClear : 0u);
        if (Always()) {
            Salt("PICA_OUTLINE_CANVAS_CLEAR_V3");
        } else {
            epilogue_ += pbr_ ? "    pica_geometry_guide.r = pica_geometry_encode_normal(pbr_geometric_normal);\n"
                              : "    pica_geometry_guide.r = pica_geometry_encode_normal(pica_normal_guide.rgb * 2.0 - "
                                "1.0);\n";
            // gl_FragDepth has a defined value only if the shader wrote it, so other sources take
            // the rasterised depth.
            epilogue_ += WritesDepth() ? "    pica_geometry_guide.a = floatBitsToUint(gl_FragDepth);\n"
                                       : "    pica_geometry_guide.a = floatBitsToUint(gl_FragCoord.z);\n";
            Salt("PICA_OUTLINE_GEOMETRY_GUIDE_V3");
        }
        v_.output_layout.writes_outline_geometry_guide = 1;
        Apply(Feature::OutlineGeometryGuide);
    }
    if (face) {
        d_.flags |= Flag::FaceNormalGuide;
        if (!Always()) {
            if (Has(HookFeature::UsesView)) {
                // Uses the shared derivatives from the start of main when that hook exists.
                // Otherwise they are taken in place, because names from a dropped insertion would
                // not compile.
                if (layout_.HasHook(PicaShaderHookPoint::MainBodyBegin)) {
                    InsertViewDerivatives();
                    epilogue_ +=
                        "    pica_geometry_guide.g = pica_geometry_encode_normal(\n"
                        "        pica_geometry_face_normal(pica_view, wexor_view_dx, wexor_view_dy));\n";
                } else {
                    epilogue_ +=
                        "    pica_geometry_guide.g = pica_geometry_encode_normal(\n"
                        "        pica_geometry_face_normal(pica_view, dFdx(pica_view), dFdy(pica_view)));\n";
                }
            }
            // Set even when the source has no view vector; g then stays 0, so b equal to 1 does
            // not promise a face normal.
            epilogue_ += "    pica_geometry_guide.b = 1u;\n";
        }
        Salt("PICA_FACE_NORMAL_GUIDE_V1");
        v_.output_layout.writes_face_normal_guide = 1;
        Apply(Feature::FaceNormalGuide);
    }
}

// Shared by the capture in SurfaceLighting and by DiffuseAlbedoGuide. Both must get the same
// answer, because the guide may read the surface_gi_albedo that the capture declares.
bool Builder::DiffuseAlbedoGuideWritable() const {
    return Asks(Feature::DiffuseAlbedoGuide) && usable_ && r_.depth_test != 0 && r_.depth_write != 0 &&
           r_.fragment_mode == 0 && Rgb() && Scene() && Free(7);
}

void Builder::DiffuseAlbedoGuide() {
    if (!DiffuseAlbedoGuideWritable()) return;
    std::string coverage = "1.0";
    d_.albedo_coverage = 0;
    // Opaque draws cover fully. For others a destination factor of 1 gives coverage 0.0, and the
    // remaining factors use the colour's alpha; the numbers 0, 1 and 2 record which form was
    // taken.
    if (!OpaqueBlend()) {
        d_.albedo_coverage = r_.blend.factors[1] == 1 ? 1 : 2;
        coverage = r_.blend.factors[1] == 1 ? "0.0" : "clamp(pica_color.a, 0.0, 1.0)";
    }
    d_.flags |= Flag::DiffuseAlbedoGuide;
    // Source 0 writes zeros and wins for Always() and isolated lighting, even on PBR draws. After
    // that PBR gives 1, surface lighting 2 and everything else 0.
    d_.albedo_source = Always() || r_.isolated_lighting != 0 ? 0 : pbr_ ? 1 : surface_ ? 2 : 0;
    declarations_ += "layout(location=7) out vec4 pica_diffuse_albedo_guide;\n";
    // Packs two 8-bit values into each channel, albedo in the high byte and lighting in the low
    // one. Bytes 200 and 50 give (200 * 256 + 50) / 65535, about 0.782, so both survive only in a
    // channel with 16 bits of precision.
    if (d_.albedo_source == 1) {
        epilogue_ +=
            "    pica_diffuse_albedo_guide = vec4((floor(clamp(pbr_linear_to_srgb(clamp(pbr_albedo, 0.0, 1.0)), "
            "0.0, 1.0) * 255.0 + 0.5) * 256.0 + floor(clamp(pbr_linear_to_srgb(pbr_gi_radiance), 0.0, 1.0) "
            "* 255.0 + 0.5)) / 65535.0, " +
            coverage + ");\n";
    } else if (d_.albedo_source == 2) {
        epilogue_ +=
            "    pica_diffuse_albedo_guide = vec4((floor(surface_gi_albedo * 255.0 + 0.5) * 256.0 + "
            "floor(clamp(surface_gi_albedo * pica_surface_gi_direct(pica_surface_unit(pica_surface_normal)), "
            "0.0, 1.0) * 255.0 + 0.5)) / 65535.0, " +
            coverage + ");\n";
    } else {
        epilogue_ += "    pica_diffuse_albedo_guide = vec4(0.0);\n";
        if (r_.isolated_lighting != 0) Salt("PICA_ISOLATED_ALBEDO_V1");
    }
    Salt("PICA_DIFFUSE_ALBEDO_GUIDE_V2_DIRECT");
    if (!OpaqueBlend()) Salt("PICA_DIFFUSE_ALBEDO_GUIDE_BLENDED_COVERAGE_V1");
    v_.output_layout.writes_diffuse_albedo_guide = 1;
    albedo_written_ = true;
    Apply(Feature::DiffuseAlbedoGuide);
}

// Runs only with surface lighting. pica_surface_shadow gets a definition whether or not a
// directional receiver is available; without one it returns full visibility.
void Builder::Shadows() {
    if (!surface_) return;
    bool directional = false;
    if (Asks(Feature::DirectionalShadowReceiver)) {
        // The helper is given the current key and returns a new one. That key is adopted only
        // together with the declarations, for status 2 or 3; the status itself is reported either
        // way.
        const PicaDirectionalShadowLightingInstrumentation shadow =
            BuildPicaDirectionalShadowLightingInstrumentation(v_.key, true, layout_);
        v_.directional_shadow_status = shadow.status;
        if (shadow.status == 2 || shadow.status == 3) {
            declarations_ += shadow.declarations;
            d_.flags |= Flag::DirectionalShadow;
            v_.key = shadow.key;
            Apply(Feature::DirectionalShadowReceiver);
            directional = true;
        }
    }
    // receiver.w is a bit mask of shadowed light slots: a value of 5 shadows slots 0 and 2 and
    // leaves slot 1 at 1.0. A negative slot returns before the shift, which would be undefined for
    // it.
    declarations_ += directional ? "\nvec3 pica_surface_shadow(int slot) {\n"
                                   "    uint selected = uint(pica_vsm.receiver.w);\n"
                                   "    if (slot < 0) return vec3(1.0);\n"
                                   "    return (selected & (1u << uint(slot))) != 0u\n"
                                   "        ? wexor_directional_shadow_visibility(pica_surface_normal) : vec3(1.0);\n"
                                   "}\n"
                                 : "\nvec3 pica_surface_shadow(int slot) { return vec3(1.0); }\n";
    if (Asks(Feature::PointShadowReceiver)) {
        d_.flags |= Flag::PointShadow;
        declarations_ += RendererDuomar::PointShadowReceiverShader();
        Salt("PICA_POINT_SHADOW_V1");
        Apply(Feature::PointShadowReceiver);
    } else {
        declarations_ +=
            "\nfloat pica_point_shadow(float slot, vec3 light_to_fragment, float radius) { return 1.0; }\n";
    }
}

// Does nothing with PBR, even when asked. Otherwise it always leaves an eligibility code, so a
// refusal can be told apart by its reason.
void Builder::Toon() {
    if (!Asks(Feature::Toon) || pbr_) return;
    // Tested before the style pointer, so a draw of this kind reports NoDepth even when it has no
    // style either.
    if (OpaqueBlend() && r_.perspective == 0 && r_.fragment_mode == 0 && r_.depth_test != 0 && r_.depth_write != 0 &&
        Always()) {
        v_.toon_eligibility = static_cast<std::uint8_t>(PicaToonEligibility::NoDepth);
        return;
    }
    if (r_.toon_style == nullptr) {
        v_.toon_eligibility = static_cast<std::uint8_t>(PicaToonEligibility::Unsupported);
        return;
    }
    const PicaToonDrawInfo info{r_.domain, r_.depth_test, r_.depth_write, r_.blend.enabled, r_.color_mask};
    const PicaToonInstrumentation toon = BuildPicaToonInstrumentation(v_.key, info, r_.toon_mode, *r_.toon_style,
                                                                      layout_, r_.toon_uniform_parameters != 0);
    v_.toon_eligibility = static_cast<std::uint8_t>(toon.eligibility);
    // Eligibility and style are reported also for a draw that is then refused; text, flags and key
    // change only once the result is Applied.
    v_.toon_style = toon.material ? 1 : 0;
    if (toon.eligibility != PicaToonEligibility::Applied) return;
    d_.flags |= Flag::Toon | (toon.material ? Flag::ToonMaterial : 0u) |
                (Has(HookFeature::ReadsRoundedPrimaryColor) ? Flag::ToonReadsRoundedPrimary : 0u);
    declarations_ += toon.declarations;
    Insert(toon.hook, toon.statement);
    v_.key = toon.key;
    Apply(Feature::Toon);
}

// Sets ambient_guide_kind to 3 when the guide cannot be written, 0 when it holds a computed or
// isolated value and 1 when it is plain white.
void Builder::AmbientGuide() {
    if (!Asks(Feature::AmbientGuide)) return;
    if (!usable_) {
        v_.ambient_guide_kind = 3;
        return;
    }
    // A source that already writes this guide has its own declaration, so only the assignment is
    // added and location 4 need not be free.
    if (!Has(HookFeature::WritesAmbientGuide)) {
        if (!Free(4)) {
            v_.ambient_guide_kind = 3;
            return;
        }
        declarations_ += "layout(location=4) out vec4 pica_ambient_guide;\n";
    }
    d_.flags |= Flag::AmbientGuide;
    // Isolated lighting goes first, so it writes black even where PBR or the shader has an ambient
    // response to offer.
    if (r_.isolated_lighting != 0) {
        d_.ambient_source = 3;
        epilogue_ += "\n    pica_ambient_guide = vec4(0.0, 0.0, 0.0, 1.0);\n";
        v_.ambient_guide_kind = 0;
        Salt("PICA_ISOLATED_AMBIENT_V1");
    } else if (pbr_) {
        d_.ambient_source = 0;
        epilogue_ += "\n    pica_ambient_guide = vec4(pbr_ao_response, 1.0);\n";
        v_.ambient_guide_kind = 0;
    } else if (Has(HookFeature::AmbientOcclusionGuideReady)) {
        d_.ambient_source = 1;
        epilogue_ += "\n    pica_ambient_guide = vec4(clamp(wexor_ao_response_rgb, vec3(0.0), vec3(1.0)), 1.0);";
        v_.ambient_guide_kind = 0;
    } else {
        d_.ambient_source = 2;
        epilogue_ += "\n    pica_ambient_guide = vec4(1.0, 1.0, 1.0, 1.0);\n";
        v_.ambient_guide_kind = 1;
    }
    Salt("WEXOR_PICA_AMBIENT_OCCLUSION_GUIDE_V3");
    v_.output_layout.writes_ambient_guide = 1;
    // Tells OcclusionOverlays that location 4 is now declared; Free(4) cannot show it, because it
    // reads the original source.
    ambient_written_ = true;
    Apply(Feature::AmbientGuide);
}

// Sorts draws by the first reason that fits: 2 if no guide is wanted, 4 for another domain, 5 for
// an unsuitable fragment mode or colour mask, 3 for depth writers. A depth-writing draw that
// blends still gets overlays when the normal guide is wanted.
void Builder::OcclusionGuides() {
    if (!Asks(Feature::OcclusionGuides)) return;
    const PicaSceneDomainGuideFeatures& f = r_.scene_domain;
    if (f.ambient == 0 && f.normal == 0 && f.albedo == 0) {
        v_.occlusion_kind = 2;
    } else if (!Scene()) {
        v_.occlusion_kind = 4;
    } else if (r_.fragment_mode != 0 || !Rgb()) {
        v_.occlusion_kind = 5;
    } else if (r_.depth_write == 1 && (f.normal == 0 || OpaqueBlend())) {
        v_.occlusion_kind = 3;
        // Clears the transparent depth where this draw writes. When the motion guide owns location
        // 3 it sets that alpha to its own value, so nothing is declared here.
        if (f.normal != 0 && !rigid_eligible_ && Free(3)) {
            d_.flags |= Flag::TransparentDepthReset;
            declarations_ += "layout(location=3) out vec4 pica_transparent_depth_guide;\n";
            epilogue_ += "    pica_transparent_depth_guide = vec4(0.0);\n";
            Salt("PICA_NATIVE_OCCLUSION_RESET_V2");
            Apply(Feature::OcclusionGuides);
        }
    } else {
        OcclusionOverlays();
    }
}

void Builder::OcclusionOverlays() {
    const PicaSceneDomainGuideFeatures& f = r_.scene_domain;
    // Missing means that neither the source nor AmbientGuide has declared location 4, so this step
    // has to.
    const bool ambient_missing = f.ambient != 0 && !Has(HookFeature::WritesAmbientGuide) && !ambient_written_;
    // All refusals are gathered before the first edit, so kind 6 leaves no half-written overlay.
    // The normal overlay only sets an alpha and therefore needs a guide that already exists.
    if (!usable_ || !Has(HookFeature::WritesColorAtLocation0) || (f.normal != 0 && !normal_available_) ||
        (ambient_missing && !Free(4)) || (f.albedo != 0 && !Free(7))) {
        v_.occlusion_kind = 6;
        return;
    }
    if (ambient_missing) declarations_ += "layout(location=4) out vec4 pica_ambient_guide;\n";
    d_.flags |= Flag::SceneDomainOverlays;
    const bool blended = r_.blend.enabled != 0;
    // This part is optional: if it does not fit, the other overlays still go ahead.
    if (f.normal != 0 && blended && r_.depth_test != 0 && !Always() && Free(3)) {
        d_.flags |= Flag::TransparentDepthOverlay;
        // With motion active the depth goes into the alpha of the motion guide. It has to be late
        // text, because RigidMotionGuide runs afterwards and assigns all four channels.
        std::string target = "pica_rigid_motion_guide";
        if (rigid_eligible_) {
            d_.flags |= Flag::TransparentDepthInRigidMotion;
        } else {
            target = "pica_transparent_depth_guide";
            declarations_ += "layout(location=3) out vec4 pica_transparent_depth_guide;\n";
            late_epilogue_ += "    pica_transparent_depth_guide.rgb = vec3(0.0);\n";
        }
        // Zero means no transparent surface, so a covered pixel is kept at 0.0000152588 or above.
        // Alpha 0.5 at depth 0.25 writes 0.75, the same alpha at depth 1.0 writes 0.0000152588,
        // and alpha 0.002, below 1/255, writes 0.0.
        late_epilogue_ += "    " + target + ".a = pica_color.a > 0.0039215686 ? clamp(1.0 - " +
                          (WritesDepth() ? "gl_FragDepth" : "gl_FragCoord.z") + ", 0.0000152588, 1.0) : 0.0;\n";
        v_.output_layout.scene_domain_transparent_depth_overlay = 1;
    }
    // Becomes the alpha of the overlay outputs: the colour's own alpha for blended draws, and 0.0
    // for the rest.
    const std::string a = blended ? "pica_color.a" : "0.0";
    if (blended) {
        d_.flags |= Flag::SceneDomainBlendedOverlay;
        epilogue_ += "    // WEXOR_SCENE_DOMAIN_BLENDED_OVERLAY\n";
    }
    if (f.normal != 0) {
        d_.flags |= Flag::SceneDomainNormalOverlay;
        epilogue_ += "    pica_normal_guide.a = " + a + "; // WEXOR_SCENE_DOMAIN_NORMAL_OVERLAY\n";
    }
    if (f.ambient != 0) {
        d_.flags |= Flag::SceneDomainAmbientOverlay;
        // Comes after the assignment made by AmbientGuide and replaces it, so an overlay draw ends
        // with white rgb even if a response was computed.
        epilogue_ += "    pica_ambient_guide = vec4(1.0, 1.0, 1.0, " + a + "); // WEXOR_SCENE_DOMAIN_AMBIENT_OVERLAY\n";
    }
    // If DiffuseAlbedoGuide already ran, its declaration and value stay; a second declaration at
    // location 7 would not compile.
    const bool albedo_overlay = f.albedo != 0 && !albedo_written_;
    if (albedo_overlay) {
        d_.flags |= Flag::SceneDomainAlbedoOverlay;
        declarations_ += "layout(location=7) out vec4 pica_diffuse_albedo_guide;\n";
        epilogue_ +=
            "    pica_diffuse_albedo_guide = vec4(0.0, 0.0, 0.0, " + a + "); // WEXOR_SCENE_DOMAIN_ALBEDO_OVERLAY\n";
    }
    v_.key = SceneDomainVariantKey(v_.key, f, blended ? 1u : 0u);
    Salt("PICA_NATIVE_OCCLUSION_DEPTH_V2");
    // Kind 0 is a blended overlay and kind 1 an unblended one; both mean that the overlay was
    // applied.
    v_.occlusion_kind = blended ? 0 : 1;
    v_.output_layout.scene_domain_blended_overlay = blended ? 1 : 0;
    v_.output_layout.scene_domain_normal_overlay = f.normal != 0 ? 1 : 0;
    v_.output_layout.scene_domain_ambient_overlay = f.ambient != 0 ? 1 : 0;
    v_.output_layout.scene_domain_albedo_overlay = albedo_overlay ? 1 : 0;
    if (f.ambient != 0) v_.output_layout.writes_ambient_guide = 1;
    Apply(Feature::OcclusionGuides);
}

// The values come from PBR if present, then from the calibrated block when no reflection is given,
// and otherwise from the given constants.
void Builder::MaterialGuide() {
    if (!Asks(Feature::MaterialGuide)) return;
    const PicaReflectionMaterialDrawInfo info{r_.domain, r_.fragment_mode, r_.depth_test, r_.depth_write,
                                              r_.color_mask};
    auto eligibility = ClassifyPicaReflectionMaterialDraw(layout_, info, true, r_.reflection);
    // PBR computes its own reflectivity and roughness, so its draws skip the classifier's verdict
    // once depth, mode and colour mask fit.
    if (pbr_ && r_.depth_test != 0 && r_.depth_write != 0 && r_.fragment_mode == 0 && Rgb())
        eligibility = PicaReflectionMaterialEligibility::Calibrated;
    v_.reflection_eligibility = static_cast<std::uint8_t>(eligibility);
    if (eligibility != PicaReflectionMaterialEligibility::Calibrated &&
        eligibility != PicaReflectionMaterialEligibility::Profiled)
        return;
    // An eligible draw can still fail here for want of location 2, and the reported eligibility is
    // corrected to match.
    if (!MaterialWriter(MaterialWriterKind::Reflection)) {
        v_.reflection_eligibility = static_cast<std::uint8_t>(PicaReflectionMaterialEligibility::Unsupported);
        return;
    }
    declarations_ += kReflectionWeights;
    d_.flags |= Flag::MaterialGuide;
    if (pbr_) {
        d_.flags |= Flag::PbrMaterial;
        epilogue_ +=
            "    pica_material_guide = vec4(pbr_reflectivity, pbr_roughness, "
            "pica_encode_reflection_weight(pbr_material.specular_reflection_weight.y), 0.0);\n";
    } else if (r_.reflection == nullptr) {
        epilogue_ += PicaCalibratedReflectionMaterialBlock();
        v_.key ^= kPicaCalibratedReflectionKeyTag;
    } else {
        // The finite test must come first, because std::clamp lets NaN through. NaN or infinity
        // gives reflectivity 0 and roughness 1, the least reflective choice, while a finite
        // roughness of 0 is raised to 0.02.
        const float reflectivity =
            std::isfinite(r_.reflection->reflectivity) ? std::clamp(r_.reflection->reflectivity, 0.0f, 1.0f) : 0.0f;
        const float roughness =
            std::isfinite(r_.reflection->roughness) ? std::clamp(r_.reflection->roughness, 0.02f, 1.0f) : 1.0f;
        d_.flags |= Flag::ExplicitMaterial;
        d_.material_reflectivity = LiteralValue(reflectivity);
        d_.material_roughness = LiteralValue(roughness);
        epilogue_ += "    pica_material_guide = vec4(" + FixedLiteral(reflectivity) + ", " + FixedLiteral(roughness) +
                     ", (127.0 / 255.0), 0.0); // WEXOR explicit texture material\n";
        v_.key ^= kExplicitMaterialTag;
        // Hashes the clamped values, so reflectivities of 1.5 and 1.0 lead to the same text and
        // the same key.
        v_.key = FnvStep(v_.key, std::bit_cast<std::uint32_t>(reflectivity));
        v_.key = FnvStep(v_.key, std::bit_cast<std::uint32_t>(roughness));
    }
    Apply(Feature::MaterialGuide);
}

// Runs after MaterialGuide because both use location 2, and the mask assignment has to follow the
// material values in the epilogue.
void Builder::ReactiveAndBaseline() {
    if (Asks(Feature::ReactiveMask)) {
        const PicaReactiveMaskPlan plan =
            ResolvePicaReactiveMaskPlan({r_.blend, r_.domain, r_.fragment_mode, r_.depth_test, r_.color_mask});
        // MaterialWriter is tested last, since it declares the output. Coverage other than
        // DestinationDependent needs a source that writes colour at location 0.
        if (plan.coverage != PicaReactiveCoverage::None &&
            (Has(HookFeature::WritesColorAtLocation0) || plan.coverage == PicaReactiveCoverage::DestinationDependent) &&
            MaterialWriter(MaterialWriterKind::Reactive)) {
            d_.flags |= Flag::ReactiveMask;
            d_.reactive_mask = static_cast<std::uint8_t>(plan.coverage);
            v_.reactive_coverage = d_.reactive_mask;
            epilogue_ += BuildPicaReactiveMaskAssignment(plan);
            v_.key = ResolvePicaReactiveFragmentKey(v_.key, plan.coverage);
            v_.reactive_mask_written = 1;
            Apply(Feature::ReactiveMask);
        }
    }
    // A solid draw without material data still writes zeros, so the pixels it covers do not keep
    // the material of an earlier draw. The tag separates this text from one without the guide.
    if ((Asks(Feature::MaterialGuide) || Asks(Feature::ReactiveMask)) && !material_available_ && r_.depth_test == 1 &&
        r_.depth_write != 0 && Rgb() && MaterialWriter(MaterialWriterKind::Baseline)) {
        v_.key ^= kMaterialBaselineTag;
        Apply(Feature::MaterialBaseline);
    }
}

// Uses the decision made in Run instead of testing again, because the occlusion step has already
// arranged its own text around it.
void Builder::RigidMotionGuide() {
    if (!rigid_eligible_) return;
    declarations_ += kRigidMotionDeclarations;
    // With clip positions from the vertex stage the shared assignment is used. Without them the
    // motion comes straight from the push constant with alpha 0.0, and the additional tag keeps
    // the two texts under different keys.
    if (r_.vertex_motion_outputs != 0) {
        declarations_ +=
            "layout(location=7) in vec4 wexor_current_clip;\nlayout(location=8) in vec4 wexor_previous_clip;\n";
        epilogue_ += kRigidMotionWrite;
    } else {
        epilogue_ += "    pica_rigid_motion_guide = vec4(wexor_draw.rigid_motion.xyz, 0.0);\n";
        v_.key ^= kRigidMotionWithoutClipTag;
    }
    d_.flags |= Flag::RigidMotionGuide;
    v_.key ^= kPicaRigidMotionKeyTag;
    v_.rigid_motion_guide_written = 1;
    Apply(Feature::RigidMotionGuide);
}

// Runs after the late epilogue. The water fog changes only the rgb of pica_color, so the alpha
// that the guides read is the same before and after.
void Builder::WaterAndCompletion() {
    const bool color0 = Has(HookFeature::WritesColorAtLocation0);
    if (surface_ && color0) {
        d_.flags |= Flag::WaterNativeFog;
        epilogue_ += kWaterFog;
    }
    if (pbr_ && color0) epilogue_ += pbr_->diagnostic;
    // The marker belongs to the material guide, so it is added only if the source or an earlier
    // step provides that output. PBR draws do without it.
    if (surface_ && !pbr_ && (material_available_ || Has(HookFeature::WritesMaterialGuide)))
        epilogue_ += RendererDuomar::PicaSurfaceLightingWaterMarker();
}

// Copies the source and splices the edits in, or returns an empty string if they cannot be placed.
// For source ABCDEF with main from 1, its end at 5 and an edit at 3, the result is A,
// declarations, BC, edit, DE, epilogue, F.
std::string Builder::Compose() const {
    struct Edit {
        std::uint64_t begin;
        const std::string* text;
    };
    std::vector<Edit> edits;
    for (const Insertion& insertion : insertions_)
        if (insertion.offset != RendererDuomar::kPicaShaderHookAbsent && !insertion.text.empty())
            edits.push_back({insertion.offset, &insertion.text});
    // The sort must be stable: several steps insert at the same hook, and later text uses names
    // that earlier text declares.
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    const std::uint64_t m = layout_.Hook(PicaShaderHookPoint::MainDeclaration);
    const std::uint64_t e = layout_.Hook(PicaShaderHookPoint::MainBodyEnd);
    // A marker beyond the source fails this test as well, so the copying below stays in range.
    if (!(m <= e && e <= r_.source.size())) return {};
    // One misplaced edit rejects the whole variant, because the other texts may depend on the one
    // left out.
    for (const Edit& edit : edits)
        if (edit.begin < m || edit.begin > e) return {};
    std::string out;
    out.reserve(r_.source.size() + declarations_.size() + epilogue_.size() + 4096);
    out.append(r_.source.substr(0, m));
    out += declarations_;
    std::uint64_t position = m;
    for (const Edit& edit : edits) {
        out.append(Between(position, edit.begin));
        out += *edit.text;
        position = edit.begin;
    }
    out.append(Between(position, e));
    out += epilogue_;
    out.append(r_.source.substr(e));
    return out;
}

// An empty text takes back what the steps had claimed. The key has to be restored as well, since
// salts may have changed it; eligibility and status codes stay, so the caller can still see why a
// feature was refused.
void Builder::Finish() {
    if (v_.applied_features != 0) v_.source = Compose();
    if (v_.source.empty()) {
        // Nothing applied, or an edit outside `main`: the canonical shader stays.
        v_.applied_features = 0;
        v_.key = r_.key;
        v_.effect_decisions = PicaEffectDecisions{};
        v_.reactive_coverage = 0;
        v_.reactive_mask_written = 0;
        v_.rigid_motion_guide_written = 0;
        v_.typed_normal_guide = 0;
        return;
    }
    // Scans the finished text, so outputs the source already had are counted along with the added
    // ones. Bit n stands for location n: outputs 1 and 3 give 0x0A, and location 7 just fits the
    // byte.
    for (std::uint32_t location = 1; location <= 7; ++location)
        if (HasOutputAtLocation(v_.source, location, ""))
            d_.outputs_present |= static_cast<std::uint8_t>(1u << location);
}

PicaFragmentInstrumentationVariant Builder::Run() {
    v_.key = r_.key;
    // A supplied layout is used only if it matches this very source; stale offsets would cut the
    // text in the wrong places. Otherwise the source is analysed and typed_hooks stays unset,
    // which rules out surface lighting.
    if (r_.hook_layout != nullptr && r_.hook_layout->ValidFor(r_.source)) {
        layout_ = *r_.hook_layout;
        v_.typed_hooks = 1;
    } else {
        layout_ = AnalyzePicaFragmentShaderHooks(r_.source);
    }
    // Its offsets refer to the canonical source, not to the variant text.
    v_.hook_layout = layout_;
    // With no feature requested the caller still gets the key and the hook layout.
    if (r_.features == 0) return v_;
    usable_ = layout_.ValidFor(r_.source);
    normal_available_ = Has(HookFeature::WritesNormalGuide);
    material_available_ = Has(HookFeature::WritesMaterialGuide);
    PrepareLighting();
    SurfaceLighting();
    // Fixed before the guide steps and not changed later. OcclusionGuides relies on it to choose
    // between the motion guide's alpha and an output of its own.
    rigid_eligible_ = Asks(Feature::RigidMotionGuide) && usable_ &&
                      !ContainsIdentifier(r_.source, "pica_rigid_motion_guide") && Free(3);
    FogGuide();
    NormalGuideAndRelief();
    GeometryGuide();
    DiffuseAlbedoGuide();
    Shadows();
    Toon();
    AmbientGuide();
    OcclusionGuides();
    MaterialGuide();
    ReactiveAndBaseline();
    RigidMotionGuide();
    // From here on the late text follows all guide assignments, including the motion guide; moving
    // this up would let them overwrite it.
    epilogue_ += late_epilogue_;
    WaterAndCompletion();
    Finish();
    return v_;
}

}  // namespace

PicaFragmentInstrumentationVariant BuildPicaFragmentInstrumentationVariant(
    const PicaFragmentInstrumentationRequest& request) {
    try {
        return Builder(request).Run();
    } catch (...) {
        // Only allocation can throw here; no variant is the safe answer.
        PicaFragmentInstrumentationVariant none;
        none.key = request.key;
        return none;
    }
}

// XORs first and multiplies second, wrapping modulo 2^64. It takes a full 64-bit value per step,
// so one step with 0x0102 differs from two steps with its bytes.
std::uint64_t FnvStep(std::uint64_t hash, std::uint64_t value) {
    return (hash ^ value) * 0x100000001b3ull;
}

// Starts over from the basis and hashes the old key before the salt, which is how a chain of salts
// carries the whole history in one number.
std::uint64_t SaltedVariantKey(std::uint64_t key, std::string_view salt) {
    std::uint64_t hash = HashBytes(kHashBasis, key);
    for (const char c : salt)
        hash = FnvStep(hash, static_cast<unsigned char>(c));
    return hash;
}

// The albedo step is skipped when that feature is off, and the constant 3 is hashed instead of the
// field's value, so only its being non-zero counts.
std::uint64_t SceneDomainVariantKey(std::uint64_t key, const PicaSceneDomainGuideFeatures& features,
                                    std::uint32_t blended) {
    std::uint64_t hash = SaltedVariantKey(key, "WEXOR_PICA_SCENE_DOMAIN_GUIDE_V1");
    hash = FnvStep(FnvStep(FnvStep(hash, features.ambient), features.normal), blended);
    if (features.albedo != 0) hash = FnvStep(hash, 3);
    return hash;
}

// The classic locale guarantees a decimal point, since a comma would break the GLSL. Fixed
// notation also keeps a whole number a float: 1 becomes 1.000000, while 0.0000001 becomes
// 0.000000. Callers pass finite values only.
std::string FixedLiteral(float value) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream.setf(std::ios::fixed, std::ios::floatfield);
    stream.precision(6);
    stream << value;
    return stream.str();
}

// Goes through the printed text, so the recorded decision equals the literal in the shader: one
// third comes back as 0.333333.
float LiteralValue(float value) {
    std::istringstream stream(FixedLiteral(value));
    stream.imbue(std::locale::classic());
    float parsed = 0.0f;
    stream >> parsed;
    return parsed;
}

}  // namespace Frelk::Wexor
