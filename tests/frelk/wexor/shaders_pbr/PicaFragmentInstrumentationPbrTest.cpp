// The fragment instrumentation variant's PBR rows with the product's per-draw PBR builder: over generated
// shaders with typed layouts and a table of draws, every PBR variant compiles (shaderc, spirv-val) and
// takes the PBR form of each guide it writes; every texture slot, sampling kind and option of the builder
// compiles inside the variants; then the key of the PBR edit, its decisions, the refusal by the builder,
// toon never joining PBR, and the builder's text rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frelk/wexor/shaders/PicaFragmentInstrumentationVariant.h"
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"
#include "frelk/wexor/shaders/PicaPbrUberShader.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "tests/frelk/wexor/shaders/support/PicaPbrHost.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/pica/fragment/ParametricShaderFamily.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace Frelk::Wexor;
using namespace WexorNativeGame;
using Frelk::RendererDuomar::PicaShaderHookFeature;
using Frelk::RendererDuomar::PicaShaderHookLayout;
using Feature = PicaShaderInstrumentationFeature;
namespace Flag = PicaEffectDecisionFlag;
namespace vulkan = wexor::test::vulkan;

std::uint32_t Bit(Feature feature) {
    return static_cast<std::uint32_t>(feature);
}
// The mask covers bits 0 to 17, the same 18 bits the feature loop below walks, with
// MaterialBaseline taken out.
constexpr std::uint32_t kAllFeatures = 0x3ffff & ~static_cast<std::uint32_t>(Feature::MaterialBaseline);
// PBR is requested together with surface lighting throughout these tests, since its prologue takes
// the place of the surface lighting body.
const std::uint32_t kPbr = Bit(Feature::SurfaceLighting) | Bit(Feature::PbrSurface);

bool Contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

// One generated shader with its layout and a label for failure messages. A request keeps a pointer
// to the layout, so the Source must outlive any request made from it.
struct Source {
    std::string text;
    PicaShaderHookLayout typed;
    std::string label;
};

// Lit generated shaders: the parametric family and specialised draws with one or two lights and textures.
const std::vector<Source>& Sources() {
    // Built once, on first use, and shared by the tests. A test that needs another layout has to
    // change a copy. The parametric family comes first and the specialised draws last, so back()
    // is the last distinct specialised text, provided one was added.
    static const std::vector<Source> sources = [] {
        std::vector<Source> out;
        auto add = [&](const WexorPicaGeneratedFragmentShader& shader, std::string label) {
            // A shader whose text is already in the list is dropped with its label. Positions
            // counted from the end are therefore positions among distinct texts, not among the
            // draws that were tried.
            for (const Source& s : out)
                if (s.text == shader.source) return;
            out.push_back({shader.source, WexorPicaFragmentShaderHookLayout(shader), std::move(label)});
            // These combiners sample no texture, so the analysis records no unit; the material's maps
            // follow unit 0 as a planar sample of coordinate 0, which every generated shader declares.
            auto& unit0 = out.back().typed.samplers[0];
            if (unit0.kind == Frelk::RendererDuomar::PicaTextureSamplingKind::None)
                unit0 = {0, Frelk::RendererDuomar::PicaTextureSamplingKind::FlippedPlanar};
        };
        for (const wexor::test::ParametricFamilyMember& member : wexor::test::ParametricShaderFamily())
            add(*member.shader, member.label);
        for (unsigned lights : {1u, 2u})
            for (bool second_texture : {false, true}) {
                wexor::test::FragmentShaderDraw draw;
                draw.Lighting().Enable(true).LightCount(lights).AllTablesOff();
                draw.Texture(0, true).Texture(1, second_texture);
                const wexor::test::FragmentShaderBuild build = draw.Generate(WexorPicaTevMode::Specialized);
                // A failed build fails the test that first asks for the sources, but the remaining
                // draws are still added.
                EXPECT_TRUE(build.ok) << build.error;
                if (build.ok)
                    add(*build.shader, "lights " + std::to_string(lights) + (second_texture ? " two textures" : ""));
            }
        return out;
    }();
    return sources;
}

