// The fragment instrumentation variant over the generator's corpus (both modes, typed and analysed layouts)
// crossed with feature sets (single bits, the union of each built-in settings preset, random subsets),
// draw facts and hook availability: every applied text compiles (shaderc, spirv-val), its recorded
// outputs, output layout and decisions agree with the text and the applied bits, and one key names one
// text. Then the edge cases, each on a small fixture made from a generated shader.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "frelk/wexor/shaders/PicaFragmentInstrumentationVariant.h"
#include "frelk/wexor/shaders/PicaFragmentShaderHookAnalysis.h"
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "tests/pica/fragment/FragmentShaderCorpus.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/pica/fragment/ParametricShaderFamily.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace Frelk::Wexor;
using namespace WexorNativeGame;
using Frelk::RendererDuomar::PicaShaderHookFeature;
using Frelk::RendererDuomar::PicaShaderHookLayout;
using Frelk::RendererDuomar::PicaShaderHookPoint;
using Feature = PicaShaderInstrumentationFeature;
namespace Flag = PicaEffectDecisionFlag;

constexpr std::uint32_t kAllFeatures = 0x3ffff & ~static_cast<std::uint32_t>(Feature::MaterialBaseline);
// Seeds of random feature subsets per source: the sweep's size and its share of the CI time. A longer
// local run sets WEXOR_FRAGMENT_VARIANT_SWEEP_SEEDS to a larger count.
constexpr unsigned kDefaultRandomFeatureSubsets = 2;
constexpr const char* kSeedsVariable = "WEXOR_FRAGMENT_VARIANT_SWEEP_SEEDS";
// Texts of one shape handed to the compiler.
constexpr int kCompiledPerShape = 1;

std::uint32_t Bit(Feature feature) {
    return static_cast<std::uint32_t>(feature);
}

// Hook availability: the typed layout as the generator made it, and with hooks taken away (a layout
// stays valid for its text without them), so every block meets the absence of each hook it uses.
struct HookAvailability {
    const char* name;
    std::vector<PicaShaderHookPoint> removed;
};
const HookAvailability kHookAvailability[] = {
    {"all hooks", {}},
    {"no body begin", {PicaShaderHookPoint::MainBodyBegin}},
    {"no lighting extension", {PicaShaderHookPoint::LightingExtension}},
    {"no combiner end", {PicaShaderHookPoint::CombinerEnd}},
    {"no depth epilogue", {PicaShaderHookPoint::DepthEpilogue}},
    {"main only",
     {PicaShaderHookPoint::MainBodyBegin, PicaShaderHookPoint::LightingExtension, PicaShaderHookPoint::DepthEpilogue,
      PicaShaderHookPoint::ColorWrite, PicaShaderHookPoint::CombinerEnd}},
};
constexpr std::size_t kHookClasses = std::size(kHookAvailability);

struct Source {
    std::string text;
    std::uint64_t key = 0;
    PicaShaderHookLayout typed;
    std::string label;
    // One layout per entry of kHookAvailability (the first is `typed`).
    std::vector<PicaShaderHookLayout> available;
};

void AddSource(std::vector<Source>& sources, const WexorPicaGeneratedFragmentShader& shader, std::string label) {
    for (const Source& s : sources)
        if (s.text == shader.source) return;
    Source source{shader.source,
                  shader.source_identity.source_id,
                  WexorPicaFragmentShaderHookLayout(shader),
                  std::move(label),
                  {}};
    for (const HookAvailability& availability : kHookAvailability) {
        PicaShaderHookLayout layout = source.typed;
        for (PicaShaderHookPoint point : availability.removed)
            layout.hooks[static_cast<std::size_t>(point)] = Frelk::RendererDuomar::kPicaShaderHookAbsent;
        source.available.push_back(layout);
    }
    sources.push_back(std::move(source));
}

unsigned RandomFeatureSubsets() {
    const char* value = std::getenv(kSeedsVariable);
    if (value == nullptr || *value == '\0') return kDefaultRandomFeatureSubsets;
    char* end = nullptr;
    const unsigned long count = std::strtoul(value, &end, 10);
    if (*end != '\0' || count > 100000) {
        ADD_FAILURE() << kSeedsVariable << " is not a count: \"" << value << "\"";
        return kDefaultRandomFeatureSubsets;
    }
    return static_cast<unsigned>(count);
}

