// The fragment instrumentation variant's PBR rows, against this binary's build of the PBR surface builder
// (TestPicaPbrShader.h): over generated shaders with typed layouts and a table of draws, every PBR variant
// compiles (shaderc, spirv-val) and takes the PBR form of each guide it writes; then the key of the PBR
// edit, its decisions, the refusal by the builder, and toon never joining PBR.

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
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "tests/frelk/wexor/shaders_pbr/TestPicaPbrShader.h"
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
constexpr std::uint32_t kAllFeatures = 0x3ffff & ~static_cast<std::uint32_t>(Feature::MaterialBaseline);
const std::uint32_t kPbr = Bit(Feature::SurfaceLighting) | Bit(Feature::PbrSurface);

bool Contains(std::string_view text, std::string_view needle) {
    return text.find(needle) != std::string_view::npos;
}

struct Source {
    std::string text;
    PicaShaderHookLayout typed;
    std::string label;
};

// Lit generated shaders: the parametric family and specialised draws with one or two lights and textures.
const std::vector<Source>& Sources() {
    static const std::vector<Source> sources = [] {
        std::vector<Source> out;
        auto add = [&](const WexorPicaGeneratedFragmentShader& shader, std::string label) {
            for (const Source& s : out)
                if (s.text == shader.source) return;
            out.push_back({shader.source, WexorPicaFragmentShaderHookLayout(shader), std::move(label)});
        };
        for (const wexor::test::ParametricFamilyMember& member : wexor::test::ParametricShaderFamily())
            add(*member.shader, member.label);
        for (unsigned lights : {1u, 2u})
            for (bool second_texture : {false, true}) {
                wexor::test::FragmentShaderDraw draw;
                draw.Lighting().Enable(true).LightCount(lights).AllTablesOff();
                draw.Texture(0, true).Texture(1, second_texture);
                const wexor::test::FragmentShaderBuild build = draw.Generate(WexorPicaTevMode::Specialized);
                EXPECT_TRUE(build.ok) << build.error;
                if (build.ok)
                    add(*build.shader, "lights " + std::to_string(lights) + (second_texture ? " two textures" : ""));
            }
        return out;
    }();
    return sources;
}

struct Draw {
    const char* name;
    std::uint8_t blend_enabled, src, dst, depth_write, depth_compare, isolated;
};
constexpr Draw kDraws[] = {
    {"opaque", 0, 1, 0, 1, 4, 0}, {"alpha", 1, 6, 7, 0, 4, 0},    {"additive", 1, 6, 1, 0, 4, 0},
    {"always", 0, 1, 0, 1, 1, 0}, {"isolated", 0, 1, 0, 1, 4, 1},
};

const ToonStyleSettings kToonStyle{};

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
    r.pbr = {1, 1, 0, 1};
    return r;
}