// The state that varies between requests. src and dst are used for both the colour and the alpha
// factors.
struct Draw {
    const char* name;
    std::uint8_t blend_enabled, src, dst, depth_write, depth_compare, isolated;
};
// The rows "always" (depth_compare 1) and "isolated" are the ones that change what CheckPbrForms
// expects of the ambient, albedo and outline guides.
constexpr Draw kDraws[] = {
    {"opaque", 0, 1, 0, 1, 4, 0}, {"alpha", 1, 6, 7, 0, 4, 0},    {"additive", 1, 6, 1, 0, 4, 0},
    {"always", 0, 1, 0, 1, 1, 0}, {"isolated", 0, 1, 0, 1, 4, 1},
};

// Needs static storage because each request keeps its address.
const ToonStyleSettings kToonStyle{};

// Asks for everything a feature could need (a ready vertex surface, motion outputs, a toon style,
// a relief strength), so the feature mask and the source decide what is applied. The result points
// into the source argument, so passing a temporary would leave it dangling.
PicaFragmentInstrumentationRequest Request(const Source& source, std::uint32_t features, const Draw& draw) {
    PicaFragmentInstrumentationRequest r;
    r.source = source.text;
    r.key = 0x5eed;
    r.features = features;
    r.framebuffer_width = 400;
    r.framebuffer_height = 240;
    r.depth_test = 1;
    r.depth_write = draw.depth_write;
    r.blend.enabled = draw.blend_enabled;
    r.blend.factors = {draw.src, draw.dst, draw.src, draw.dst};
    r.color_mask = 15;
    r.domain = 1;
    r.depth_compare = draw.depth_compare;
    r.perspective = 1;
    r.isolated_lighting = draw.isolated;
    r.scene_domain = {1, 1, 1};
    r.hook_layout = &source.typed;
    r.toon_mode = ToonMode::PicaMaterial;
    r.toon_style = &kToonStyle;
    r.vertex_surface_ready = 1;
    r.relief_strength = 2.0f;
    r.vertex_motion_outputs = 1;
    // Texture slot 0, native lighting on, native attenuation off, seams on. Tests of other options
    // overwrite this after the call.
    r.pbr = {0, 1, 0, 1};
    return r;
}

// The options the variant hands the builder: native lighting only where the source has the native light
// tables and shadow factor it reads.
PicaPbrShaderOptions EffectiveOptions(const PicaFragmentInstrumentationRequest& r) {
    // Both names must occur in the source, otherwise both native options are cleared. The default
    // {0, 1, 0, 1} then becomes {0, 0, 0, 1}: the slot and the seams are kept.
    PicaPbrShaderOptions options = r.pbr;
    if (!Contains(r.source, "pica_lighting_lut_unsigned") || !Contains(r.source, "pica_shadow_factor"))
        options.native_lighting = options.native_attenuation = 0;
    return options;
}