const std::vector<Source>& Corpus() {
    static const std::vector<Source> sources = [] {
        std::vector<Source> out;
        for (const wexor::test::ParametricFamilyMember& member : wexor::test::ParametricShaderFamily())
            AddSource(out, *member.shader, member.label);
        auto run = [&](const WexorPicaDrawPacket& packet, const std::string& label) {
            WexorPicaDecodedDrawState decoded;
            if (!DecodeWexorPicaDrawState(packet, decoded)) return;
            for (WexorPicaTevMode mode : {WexorPicaTevMode::Specialized, WexorPicaTevMode::Parametric}) {
                auto shader = std::make_unique<WexorPicaGeneratedFragmentShader>();
                if (GenerateWexorPicaFragmentShader(packet, decoded, *shader, nullptr,
                                                    WexorPicaShaderBuildPurpose::Draw, mode))
                    AddSource(out, *shader, label + (mode == WexorPicaTevMode::Parametric ? " p" : " s"));
            }
        };
        for (unsigned i = 0; i < wexor::test::kCombinatorialFragmentDraws; ++i)
            run(wexor::test::CombinatorialDraw(i).Packet(), "combinatorial " + std::to_string(i));
        for (std::uint32_t seed = 1; seed <= 60; ++seed)
            run(*wexor::test::RandomFragmentPacket(seed), "random " + std::to_string(seed));
        return out;
    }();
    return sources;
}

// Draw facts: an opaque world draw, an alpha-blended and an additive one, a canvas clear (compare
// "always"), an isolated-lighting draw and a shadow-mode draw without colour.
struct Draw {
    const char* name;
    std::uint8_t blend_enabled, src, dst, depth_write, depth_compare, isolated, fragment_mode, color_mask;
};
constexpr Draw kDraws[] = {
    {"opaque", 0, 1, 0, 1, 4, 0, 0, 15}, {"alpha", 1, 6, 7, 0, 4, 0, 0, 15},    {"additive", 1, 6, 1, 0, 4, 0, 0, 7},
    {"always", 0, 1, 0, 1, 1, 0, 0, 15}, {"isolated", 0, 1, 0, 1, 4, 1, 0, 15}, {"shadow mode", 0, 1, 0, 1, 4, 0, 3, 0},
};

const ToonStyleSettings kToonStyle{};

PicaFragmentInstrumentationRequest Request(const Source& source, std::uint32_t features, const Draw& draw, bool typed,
                                           std::size_t hook_class = 0) {
    PicaFragmentInstrumentationRequest r;
    r.source = source.text;
    r.key = source.key;
    r.features = features;
    r.framebuffer_width = 400;
    r.framebuffer_height = 240;
    r.fragment_mode = draw.fragment_mode;
    r.depth_test = 1;
    r.depth_write = draw.depth_write;
    r.blend.enabled = draw.blend_enabled;
    r.blend.factors = {draw.src, draw.dst, draw.src, draw.dst};
    r.color_mask = draw.color_mask;
    r.domain = 1;
    r.depth_compare = draw.depth_compare;
    r.perspective = 1;
    r.isolated_lighting = draw.isolated;
    r.scene_domain = {1, 1, 1};
    r.hook_layout = !typed ? nullptr : hook_class == 0 ? &source.typed : &source.available[hook_class];
    r.toon_mode = ToonMode::PicaMaterial;
    r.toon_style = &kToonStyle;
    r.vertex_surface_ready = 1;
    r.relief_unit = 0;
    r.relief_strength = 2.0f;
    r.vertex_motion_outputs = 1;
    return r;
}

