// Grass surfaces from draws over views built member by member (the edge cases cannot arise through draw
// plans): the rejection table in check order with its stability flag, the source and mask decisions, the
// identities, texture learning, and the draw memo and geometry registry they resolve through.
#include "frelk/backends/vulkan/NativePicaGrassSurface.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"
#include "frelk/wexor/shaders/PicaGrassTextureCoordinateTransform.h"
#include "tests/support/Isolated.h"

namespace Frelk {
namespace {

using RendererDuomar::PicaDrawView;
using RendererDuomar::PicaTextureView;
using RendererDuomar::PicaVertexAttributeView;
using RendererDuomar::PicaVertexBindingView;

// The draw's base level identity and the rule's target hash both take this value; that match, with
// the 16 by 16 size, is what makes a textured draw a source.
constexpr std::uint64_t kTextureHash = 0xABC;

// The storage behind one draw view. Defaults: an untextured world draw that is mask-eligible, with
// identity projection, model and camera matrices; `Textured` makes it a configured grass source.
struct GrassDraw {
    // Three vertices of 20 bytes: a position of three floats, then two floats of texture
    // coordinates at byte 12. They start as zeros.
    std::vector<std::uint8_t> vertices = std::vector<std::uint8_t>(60);
    std::vector<std::uint8_t> vertexUniforms = std::vector<std::uint8_t>(RendererDuomar::kPicaVertexUniformBlockBytes);
    std::vector<std::uint8_t> fragmentUniforms =
        std::vector<std::uint8_t>(RendererDuomar::kPicaFragmentUniformBlockBytes);
    std::vector<std::uint8_t> texels;
    std::array<PicaVertexBindingView, 1> bindings{};
    std::array<PicaVertexAttributeView, 2> attributes{};
    std::array<PicaTextureView, 1> textures{};
    bool textured = false;
    PicaDrawView view;

    GrassDraw() {
        // Registers 0 to 3 form a 4 by 4 matrix, 4 to 6 and 20 to 22 matrices of three rows, each
        // counted from its own first row. Register 21 is row 1 of the last one, so its 1 goes to
        // component 1.
        for (std::size_t row : {0, 1, 2, 3, 4, 5, 6, 20, 21, 22}) {
            const std::size_t diagonal = row < 4 ? row : row < 20 ? row - 4 : row - 20;
            Register(row, diagonal, 1.0f);
        }
        bindings[0] = {0, 20, false, {}};
        attributes[0] = {0, 0, 3, 3, 0};
        attributes[1] = {1, 0, 3, 2, 12};
        view.drawId = 77;
        view.namespaceId = 5;
        view.colorPhysicalAddress = 0x18000000;
        view.geometryIdentity = 0x6E0;
        view.geometryContentVersion = 0xC0;
        view.geometryIdentityAvailable = true;
        view.vertexCount = 3;
        view.qmdPositionLocation = 0;
        view.depthTestEnabled = true;
        view.depthWriteEnabled = true;
        view.depthCompare = 4;
        view.colorWriteMask = 0xF;
        view.lightBinding.hasWorldToView = true;
        view.lightBinding.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }

    // Registers start at byte 80 and take 16 bytes each: register 21, component 2 lies at 80 + 336
    // + 8 = 424. The target must lie inside vertexUniforms, so shrink the block only after the
    // registers are set.
    void Register(std::size_t index, std::size_t component, float value) {
        std::memcpy(vertexUniforms.data() + 80 + index * 16 + component * 4, &value, sizeof(value));
    }

    // Returns the draw itself so that a test can change a member in the same expression. Wrap code
    // 2 is one of those the wrap table accepts; texels stay empty until a test fills them.
    GrassDraw& Textured() {
        textured = true;
        textures[0].unit = 0;
        textures[0].width = 16;
        textures[0].height = 16;
        textures[0].format = 0;
        textures[0].wrapS = 2;
        textures[0].wrapT = 2;
        textures[0].baseLevelIdentity = kTextureHash;
        textures[0].baseLevelIdentityValid = true;
        textures[0].contentIdentity = 0xC0C0;
        view.qmdTexcoordLocation = 1;
        return *this;
    }

