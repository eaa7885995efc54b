// Grass surfaces from draws over views built member by member (the edge cases cannot arise through draw
// plans): the rejection table in check order with its stability flag, the source and mask decisions, the
// identities, texture learning and the memo, with the grass layer's least forms scripted by its hooks.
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

#include "frelk/wexor/grass/GrassLeastFormHooks.h"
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

constexpr std::uint64_t kTextureHash = 0xABC;

// The storage behind one draw view. Defaults: an untextured world draw that is mask-eligible, with
// identity projection, model and camera matrices; `Textured` makes it a configured grass source.
struct GrassDraw {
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
        view.qmdPositionLocation = 0;
        view.depthTestEnabled = true;
        view.depthWriteEnabled = true;
        view.depthCompare = 4;
        view.colorWriteMask = 0xF;
        view.lightBinding.hasWorldToView = true;
        view.lightBinding.worldToView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    }

    void Register(std::size_t index, std::size_t component, float value) {
        std::memcpy(vertexUniforms.data() + 80 + index * 16 + component * 4, &value, sizeof(value));
    }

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

class NativePicaGrassSurfaceTest : public testing::Test {
protected:
    NativePicaGrassSurfaceTest() { GeometryAnswers(true); }
    ~NativePicaGrassSurfaceTest() override {
        Wexor::GrassLeastFormTestHooks() = {};
        Wexor::GrassSceneBridge::Instance().Clear();
        Wexor::GrassTextureSourceCache::Instance().Clear();
    }

    void GeometryAnswers(bool answers) {
        if (!answers) {
            Wexor::GrassLeastFormTestHooks().geometry = nullptr;
            return;
        }
        Wexor::GrassLeastFormTestHooks().geometry = [this](const Wexor::GrassGeometryRequest& request) {
            ++geometryCalls;
            lastRequest = request;
            Wexor::GrassGeometry geometry;
            geometry.identity = request.geometryIdentity;
            geometry.content = request.geometryContentVersion;
            geometry.version = request.geometryContentVersion + 1;
            geometry.vertices = std::make_shared<const std::vector<Wexor::GrassSourceVertex>>(3);
            geometry.indices = std::make_shared<const std::vector<std::uint32_t>>(std::vector<std::uint32_t>{0, 1, 2});
            return std::optional<Wexor::GrassGeometry>(geometry);
        };
    }

    Outcome Resolve(GrassDraw& draw, bool mask, bool sample0 = true) {
        Outcome outcome;
        std::string_view reason;
        outcome.resolved = ResolveNativePicaGrassSurface(draw.View(), 40, counts, settings, true, sample0, true,
                                                         registry, 9, 3, mask, outcome.mesh, outcome.stable, &reason);
        outcome.reason = std::string(reason);
        return outcome;
    }

    bool Publish(GrassDraw& draw, bool mask, std::uint64_t frame = 40) {
        return PublishNativePicaGrassSurface(draw.View(), frame, counts, settings, true, true, true, registry, memo, 9,
                                             3, mask);
    }

    Wexor::InteractiveGrassSettings settings = Settings();
    NativePicaGrassSurfaceCounts counts;
    Wexor::GrassGeometryRegistry registry;
    Wexor::GrassDrawMemo memo;
    int geometryCalls = 0;
    Wexor::GrassGeometryRequest lastRequest;
};

// The transform eligibility the real decoder gives a draw without shader texts.
std::string UndecodableCoordinatesReason(const PicaDrawView& view) {
    const Wexor::PicaGrassTextureCoordinateDecode decode = Wexor::DecodePicaGrassTextureCoordinateTransform(
        view.vertexShaderSource, view.fragmentShaderSource, std::as_bytes(view.vertexUniformBytes),
        view.qmdTexcoordLocation, &view.temporalVertexProgram.hook_layout, &view.fragmentHookLayout);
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
        {"geometry extraction failed", true, true, [](GrassDraw&) {}},
    };
    for (const Row& row : rows) {
        GrassDraw draw;
        row.change(draw);
        GeometryAnswers(std::string(row.reason) != "geometry extraction failed");
        const Outcome outcome = Resolve(draw, row.mask);
        const std::string expected = *row.reason != '\0' ? row.reason : UndecodableCoordinatesReason(draw.View());
        EXPECT_FALSE(outcome.resolved) << expected;
        EXPECT_EQ(outcome.reason, expected);
        EXPECT_EQ(outcome.stable, row.stable) << expected;
    }
}