// What the record says against what the text declares and what was applied.
void CheckRecords(const PicaFragmentInstrumentationRequest& r, const PicaFragmentInstrumentationVariant& v) {
    const std::string_view text = v.source;
    const PicaEffectDecisions& d = v.effect_decisions;
    std::uint8_t present = 0;
    for (std::uint32_t l = 1; l <= 7; ++l)
        if (HasOutputAtLocation(text, l, "")) present |= static_cast<std::uint8_t>(1u << l);
    EXPECT_EQ(d.outputs_present, present);
    EXPECT_EQ(v.applied_features & ~r.features & ~Bit(Feature::MaterialBaseline), 0u);
    const PicaFragmentInstrumentationOutputLayout& o = v.output_layout;
    if (o.writes_fog_guide) {
        EXPECT_TRUE(HasOutputAtLocation(text, 5, "pica_fog_guide"));
    }
    if (o.writes_ambient_guide) {
        EXPECT_TRUE(HasOutputAtLocation(text, 4, "pica_ambient_guide"));
    }
    if (o.writes_outline_geometry_guide || o.writes_face_normal_guide) {
        EXPECT_TRUE(HasOutputAtLocation(text, 6, "pica_geometry_guide"));
    }
    if (o.writes_diffuse_albedo_guide || o.scene_domain_albedo_overlay) {
        EXPECT_TRUE(HasOutputAtLocation(text, 7, "pica_diffuse_albedo_guide"));
    }
    if (o.scene_domain_normal_overlay) {
        EXPECT_TRUE(HasOutputAtLocation(text, 1, "pica_normal_guide"));
    }
    // Each applied bit with its decision flag.
    const std::pair<Feature, std::uint32_t> pairs[] = {
        {Feature::SurfaceLighting, Flag::SurfaceLighting},
        {Feature::FogGuide, Flag::FogGuide},
        {Feature::TextureRelief, Flag::TextureRelief},
        {Feature::DiffuseAlbedoGuide, Flag::DiffuseAlbedoGuide},
        {Feature::DirectionalShadowReceiver, Flag::DirectionalShadow},
        {Feature::PointShadowReceiver, Flag::PointShadow},
        {Feature::Toon, Flag::Toon},
        {Feature::AmbientGuide, Flag::AmbientGuide},
        {Feature::ReactiveMask, Flag::ReactiveMask},
        {Feature::RigidMotionGuide, Flag::RigidMotionGuide},
        {Feature::FaceNormalGuide, Flag::FaceNormalGuide},
        {Feature::MaterialGuide, Flag::MaterialGuide},
        {Feature::OutlineGeometryGuide, Flag::OutlineGeometryGuide},
    };
    for (const auto& [feature, flag] : pairs)
        EXPECT_EQ((v.applied_features & Bit(feature)) != 0, (d.flags & flag) != 0) << std::hex << Bit(feature);
    if (v.applied_features & Bit(Feature::TextureRelief)) {
        EXPECT_TRUE(v.applied_features & Bit(Feature::NormalGuide));
    }
    if (v.applied_features & Bit(Feature::NormalGuide)) {
        EXPECT_TRUE(present & 2u);
    }
    if (v.applied_features & Bit(Feature::SurfaceLighting)) {
        EXPECT_EQ(v.typed_hooks, 1);
    }
    if (v.applied_features & (Bit(Feature::DirectionalShadowReceiver) | Bit(Feature::PointShadowReceiver))) {
        EXPECT_TRUE(v.applied_features & Bit(Feature::SurfaceLighting));
    }
}

// Keys are compared within one layout (analysed, or typed with one hook availability): a source's cache
// entry always comes with the same layout, and two layouts of one text place some edits differently
// under equal salts.
constexpr std::size_t kLayoutClasses = 1 + kHookClasses;  // 0 analysed, 1 + c typed with availability c
struct SweepResult {
    std::map<std::uint64_t, std::string> text_of_key[kLayoutClasses];
    std::map<std::string, std::uint64_t> key_of_text[kLayoutClasses];
    std::vector<std::string> to_compile;
    std::map<std::pair<std::uint32_t, std::size_t>, int> compiled_per_shape;
    std::uint32_t applied_union = 0;
    std::uint32_t applied_per_class[kLayoutClasses] = {};
    int builds = 0;
};

bool CompiledElsewhere(const SweepResult& sweep, const std::string& text, std::size_t kind) {
    for (std::size_t other = 0; other < kLayoutClasses; ++other)
        if (other != kind && sweep.key_of_text[other].count(text) != 0) return true;
    return false;
}

void Record(SweepResult& sweep, const PicaFragmentInstrumentationRequest& r, std::size_t kind) {
    ++sweep.builds;
    const PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(r);
    if (v.applied_features == 0) {
        EXPECT_TRUE(v.source.empty());
        EXPECT_EQ(v.key, r.key);
        return;
    }
    ASSERT_FALSE(v.source.empty());
    CheckRecords(r, v);
    sweep.applied_union |= v.applied_features;
    sweep.applied_per_class[kind] |= v.applied_features;
    const auto by_key = sweep.text_of_key[kind].emplace(v.key, v.source).first;
    EXPECT_TRUE(by_key->second == v.source) << "one key, two texts: " << std::hex << v.key;
    const auto [by_text, new_text] = sweep.key_of_text[kind].emplace(v.source, v.key);
    EXPECT_EQ(by_text->second, v.key) << "one text, two keys";
    // Every text is checked; the compiler sees a bounded share: a few texts of each shape (applied bits,
    // layout: analysed, typed, typed with hooks taken away), which covers every combination of applied
    // edits the sweep makes.
    int& compiled = sweep.compiled_per_shape[{v.applied_features, std::min<std::size_t>(kind, 2)}];
    if (new_text && !CompiledElsewhere(sweep, v.source, kind) && compiled < kCompiledPerShape) {
        ++compiled;
        sweep.to_compile.push_back(v.source);
    }
}