// What a PBR variant must hold beside the PBR edit itself.
void CheckPbrForms(const PicaFragmentInstrumentationRequest& r, const PicaFragmentInstrumentationVariant& v) {
    const PicaEffectDecisions& d = v.effect_decisions;
    ASSERT_TRUE(v.applied_features & Bit(Feature::PbrSurface));
    EXPECT_TRUE(d.flags & Flag::PbrSurface);
    EXPECT_TRUE(d.flags & Flag::SurfaceLighting);
    EXPECT_TRUE(Contains(v.source, wexor::test::pbr::kDeclarations));
    EXPECT_TRUE(Contains(v.source, wexor::test::pbr::kLightingBody));
    EXPECT_TRUE(Contains(v.source, wexor::test::pbr::kCombinerPrelude));
    EXPECT_TRUE(Contains(v.source, wexor::test::pbr::kCombinerCompletion));
    // PBR replaces the water shading, the albedo capture and the water marker.
    EXPECT_FALSE(Contains(v.source, Frelk::RendererDuomar::PicaSurfaceLightingWaterShading()));
    EXPECT_FALSE(Contains(v.source, "surface_gi_albedo"));
    EXPECT_FALSE(Contains(v.source, Frelk::RendererDuomar::PicaSurfaceLightingWaterMarker()));
    EXPECT_FALSE(d.flags & Flag::SurfaceGiAlbedo);
    // No toon and no relief with PBR.
    EXPECT_EQ(v.applied_features & (Bit(Feature::Toon) | Bit(Feature::TextureRelief)), 0u);
    EXPECT_EQ(d.flags & (Flag::Toon | Flag::TextureRelief), 0u);
    if (v.hook_layout.Has(PicaShaderHookFeature::WritesColorAtLocation0)) {
        EXPECT_TRUE(Contains(v.source, wexor::test::pbr::kEpilogue));
    }
    if (d.normal_writer != 0) {
        EXPECT_EQ(d.normal_source, 0);
        EXPECT_TRUE(Contains(v.source, "pica_normal_guide = vec4(pbr_normal * 0.5 + 0.5, 1.0);"));
    }
    if (v.applied_features & Bit(Feature::AmbientGuide)) {
        EXPECT_EQ(d.ambient_source, r.isolated_lighting ? 3 : 0);
    }
    if (v.applied_features & Bit(Feature::DiffuseAlbedoGuide)) {
        EXPECT_EQ(d.albedo_source, r.isolated_lighting || r.depth_compare == 1 ? 0 : 1);
    }
    if ((v.applied_features & Bit(Feature::OutlineGeometryGuide)) && r.depth_compare != 1) {
        EXPECT_TRUE(Contains(v.source, "pica_geometry_encode_normal(pbr_geometric_normal)"));
    }
    if (v.applied_features & Bit(Feature::MaterialGuide)) {
        EXPECT_TRUE(d.flags & Flag::PbrMaterial);
    }
    EXPECT_EQ(d.pbr_controls[2], r.pbr.native_lighting);
    EXPECT_EQ(d.pbr_controls[3], r.pbr.native_luts);
    EXPECT_EQ(d.pbr_controls[4], r.pbr.seam_softening);
}