TEST_F(NativePicaGrassSurfaceTest, TheBoundariesOfTheChecksPass) {
    GrassDraw uniforms;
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
    for (const bool mode : {false, true}) {
        for (GrassDraw* draw : {&source, &mask}) {
            const Outcome outcome = Resolve(*draw, mode);
            EXPECT_FALSE(outcome.resolved);
            EXPECT_TRUE(outcome.stable);
            EXPECT_EQ(outcome.reason, "");
        }
    }
    EXPECT_EQ(geometryCalls, 0);
}

TEST_F(NativePicaGrassSurfaceTest, AGrassSourceIsNeverAMaskAndAnUntexturedDrawNeverASource) {
    GrassDraw source;
    source.Textured();
    const Outcome sourceAsMask = Resolve(source, true);
    EXPECT_FALSE(sourceAsMask.resolved);
    EXPECT_EQ(sourceAsMask.reason, "");

    GrassDraw untextured;
    EXPECT_FALSE(Resolve(untextured, false).resolved);
    const Outcome mask = Resolve(untextured, true);
    ASSERT_TRUE(mask.resolved) << mask.reason;
    EXPECT_EQ(mask.mesh.wrap_u, 1);
    EXPECT_EQ(mask.mesh.wrap_v, 1);
    EXPECT_EQ(mask.mesh.texture, 0u);
    EXPECT_EQ(mask.mesh.observed_texture, 0u);
    EXPECT_EQ(lastRequest.texcoordTransform, (std::array<float, 6>{}));
    EXPECT_EQ(mask.mesh.uv_version, Wexor::PicaGrassTextureCoordinateTransformVersion({0, 0, 0, 0, 0, 0}));
    ASSERT_NE(mask.mesh.overlay_alpha, nullptr);
    EXPECT_EQ(mask.mesh.overlay_alpha->wrapS, 1);
    EXPECT_FALSE(mask.mesh.overlay_alpha->linearFilter);
    EXPECT_TRUE(mask.mesh.overlay_alpha->supported);
    EXPECT_EQ(mask.mesh.overlay_alpha->version, Wexor::GrassOverlayAlphaVersion(*mask.mesh.overlay_alpha, 0));
    // The mesh as the draw gives it.
    EXPECT_EQ(mask.mesh.submission, 77u);
    EXPECT_EQ(mask.mesh.geometry, 0x6E0u);
    EXPECT_EQ(mask.mesh.source_version, 0xC1u);
    EXPECT_EQ(mask.mesh.frame, 40u);
    EXPECT_EQ(mask.mesh.sequence, 9u);
    EXPECT_EQ(mask.mesh.order, 3u);
    EXPECT_TRUE(mask.mesh.clip_matrix_valid);
    EXPECT_FALSE(mask.mesh.world_space);
    EXPECT_EQ(mask.mesh.rule_id, 0u);
    EXPECT_NE(mask.mesh.vertices, nullptr);
    EXPECT_NE(mask.mesh.indices, nullptr);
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
    const std::array<std::optional<std::uint8_t>, 10> expected{
        0, std::nullopt, 1, 2, std::nullopt, std::nullopt, 1, 1, std::nullopt, std::nullopt};
    for (std::uint8_t wrap = 0; wrap < expected.size(); ++wrap) {
        EXPECT_EQ(DecodeNativePicaGrassWrap(wrap), expected[wrap]) << int{wrap};
    }
    EXPECT_EQ(DecodeNativePicaGrassWrap(255), std::nullopt);
}