// The sweep's texts take minutes of compiling under the sanitizers, the sweep itself seconds: each slice
// (a case of its own, which CTest runs as an entry of its own beside the others, shaders_tests.cmake)
// makes the whole sweep and compiles every kSweepCompileSlices-th text from the slice's own, on a few
// threads. The count is odd, so that no slice gets only texts of one kind where kinds alternate.
constexpr unsigned kSweepCompileSlices = 25;

void CompileSliceInParallel(const std::vector<std::string>& texts, unsigned slice) {
    std::vector<std::size_t> mine;
    for (std::size_t i = slice; i < texts.size(); i += kSweepCompileSlices)
        mine.push_back(i);
    std::atomic<std::size_t> next{0};
    std::mutex failures_mutex;
    std::vector<std::string> failures;
    auto worker = [&] {
        for (std::size_t k = next++; k < mine.size(); k = next++) {
            const std::size_t i = mine[k];
            const auto result = wexor::test::vulkan::CompileGlsl(texts[i], wexor::test::vulkan::ShaderStage::Fragment,
                                                                 "variant" + std::to_string(i) + ".frag");
            if (!result.ok) {
                std::lock_guard lock(failures_mutex);
                if (failures.size() < 3) failures.push_back(result.log);
            }
        }
    };
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < count; ++t)
        threads.emplace_back(worker);
    for (std::thread& t : threads)
        t.join();
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

class PicaFragmentInstrumentationVariantSweep : public ::testing::TestWithParam<unsigned> {};

TEST_P(PicaFragmentInstrumentationVariantSweep, EveryAppliedVariantCompilesAndItsRecordsAgreeWithItsText) {
    const std::vector<Source>& corpus = Corpus();
    ASSERT_GT(corpus.size(), 80u);
    std::vector<std::uint32_t> feature_sets;
    for (int bit = 0; bit < 18; ++bit)
        if ((kAllFeatures >> bit) & 1u) feature_sets.push_back(1u << bit);
    feature_sets.push_back(kAllFeatures);
    feature_sets.push_back(kAllFeatures & ~Bit(Feature::PointShadowReceiver));
    // The union each built-in preset can produce, as the settings take effect (validated), with and
    // without the directional shadow lighting pass.
    for (GraphicsPreset preset :
         {GraphicsPreset::Authentic, GraphicsPreset::Enhanced, GraphicsPreset::Toon, GraphicsPreset::Custom}) {
        const GraphicsSettings settings = GraphicsSettingsService::Validate(GraphicsSettingsService::Preset(preset),
                                                                            AllAvailableGraphicsCapabilities())
                                              .Settings;
        for (bool shadows : {true, false}) {
            const std::uint32_t features = ResolvePicaShaderProfileFeatures(settings.Effects, true, shadows);
            if (std::find(feature_sets.begin(), feature_sets.end(), features) == feature_sets.end())
                feature_sets.push_back(features);
        }
    }
    const unsigned random_subsets = RandomFeatureSubsets();
    std::mt19937 random(116);
    SweepResult sweep;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        std::vector<std::uint32_t> sets = feature_sets;
        for (unsigned k = 0; k < random_subsets; ++k)
            sets.push_back(static_cast<std::uint32_t>(random()) & kAllFeatures);
        for (std::size_t j = 0; j < sets.size(); ++j) {
            // Draws, layouts and hook availability rotate across sources, so every pairing is met without
            // the full product; the generator's own layout is built every time.
            const Draw& draw = kDraws[(i + j) % std::size(kDraws)];
            SCOPED_TRACE(corpus[i].label + " draw " + draw.name + " features " + std::to_string(sets[j]));
            Record(sweep, Request(corpus[i], sets[j], draw, true), 1);
            if ((i + j) % 3 == 0) Record(sweep, Request(corpus[i], sets[j], draw, false), 0);
            if ((i + j) % 2 == 0) {
                const std::size_t hook_class = 1 + (i / 2 + j) % (kHookClasses - 1);
                SCOPED_TRACE(kHookAvailability[hook_class].name);
                Record(sweep, Request(corpus[i], sets[j], draw, true, hook_class), 1 + hook_class);
            }
        }
    }
    // The sweep reaches every feature the builder can apply.
    EXPECT_EQ(sweep.applied_union | Bit(Feature::PbrSurface) | Bit(Feature::TemporalVertexMotion),
              kAllFeatures | Bit(Feature::MaterialBaseline));
    // A hook taken away takes away what needs it: surface lighting (and its shadows) both lighting hooks,
    // and a layout with main alone allows no hook-point edit at all.
    const std::uint32_t lighting =
        Bit(Feature::SurfaceLighting) | Bit(Feature::DirectionalShadowReceiver) | Bit(Feature::PointShadowReceiver);
    EXPECT_NE(sweep.applied_per_class[1] & lighting, 0u);
    for (std::size_t c = 1; c < kHookClasses; ++c) {
        const bool lighting_hooks_kept = std::none_of(
            kHookAvailability[c].removed.begin(), kHookAvailability[c].removed.end(), [](PicaShaderHookPoint p) {
                return p == PicaShaderHookPoint::LightingExtension || p == PicaShaderHookPoint::CombinerEnd;
            });
        if (!lighting_hooks_kept) {
            EXPECT_EQ(sweep.applied_per_class[1 + c] & lighting, 0u) << kHookAvailability[c].name;
        }
        EXPECT_NE(sweep.applied_per_class[1 + c], 0u) << kHookAvailability[c].name;
    }
    EXPECT_EQ(sweep.applied_per_class[kHookClasses] & Bit(Feature::TextureRelief), 0u) << "relief without body begin";
    std::printf("sweep: %d builds, %u random subsets per source, %zu texts to compile, slice %u of %u\n", sweep.builds,
                random_subsets, sweep.to_compile.size(), GetParam() + 1, kSweepCompileSlices);
    std::fflush(stdout);
    CompileSliceInParallel(sweep.to_compile, GetParam());
    RecordProperty("variants", static_cast<int>(sweep.to_compile.size()));
}