TEST(PicaFragmentInstrumentationPbr, EveryPbrVariantCompilesAndTakesThePbrFormOfItsGuides) {
    const std::vector<Source>& sources = Sources();
    ASSERT_GE(sources.size(), 3u);
    std::vector<std::uint32_t> feature_sets{kPbr, kAllFeatures, kAllFeatures & ~Bit(Feature::PointShadowReceiver)};
    for (int bit = 0; bit < 18; ++bit)
        if ((kAllFeatures >> bit) & 1u) feature_sets.push_back(kPbr | (1u << bit));
    std::map<std::string, std::uint64_t> key_of_text;
    std::map<std::uint32_t, int> compiled_per_shape;
    std::vector<std::string> to_compile;
    int pbr_variants = 0;
    for (std::size_t i = 0; i < sources.size(); ++i)
        for (std::size_t j = 0; j < feature_sets.size(); ++j) {
            const Draw& draw = kDraws[(i + j) % std::size(kDraws)];
            SCOPED_TRACE(sources[i].label + " draw " + draw.name + " features " + std::to_string(feature_sets[j]));
            const PicaFragmentInstrumentationRequest r = Request(sources[i], feature_sets[j], draw);
            const PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(r);
            if (!(v.applied_features & Bit(Feature::SurfaceLighting))) continue;
            ++pbr_variants;
            CheckPbrForms(r, v);
            EXPECT_EQ(key_of_text.emplace(v.source, v.key).first->second, v.key) << "one text, two keys";
            // One text of each set of applied edits goes to the compiler.
            if (compiled_per_shape[v.applied_features]++ == 0) to_compile.push_back(v.source);
        }
    EXPECT_GT(pbr_variants, 20);
    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    auto worker = [&] {
        for (std::size_t k = next++; k < to_compile.size(); k = next++) {
            const auto result = vulkan::CompileGlsl(to_compile[k], vulkan::ShaderStage::Fragment, "pbr.frag");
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

// Surface lighting then PBR: the PBR salt and its four option bytes, one step each.
TEST(PicaFragmentInstrumentationPbr, ThePbrEditSaltsTheKeyWithItsOptions) {
    const Source& source = Sources().back();
    PicaFragmentInstrumentationRequest r = Request(source, kPbr, kDraws[0]);
    r.pbr = {2, 0, 1, 1};
    const PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(r);
    ASSERT_EQ(v.applied_features, kPbr);
    std::uint64_t key = SaltedVariantKey(SaltedVariantKey(r.key, "PICA_NATIVE_PER_PIXEL_LIGHTING_V20_WATER_NATIVE_FOG"),
                                         "PICA_PBR_GGX_V12_GI_SOURCES");
    for (std::uint64_t option : {2u, 0u, 1u, 1u})
        key = FnvStep(key, option);
    EXPECT_EQ(v.key, key);
    // The decisions: the PBR slot's sampler and the option bytes.
    const auto& sampler = source.typed.samplers[2];
    EXPECT_EQ(v.effect_decisions.pbr_controls[0], sampler.coordinate_set);
    EXPECT_EQ(v.effect_decisions.pbr_controls[1],
              sampler.kind == Frelk::RendererDuomar::PicaTextureSamplingKind::Projective ? 1 : 0);
    EXPECT_EQ(v.effect_decisions.pbr_controls[2], 0);
    EXPECT_EQ(v.effect_decisions.pbr_controls[3], 1);
    EXPECT_EQ(v.effect_decisions.pbr_controls[4], 1);
    // Other options, another key and the same text.
    r.pbr = {2, 1, 1, 1};
    const PicaFragmentInstrumentationVariant other = BuildPicaFragmentInstrumentationVariant(r);
    EXPECT_NE(other.key, v.key);
    EXPECT_EQ(other.source, v.source);
}

TEST(PicaFragmentInstrumentationPbr, WithPbrNoToon) {
    const Source& source = Sources().back();
    const std::uint32_t toon = Bit(Feature::SurfaceLighting) | Bit(Feature::Toon);
    const PicaFragmentInstrumentationVariant lit =
        BuildPicaFragmentInstrumentationVariant(Request(source, toon, kDraws[0]));
    ASSERT_TRUE(lit.applied_features & Bit(Feature::Toon)) << "the fixture takes toon without PBR";
    const PicaFragmentInstrumentationVariant v =
        BuildPicaFragmentInstrumentationVariant(Request(source, toon | Bit(Feature::PbrSurface), kDraws[0]));
    EXPECT_EQ(v.applied_features, kPbr);
    EXPECT_EQ(v.effect_decisions.flags & (Flag::Toon | Flag::ToonMaterial | Flag::ToonReadsRoundedPrimary), 0u);
    EXPECT_EQ(v.toon_eligibility, 1);
    EXPECT_TRUE(vulkan::CompilesToValidSpirv(v.source, vulkan::ShaderStage::Fragment, "pbr_toon.frag"));
}

// A layout the builder refuses: surface lighting alone, in its water-shaded form.
TEST(PicaFragmentInstrumentationPbr, ARefusedLayoutKeepsSurfaceLightingWithoutPbr) {
    Source source = Sources().back();
    source.typed.features &= ~static_cast<std::uint32_t>(PicaShaderHookFeature::UsesNormalQuaternion);
    const PicaFragmentInstrumentationVariant v =
        BuildPicaFragmentInstrumentationVariant(Request(source, kPbr | Bit(Feature::MaterialGuide), kDraws[0]));
    EXPECT_TRUE(v.applied_features & Bit(Feature::SurfaceLighting));
    EXPECT_FALSE(v.applied_features & Bit(Feature::PbrSurface));
    EXPECT_FALSE(v.effect_decisions.flags & (Flag::PbrSurface | Flag::PbrMaterial));
    EXPECT_TRUE(Contains(v.source, Frelk::RendererDuomar::PicaSurfaceLightingWaterShading()));
    EXPECT_FALSE(Contains(v.source, "pbr_"));
    EXPECT_TRUE(vulkan::CompilesToValidSpirv(v.source, vulkan::ShaderStage::Fragment, "refused.frag"));
}

}  // namespace