// What a PBR variant must hold beside the PBR edit itself.
void CheckPbrForms(const PicaFragmentInstrumentationRequest& r, const PicaFragmentInstrumentationVariant& v) {
    // Rebuilds the PBR pieces from the variant's own layout and the options that should have
    // survived, then looks for each piece in the variant's text. A failed ASSERT leaves only this
    // function, and the calling test goes on with its next variant.
    const PicaEffectDecisions& d = v.effect_decisions;
    const PicaPbrShaderOptions options = EffectiveOptions(r);
    ASSERT_TRUE(v.applied_features & Bit(Feature::PbrSurface));
    EXPECT_TRUE(d.flags & Flag::PbrSurface);
    EXPECT_TRUE(d.flags & Flag::SurfaceLighting);
    const auto pbr = Frelk::RendererDuomar::BuildPicaPbrShader(v.hook_layout, options);
    ASSERT_TRUE(pbr.has_value());
    EXPECT_TRUE(Contains(v.source, pbr->declarations));
    EXPECT_TRUE(Contains(v.source, pbr->prologue));
    // The rebind has to be the first thing in the block. The prologue moves the texture coordinate
    // for PBR sampling, and this inner declaration hides the moved one, so the code in the block
    // reads the native coordinate again.
    EXPECT_TRUE(Contains(v.source, "    {\n" + pbr->coordinate_rebind));
    EXPECT_TRUE(Contains(v.source, pbr->epilogue));
    // The surface lighting body gives way to the PBR prologue.
    EXPECT_FALSE(Contains(v.source, Frelk::RendererDuomar::PicaSurfaceLightingBody()));
    // PBR replaces the water shading, the albedo capture and the water marker.
    EXPECT_FALSE(Contains(v.source, Frelk::RendererDuomar::PicaSurfaceLightingWaterShading()));
    EXPECT_FALSE(Contains(v.source, "surface_gi_albedo"));
    EXPECT_FALSE(Contains(v.source, Frelk::RendererDuomar::PicaSurfaceLightingWaterMarker()));
    EXPECT_FALSE(d.flags & Flag::SurfaceGiAlbedo);
    // No toon and no relief with PBR.
    EXPECT_EQ(v.applied_features & (Bit(Feature::Toon) | Bit(Feature::TextureRelief)), 0u);
    EXPECT_EQ(d.flags & (Flag::Toon | Flag::TextureRelief), 0u);
    // The diagnostic text is required only where the shader writes colour at location 0.
    if (v.hook_layout.Has(PicaShaderHookFeature::WritesColorAtLocation0)) {
        EXPECT_TRUE(Contains(v.source, pbr->diagnostic));
    }
    // A variant that writes normals must take them from PBR, with each component moved from -1..1
    // to 0..1: 0 becomes 0.5 and -1 becomes 0.
    if (d.normal_writer != 0) {
        EXPECT_EQ(d.normal_source, 0);
        EXPECT_TRUE(Contains(v.source, "pica_normal_guide = vec4(pbr_normal * 0.5 + 0.5, 1.0);"));
    }
    if (v.applied_features & Bit(Feature::AmbientGuide)) {
        // Isolated lighting changes the source of the ambient guide from 0 to 3, whatever the
        // depth comparison is.
        EXPECT_EQ(d.ambient_source, r.isolated_lighting ? 3 : 0);
    }
    if (v.applied_features & Bit(Feature::DiffuseAlbedoGuide)) {
        // Of the table's draws, "opaque", "alpha" and "additive" expect 1 here, while "always" and
        // "isolated" expect 0.
        EXPECT_EQ(d.albedo_source, r.isolated_lighting || r.depth_compare == 1 ? 0 : 1);
    }
    if ((v.applied_features & Bit(Feature::OutlineGeometryGuide)) && r.depth_compare != 1) {
        EXPECT_TRUE(Contains(v.source, "pica_geometry_encode_normal(pbr_geometric_normal)"));
    }
    if (v.applied_features & Bit(Feature::MaterialGuide)) {
        EXPECT_TRUE(d.flags & Flag::PbrMaterial);
    }
    // The decisions must report the options in effect, not those requested: native lighting asked
    // of a source without the light tables shows as 0. The first two controls describe the sampler
    // and are checked in the key test.
    EXPECT_EQ(d.pbr_controls[2], options.native_lighting);
    EXPECT_EQ(d.pbr_controls[3], options.native_attenuation);
    EXPECT_EQ(d.pbr_controls[4], options.seams);
}