INSTANTIATE_TEST_SUITE_P(Slices, PicaFragmentInstrumentationVariantSweep, ::testing::Range(0u, kSweepCompileSlices));

// ---- Edge cases on a lit generated shader ----

struct Fixture {
    std::string text;
    PicaShaderHookLayout typed;
};

Fixture LitShader(bool lighting = true) {
    wexor::test::FragmentShaderDraw draw;
    if (lighting) draw.Lighting().Enable(true).LightCount(1).AllTablesOff();
    draw.Texture(0, true);
    const wexor::test::FragmentShaderBuild build = draw.Generate(WexorPicaTevMode::Specialized);
    EXPECT_TRUE(build.ok) << build.error;
    return {build.shader->source, WexorPicaFragmentShaderHookLayout(*build.shader)};
}

// Inserts `declaration` before main and `statement` before main's closing brace.
std::string With(std::string text, std::string_view declaration, std::string_view statement) {
    text.insert(text.rfind('}'), statement);
    text.insert(text.find("void main()"), declaration);
    return text;
}

PicaFragmentInstrumentationRequest Simple(const std::string& text, std::uint32_t features,
                                          const PicaShaderHookLayout* layout) {
    Source source{text, 0x1234, {}, "fixture", {}};
    PicaFragmentInstrumentationRequest r = Request(source, features, kDraws[0], false);
    r.source = text;  // `source` is a temporary: point at the caller's text
    r.hook_layout = layout;
    return r;
}