TEST_F(NativePicaGrassSurfaceTest, FindersTakeTheFirstMatchInViewOrder) {
    GrassDraw draw;
    draw.attributes[1].location = 0;
    const PicaDrawView& view = draw.View();
    EXPECT_EQ(FindNativeAttribute(view, 0), &draw.attributes[0]);
    EXPECT_EQ(FindNativeAttribute(view, 9), nullptr);
    EXPECT_EQ(FindNativeBinding(view, 0), &draw.bindings[0]);
    EXPECT_EQ(FindNativeBinding(view, 1), nullptr);
}

std::uint64_t Combine(std::uint64_t s, std::uint64_t v) {
    return s ^ (v + 0x9E3779B97F4A7C15ull + (s << 6) + (s >> 2));
}

TEST_F(NativePicaGrassSurfaceTest, RepeatedSurfacesOnATargetTakeSuccessiveOccurrences) {
    GrassDraw draw;
    const Outcome first = Resolve(draw, true);
    const Outcome second = Resolve(draw, true);
    ASSERT_TRUE(first.resolved && second.resolved);
    const std::uint64_t base = 0x6E0ull ^ 0x67726173736D6173ull;
    EXPECT_EQ(first.mesh.anchor_key, Combine(base, 0));
    EXPECT_EQ(second.mesh.anchor_key, Combine(base, 1));
    EXPECT_EQ(first.mesh.surface_key, Combine(Combine(Combine(base, 0), 5), 0x18000000));
    EXPECT_NE(first.mesh.surface_key, second.mesh.surface_key);
    counts.clear();  // the next sequence
    EXPECT_EQ(Resolve(draw, true).mesh.anchor_key, first.mesh.anchor_key);
    GrassDraw elsewhere;  // another target numbers its own occurrences
    elsewhere.view.colorPhysicalAddress = 0x18100000;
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
    setSources((14u << 16) | (14u << 20) | (14u << 24));  // every stage replaces its constant alpha
    const Outcome evaluable = Resolve(translucent, true);
    ASSERT_TRUE(evaluable.resolved);
    EXPECT_TRUE(evaluable.mesh.overlay_alpha->translucent);
    EXPECT_TRUE(evaluable.mesh.overlay_alpha->supported);
    translucent.view.blendDestinationColor = 1;  // another blend
    EXPECT_FALSE(Resolve(translucent, true).mesh.overlay_alpha->supported);
    GrassDraw shortBlock;
    shortBlock.view.alphaTestEnabled = true;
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
    for (const Case c : {Case{16, 1024, true}, Case{16, 1023, false}, Case{15, 1024, false}}) {
        cache.Clear();
        GrassDraw draw;
        draw.Textured().textures[0].width = c.width;
        draw.texels.assign(c.bytes, 0x80);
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
        std::ofstream out(store, std::ios::binary);
        Wexor::WriteGrassTextureSignature(out, kTextureHash, Wexor::GrassTextureSignature{16, 16});
    }
    cache.Clear();
    cache.SetSignatureStore(store);
    ASSERT_NE(cache.Find(kTextureHash, false), nullptr);
    ASSERT_FALSE(cache.Contains(kTextureHash));
    GrassDraw draw;
    draw.Textured().textures[0].width = 16;
    draw.texels.assign(1024, 0x80);
    Resolve(draw, false);
    EXPECT_TRUE(cache.Contains(kTextureHash));
    cache.SetSignatureStore({});
    std::filesystem::remove_all(folder);
}

// The memo, with a scripted key per draw id and a scripted refresh.
class NativePicaGrassMemoTest : public NativePicaGrassSurfaceTest {
protected:
    NativePicaGrassMemoTest() {
        Wexor::GrassLeastFormTestHooks().memoKey = [](const PicaDrawView& view, std::uint64_t rules,
                                                      std::uint64_t generation, bool, bool, bool, bool mask) {
            return std::optional<Wexor::GrassDrawMemoKey>({{view.drawId, rules, generation, mask ? 1u : 0u}});
        };
    }

    void RefreshSucceeds(float clip) {
        Wexor::GrassLeastFormTestHooks().refresh = [this, clip](Wexor::GrassSceneMesh& mesh, const PicaDrawView&,
                                                                const std::array<float, 16>* inverse) {
            ++refreshes;
            refreshedWithCamera = inverse != nullptr;
            mesh.clip_matrix[0] = clip;
            return true;
        };
    }