TEST(PicaFragmentInstrumentationPbr, EveryPbrVariantCompilesAndTakesThePbrFormOfItsGuides) {
    const std::vector<Source>& sources = Sources();
    ASSERT_GE(sources.size(), 3u);
    // PBR alone, everything, and everything but the point shadow receiver. The loop then adds each
    // single feature on top of PBR; for the two bits already in kPbr this repeats the first set.
    std::vector<std::uint32_t> feature_sets{kPbr, kAllFeatures, kAllFeatures & ~Bit(Feature::PointShadowReceiver)};
    for (int bit = 0; bit < 18; ++bit)
        if ((kAllFeatures >> bit) & 1u) feature_sets.push_back(kPbr | (1u << bit));
    // Remembers the key first seen with each text, to show that equal texts do not get different
    // keys.
    std::map<std::string, std::uint64_t> key_of_text;
    std::map<std::uint32_t, int> compiled_per_shape;
    std::vector<std::string> to_compile;
    int pbr_variants = 0;
    for (std::size_t i = 0; i < sources.size(); ++i)
        for (std::size_t j = 0; j < feature_sets.size(); ++j) {
            // Steps through the draws along both indices, so neighbouring feature sets and
            // neighbouring sources get different draws without running the full product. Source 1
            // with feature set 4 gives (1 + 4) % 5 = 0, the opaque draw.
            const Draw& draw = kDraws[(i + j) % std::size(kDraws)];
            SCOPED_TRACE(sources[i].label + " draw " + draw.name + " features " + std::to_string(feature_sets[j]));
            const PicaFragmentInstrumentationRequest r = Request(sources[i], feature_sets[j], draw);
            const PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(r);
            // PBR builds on surface lighting, so a source that could not take the lighting has no
            // PBR form to check.
            if (!(v.applied_features & Bit(Feature::SurfaceLighting))) continue;
            // The builder is asked directly whether it can follow this layout. Where it refuses,
            // the variant must not claim PBR either.
            if (!Frelk::RendererDuomar::BuildPicaPbrShader(v.hook_layout, r.pbr)) {
                EXPECT_FALSE(v.applied_features & Bit(Feature::PbrSurface));
                continue;
            }
            ++pbr_variants;
            CheckPbrForms(r, v);
            // emplace leaves an existing entry alone, so this compares the first key stored for
            // the text with the present one. It holds because each request here has the same PBR
            // options; with other options one text can have two keys, as the key test shows.
            EXPECT_EQ(key_of_text.emplace(v.source, v.key).first->second, v.key) << "one text, two keys";
            // One text of each set of applied edits goes to the compiler.
            if (compiled_per_shape[v.applied_features]++ == 0) to_compile.push_back(v.source);
        }
    // Guards against a run in which nearly every variant was skipped above and the checks passed
    // for want of input.
    EXPECT_GT(pbr_variants, 20);
    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    auto worker = [&] {
        // next++ hands each index to exactly one thread, and to_compile is no longer changed once
        // the threads start, so no lock is needed.
        for (std::size_t k = next++; k < to_compile.size(); k = next++) {
            const auto result = vulkan::CompileGlsl(to_compile[k], vulkan::ShaderStage::Fragment, "pbr.frag");
            // The counter moves only on a failure, and only the first three logs are printed.
            // These are enough to fail the test without flooding its output.
            if (!result.ok && failures++ < 3) ADD_FAILURE() << result.log;
        }
    };
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0 when the count is unknown; the clamp then still gives one
    // worker, and never more than six.
    for (unsigned t = 0; t < std::clamp(std::thread::hardware_concurrency(), 1u, 6u); ++t)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
    RecordProperty("compiled", static_cast<int>(to_compile.size()));
}

// Surface lighting then PBR: the PBR salt and its four option bytes, one step each.
TEST(PicaFragmentInstrumentationPbr, ThePbrEditSaltsTheKeyWithItsOptions) {
    const Source& source = Sources().back();
    PicaFragmentInstrumentationRequest r = Request(source, kPbr, kDraws[0]);
    // Attenuation without native lighting: it changes no shader text but still has to reach the
    // key.
    r.pbr = {0, 0, 1, 1};
    const PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(r);
    // The key below is built for exactly these two edits, so any further applied feature would
    // make the comparison meaningless.
    ASSERT_EQ(v.applied_features, kPbr);
    // Salts are applied in the order of the edits, surface lighting inside and PBR outside. Each
    // step hashes the previous result, so another order gives another key.
    std::uint64_t key = SaltedVariantKey(SaltedVariantKey(r.key, "PICA_NATIVE_PER_PIXEL_LIGHTING_V20_WATER_NATIVE_FOG"),
                                         "PICA_PBR_GGX_V12_GI_SOURCES");
    // The four bytes are slot 0, native lighting 0, native attenuation 1 and seams 1, in the order
    // of the options.
    for (std::uint64_t option : {0u, 0u, 1u, 1u})
        key = FnvStep(key, option);
    EXPECT_EQ(v.key, key);
    // The decisions: the PBR slot's sampler and the option bytes.
    const auto& sampler = source.typed.samplers[0];
    EXPECT_EQ(v.effect_decisions.pbr_controls[0], sampler.coordinate_set);
    EXPECT_EQ(v.effect_decisions.pbr_controls[1],
              sampler.kind == Frelk::RendererDuomar::PicaTextureSamplingKind::Projective ? 1 : 0);
    EXPECT_EQ(v.effect_decisions.pbr_controls[2], 0);
    EXPECT_EQ(v.effect_decisions.pbr_controls[3], 1);
    EXPECT_EQ(v.effect_decisions.pbr_controls[4], 1);
    // The spot and distance tables apply only with native lighting: without it another key, the same text.
    r.pbr = {0, 0, 0, 1};
    const PicaFragmentInstrumentationVariant other = BuildPicaFragmentInstrumentationVariant(r);
    EXPECT_NE(other.key, v.key);
    EXPECT_EQ(other.source, v.source);
    // With native lighting on, the text itself has to change, which also shows that this source
    // has the tables the option reads.
    r.pbr = {0, 1, 1, 1};
    EXPECT_NE(BuildPicaFragmentInstrumentationVariant(r).source, v.source);
}