std::size_t Count(std::string_view text, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

TEST(PicaFragmentInstrumentationVariant, NoFeaturesGiveNoVariant) {
    const Fixture lit = LitShader();
    const PicaFragmentInstrumentationVariant v =
        BuildPicaFragmentInstrumentationVariant(Simple(lit.text, 0, &lit.typed));
    EXPECT_TRUE(v.source.empty());
    EXPECT_EQ(v.key, 0x1234u);
    EXPECT_EQ(v.applied_features, 0u);
    EXPECT_EQ(v.effect_decisions.flags, 0u);
    EXPECT_EQ(v.effect_decisions.normal_source, 5);
    EXPECT_EQ(v.effect_decisions.ambient_source, 2);
    EXPECT_EQ(v.output_layout, PicaFragmentInstrumentationOutputLayout{});
}

TEST(PicaFragmentInstrumentationVariant, TakenLocationsKeepTheirOwnersAndTheirFeaturesUnapplied) {
    const Fixture lit = LitShader();
    // The source's own normal guide: declared once; the outline guide reads it.
    const std::string own_normal =
        With(lit.text, "layout(location=1) out vec4 pica_normal_guide;\n", "    pica_normal_guide = vec4(0.5);\n");
    PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(
        Simple(own_normal, Bit(Feature::NormalGuide) | Bit(Feature::OutlineGeometryGuide), nullptr));
    EXPECT_EQ(Count(v.source, "pica_normal_guide;"), 1u);
    EXPECT_TRUE(v.applied_features & Bit(Feature::OutlineGeometryGuide));
    EXPECT_NE(v.source.find("pica_geometry_encode_normal(pica_normal_guide.rgb * 2.0 - 1.0)"), std::string::npos);
    EXPECT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(v.source, wexor::test::vulkan::ShaderStage::Fragment, "own"));

    // Location 5 taken: no fog guide.
    const std::string other5 =
        With(lit.text, "layout(location=5) out vec4 wexor_other;\n", "    wexor_other = vec4(0.0);\n");
    v = BuildPicaFragmentInstrumentationVariant(
        Simple(other5, Bit(Feature::FogGuide) | Bit(Feature::AmbientGuide), nullptr));
    EXPECT_FALSE(v.applied_features & Bit(Feature::FogGuide));
    EXPECT_FALSE(v.output_layout.writes_fog_guide);
    EXPECT_TRUE(v.applied_features & Bit(Feature::AmbientGuide));

    // Location 1 taken by something else: no normal guide, and so no relief.
    const std::string other1 =
        With(lit.text, "layout(location=1) out vec4 wexor_other;\n", "    wexor_other = vec4(0.0);\n");
    PicaFragmentInstrumentationRequest relief =
        Simple(other1, Bit(Feature::NormalGuide) | Bit(Feature::TextureRelief) | Bit(Feature::FogGuide), nullptr);
    v = BuildPicaFragmentInstrumentationVariant(relief);
    EXPECT_TRUE(v.applied_features & Bit(Feature::FogGuide));
    EXPECT_EQ(v.applied_features & (Bit(Feature::NormalGuide) | Bit(Feature::TextureRelief)), 0u);
    // A draw with neither surface lighting nor a normal input: no relief either.
    const Fixture unlit = LitShader(false);
    relief =
        Simple(unlit.text, Bit(Feature::NormalGuide) | Bit(Feature::TextureRelief) | Bit(Feature::FogGuide), nullptr);
    v = BuildPicaFragmentInstrumentationVariant(relief);
    if (!v.hook_layout.Has(PicaShaderHookFeature::UsesNormalQuaternion) &&
        !v.hook_layout.Has(PicaShaderHookFeature::UsesNormal)) {
        EXPECT_EQ(v.applied_features & Bit(Feature::TextureRelief), 0u);
    }
}

TEST(PicaFragmentInstrumentationVariant, CanvasClearWritesOnlyTheClearedGeometryGuide) {
    const Fixture lit = LitShader();
    PicaFragmentInstrumentationRequest r = Simple(lit.text, Bit(Feature::OutlineGeometryGuide), &lit.typed);
    r.depth_compare = 1;
    const PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(r);
    ASSERT_TRUE(v.applied_features & Bit(Feature::OutlineGeometryGuide));
    EXPECT_EQ(v.effect_decisions.flags & (Flag::OutlineGeometryGuide | Flag::OutlineCanvasClear),
              Flag::OutlineGeometryGuide | Flag::OutlineCanvasClear);
    EXPECT_NE(v.source.find("    pica_geometry_guide = uvec4(0u, 0u, 0u, 0x3F800000u);\n"), std::string::npos);
    EXPECT_EQ(v.source.find("pica_geometry_guide.r"), std::string::npos);
    EXPECT_EQ(v.source.find("pica_geometry_guide.a"), std::string::npos);
    // The normal writer itself does not salt: the key is the request key with the canvas-clear salt.
    EXPECT_EQ(v.key, SaltedVariantKey(0x1234, "PICA_OUTLINE_CANVAS_CLEAR_V3"));
    EXPECT_TRUE(
        wexor::test::vulkan::CompilesToValidSpirv(v.source, wexor::test::vulkan::ShaderStage::Fragment, "clear"));
}