    // The spans are set again on each call because a test may have resized or reassigned a vector
    // since the last one; a view taken earlier could then point at released storage. Take the view
    // after the last change. Members a test sets on view directly, such as indexBytes, are left
    // alone.
    const PicaDrawView& View() {
        bindings[0].bytes = vertices;
        textures[0].bytes = texels;
        view.vertexUniformBytes = vertexUniforms;
        view.fragmentUniformBytes = fragmentUniforms;
        view.vertexBindings = bindings;
        view.vertexAttributes = attributes;
        view.textures = textured ? std::span<const PicaTextureView>(textures) : std::span<const PicaTextureView>();
        return view;
    }
};

Wexor::InteractiveGrassSettings Settings() {
    Wexor::InteractiveGrassSettings settings;
    Wexor::GrassPlacementRule rule;
    rule.RuleId = 12;
    rule.Target.Rgba8Hash = kTextureHash;
    rule.Target.Width = 16;
    rule.Target.Height = 16;
    rule.Target.MapperSlotMask = 1;
    settings.Sources.push_back(rule);
    return settings;
}

// One resolution's answer.
struct Outcome {
    bool resolved = false;
    bool stable = true;
    std::string reason;
    Wexor::GrassSceneMesh mesh;
};

// GoogleTest builds a new fixture for each test, so settings, occurrence counts, registry and memo
// start fresh. The scene bridge and the texture cache are process-wide singletons and have to be
// put back by hand.
class NativePicaGrassSurfaceTest : public testing::Test {
protected:
    // A backend started earlier in the process left its signature store on the cache, which outlives it:
    // a texture learned here would be persisted to that store, and Clear keeps what a store holds, so a
    // later case would still find the signature. These tests start and end without a store.
    NativePicaGrassSurfaceTest() { Wexor::GrassTextureSourceCache::Instance().SetSignatureStore({}); }
    ~NativePicaGrassSurfaceTest() override {
        Wexor::GrassSceneBridge::Instance().Clear();
        Wexor::GrassTextureSourceCache::Instance().Clear();
        Wexor::GrassTextureSourceCache::Instance().SetSignatureStore({});
    }

    // Geometry the registry decoded, served from its cache or not.
    std::uint64_t GeometryResolutions() const {
        // A failed extraction raises none of the three counters, so a sum that stays at 0 after a
        // rejection shows that no geometry was resolved since.
        const Wexor::GrassGeometryRegistryStats s = registry.Stats();
        return s.hits + s.builds + s.dynamic_builds;
    }

    // Calls the resolver without the memo or the scene bridge, with frame 40, sequence 9 and order
    // 3. The member counts carries over between calls, so a second call for the same surface gets
    // the next occurrence.
    Outcome Resolve(GrassDraw& draw, bool mask, bool sample0 = true) {
        Outcome outcome;
        std::string_view reason;
        outcome.resolved = ResolveNativePicaGrassSurface(draw.View(), 40, counts, settings, true, sample0, true,
                                                         registry, 9, 3, mask, outcome.mesh, outcome.stable, &reason);
        outcome.reason = std::string(reason);
        return outcome;
    }

    // Takes the same path with the memo in front and the scene bridge behind it. The frame can
    // vary because the memo renews its rules version by it.
    bool Publish(GrassDraw& draw, bool mask, std::uint64_t frame = 40) {
        return PublishNativePicaGrassSurface(draw.View(), frame, counts, settings, true, true, true, registry, memo, 9,
                                             3, mask);
    }