TEST(PicaFragmentInstrumentationPbr, WithPbrNoToon) {
    const Source& source = Sources().back();
    const std::uint32_t toon = Bit(Feature::SurfaceLighting) | Bit(Feature::Toon);
    const PicaFragmentInstrumentationVariant lit =
        BuildPicaFragmentInstrumentationVariant(Request(source, toon, kDraws[0]));
    // The control case: toon must be applied without PBR, or its absence below would prove
    // nothing.
    ASSERT_TRUE(lit.applied_features & Bit(Feature::Toon)) << "the fixture takes toon without PBR";
    const PicaFragmentInstrumentationVariant v =
        BuildPicaFragmentInstrumentationVariant(Request(source, toon | Bit(Feature::PbrSurface), kDraws[0]));
    // Exact equality: the toon bit is gone, and both surface lighting and PBR remain.
    EXPECT_EQ(v.applied_features, kPbr);
    EXPECT_EQ(v.effect_decisions.flags & (Flag::Toon | Flag::ToonMaterial | Flag::ToonReadsRoundedPrimary), 0u);
    // Eligibility is reported separately from what was applied: it stays 1 although PBR displaced
    // toon.
    EXPECT_EQ(v.toon_eligibility, 1);
    EXPECT_TRUE(vulkan::CompilesToValidSpirv(v.source, vulkan::ShaderStage::Fragment, "pbr_toon.frag"));
}

// A layout the builder refuses (the material's unit samples no coordinate): surface lighting alone, in its
// water-shaded form.
TEST(PicaFragmentInstrumentationPbr, ARefusedLayoutKeepsSurfaceLightingWithoutPbr) {
    // A copy, because the shared sources must keep their layouts for the other tests.
    Source source = Sources().back();
    source.typed.samplers[0].coordinate_set = 255;
    // The material guide is requested as well, so that the PbrMaterial flag would have a reason to
    // appear if the refusal were ignored.
    const PicaFragmentInstrumentationVariant v =
        BuildPicaFragmentInstrumentationVariant(Request(source, kPbr | Bit(Feature::MaterialGuide), kDraws[0]));
    EXPECT_TRUE(v.applied_features & Bit(Feature::SurfaceLighting));
    EXPECT_FALSE(v.applied_features & Bit(Feature::PbrSurface));
    EXPECT_FALSE(v.effect_decisions.flags & (Flag::PbrSurface | Flag::PbrMaterial));
    EXPECT_TRUE(Contains(v.source, Frelk::RendererDuomar::PicaSurfaceLightingWaterShading()));
    // No name with the PBR prefix may be left, which rules out an edit that was only partly
    // applied.
    EXPECT_FALSE(Contains(v.source, "pbr_"));
    EXPECT_TRUE(vulkan::CompilesToValidSpirv(v.source, vulkan::ShaderStage::Fragment, "refused.frag"));
}