    int refreshes = 0;
    bool refreshedWithCamera = false;
};

TEST_F(NativePicaGrassMemoTest, AStoredRejectionEndsTheCall) {
    GrassDraw draw;
    GeometryAnswers(false);
    EXPECT_FALSE(Publish(draw, true));
    EXPECT_EQ(memo.Size(), 1u);
    GeometryAnswers(true);
    EXPECT_FALSE(Publish(draw, true));  // served from the memo: nothing is extracted
    EXPECT_EQ(geometryCalls, 0);
}

TEST_F(NativePicaGrassMemoTest, UnstableOutcomesAndDrawsWithoutAKeyAreNotStored) {
    GrassDraw unstable;
    unstable.vertexUniforms.resize(447);
    EXPECT_FALSE(Publish(unstable, true));
    EXPECT_EQ(memo.Size(), 0u);
    Wexor::GrassLeastFormTestHooks().memoKey = nullptr;
    GrassDraw draw;
    EXPECT_TRUE(Publish(draw, true));
    EXPECT_EQ(memo.Size(), 0u);
    EXPECT_EQ(Wexor::GrassSceneBridge::Instance().Masks().size(), 1u);
}

TEST_F(NativePicaGrassMemoTest, ARefreshedHitRepublishesWithNewIdentitiesAndWritesTheClipBack) {
    GrassDraw draw;
    ASSERT_TRUE(Publish(draw, true, 40));
    ASSERT_EQ(geometryCalls, 1);
    const Wexor::GrassSceneMesh first = Wexor::GrassSceneBridge::Instance().Masks().at(0);
    RefreshSucceeds(3.5f);
    draw.view.drawId = 77;  // the same draw in the next frame, a later place in its sequence
    EXPECT_TRUE(PublishNativePicaGrassSurface(draw.View(), 41, counts, settings, true, true, true, registry, memo, 10,
                                              6, true));
    EXPECT_EQ(geometryCalls, 1);
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(refreshedWithCamera);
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
    Wexor::GrassDrawMemo::Entry* entry =
        memo.Find({{77, memo.rulesVersion, Wexor::GrassTextureSourceCache::Instance().Generation(), 1}}, 41);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(entry->mesh.has_value());
    EXPECT_EQ(entry->mesh->clip_matrix[0], 3.5f);
}

TEST_F(NativePicaGrassMemoTest, AFailedRefreshResolvesAgain) {
    GrassDraw draw;
    ASSERT_TRUE(Publish(draw, true));
    EXPECT_TRUE(Publish(draw, true));  // the least-form refresh fails
    EXPECT_EQ(geometryCalls, 2);
}

TEST_F(NativePicaGrassMemoTest, TheRulesVersionIsTakenOncePerFrameSerial) {
    GrassDraw draw;
    Publish(draw, true, 40);
    const std::uint64_t version = memo.rulesVersion;
    settings.Sources[0].InputBlack = 0.9f;
    Publish(draw, true, 40);
    EXPECT_EQ(memo.rulesVersion, version);
    Publish(draw, true, 41);
    EXPECT_NE(memo.rulesVersion, version);
}

TEST_F(NativePicaGrassMemoTest, SwitchedOffTheMemoIsFilledButNeverUsed) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_grass_memo_off");
    RefreshSucceeds(1.0f);
    GrassDraw draw;
    EXPECT_TRUE(Publish(draw, true));
    EXPECT_TRUE(Publish(draw, true));
    EXPECT_EQ(geometryCalls, 2);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(memo.Size(), 1u);
    GeometryAnswers(false);
    GrassDraw rejected;
    rejected.view.drawId = 78;
    EXPECT_FALSE(Publish(rejected, true));
    GeometryAnswers(true);
    EXPECT_TRUE(Publish(rejected, true));  // the stored rejection is not used either
    EXPECT_EQ(memo.Size(), 2u);
}

}  // namespace
}  // namespace Frelk
