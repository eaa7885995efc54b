// The shader pipeline cache over generated vertex and fragment pairs: its identity checks, the ownership
// audit, native fidelity, which draw facts make a variant of their own, the per-frame second level, the
// upgrade to typed hooks, and, for every built-in preset, results that compile and whose identities name
// their texts.
#include "frelk/wexor/shaders/PicaShaderPipelineCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "frelk/wexor/shaders/PicaShaderInstrumentationFeatures.h"
#include "runtime/pica/fragment/WexorPicaGeneratedFragmentShader.h"
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"
#include "tests/frelk/wexor/shaders/support/VertexVariantCorpus.h"
#include "tests/pica/fragment/FragmentShaderCorpus.h"
#include "tests/pica/fragment/FragmentShaderDraw.h"
#include "tests/support/vulkan/GlslCompiler.h"

namespace {

using namespace Frelk::Wexor;
using namespace WexorNativeGame;
using Frelk::RendererDuomar::ComputePicaShaderSourceIdentity;
using Frelk::RendererDuomar::PicaShaderHookLayout;
using Frelk::RendererDuomar::PicaShaderSourceIdentity;
using Frelk::RendererDuomar::PicaTemporalVertexProgramView;

// The seam: every identity the cache computes passes through here.
std::atomic<int> g_hashes{0};
// Delegates to the real function, so a cache built with it behaves as usual and only the calls are
// counted. Caches made without this argument leave the counter alone, so tests reset it just
// before the call they measure.
PicaShaderSourceIdentity CountingIdentity(std::string_view text) {
    ++g_hashes;
    return ComputePicaShaderSourceIdentity(text);
}

struct FragmentSource {
    std::string text;
    std::uint64_t key = 0;
    PicaShaderHookLayout typed;
};

struct VertexSource {
    std::string text;
    std::uint64_t key = 0;
    PicaTemporalVertexProgramView view;
    std::shared_ptr<const WexorPicaTemporalVertexProgram> program;  // owns the view's texts
};

// The key is the generator's own source_id, and the layout is derived from the shader object. A
// request with these typed hooks therefore needs no analysis of the text.
FragmentSource FromShader(const WexorPicaGeneratedFragmentShader& shader) {
    return {shader.source, shader.source_identity.source_id, WexorPicaFragmentShaderHookLayout(shader)};
}

// Texture unit 0 is switched on, which later shows as bit 0 of sampled_units, and the generated
// text holds the output declaration that the ownership test edits.
FragmentSource LitFragment() {
    wexor::test::FragmentShaderDraw draw;
    draw.Lighting().Enable(true).LightCount(1).AllTablesOff();
    draw.Texture(0, true);
    const wexor::test::FragmentShaderBuild build = draw.Generate(WexorPicaTevMode::Specialized);
    EXPECT_TRUE(build.ok) << build.error;
    return FromShader(*build.shader);
}

std::vector<VertexSource> VertexSources() {
    std::vector<VertexSource> out;
    for (const wexor::test::VertexVariantCase& c : wexor::test::VertexVariantCorpus())
        out.push_back({c.shader.source, c.shader.key, c.shader.temporal_program->View(), c.shader.temporal_program});
    return out;
}

// The game-idiom program: a valid temporal view with surface and transform layouts.
const VertexSource& GameVertex() {
    // Built once and kept for the life of the program, so references to it stay valid across
    // tests. The returned copy takes its shared program along, which keeps the view usable after
    // the temporary vector is gone.
    static const VertexSource game = [] {
        for (VertexSource& v : VertexSources())
            if (v.view.hook_layout.surface.Available()) return v;
        // The failure is recorded and some source is still returned, because the caller needs a
        // reference.
        ADD_FAILURE() << "no vertex program of the corpus has a surface layout";
        return VertexSources().front();
    }();
    return game;
}

// An opaque, perspective scene draw of the opaque world with temporal motion and surface lighting.
PicaShaderPipelineRequest Request(const VertexSource& vertex, const FragmentSource& fragment, bool typed,
                                  bool identities) {
    // The two flags choose the cache's path. Without typed the fragment hooks stay empty and the
    // cache analyses the text; without identities both canonical fields stay empty and the cache
    // hashes both sources itself.
    PicaShaderPipelineRequest r;
    r.vertex_source = vertex.text;
    r.vertex_key = vertex.key;
    r.fragment_source = fragment.text;
    r.fragment_key = fragment.key;
    r.framebuffer_width = 400;
    r.framebuffer_height = 240;
    r.depth_test = 1;
    r.depth_write = 1;
    r.blend.factors = {1, 0, 1, 0};
    r.color_mask = 0xF;
    r.perspective = 1;
    r.domain = 1;
    r.depth_compare = 4;
    r.layer = 1;
    r.temporal_motion = 1;
    r.surface_lighting = 1;
    // Vertex hooks are passed in either case; the typed flag concerns the fragment side alone.
    r.vertex_hooks = vertex.view;
    if (typed) r.fragment_hooks = fragment.typed;
    if (identities) {
        // Computed with the real function and not the counting one, so preparing a request never
        // shows up in g_hashes.
        r.canonical_vertex = ComputePicaShaderSourceIdentity(vertex.text);
        r.canonical_fragment = ComputePicaShaderSourceIdentity(fragment.text);
    }
    return r;
}

// The same draw without temporal motion or surface lighting: under default settings it asks for nothing.
PicaShaderPipelineRequest CanonicalRequest(const VertexSource& vertex, const FragmentSource& fragment, bool typed,
                                           bool identities) {
    PicaShaderPipelineRequest r = Request(vertex, fragment, typed, identities);
    r.temporal_motion = 0;
    r.surface_lighting = 0;
    // The zero holds for default settings only. The native fidelity test takes such a request,
    // resolves it with instrumenting effects and gets a non-zero feature mask.
    EXPECT_EQ(ResolvePicaDrawInstrumentationFeatures(r, EffectsSettings{}), 0u);
    return r;
}

// Validated against a full set of capabilities, so the effects depend on the preset and not on the
// machine that runs the test.
EffectsSettings PresetEffects(GraphicsPreset preset) {
    return GraphicsSettingsService::Validate(GraphicsSettingsService::Preset(preset),
                                             AllAvailableGraphicsCapabilities())
        .Settings.Effects;
}

// Enhanced, with texture relief so the relief class takes part in the key.
EffectsSettings InstrumentingEffects() {
    EffectsSettings effects = PresetEffects(GraphicsPreset::Enhanced);
    // Relief is a part of the AO settings, so an AO mode that is off is replaced before relief is
    // set; a mode that the preset already chose is kept.
    if (effects.AO.Mode == AmbientOcclusionMode::Off) effects.AO.Mode = AmbientOcclusionMode::MXAO;
    effects.AO.TextureRelief = AoReliefLevel::Medium;
    return effects;
}

// Catches std::logic_error and what derives from it; another exception escapes and fails the test.
// When nothing is thrown the marker text comes back, so a missing throw reads as a plain mismatch
// of messages.
template <typename F>
std::string ThrownMessage(F&& f) {
    try {
        f();
    } catch (const std::logic_error& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(PicaShaderPipelineCache, PrecomputedIdentities) {
    const FragmentSource fragment = LitFragment();
    const EffectsSettings none;
    {
        // Correct identities are verified once when the entry is built and never hashed again on a hit.
        PicaShaderPipelineCache cache(&CountingIdentity);
        const PicaShaderPipelineRequest r = CanonicalRequest(GameVertex(), fragment, true, true);
        g_hashes = 0;
        // Set to the opposite of what is expected, so the check passes only if Resolve really
        // writes the flag.
        bool hit = true;
        const PicaShaderPipelineResult& first = cache.Resolve(r, none, &hit);
        EXPECT_FALSE(hit);
        // One hash for the vertex text and one for the fragment text, each compared with the
        // identity the request supplied.
        EXPECT_EQ(g_hashes, 2);
        g_hashes = 0;
        const PicaShaderPipelineResult& second = cache.Resolve(r, none, &hit);
        EXPECT_TRUE(hit);
        EXPECT_EQ(g_hashes, 0);
        // Equal addresses mean that the stored result itself is handed out, and that the first
        // reference is still good after the second call.
        EXPECT_EQ(&first, &second);
        const PicaShaderPipelineCacheStats s = cache.Stats();
        // The build checked two identities and the hit reused two. Both calls ended in a canonical
        // result, one of them a build and one a hit.
        EXPECT_EQ(s.identity_checks, 2u);
        EXPECT_EQ(s.identities_reused, 2u);
        EXPECT_EQ(s.canonical_hits, 1u);
        EXPECT_EQ(s.canonical_builds, 1u);
        EXPECT_EQ(s.canonical_results, 2u);
        EXPECT_EQ(first.vertex_identity, r.canonical_vertex);
        EXPECT_EQ(first.fragment_identity, r.canonical_fragment);
        EXPECT_EQ(first.instrumented, 0);
        EXPECT_EQ(first.typed_hooks, 1);
        // Without identities every call hashes both sources.
        PicaShaderPipelineRequest absent = r;
        // A source_id of 0 alone marks an identity as absent, even with its other fields filled.
        // The fragment is cleared completely, and both ways lead to hashing.
        absent.canonical_vertex.source_id = 0;
        absent.canonical_fragment = {};
        g_hashes = 0;
        // The computed identities equal the supplied ones, so the lookup ends at the same entry.
        EXPECT_EQ(&cache.Resolve(absent, none, &hit), &first);
        EXPECT_TRUE(hit);
        EXPECT_EQ(g_hashes, 2);
        // Still 2 from the earlier hit: an identity that the cache had to compute does not count
        // as reused.
        EXPECT_EQ(cache.Stats().identities_reused, 2u);
    }
    {
        // A wrong size throws before any map is touched or any source hashed.
        PicaShaderPipelineCache cache(&CountingIdentity);
        PicaShaderPipelineRequest r = CanonicalRequest(GameVertex(), fragment, true, true);
        // One more than the length of the text. A size can be compared without reading the source,
        // which is why this error comes first and costs no hash.
        r.canonical_vertex.source_size += 1;
        g_hashes = 0;
        EXPECT_EQ(ThrownMessage([&] { cache.Resolve(r, none, nullptr); }),
                  "canonical PICA shader source identity size mismatch");
        EXPECT_EQ(g_hashes, 0);
        const PicaShaderPipelineCacheStats s = cache.Stats();
        EXPECT_EQ(s.identity_mismatches, 1u);
        // The mismatch is counted but the check is not, because the call ended before any hash was
        // verified.
        EXPECT_EQ(s.identity_checks, 0u);
        EXPECT_EQ(s.canonical_entries, 0u);
    }
    {
        // A wrong hash of the right size throws when its entry is built, stores nothing and is retried.
        PicaShaderPipelineCache cache;
        // Typed hooks are left out so that building an entry requires an analysis. The single
        // hook_analyses at the end then shows that the failed attempts stopped at the identity
        // check, ahead of that work.
        PicaShaderPipelineRequest r = CanonicalRequest(GameVertex(), fragment, false, true);
        // One bit of the secondary hash changes while source_id and size stay right, so comparing
        // the id alone would let this through.
        r.canonical_fragment.secondary_hash ^= 1;
        // The second round would succeed as a hit if the first had left an entry behind.
        for (int attempt = 0; attempt < 2; ++attempt)
            EXPECT_EQ(ThrownMessage([&] { cache.Resolve(r, none, nullptr); }),
                      "canonical PICA fragment source identity mismatch");
        r = CanonicalRequest(GameVertex(), fragment, false, true);
        r.canonical_vertex.source_id ^= 1;
        EXPECT_EQ(ThrownMessage([&] { cache.Resolve(r, none, nullptr); }),
                  "canonical PICA vertex source identity mismatch");
        PicaShaderPipelineCacheStats s = cache.Stats();
        // Two fragment attempts and one vertex attempt.
        EXPECT_EQ(s.identity_mismatches, 3u);
        EXPECT_EQ(s.canonical_entries, 0u);
        // A build is counted only once the entry exists, so three failures leave this at 0.
        EXPECT_EQ(s.canonical_builds, 0u);
        // The correct request must be a miss: neither the failures nor their wrong identities may
        // leave anything that it could find.
        bool hit = true;
        cache.Resolve(CanonicalRequest(GameVertex(), fragment, false, true), none, &hit);
        EXPECT_FALSE(hit);
        s = cache.Stats();
        EXPECT_EQ(s.canonical_entries, 1u);
        EXPECT_EQ(s.canonical_builds, 1u);
        EXPECT_EQ(s.hook_analyses, 1u);
    }
}

TEST(PicaShaderPipelineCache, FragmentShadersThatDoNotOwnOnlyLocationZeroAreRejected) {
    const FragmentSource lit = LitFragment();
    const std::string declaration = "layout(location=0) out vec4 pica_color;";
    // The edits search for this exact declaration. If the generator wrote it differently, find
    // would return npos and replace would throw, so the test stops here instead.
    ASSERT_NE(lit.text.find(declaration), std::string::npos);
    struct Case {
        const char* name;
        std::function<void(std::string&)> edit;
    };
    const Case cases[] = {
        {"colour at location 1",
         [&](std::string& t) {
             t.replace(t.find(declaration), declaration.size(), "layout(location=1) out vec4 pica_color;");
         }},
        {"a second output",
         [&](std::string& t) { t.insert(t.find(declaration), "layout(location=3) out vec4 extra_output;\n"); }},
    };
    for (const Case& c : cases) {
        // Only the text is edited. The request carries no identities, so the changed text cannot
        // be refused as an identity mismatch before the output audit sees it.
        FragmentSource fragment = lit;
        c.edit(fragment.text);
        // A new cache for each case, so the counters below belong to one attempt.
        PicaShaderPipelineCache cache;
        // No feature is requested: the audit runs for canonical draws too.
        EXPECT_EQ(
            ThrownMessage([&] { cache.Resolve(CanonicalRequest(GameVertex(), fragment, false, false), {}, nullptr); }),
            "canonical PICA fragment shader violates native color/depth output ownership")
            << c.name;
        // The analysis ran once and found a violation, and nothing was stored. In the second case
        // the valid output at location 0 is still present, so owning it is not enough: a further
        // output is refused too.
        const PicaShaderPipelineCacheStats s = cache.Stats();
        EXPECT_EQ(s.contract_violations, 1u) << c.name;
        EXPECT_EQ(s.canonical_entries, 0u) << c.name;
        EXPECT_EQ(s.output_contract_analyses, 1u) << c.name;
    }
}

TEST(PicaShaderPipelineCache, NativeFidelityGivesTheCanonicalResultOrThrows) {
    const FragmentSource fragment = LitFragment();
    PicaShaderPipelineCache cache;
    PicaShaderPipelineRequest r = CanonicalRequest(GameVertex(), fragment, true, false);
    r.native_fidelity = 1;
    // With default effects the draw asks for nothing, so native fidelity has nothing to forbid and
    // the source comes back unchanged.
    const PicaShaderPipelineResult& result = cache.Resolve(r, {}, nullptr);
    EXPECT_EQ(result.instrumented, 0);
    EXPECT_EQ(result.fragment_source, fragment.text);
    EXPECT_EQ(result.requested_instrumentation_features, 0u);
    EXPECT_EQ(cache.Stats().canonical_results, 1u);
    const EffectsSettings effects = InstrumentingEffects();
    // Without a requested feature the next call would return normally and the expected throw would
    // prove nothing.
    ASSERT_NE(ResolvePicaDrawInstrumentationFeatures(r, effects), 0u);
    // A forbidden request is reported rather than quietly answered with the canonical shader.
    EXPECT_EQ(ThrownMessage([&] { cache.Resolve(r, effects, nullptr); }),
              "Native Fidelity does not permit PICA shader instrumentation");
    const PicaShaderPipelineCacheStats s = cache.Stats();
    EXPECT_EQ(s.native_fidelity_rejections, 1u);
    // The second call counts as well, although it threw: its canonical result was resolved before
    // the refusal. No variant was built.
    EXPECT_EQ(s.canonical_results, 2u);
    EXPECT_EQ(s.instrumentation_builds, 0u);
}

TEST(PicaShaderPipelineCache, DrawFactsOfTheKeyMakeVariantsOfTheirOwn) {
    const FragmentSource fragment = LitFragment();
    const EffectsSettings effects = InstrumentingEffects();
    const PicaShaderPipelineRequest base = Request(GameVertex(), fragment, true, true);
    const std::uint32_t features = ResolvePicaDrawInstrumentationFeatures(base, effects);
    // The row for the relief class means something only if relief is among the requested features,
    // because otherwise the class is not part of the key.
    ASSERT_NE(features & static_cast<std::uint32_t>(PicaShaderInstrumentationFeature::TextureRelief), 0u);
    struct Case {
        const char* name;
        std::function<void(PicaShaderPipelineRequest&)> edit;
        // True means that the edited draw must miss and build a second variant; false means that
        // it must find the one the base draw made.
        bool own_variant;
    };
    const Case cases[] = {
        {"source blend factor", [](PicaShaderPipelineRequest& r) { r.blend.factors[0] = 6; }, true},
        {"destination alpha factor", [](PicaShaderPipelineRequest& r) { r.blend.factors[3] = 7; }, true},
        {"colour mask", [](PicaShaderPipelineRequest& r) { r.color_mask = 0x7; }, true},
        {"framebuffer width", [](PicaShaderPipelineRequest& r) { r.framebuffer_width = 800; }, true},
        {"framebuffer height", [](PicaShaderPipelineRequest& r) { r.framebuffer_height = 480; }, true},
        {"relief class", [](PicaShaderPipelineRequest& r) { r.relief = 1; }, true},
        {"blend constant",
         [](PicaShaderPipelineRequest& r) {
             // The constant stays out of the key, so draws that differ only here share one
             // variant.
             r.blend.constant = {1, 2, 3, 4};
         },
         false},
        {"identities absent", [](PicaShaderPipelineRequest& r) { r.canonical_vertex = r.canonical_fragment = {}; },
         false},
    };
    for (const Case& c : cases) {
        // Each case starts empty, so the expected counts are 1 or 2 and do not depend on the order
        // of the rows.
        PicaShaderPipelineCache cache;
        cache.BeginFrame(1);
        bool hit = true;
        const PicaShaderPipelineResult& first = cache.Resolve(base, effects, &hit);
        EXPECT_FALSE(hit);
        EXPECT_EQ(first.requested_instrumentation_features, features);
        PicaShaderPipelineRequest changed = base;
        c.edit(changed);
        // A row that expects sharing must still ask for the same features. Otherwise a different
        // mask, and not the edited field, could decide the lookup.
        if (!c.own_variant) {
            ASSERT_EQ(ResolvePicaDrawInstrumentationFeatures(changed, effects), features) << c.name;
        }
        const PicaShaderPipelineResult& second = cache.Resolve(changed, effects, &hit);
        EXPECT_EQ(hit, !c.own_variant) << c.name;
        EXPECT_EQ(&first == &second, !c.own_variant) << c.name;
        const PicaShaderPipelineCacheStats s = cache.Stats();
        // One build for the base draw and a second only where the field belongs to the key.
        EXPECT_EQ(s.instrumentation_builds, c.own_variant ? 2u : 1u) << c.name;
        EXPECT_EQ(s.instrumentation_entries, c.own_variant ? 2u : 1u) << c.name;
        // The shader pair is the same in each row, so both draws share one canonical entry even
        // when their variants differ.
        EXPECT_EQ(s.canonical_builds, 1u) << c.name;
    }
    // Without relief requested the class leaves the key.
    EffectsSettings flat = effects;
    // The counterpart of the relief row above: with relief off, a draw of class 2 gets the same
    // stored variant as the base draw.
    flat.AO.TextureRelief = AoReliefLevel::Off;
    PicaShaderPipelineCache cache;
    PicaShaderPipelineRequest other = base;
    other.relief = 2;
    const PicaShaderPipelineResult& a = cache.Resolve(base, flat, nullptr);
    ASSERT_EQ(ResolvePicaDrawInstrumentationFeatures(other, flat), ResolvePicaDrawInstrumentationFeatures(base, flat));
    EXPECT_EQ(&cache.Resolve(other, flat, nullptr), &a);
}

TEST(PicaShaderPipelineCache, VariantsLiveForOneFrameNumber) {
    const FragmentSource fragment = LitFragment();
    const EffectsSettings effects = InstrumentingEffects();
    const PicaShaderPipelineRequest r = Request(GameVertex(), fragment, true, true);
    PicaShaderPipelineCache cache;
    bool hit = true;
    cache.BeginFrame(7);
    cache.Resolve(r, effects, &hit);
    EXPECT_FALSE(hit);
    cache.Resolve(r, effects, &hit);
    EXPECT_TRUE(hit);
    // Opening the frame that is already open keeps its variants, so the next call is a hit.
    cache.BeginFrame(7);
    cache.Resolve(r, effects, &hit);
    EXPECT_TRUE(hit);
    PicaShaderPipelineCacheStats s = cache.Stats();
    EXPECT_EQ(s.frames_cleared, 0u);
    EXPECT_EQ(s.frame, 7u);
    // The second and third calls; the first one built the variant.
    EXPECT_EQ(s.instrumentation_hits, 2u);
    // A new number drops the variants at once, before any draw of that frame is resolved.
    cache.BeginFrame(8);
    EXPECT_EQ(cache.Stats().instrumentation_entries, 0u);
    cache.Resolve(r, effects, &hit);
    EXPECT_FALSE(hit);
    s = cache.Stats();
    EXPECT_EQ(s.frames_cleared, 1u);
    EXPECT_EQ(s.frame, 8u);
    // One build in frame 7 and one in frame 8, for the very same request.
    EXPECT_EQ(s.instrumentation_builds, 2u);
    EXPECT_EQ(s.canonical_builds, 1u);  // level one is never touched by frames
    // Four calls so far: the first built the canonical entry and the other three found it,
    // including the one after the frame change.
    EXPECT_EQ(s.canonical_hits, 3u);
    // Clear counts a frame clear only with a frame open or variants held.
    cache.Clear();
    s = cache.Stats();
    // One for the step from frame 7 to 8 and one for this Clear, which found frame 8 open.
    EXPECT_EQ(s.frames_cleared, 2u);
    EXPECT_EQ(s.frame, 0u);
    EXPECT_EQ(s.canonical_entries, 0u);
    EXPECT_EQ(s.identity_checks, 0u);
    // Clear removes the entry and zeroes the count of identity checks, but the number of builds is
    // kept.
    EXPECT_EQ(s.canonical_builds, 1u);
    // No frame is open and no variant is held, so this call adds nothing.
    cache.Clear();
    EXPECT_EQ(cache.Stats().frames_cleared, 2u);
    // Variants held without a frame open count too; the first frame after a Clear counts nothing.
    cache.Resolve(r, effects, nullptr);
    cache.Clear();
    EXPECT_EQ(cache.Stats().frames_cleared, 3u);
    // Frame 8 was in use before the Clear, but the cache is empty now and there is nothing to
    // drop.
    cache.BeginFrame(8);
    EXPECT_EQ(cache.Stats().frames_cleared, 3u);
}

// A typed layout replaces an analysed one inside the existing entry. Variants are keyed by the
// entry's canonical id, so giving the entry a new id puts those built from the old layout out of
// reach without searching for them.
TEST(PicaShaderPipelineCache, AgreeingTypedHooksMoveTheEntryToANewCanonicalId) {
    const FragmentSource fragment = LitFragment();
    const EffectsSettings effects = InstrumentingEffects();
    PicaShaderPipelineCache cache;
    cache.BeginFrame(1);
    const PicaShaderPipelineRequest analysed = Request(GameVertex(), fragment, false, true);
    // The frame does not change in this part, so the old variant is still held and its address can
    // be compared with the later ones.
    const PicaShaderPipelineResult& old_variant = cache.Resolve(analysed, effects, nullptr);
    EXPECT_EQ(old_variant.typed_hooks, 0);
    EXPECT_EQ(cache.Stats().hook_analyses, 1u);
    // The typed layout upgrades the entry; the analysed variant is never found again, not even by the
    // analysed request that made it.
    bool hit = false;
    const PicaShaderPipelineResult& typed_variant =
        cache.Resolve(Request(GameVertex(), fragment, true, true), effects, &hit);
    // The draw and its settings match those of the first call; the miss comes from the new
    // canonical id alone.
    EXPECT_FALSE(hit);
    EXPECT_NE(&typed_variant, &old_variant);
    EXPECT_EQ(typed_variant.typed_hooks, 1);
    EXPECT_EQ(typed_variant.fragment_hooks, fragment.typed);
    // The flag is the lowest bit of the mask of sampled units: 0x5 gives 1 and 0x6 gives 0.
    EXPECT_EQ(typed_variant.texture_unit0, fragment.typed.sampled_units & 1u);
    // The analysed request asks for what it asked before; only the canonical id changed.
    EXPECT_NE(&cache.Resolve(analysed, effects, &hit), &old_variant);
    EXPECT_FALSE(hit);
    PicaShaderPipelineCacheStats s = cache.Stats();
    // The analysed request, the typed one and the analysed one again each built a variant, while
    // the canonical entry was built once and upgraded in place.
    EXPECT_EQ(s.instrumentation_builds, 3u);
    EXPECT_EQ(s.canonical_builds, 1u);
    EXPECT_EQ(s.contract_violations, 0u);

    // Typed hooks that disagree with the audited outputs throw and leave the entry as it was.
    struct Case {
        const char* name;
        std::function<void(PicaShaderHookLayout&)> edit;
    };
    const Case cases[] = {
        {"output mask", [](PicaShaderHookLayout& l) { l.outputs.output_mask = 0x3; }},
        {"depth output",
         [](PicaShaderHookLayout& l) {
             // Switches to the other of the two values, so the layout contradicts the text
             // whichever one the generator gave.
             l.outputs.depth_output =
                 l.outputs.depth_output == Frelk::RendererDuomar::PicaFragmentDepthOutput::FixedFunction
                     ? Frelk::RendererDuomar::PicaFragmentDepthOutput::ShaderWritten
                     : Frelk::RendererDuomar::PicaFragmentDepthOutput::FixedFunction;
         }},
    };
    for (const Case& c : cases) {
        PicaShaderPipelineCache fresh;
        // The analysed entry has to exist first, so that the typed request meets the upgrade of an
        // entry and not its first build.
        fresh.Resolve(analysed, {}, nullptr);
        PicaShaderPipelineRequest typed = Request(GameVertex(), fragment, true, true);
        c.edit(typed.fragment_hooks);
        // The edited layout still belongs to this text, so the refusal below comes from the
        // contradicting outputs and not from a layout made for another source.
        ASSERT_TRUE(typed.fragment_hooks.ValidFor(fragment.text)) << c.name;
        EXPECT_EQ(ThrownMessage([&] { fresh.Resolve(typed, {}, nullptr); }),
                  "typed PICA fragment hooks contradict audited native outputs")
            << c.name;
        EXPECT_EQ(fresh.Stats().contract_violations, 1u) << c.name;
        // Still an analysed result: the refused upgrade left nothing of the typed layout in the
        // entry, and it can go on being used.
        EXPECT_EQ(fresh.Resolve(analysed, {}, nullptr).typed_hooks, 0) << c.name;
    }
}

// ---- Every preset over a corpus of generated pairs ----

std::vector<FragmentSource> FragmentCorpus() {
    // The lit shader goes in first, so the corpus has a known entry whatever the combinatorial
    // draws yield.
    std::vector<FragmentSource> out;
    out.push_back(LitFragment());
    // Takes draws 0, 6, 12 and so on, a sixth of the set, which keeps the number of pairs
    // manageable.
    for (unsigned i = 0; i < wexor::test::kCombinatorialFragmentDraws; i += 6) {
        const wexor::test::FragmentShaderBuild build =
            wexor::test::CombinatorialDraw(i).Generate(WexorPicaTevMode::Specialized);
        // Draws that the generator refuses are left out, so the size is not fixed and the tests
        // that use the corpus check for a minimum.
        if (build.ok) out.push_back(FromShader(*build.shader));
    }
    return out;
}

// Canonical entries are found again for any order of requests over dozens of shader pairs, many of which
// share a place among the entries the cache found last and evict each other there: a pair met before is a
// hit with its first result, a new one a miss, and after Clear every pair is new again.
TEST(PicaShaderPipelineCache, EveryPairIsFoundAgainInAnyOrderOfRequests) {
    const std::vector<VertexSource> vertices = VertexSources();
    const std::vector<FragmentSource> fragments = FragmentCorpus();
    std::vector<std::pair<std::size_t, std::size_t>> pairs;
    // At most 6 vertex and 8 fragment sources, hence no more than 48 pairs.
    for (std::size_t v = 0; v < std::min<std::size_t>(vertices.size(), 6); ++v)
        for (std::size_t f = 0; f < std::min<std::size_t>(fragments.size(), 8); ++f)
            pairs.emplace_back(v, f);
    ASSERT_GT(pairs.size(), 20u);
    PicaShaderPipelineCache cache;
    cache.BeginFrame(1);
    // A fixed seed gives the same sequence in each run. It is not seeded again between the rounds,
    // so the second round asks in a different order.
    std::mt19937 random(20270103);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Belongs to one round, because the Clear at its end discards the results that these
        // pointers refer to.
        std::map<std::size_t, const PicaShaderPipelineResult*> first;
        std::uint64_t hits = 0;
        const std::uint64_t hitsBefore = cache.Stats().canonical_hits;
        for (int i = 0; i < 500; ++i) {
            // Runs of one pair, neighbours in the list, and jumps anywhere.
            const std::size_t pick = random() % 3 == 0 ? random() % pairs.size() : (i / 3) % pairs.size();
            const auto& [v, f] = pairs[pick];
            bool hit = false;
            const PicaShaderPipelineResult& result =
                cache.Resolve(CanonicalRequest(vertices[v], fragments[f], true, true), EffectsSettings{}, &hit);
            const auto known = first.find(pick);
            EXPECT_EQ(hit, known != first.end()) << i;
            if (known != first.end()) {
                // The address must not change while other entries are added, so stored results
                // have to stay in place as the cache grows.
                EXPECT_EQ(&result, known->second) << i;
                ++hits;
            } else {
                first.emplace(pick, &result);
            }
            // Compared on hits too: a lookup that took a neighbour's entry for its own would
            // return the wrong text here.
            EXPECT_EQ(result.vertex_source, vertices[v].text) << i;
            EXPECT_EQ(result.fragment_source, fragments[f].text) << i;
        }
        // One entry for each pair met, which relies on no two pairs having the same texts.
        EXPECT_EQ(cache.Stats().canonical_entries, first.size());
        // Measured from the start of the round, so hits of an earlier round are not counted again.
        EXPECT_EQ(cache.Stats().canonical_hits - hitsBefore, hits);
        cache.Clear();
        cache.BeginFrame(1);
    }
}

// Spreads the compilations over a few threads and reports from the calling thread once they have
// ended.
void CompileAll(const std::vector<std::pair<std::string, wexor::test::vulkan::ShaderStage>>& texts) {
    std::atomic<std::size_t> next{0};
    std::mutex failures_mutex;
    std::vector<std::string> failures;
    auto worker = [&] {
        // next++ hands out each index once, so no text is compiled twice. Each worker stops at its
        // first index past the end, which may leave the counter above the size.
        for (std::size_t i = next++; i < texts.size(); i = next++) {
            const auto result =
                wexor::test::vulkan::CompileGlsl(texts[i].first, texts[i].second, "result" + std::to_string(i));
            if (!result.ok) {
                // The vector is shared by the workers, so it is changed under the lock. Only the
                // first three logs are kept, so one widespread error does not flood the report.
                std::lock_guard lock(failures_mutex);
                if (failures.size() < 3) failures.push_back(result.log);
            }
        }
    };
    // hardware_concurrency may return 0 when the number is unknown; the clamp turns that into one
    // thread and allows six at most.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 6u);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < count; ++t)
        threads.emplace_back(worker);
    // After the joins no worker is left, so the failures can be read without the lock.
    for (std::thread& t : threads)
        t.join();
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
}

TEST(PicaShaderPipelineCacheCorpus, EveryPresetGivesResultsThatCompileAndNameTheirTexts) {
    const std::vector<FragmentSource> fragments = FragmentCorpus();
    const std::vector<VertexSource> vertices = VertexSources();
    ASSERT_GE(fragments.size(), 4u);
    // Draw facts: opaque, alpha-blended with a reflection rule, and a shadow-mode draw without colour.
    const std::function<void(PicaShaderPipelineRequest&)> draws[] = {
        [](PicaShaderPipelineRequest&) {},
        [](PicaShaderPipelineRequest& r) {
            r.blend.enabled = 1;
            r.blend.factors = {6, 7, 6, 7};
            r.depth_write = 0;
            r.layer = 2;
            r.reflection_present = 1;
            r.reflection = {0.5f, 0.25f};
        },
        [](PicaShaderPipelineRequest& r) {
            r.fragment_mode = 3;
            r.color_mask = 0;
        },
    };
    // Shared by all presets, so a text that several results have in common is compiled once.
    std::set<std::string> seen;
    // Holds copies of the texts, because each preset's cache is gone by the time they are
    // compiled.
    std::vector<std::pair<std::string, wexor::test::vulkan::ShaderStage>> to_compile;
    std::uint64_t instrumented = 0;
    for (GraphicsPreset preset :
         {GraphicsPreset::Authentic, GraphicsPreset::Enhanced, GraphicsPreset::Toon, GraphicsPreset::Custom}) {
        const EffectsSettings effects = PresetEffects(preset);
        // A cache for each preset, so that the count of instrumented results added below belongs
        // to that preset alone.
        PicaShaderPipelineCache cache;
        cache.BeginFrame(1);
        for (const FragmentSource& fragment : fragments)
            for (const VertexSource& vertex : vertices)
                for (bool typed : {true, false})
                    for (const auto& draw : draws) {
                        // The same flag switches typed hooks and identities together: one pass
                        // supplies both, the other lets the cache analyse and hash.
                        PicaShaderPipelineRequest r = Request(vertex, fragment, typed, typed);
                        draw(r);
                        const PicaShaderPipelineResult& result = cache.Resolve(r, effects, nullptr);
                        // Computed again from the returned text, so an instrumented result that
                        // still carried the identity of its canonical source would fail here.
                        EXPECT_EQ(result.vertex_identity, ComputePicaShaderSourceIdentity(result.vertex_source));
                        EXPECT_EQ(result.fragment_identity, ComputePicaShaderSourceIdentity(result.fragment_source));
                        // Must hold in both directions: a changed text has to be flagged, and a
                        // flagged result has to differ from its input in at least one of the two
                        // texts.
                        EXPECT_EQ(result.instrumented != 0,
                                  result.vertex_source != vertex.text || result.fragment_source != fragment.text);
                        // Applied features must be a subset of the requested ones, with
                        // MaterialBaseline as the one bit allowed on top. With 0x5 requested, 0x4
                        // applied leaves 0, while 0x2 applied would remain and fail unless it were
                        // that bit.
                        EXPECT_EQ(result.applied_instrumentation_features & ~result.requested_instrumentation_features &
                                      ~static_cast<std::uint32_t>(PicaShaderInstrumentationFeature::MaterialBaseline),
                                  0u);
                        // insert reports true only for a text not seen before, and only then is
                        // the text queued.
                        if (seen.insert(result.vertex_source).second)
                            to_compile.emplace_back(result.vertex_source, wexor::test::vulkan::ShaderStage::Vertex);
                        if (seen.insert(result.fragment_source).second)
                            to_compile.emplace_back(result.fragment_source, wexor::test::vulkan::ShaderStage::Fragment);
                    }
        instrumented += cache.Stats().instrumented_results;
    }
    // Keeps the checks above from passing on canonical results alone.
    EXPECT_GT(instrumented, 0u);
    CompileAll(to_compile);
    // Puts the number of distinct texts into the test report, where a shrinking corpus becomes
    // visible.
    RecordProperty("texts", static_cast<int>(to_compile.size()));
}

}  // namespace