// Every texture slot, both sampling kinds and every option of the builder inside the variants of an unlit,
// a one-light and a two-light source, with all features: each distinct text through shaderc and spirv-val.
TEST(PicaFragmentInstrumentationPbr, EverySlotKindAndOptionCompilesInsideTheVariants) {
    std::vector<std::string> to_compile;
    std::map<std::string, int> seen;
    int built = 0;
    const std::vector<Source>& sources = Sources();
    for (const Source* original : {&sources.front(), &sources[sources.size() - 2], &sources.back()})
        for (int kind = 1; kind <= 2; ++kind)
            for (std::uint8_t slot = 0; slot < 3; ++slot)
                for (unsigned options = 0; options < 8; ++options) {
                    Source source = *original;
                    // Unit u samples coordinate u; projection goes through coordinate 0, the only form the
                    // analysis records.
                    for (std::uint8_t u = 0; u < 3; ++u)
                        source.typed.samplers[u] = {u, Frelk::RendererDuomar::PicaTextureSamplingKind::FlippedPlanar};
                    if (kind == 2) {
                        // Projection is tested on slot 0 alone; for slots 1 and 2 this skips all
                        // eight option sets.
                        if (slot != 0) continue;
                        source.typed.samplers[0].kind = Frelk::RendererDuomar::PicaTextureSamplingKind::Projective;
                    }
                    PicaFragmentInstrumentationRequest r = Request(source, kAllFeatures, kDraws[0]);
                    // Three bits of the counter give the three switches: 5 is native lighting on,
                    // attenuation off and seams on.
                    r.pbr = {slot, static_cast<std::uint8_t>(options & 1),
                             static_cast<std::uint8_t>((options >> 1) & 1),
                             static_cast<std::uint8_t>((options >> 2) & 1)};
                    const PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(r);
                    ASSERT_TRUE(v.applied_features & Bit(Feature::SurfaceLighting)) << original->label;
                    EXPECT_TRUE(v.applied_features & Bit(Feature::PbrSurface)) << original->label;
                    ++built;
                    // Different options can give one text, as attenuation without native lighting
                    // does, so a text is queued for compiling only the first time it appears.
                    if (seen[v.source]++ == 0) to_compile.push_back(v.source);
                }
    // Three sources, four combinations of kind and slot (three planar, one projective) and eight
    // option sets: 96 variants. A smaller count would mean that a loop skipped some.
    EXPECT_EQ(built, 3 * 4 * 8);
    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    auto worker = [&] {
        for (std::size_t k = next++; k < to_compile.size(); k = next++) {
            const auto result = vulkan::CompileGlsl(to_compile[k], vulkan::ShaderStage::Fragment, "pbr_options.frag");
            if (!result.ok && failures++ < 3) ADD_FAILURE() << result.log;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::clamp(std::thread::hardware_concurrency(), 1u, 6u); ++t)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
    RecordProperty("compiled", static_cast<int>(to_compile.size()));
}

using Frelk::RendererDuomar::BuildPicaPbrShader;
using Frelk::RendererDuomar::PicaTextureSamplingKind;

// Sets a single unit and leaves the others at their defaults, so the builder's answer depends on
// that unit and the slot asked for.
PicaShaderHookLayout UnitLayout(std::uint8_t unit, std::uint8_t coordinate, PicaTextureSamplingKind kind) {
    PicaShaderHookLayout layout;
    layout.samplers[unit] = {coordinate, kind};
    return layout;
}

TEST(PicaPbrShaderText, TheBuilderRefusesSlotsCoordinatesAndKindsItCannotFollow) {
    struct Case {
        const char* name;
        PicaShaderHookLayout layout;
        std::uint8_t slot;
        bool built;
    };
    // The refused rows each break one rule: a slot past unit 2, a coordinate past 2, or a kind
    // that is neither planar nor projective. The two accepted rows show that a unit may sample a
    // coordinate of another number and that projection is allowed.
    const Case cases[] = {
        {"slot 3", UnitLayout(0, 0, PicaTextureSamplingKind::FlippedPlanar), 3, false},
        {"coordinate 255", UnitLayout(1, 255, PicaTextureSamplingKind::FlippedPlanar), 1, false},
        {"coordinate 3", UnitLayout(1, 3, PicaTextureSamplingKind::FlippedPlanar), 1, false},
        {"kind 0", UnitLayout(0, 0, PicaTextureSamplingKind::None), 0, false},
        {"kind 3", UnitLayout(0, 0, static_cast<PicaTextureSamplingKind>(3)), 0, false},
        {"unit 2 coordinate 1", UnitLayout(2, 1, PicaTextureSamplingKind::FlippedPlanar), 2, true},
        {"unit 0 projective", UnitLayout(0, 0, PicaTextureSamplingKind::Projective), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BuildPicaPbrShader(c.layout, {c.slot, 0, 0, 0}).has_value(), c.built);
    }
}

TEST(PicaPbrShaderText, ThePlanarFormNamesItsCoordinateAndKeepsTheSurfaceLightPath) {
    const auto plain = BuildPicaPbrShader(UnitLayout(0, 0, PicaTextureSamplingKind::FlippedPlanar), {0, 0, 0, 0});
    ASSERT_TRUE(plain.has_value());
    // Only the declarations of this build are compared, with both of its switches off, to show
    // that the per-draw builder adds none when no option is set.
    const auto base = Frelk::RendererDuomar::BuildPicaPbrUberShader({"e", "c", "p", "n", "a", "s"}, false, false);
    EXPECT_EQ(plain->declarations, base.declarations) << "the PBR library alone";
    EXPECT_TRUE(Contains(plain->prologue, "vec2 pbr_native_coordinate = pica_texcoord0;"));
    // The vertical axis is flipped on the way in and again on the way back: a native y of 0.25 is
    // sampled at 0.75 and written back as 1.0 - 0.75 = 0.25.
    EXPECT_TRUE(Contains(plain->prologue, "vec2 pbr_native_uv = vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y);"));
    EXPECT_TRUE(Contains(plain->prologue, "vec2 pica_texcoord0 = pbr_native_coordinate;"));
    EXPECT_TRUE(Contains(plain->prologue, "pica_texcoord0 = vec2(pbr_uv.x, 1.0 - pbr_uv.y);"));
    EXPECT_EQ(plain->coordinate_rebind, "        vec2 pica_texcoord0 = pbr_native_coordinate;\n");
    EXPECT_TRUE(Contains(plain->epilogue, "pica_surface_light(pbr_slot"));
    EXPECT_TRUE(Contains(plain->epilogue, "pbr_direct = pbr_albedo * pica_surface_shadow(-1);"));
    EXPECT_TRUE(Contains(plain->epilogue, "bool pbr_baked_reference = pica_surface.baked_reference_up.w != 0.0;"));
    for (const std::string* piece : {&plain->prologue, &plain->epilogue}) {
        EXPECT_FALSE(Contains(*piece, "pbr_seam")) << "no seams asked";
        EXPECT_FALSE(Contains(*piece, "fragment_uniforms")) << "no native lighting asked";
        EXPECT_FALSE(Contains(*piece, "if (e)")) << "no run-time switch";
    }
    // The unit and its coordinate differ here, so text that took its name from the unit would say
    // pica_texcoord2 and fail.
    const auto unit2 = BuildPicaPbrShader(UnitLayout(2, 1, PicaTextureSamplingKind::FlippedPlanar), {2, 0, 0, 0});
    ASSERT_TRUE(unit2.has_value());
    EXPECT_TRUE(Contains(unit2->prologue, "vec2 pbr_native_coordinate = pica_texcoord1;"));
    EXPECT_EQ(unit2->coordinate_rebind, "        vec2 pica_texcoord1 = pbr_native_coordinate;\n");
}

TEST(PicaPbrShaderText, TheProjectiveFormDividesAndWritesBackThroughTheProjection) {
    const auto shader = BuildPicaPbrShader(UnitLayout(0, 0, PicaTextureSamplingKind::Projective), {0, 0, 0, 0});
    ASSERT_TRUE(shader.has_value());
    // A native (1.0, 0.5) with w = 2 gives (0.5, 0.75). Writing back gives (0.5, 0.25) * 2 = (1.0,
    // 0.5), so an unchanged coordinate survives the round trip.
    EXPECT_TRUE(Contains(shader->prologue,
                         "vec2 pbr_native_uv = vec2(pica_texcoord0.x / pica_texcoord0_w, 1.0 - "
                         "pica_texcoord0.y / pica_texcoord0_w);"));
    EXPECT_TRUE(Contains(shader->prologue, "pica_texcoord0 = vec2(pbr_uv.x, 1.0 - pbr_uv.y) * pica_texcoord0_w;"));
}

TEST(PicaPbrShaderText, NativeLightingReplacesTheSurfaceLightAndBakedPaths) {
    const PicaShaderHookLayout layout = UnitLayout(0, 0, PicaTextureSamplingKind::FlippedPlanar);
    // The tables need native lighting: alone they change nothing.
    EXPECT_EQ(BuildPicaPbrShader(layout, {0, 0, 1, 0})->epilogue, BuildPicaPbrShader(layout, {0, 0, 0, 0})->epilogue);
    EXPECT_EQ(BuildPicaPbrShader(layout, {0, 0, 1, 0})->declarations,
              BuildPicaPbrShader(layout, {0, 0, 0, 0})->declarations);
    for (std::uint8_t attenuation : {0, 1}) {
        SCOPED_TRACE(attenuation);
        const auto native = BuildPicaPbrShader(layout, {0, 1, attenuation, 0});
        ASSERT_TRUE(native.has_value());
        // The primary colour is set to white in the prologue, so a later multiplication by it
        // leaves the colour unchanged.
        EXPECT_TRUE(Contains(native->prologue, "primary_fragment_color.rgb = vec3(1.0);"));
        EXPECT_TRUE(Contains(native->epilogue, "const bool pbr_baked_reference = false;"));
        EXPECT_TRUE(Contains(native->epilogue, "fragment_uniforms.lighting_diffuse[pbr_index]"));
        EXPECT_FALSE(Contains(native->epilogue, "pica_surface_light(")) << "no surface-light loop";
        EXPECT_FALSE(Contains(native->epilogue, "pica_surface_shadow(-1)")) << "no unlit fallback";
        EXPECT_FALSE(Contains(native->epilogue, "pbr_baked_brdf_reference(")) << "no baked reference";
        EXPECT_FALSE(Contains(native->epilogue, "pica_surface_baked_ambient()"));
        EXPECT_FALSE(Contains(native->epilogue, "pbr_calibrated"));
        // Compares two truth values, so the spot function must be present with attenuation and
        // absent without it. The same holds for the two checks after this one.
        EXPECT_EQ(Contains(native->epilogue, "pbr_native_spot("), attenuation != 0);
        EXPECT_EQ(Contains(native->epilogue, "16 + int(pbr_index)"), attenuation != 0);
        EXPECT_EQ(Contains(native->declarations, "float pbr_native_spot("), attenuation != 0);
    }
    // Seams are asked for without native lighting, so the seam text is shown to depend on its own
    // option alone.
    const auto seams = BuildPicaPbrShader(layout, {0, 0, 0, 1});
    EXPECT_TRUE(Contains(seams->declarations, "PicaPbrSeams"));
    EXPECT_TRUE(Contains(seams->prologue, "PbrSeamBlend pbr_seam = pbr_seam_blend("));
    EXPECT_TRUE(Contains(seams->epilogue, "pbr_seam.value.emission"));
}

// The per-draw text compiles in a host that declares what the generated shader and the surface lighting
// library give, for every kind and option.
TEST(PicaPbrShaderText, EveryFormCompilesInAHandWrittenHost) {
    for (int kind = 1; kind <= 2; ++kind)
        for (unsigned options = 0; options < 8; ++options) {
            const auto shader = BuildPicaPbrShader(
                UnitLayout(0, 0, static_cast<PicaTextureSamplingKind>(kind)),
                {0, static_cast<std::uint8_t>(options & 1), static_cast<std::uint8_t>((options >> 1) & 1),
                 static_cast<std::uint8_t>((options >> 2) & 1)});
            ASSERT_TRUE(shader.has_value());
            SCOPED_TRACE("kind " + std::to_string(kind) + " options " + std::to_string(options));
            // The pieces follow the order of a real variant: prologue and epilogue, then the
            // combiner block opened by the rebind, then the diagnostic. The added line reads the
            // rebound coordinate, so the inner declaration is used as well as compiled.
            const std::string host = wexor::test::pbr_host::Shader(
                shader->declarations, shader->prologue + shader->epilogue + "    {\n" + shader->coordinate_rebind +
                                          "        combiner_output.a = pica_texcoord0.x;\n"
                                          "    }\n" +
                                          std::string(shader->diagnostic));
            EXPECT_TRUE(vulkan::CompilesToValidSpirv(host, vulkan::ShaderStage::Fragment, "pbr_host.frag"));
        }
}

}  // namespace