TEST(PicaFragmentInstrumentationVariant, EditsAtOneHookKeepTheOrderOfTheirBlocks) {
    const Fixture lit = LitShader();
    ASSERT_TRUE(lit.typed.Has(PicaShaderHookFeature::UsesView));
    const PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(
        Simple(lit.text, Bit(Feature::SurfaceLighting) | Bit(Feature::DiffuseAlbedoGuide), &lit.typed));
    ASSERT_TRUE(v.applied_features & Bit(Feature::SurfaceLighting));
    const std::size_t rerun = v.source.find("vec3 surface_lit_rgb = combiner_output.rgb;");
    const std::size_t water = v.source.find("pica_surface_water_shade(combiner_output.rgb");
    const std::size_t before_fog = v.source.find("vec3 surface_before_fog = combiner_output.rgb;");
    const std::size_t gi = v.source.find("vec3 surface_gi_albedo;");
    ASSERT_NE(gi, std::string::npos);
    EXPECT_LT(rerun, water);
    EXPECT_LT(water, before_fog);
    EXPECT_LT(before_fog, gi);
    EXPECT_TRUE(v.effect_decisions.flags & Flag::SurfaceGiAlbedo);
    EXPECT_EQ(v.effect_decisions.albedo_source, 2);
    EXPECT_TRUE(wexor::test::vulkan::CompilesToValidSpirv(v.source, wexor::test::vulkan::ShaderStage::Fragment, "lit"));
}

// The albedo capture takes no salt of its own: a draw that cannot have the albedo guide (here one that
// writes no depth) gets no capture, so its text is the one its key already names without the request.
TEST(PicaFragmentInstrumentationVariant, NoAlbedoCaptureWithoutTheAlbedoGuide) {
    const Fixture lit = LitShader();
    PicaFragmentInstrumentationRequest r =
        Simple(lit.text, Bit(Feature::SurfaceLighting) | Bit(Feature::DiffuseAlbedoGuide), &lit.typed);
    r.depth_write = 0;
    const PicaFragmentInstrumentationVariant asked = BuildPicaFragmentInstrumentationVariant(r);
    r.features = Bit(Feature::SurfaceLighting);
    const PicaFragmentInstrumentationVariant plain = BuildPicaFragmentInstrumentationVariant(r);
    ASSERT_EQ(asked.applied_features, Bit(Feature::SurfaceLighting));
    EXPECT_EQ(asked.source.find("surface_gi_albedo"), std::string::npos);
    EXPECT_FALSE(asked.effect_decisions.flags & Flag::SurfaceGiAlbedo);
    EXPECT_EQ(asked.key, plain.key);
    EXPECT_EQ(asked.source, plain.source);
}

TEST(PicaFragmentInstrumentationVariant, AnEditOutsideMainDiscardsTheVariant) {
    const Fixture lit = LitShader();
    PicaShaderHookLayout early = lit.typed;
    early.hooks[static_cast<std::size_t>(PicaShaderHookPoint::MainBodyBegin)] =
        early.Hook(PicaShaderHookPoint::MainDeclaration) - 1;
    ASSERT_TRUE(early.ValidFor(lit.text));
    const PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(
        Simple(lit.text, Bit(Feature::FaceNormalGuide) | Bit(Feature::FogGuide), &early));
    EXPECT_TRUE(v.source.empty());
    EXPECT_EQ(v.applied_features, 0u);
    EXPECT_EQ(v.key, 0x1234u);
    EXPECT_EQ(v.effect_decisions.flags, 0u);
    // The output layout keeps what the blocks set.
    EXPECT_EQ(v.output_layout.writes_face_normal_guide, 1);
}

TEST(PicaFragmentInstrumentationVariant, TheReadyAmbientStatementHasNoLineBreakOfItsOwn) {
    const Fixture lit = LitShader();
    PicaShaderHookLayout ready = lit.typed;
    ready.features |= static_cast<std::uint32_t>(PicaShaderHookFeature::AmbientOcclusionGuideReady);
    const std::string text = With(lit.text, "vec3 wexor_ao_response_rgb = vec3(0.5);\n", "");
    ready.source_length = text.size();
    ready.hooks[static_cast<std::size_t>(PicaShaderHookPoint::MainBodyEnd)] = text.rfind('}');
    const PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(
        Simple(text, Bit(Feature::AmbientGuide) | Bit(Feature::ReactiveMask), &ready));
    EXPECT_EQ(v.effect_decisions.ambient_source, 1);
    EXPECT_NE(v.source.find("vec3(1.0)), 1.0);    pica_material_guide = vec4(0.0); // WEXOR material guide baseline"),
              std::string::npos);
}