    Wexor::InteractiveGrassSettings settings = Settings();
    NativePicaGrassSurfaceCounts counts;
    Wexor::GrassGeometryRegistry registry{2048};
    Wexor::GrassDrawMemo memo;
};

// Makes the draw's geometry fail to build: an index past its three vertices.
void BreakIndices(GrassDraw& draw, std::vector<std::uint8_t>& indices) {
    indices = {0, 1, 5};
    draw.view.indexed = true;
    // The view only refers to the caller's vector, so that vector must live as long as the draw is
    // used, and a test can repair the indices by writing to it.
    draw.view.indexBytes = indices;
}

// The transform eligibility the real decoder gives a draw without shader texts.
std::string UndecodableCoordinatesReason(const PicaDrawView& view) {
    const Wexor::PicaGrassTextureCoordinateDecode decode = Wexor::DecodePicaGrassTextureCoordinateTransform(
        view.vertexShaderSource, view.fragmentShaderSource, std::as_bytes(view.vertexUniformBytes),
        view.qmdTexcoordLocation, &view.temporalVertexProgram.hook_layout, &view.fragmentHookLayout);
    // If the decoder accepted such a draw, the name returned below would be no rejection reason;
    // this check makes that visible.
    EXPECT_NE(decode.eligibility, Wexor::PicaGrassTextureCoordinateEligibility::Applied);
    return Wexor::PicaGrassTextureCoordinateEligibilityName(decode.eligibility);
}

TEST_F(NativePicaGrassSurfaceTest, RejectionsComeInCheckOrderAndOnlyTheDrawDependentOnesAreStable) {
    struct Row {
        const char* reason;
        bool mask;
        bool stable;
        void (*change)(GrassDraw&);
    };
    // Rows one to four are textured like the fifth, which fails in the coordinate decode, so their
    // own reasons also show that those checks come before it. The unstable rows hang on uniform
    // bytes or the camera, which can change from frame to frame; a stored rejection of that kind
    // could outlast its cause. Zeroing register 4, component 0 leaves a zero matrix row and so no
    // inverse. Two vertices cannot form a triangle.
    const Row rows[] = {
        {"mask requires an immutable 2D texture", false, true, [](GrassDraw& d) { d.Textured().textures[0].type = 1; }},
        {"unsupported texture wrap", false, true, [](GrassDraw& d) { d.Textured().textures[0].wrapT = 1; }},
        {"invalid vertex attributes", false, true, [](GrassDraw& d) { d.Textured().attributes[0].componentCount = 2; }},
        {"invalid vertex bindings", false, true, [](GrassDraw& d) { d.Textured().bindings[0].perInstance = true; }},
        {"", false, true, [](GrassDraw& d) { d.Textured(); }},  // the decoder's eligibility, filled in below
        {"vertex uniforms unavailable", true, false, [](GrassDraw& d) { d.vertexUniforms.resize(447); }},
        {"skinned geometry unsupported", true, false, [](GrassDraw& d) { d.vertexUniforms[0] = 0x4; }},
        {"non-finite transform", true, false,
         [](GrassDraw& d) { d.Register(21, 2, std::numeric_limits<float>::quiet_NaN()); }},
        {"captured camera unavailable", true, false, [](GrassDraw& d) { d.view.lightBinding.hasWorldToView = false; }},
        {"degenerate model transform", true, false, [](GrassDraw& d) { d.Register(4, 0, 0.0f); }},
        {"geometry extraction failed", true, true, [](GrassDraw& d) { d.view.vertexCount = 2; }},
    };
    for (const Row& row : rows) {
        GrassDraw draw;
        row.change(draw);
        const Outcome outcome = Resolve(draw, row.mask);
        const std::string expected = *row.reason != '\0' ? row.reason : UndecodableCoordinatesReason(draw.View());
        EXPECT_FALSE(outcome.resolved) << expected;
        EXPECT_EQ(outcome.reason, expected);
        EXPECT_EQ(outcome.stable, row.stable) << expected;
    }
}

TEST_F(NativePicaGrassSurfaceTest, TheBoundariesOfTheChecksPass) {
    GrassDraw uniforms;
    // 448 is 80 + 23 * 16, the end of register 22, the last one the matrices use. The rejection
    // row with 447 bytes cuts off its last byte.
    uniforms.vertexUniforms.resize(448);
    EXPECT_TRUE(Resolve(uniforms, true).resolved);
    GrassDraw infinite;  // finite is required of P, A and B only
    infinite.Register(7, 0, std::numeric_limits<float>::infinity());
    EXPECT_TRUE(Resolve(infinite, true).resolved);
}

TEST_F(NativePicaGrassSurfaceTest, WithoutSourceRulesEveryCallEndsAtOnce) {
    settings.Sources.clear();
    GrassDraw source;
    source.Textured();
    GrassDraw mask;
    // Both draws go through both modes, so neither the source nor the mask path may reach the
    // registry once the rule list is empty. The outcome counts as stable and has an empty reason.
    for (const bool mode : {false, true}) {
        for (GrassDraw* draw : {&source, &mask}) {
            const Outcome outcome = Resolve(*draw, mode);
            EXPECT_FALSE(outcome.resolved);
            EXPECT_TRUE(outcome.stable);
            EXPECT_EQ(outcome.reason, "");
        }
    }
    EXPECT_EQ(GeometryResolutions(), 0u);
}

TEST_F(NativePicaGrassSurfaceTest, AGrassSourceIsNeverAMaskAndAnUntexturedDrawNeverASource) {
    GrassDraw source;
    source.Textured();
    const Outcome sourceAsMask = Resolve(source, true);
    EXPECT_FALSE(sourceAsMask.resolved);
    EXPECT_EQ(sourceAsMask.reason, "");

    GrassDraw untextured;
    for (std::size_t i = 0; i < 15; ++i) {  // vertex v holds (v, v + 1, v + 2, v + 3, v + 4)
        // For i = 12 this is vertex 2, component 2: 12 / 5 + 12 % 5 = 4, the z that the position
        // check below expects. The floats at the coordinate offset are not all zero either, so
        // zero uv in the mesh means they were not taken over.
        const float value = static_cast<float>(i / 5 + i % 5);
        std::memcpy(untextured.vertices.data() + 4 * i, &value, sizeof(value));
    }
    EXPECT_FALSE(Resolve(untextured, false).resolved);
    const Outcome mask = Resolve(untextured, true);
    ASSERT_TRUE(mask.resolved) << mask.reason;
    EXPECT_EQ(mask.mesh.wrap_u, 1);
    EXPECT_EQ(mask.mesh.wrap_v, 1);
    EXPECT_EQ(mask.mesh.texture, 0u);
    EXPECT_EQ(mask.mesh.observed_texture, 0u);
    ASSERT_NE(mask.mesh.vertices, nullptr);
    ASSERT_EQ(mask.mesh.vertices->size(), 3u);
    for (const Wexor::GrassSourceVertex& vertex : *mask.mesh.vertices) {
        EXPECT_EQ(vertex.uv, (std::array<float, 2>{})) << "an untextured overlay has no coordinates";
    }
    EXPECT_EQ((*mask.mesh.vertices)[2].position, (std::array<float, 3>{2.0f, 3.0f, 4.0f}));
    EXPECT_EQ(*mask.mesh.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(mask.mesh.uv_version, Wexor::PicaGrassTextureCoordinateTransformVersion({0, 0, 0, 0, 0, 0}));
    ASSERT_NE(mask.mesh.overlay_alpha, nullptr);
    EXPECT_EQ(mask.mesh.overlay_alpha->wrapS, 1);
    EXPECT_FALSE(mask.mesh.overlay_alpha->linearFilter);
    EXPECT_TRUE(mask.mesh.overlay_alpha->supported);
    EXPECT_EQ(mask.mesh.overlay_alpha->version, Wexor::GrassOverlayAlphaVersion(*mask.mesh.overlay_alpha, 0));
    // The mesh as the draw gives it.
    EXPECT_EQ(mask.mesh.submission, 77u);
    EXPECT_EQ(mask.mesh.geometry, 0x6E0u);
    EXPECT_NE(mask.mesh.source_version, 0u);
    EXPECT_NE(mask.mesh.source_version, 0xC0u) << "the version covers layout and transform too";
    EXPECT_EQ(mask.mesh.frame, 40u);
    EXPECT_EQ(mask.mesh.sequence, 9u);
    EXPECT_EQ(mask.mesh.order, 3u);
    EXPECT_TRUE(mask.mesh.clip_matrix_valid);
    EXPECT_FALSE(mask.mesh.world_space);
    EXPECT_EQ(mask.mesh.rule_id, 0u);
    EXPECT_EQ(mask.mesh.vertex_weights, nullptr);
}

TEST_F(NativePicaGrassSurfaceTest, CopyReferencesEndTheCallInBothModes) {
    const std::array<RendererDuomar::PicaTextureCopyReference, 1> copies{};
    for (const bool mode : {false, true}) {
        GrassDraw draw;
        draw.Textured().textures[0].copyReferences = copies;
        draw.textures[0].baseLevelIdentityValid = false;
        const Outcome outcome = Resolve(draw, mode);
        EXPECT_FALSE(outcome.resolved);
        EXPECT_TRUE(outcome.stable);
    }
    GrassDraw notTwoDimensional;  // a mask-eligible textured draw of another type
    notTwoDimensional.Textured().textures[0].type = 1;
    notTwoDimensional.view.depthWriteEnabled = false;  // not source-eligible
    EXPECT_EQ(Resolve(notTwoDimensional, true).reason, "mask requires an immutable 2D texture");
}

TEST_F(NativePicaGrassSurfaceTest, GrassWrapsFollowTheTable) {
    // The index is the wrap code. Only 0, 2, 3, 6 and 7 decode, and 2, 6 and 7 share the result 1.
    // An empty result goes with the wrap rejection, as for code 1 in the rejection table.
    const std::array<std::optional<std::uint8_t>, 10> expected{
        0, std::nullopt, 1, 2, std::nullopt, std::nullopt, 1, 1, std::nullopt, std::nullopt};
    for (std::uint8_t wrap = 0; wrap < expected.size(); ++wrap) {
        EXPECT_EQ(DecodeNativePicaGrassWrap(wrap), expected[wrap]) << int{wrap};
    }
    EXPECT_EQ(DecodeNativePicaGrassWrap(255), std::nullopt);
}

TEST_F(NativePicaGrassSurfaceTest, FindersTakeTheFirstMatchInViewOrder) {
    GrassDraw draw;
    // Both attributes now claim location 0. The finders return pointers into the draw's own arrays
    // through the view's spans, so comparing addresses shows which of the two was taken.
    draw.attributes[1].location = 0;
    const PicaDrawView& view = draw.View();
    EXPECT_EQ(FindNativeAttribute(view, 0), &draw.attributes[0]);
    EXPECT_EQ(FindNativeAttribute(view, 9), nullptr);
    EXPECT_EQ(FindNativeBinding(view, 0), &draw.bindings[0]);
    EXPECT_EQ(FindNativeBinding(view, 1), nullptr);
}

// Works out the key mixing apart from the resolver, so that a change of the keys fails here. The
// result depends on the order in which values are mixed in, and the sums may wrap, which unsigned
// arithmetic allows.
std::uint64_t Combine(std::uint64_t s, std::uint64_t v) {
    return s ^ (v + 0x9E3779B97F4A7C15ull + (s << 6) + (s >> 2));
}

TEST_F(NativePicaGrassSurfaceTest, RepeatedSurfacesOnATargetTakeSuccessiveOccurrences) {
    GrassDraw draw;
    const Outcome first = Resolve(draw, true);
    const Outcome second = Resolve(draw, true);
    ASSERT_TRUE(first.resolved && second.resolved);
    const std::uint64_t base = 0x6E0ull ^ 0x67726173736D6173ull;
    // The anchor key mixes only the geometry base with the occurrence number: 0 for the first draw
    // of this surface, 1 for the second, although the draws are identical.
    EXPECT_EQ(first.mesh.anchor_key, Combine(base, 0));
    EXPECT_EQ(second.mesh.anchor_key, Combine(base, 1));
    // The surface key continues from the anchor key with the namespace 5 and then the color target
    // address.
    EXPECT_EQ(first.mesh.surface_key, Combine(Combine(Combine(base, 0), 5), 0x18000000));
    EXPECT_NE(first.mesh.surface_key, second.mesh.surface_key);
    counts.clear();  // the next sequence
    EXPECT_EQ(Resolve(draw, true).mesh.anchor_key, first.mesh.anchor_key);
    GrassDraw elsewhere;  // another target numbers its own occurrences
    elsewhere.view.colorPhysicalAddress = 0x18100000;
    // The target address enters the surface key but not the anchor key, so occurrence 0 on another
    // target gives an equal anchor.
    EXPECT_EQ(Resolve(elsewhere, true).mesh.anchor_key, first.mesh.anchor_key);
}

TEST_F(NativePicaGrassSurfaceTest, MaskOverlaysTakeTheBlendAndTheCombinersAlphaInputs) {
    GrassDraw translucent;
    translucent.view.blendEnabled = true;
    translucent.view.blendSourceColor = 6;
    translucent.view.blendDestinationColor = 7;
    translucent.view.blendSourceAlpha = 6;
    translucent.view.blendDestinationAlpha = 7;
    // Combiner stage words from byte 2112, four per stage: source, operand, combiner, scale.
    const auto setSources = [&translucent](std::uint32_t sourceWord) {
        for (std::size_t stage = 0; stage < 6; ++stage) {
            std::memcpy(translucent.fragmentUniforms.data() + 2112 + 16 * stage, &sourceWord, sizeof(sourceWord));
        }
    };
    setSources(1u << 16);  // source 1 is not one the overlay evaluation knows
    EXPECT_FALSE(Resolve(translucent, true).mesh.overlay_alpha->supported);
    // The alpha sources are three four-bit fields from bit 16 up, which makes the word 0x0EEE0000;
    // its low 16 bits stay zero.
    setSources((14u << 16) | (14u << 20) | (14u << 24));  // every stage replaces its constant alpha
    const Outcome evaluable = Resolve(translucent, true);
    ASSERT_TRUE(evaluable.resolved);
    EXPECT_TRUE(evaluable.mesh.overlay_alpha->translucent);
    EXPECT_TRUE(evaluable.mesh.overlay_alpha->supported);
    translucent.view.blendDestinationColor = 1;  // another blend
    EXPECT_FALSE(Resolve(translucent, true).mesh.overlay_alpha->supported);
    GrassDraw shortBlock;
    shortBlock.view.alphaTestEnabled = true;
    // The stage words end at 2112 + 96 = 2208, so 2223 bytes still contain them all, and the
    // overlay is unsupported all the same.
    shortBlock.fragmentUniforms.resize(2223);
    EXPECT_FALSE(Resolve(shortBlock, true).mesh.overlay_alpha->supported);
}

TEST_F(NativePicaGrassSurfaceTest, SourceTexturesAreLearnedOnlyWhenTheSizeChecksPass) {
    Wexor::GrassTextureSourceCache& cache = Wexor::GrassTextureSourceCache::Instance();
    struct Case {
        std::uint16_t width;
        std::size_t bytes;
        bool learned;
    };
    // 16 * 16 texels of four bytes make 1024, so 1023 is one byte short. At width 15 the size
    // would be 960, and the width no longer matches the rule either.
    for (const Case c : {Case{16, 1024, true}, Case{16, 1023, false}, Case{15, 1024, false}}) {
        cache.Clear();
        GrassDraw draw;
        draw.Textured().textures[0].width = c.width;
        draw.texels.assign(c.bytes, 0x80);
        // The outcome is ignored: this textured draw has no shader texts and fails in the
        // coordinate decode. The image is learned all the same, so learning must not wait for a
        // full resolution.
        Resolve(draw, false);
        EXPECT_EQ(cache.Contains(kTextureHash), c.learned) << c.width << " " << c.bytes;
        EXPECT_EQ(cache.Find(kTextureHash, false) != nullptr, c.learned);
    }
}

// A signature store from an earlier run answers for the texture before this run decodes it: the resolver
// still decodes and learns the image.
TEST_F(NativePicaGrassSurfaceTest, SourceTexturesAreLearnedWhenTheSignatureStoreAlreadyHoldsThem) {
    Wexor::GrassTextureSourceCache& cache = Wexor::GrassTextureSourceCache::Instance();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("grass-learn-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path store = folder / "grass_texture_signatures.bin";
    {
        // The stream closes at the end of this block, so the record is written out before the
        // cache is given the path.
        std::ofstream out(store, std::ios::binary);
        Wexor::WriteGrassTextureSignature(out, kTextureHash, Wexor::GrassTextureSignature{16, 16});
    }
    cache.Clear();
    cache.SetSignatureStore(store);
    // Find answers from the stored signature alone, while Contains asks for a decoded image. A
    // resolver that stopped at Find's answer would skip the learning here.
    ASSERT_NE(cache.Find(kTextureHash, false), nullptr);
    ASSERT_FALSE(cache.Contains(kTextureHash));
    GrassDraw draw;
    draw.Textured().textures[0].width = 16;
    draw.texels.assign(1024, 0x80);
    Resolve(draw, false);
    EXPECT_TRUE(cache.Contains(kTextureHash));
    // The store is detached before its folder goes, so the cache, which outlives this test, does
    // not keep the path of a removed file.
    cache.SetSignatureStore({});
    std::filesystem::remove_all(folder);
}

// The memo with its real keys and refresh: a draw keeps its key across frames while only its camera
// and projection move.
using NativePicaGrassMemoTest = NativePicaGrassSurfaceTest;

TEST_F(NativePicaGrassMemoTest, AStoredRejectionEndsTheCall) {
    GrassDraw draw;
    std::vector<std::uint8_t> indices;
    BreakIndices(draw, indices);
    // A failed extraction is a stable rejection, so the memo stores it as an entry without a mesh.
    EXPECT_FALSE(Publish(draw, true));
    EXPECT_EQ(memo.Size(), 1u);
    indices = {0, 1, 2};                // index bytes are not keyed: the draw's content hash speaks for them
    EXPECT_FALSE(Publish(draw, true));  // served from the memo: nothing is extracted
    // A second resolution would have built the repaired geometry and raised the sum to 1.
    EXPECT_EQ(GeometryResolutions(), 0u);
}

TEST_F(NativePicaGrassMemoTest, UnstableOutcomesAndDrawsWithoutAKeyAreNotStored) {
    GrassDraw unstable;
    unstable.vertexUniforms.resize(447);
    EXPECT_FALSE(Publish(unstable, true));
    EXPECT_EQ(memo.Size(), 0u);
    GrassDraw draw;
    draw.view.geometryContentVersion = 0;  // no key; the geometry builds into the scratch
    EXPECT_TRUE(Publish(draw, true));
    EXPECT_EQ(memo.Size(), 0u);
    EXPECT_EQ(registry.Stats().dynamic_builds, 1u);
    EXPECT_EQ(Wexor::GrassSceneBridge::Instance().Masks().size(), 1u);
}

TEST_F(NativePicaGrassMemoTest, ARefreshedHitRepublishesWithNewIdentitiesAndWritesTheClipBack) {
    GrassDraw draw;
    ASSERT_TRUE(Publish(draw, true, 40));
    ASSERT_EQ(registry.Stats().builds, 1u);
    const Wexor::GrassSceneMesh first = Wexor::GrassSceneBridge::Instance().Masks().at(0);
    EXPECT_EQ(first.clip_matrix[0], 1.0f);
    // The same draw in the next frame, at a later place in its sequence, with another projection.
    draw.Register(0, 0, 3.5f);
    EXPECT_TRUE(PublishNativePicaGrassSurface(draw.View(), 41, counts, settings, true, true, true, registry, memo, 10,
                                              6, true));
    EXPECT_EQ(GeometryResolutions(), 1u) << "served from the memo";
    EXPECT_EQ(memo.CameraCount(), 1u);
    const std::vector<Wexor::GrassSceneMesh> masks = Wexor::GrassSceneBridge::Instance().Masks();
    ASSERT_EQ(masks.size(), 2u);  // occurrence 1 is another surface instance
    const auto later =
        std::find_if(masks.begin(), masks.end(), [](const Wexor::GrassSceneMesh& mask) { return mask.frame == 41; });
    ASSERT_NE(later, masks.end());
    const Wexor::GrassSceneMesh& second = *later;
    EXPECT_NE(second.anchor_key, first.anchor_key);
    EXPECT_EQ(second.sequence, 10u);
    EXPECT_EQ(second.order, 6u);
    EXPECT_EQ(second.clip_matrix[0], 3.5f);
    EXPECT_EQ(second.vertices, first.vertices) << "the prepared buffers are shared";
    // The key is built from the draw with the new projection and must still find the entry, so the
    // projection is no part of it. The rules version and texture generation have to be the current
    // ones.
    const std::optional<Wexor::GrassDrawMemoKey> key =
        Wexor::BuildGrassDrawMemoKey(draw.View(), memo.rules_version,
                                     Wexor::GrassTextureSourceCache::Instance().Generation(), true, true, true, true);
    ASSERT_TRUE(key.has_value());
    std::optional<Wexor::GrassSceneMesh>* entry = memo.Find(*key, 41);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->has_value());
    EXPECT_EQ((*entry)->clip_matrix[0], 3.5f);
}

TEST_F(NativePicaGrassMemoTest, AMovedDrawResolvesFullyThroughTheRegistry) {
    GrassDraw draw;
    ASSERT_TRUE(Publish(draw, true, 40));
    // The model-view rows stay the same while the view matrix shifts by 0.06, so the world matrix
    // must shift by -0.06. Index 12 is the x translation of a matrix stored by columns, index 3
    // that of model_matrix, stored by rows.
    draw.view.lightBinding.worldToView[12] = 0.06f;  // the camera moved, the model-view rows did not
    EXPECT_TRUE(Publish(draw, true, 41));
    const Wexor::GrassGeometryRegistryStats s = registry.Stats();
    EXPECT_EQ(s.builds, 1u);
    EXPECT_EQ(s.hits, 1u) << "resolved again, the geometry from the registry";
    const std::vector<Wexor::GrassSceneMesh> masks = Wexor::GrassSceneBridge::Instance().Masks();
    ASSERT_EQ(masks.size(), 2u);
    const auto moved =
        std::find_if(masks.begin(), masks.end(), [](const Wexor::GrassSceneMesh& mask) { return mask.frame == 41; });
    ASSERT_NE(moved, masks.end());
    EXPECT_FLOAT_EQ(moved->model_matrix[3], -0.06f) << "the world matrix of the new camera";
    std::optional<Wexor::GrassSceneMesh>* entry = memo.Find(
        *Wexor::BuildGrassDrawMemoKey(draw.View(), memo.rules_version,
                                      Wexor::GrassTextureSourceCache::Instance().Generation(), true, true, true, true),
        41);
    ASSERT_NE(entry, nullptr);
    EXPECT_FLOAT_EQ((*entry)->model_matrix[3], -0.06f) << "the new resolution is stored";
    // The step is 0.04 from the matrix stored in frame 41, but 0.1 from that of frame 40. Staying
    // a memo hit therefore also shows that frame 41 replaced the stored matrix, since a shift of
    // 0.06 was enough to force a full resolution.
    draw.view.lightBinding.worldToView[12] = 0.1f;  // within the tolerance of the stored matrix
    EXPECT_TRUE(Publish(draw, true, 42));
    EXPECT_EQ(registry.Stats().hits, 1u) << "refreshed from the memo";
}

TEST_F(NativePicaGrassMemoTest, TheRulesVersionIsTakenOncePerFrameSerial) {
    GrassDraw draw;
    Publish(draw, true, 40);
    const std::uint64_t version = memo.rules_version;
    // The rule is edited between two calls with the same frame serial. The memo keeps the old
    // version until frame 41, so draws within a frame share one version and an edit counts from
    // the next.
    settings.Sources[0].InputBlack = 0.9f;
    Publish(draw, true, 40);
    EXPECT_EQ(memo.rules_version, version);
    Publish(draw, true, 41);
    EXPECT_NE(memo.rules_version, version);
}

TEST_F(NativePicaGrassMemoTest, SwitchedOffTheMemoIsFilledButNeverUsed) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_grass_memo_off");
    GrassDraw draw;
    EXPECT_TRUE(Publish(draw, true));
    EXPECT_TRUE(Publish(draw, true));
    // The second publication takes its geometry from the registry, which is one hit; a memo in use
    // would leave hits at 0.
    EXPECT_EQ(registry.Stats().hits, 1u) << "resolved twice";
    EXPECT_EQ(memo.Size(), 1u);
    GrassDraw rejected;
    // Another geometry identity gives this draw its own memo entry, hence the size of 2 at the
    // end.
    rejected.view.geometryIdentity = 0x6E1;
    std::vector<std::uint8_t> indices;
    BreakIndices(rejected, indices);
    EXPECT_FALSE(Publish(rejected, true));
    indices = {0, 1, 2};
    EXPECT_TRUE(Publish(rejected, true));  // the stored rejection is not used either
    EXPECT_EQ(memo.Size(), 2u);
}

}  // namespace
}  // namespace Frelk