TEST(PicaFragmentInstrumentationVariant, SurfaceLightingNeedsTypedHooksAndTheView) {
    const Fixture lit = LitShader();
    const std::uint32_t lighting = Bit(Feature::SurfaceLighting) | Bit(Feature::DirectionalShadowReceiver) |
                                   Bit(Feature::PointShadowReceiver) | Bit(Feature::FogGuide);
    // Analysed hooks: no surface lighting and no shadows.
    PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(Simple(lit.text, lighting, nullptr));
    EXPECT_EQ(v.applied_features, Bit(Feature::FogGuide));
    // Typed hooks without the view.
    PicaShaderHookLayout no_view = lit.typed;
    no_view.features &= ~static_cast<std::uint32_t>(PicaShaderHookFeature::UsesView);
    v = BuildPicaFragmentInstrumentationVariant(Simple(lit.text, lighting, &no_view));
    EXPECT_EQ(v.applied_features, Bit(Feature::FogGuide));
    // Typed with the view: lit, both shadows.
    v = BuildPicaFragmentInstrumentationVariant(Simple(lit.text, lighting, &lit.typed));
    EXPECT_EQ(v.applied_features, lighting);
    EXPECT_TRUE(v.directional_shadow_status == 2 || v.directional_shadow_status == 3);
    EXPECT_NE(v.source.find("wexor_directional_shadow_visibility(pica_surface_normal)"), std::string::npos);
    EXPECT_NE(v.source.find(Frelk::RendererDuomar::kPicaPointShadowHeader), std::string::npos);
    EXPECT_TRUE(
        wexor::test::vulkan::CompilesToValidSpirv(v.source, wexor::test::vulkan::ShaderStage::Fragment, "shadows"));
    // A receiver the shadow builder refuses (status 1: neither a material lighting point nor a lighting
    // extension point): the stub, and 0x4 unapplied.
    PicaShaderHookLayout no_point = lit.typed;
    no_point.features &= ~(static_cast<std::uint32_t>(PicaShaderHookFeature::MaterialToonPoint) |
                           static_cast<std::uint32_t>(PicaShaderHookFeature::LightingExtensionPoint));
    v = BuildPicaFragmentInstrumentationVariant(Simple(lit.text, lighting, &no_point));
    EXPECT_EQ(v.directional_shadow_status, 1);
    EXPECT_FALSE(v.applied_features & Bit(Feature::DirectionalShadowReceiver));
    EXPECT_NE(v.source.find("\nvec3 pica_surface_shadow(int slot) { return vec3(1.0); }\n"), std::string::npos);
    EXPECT_TRUE(
        wexor::test::vulkan::CompilesToValidSpirv(v.source, wexor::test::vulkan::ShaderStage::Fragment, "stub"));
}

TEST(PicaFragmentInstrumentationVariant, KeysAndLiterals) {
    // The salt hash starts from the shader basis over the key's bytes: an empty salt is the key's own hash.
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (int i = 0; i < 8; ++i)
        h = (h ^ ((0x0102030405060708ull >> (8 * i)) & 0xff)) * 0x100000001b3ull;
    EXPECT_EQ(SaltedVariantKey(0x0102030405060708ull, ""), h);
    EXPECT_EQ(SaltedVariantKey(1, "A"), (h = SaltedVariantKey(1, ""), (h ^ 'A') * 0x100000001b3ull));
    const PicaSceneDomainGuideFeatures f{1, 0, 1};
    std::uint64_t expected = SaltedVariantKey(7, "WEXOR_PICA_SCENE_DOMAIN_GUIDE_V1");
    for (std::uint64_t step : {1u, 0u, 1u, 3u})
        expected = (expected ^ step) * 0x100000001b3ull;
    EXPECT_EQ(SceneDomainVariantKey(7, f, 1), expected);
    EXPECT_EQ(FixedLiteral(0.1f), "0.100000");
    EXPECT_EQ(LiteralValue(0.1234567f), 0.123457f);
    EXPECT_EQ(LiteralValue(2.0f), 2.0f);
}

TEST(PicaFragmentInstrumentationVariant, ExplicitMaterialWritesTheDecidedLiterals) {
    const Fixture lit = LitShader();
    PicaFragmentInstrumentationRequest r = Simple(lit.text, Bit(Feature::MaterialGuide), &lit.typed);
    const ReflectionMaterialParameters rule{0.3333333f, 0.001f};
    r.reflection = &rule;
    const PicaFragmentInstrumentationVariant v = BuildPicaFragmentInstrumentationVariant(r);
    ASSERT_TRUE(v.applied_features & Bit(Feature::MaterialGuide));
    EXPECT_EQ(v.effect_decisions.material_reflectivity, LiteralValue(0.3333333f));
    EXPECT_EQ(v.effect_decisions.material_roughness, LiteralValue(0.02f));
    EXPECT_NE(v.source.find("pica_material_guide = vec4(0.333333, 0.020000, (127.0 / 255.0), 0.0);"),
              std::string::npos);
    EXPECT_TRUE(
        wexor::test::vulkan::CompilesToValidSpirv(v.source, wexor::test::vulkan::ShaderStage::Fragment, "rule"));
}

}  // namespace
