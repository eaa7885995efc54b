// The UI primitive renderer over a recording backend and a table provider: the viewport of the three
// canvas modes, the draw order, the vertices and clip coordinates, the texture lifecycle across frames
// (one resolve and one upload per key, still-loading replacements, revisions, provider changes,
// unprepared and invalid textures), the counters and the failure kinds the session relies on.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "game/ui/render/OrbinUiTextureFailureLog.h"
#include "tests/game/ui/support/RecordingUiRenderBackend.h"

namespace {

using Wexor::Renderer::UiOverlayVertex;
using wexor::test::PatternPixels;
using wexor::test::RecordingUiRenderBackend;
using wexor::test::TableUiTextureProvider;
using wexor::ui::OrbinUiCanvasMode;
using wexor::ui::OrbinUiRastelRenderer;
using wexor::ui::OrbinUiRenderFailure;
using wexor::ui::PreparedUiTexture;
using wexor::ui::UiPrimitive;

// Green, blue and alpha are fixed, so a test can use red as a tag to recognise a primitive in the
// recorded draws.
UiPrimitive Solid(float x, float y, float w, float h, float red = 1.0f, std::uint32_t layer = 0) {
    UiPrimitive p;
    p.destination = {x, y, w, h};
    p.color = {red, 0.5f, 0.25f, 1.0f};
    p.layer = layer;
    return p;
}

// The uv rectangle is an origin followed by a size, so these values cover the whole texture.
UiPrimitive Textured(std::string key, float x = 0, float y = 0, float w = 10, float h = 10) {
    UiPrimitive p = Solid(x, y, w, h);
    p.texture.key = std::move(key);
    p.uv = {0.0f, 0.0f, 1.0f, 1.0f};
    return p;
}

// Prepare, then render, as the session's two threads do.
bool Frame(OrbinUiRastelRenderer& renderer, const std::vector<UiPrimitive>& list, std::string* error = nullptr,
           OrbinUiCanvasMode mode = OrbinUiCanvasMode::Wide, std::uint32_t w = 1920, std::uint32_t h = 1080) {
    // Textures are prepared from the same list that is rendered, so each drawable key has been
    // requested before Render looks it up.
    std::vector<PreparedUiTexture> prepared = renderer.PrepareTextures(list);
    return renderer.Render(list, w, h, mode, std::move(prepared), error);
}

TEST(OrbinUiRastelRendererTest, TheViewportIsTheLargestCentredCanvasOfTheMode) {
    struct Case {
        std::uint32_t width, height;
        OrbinUiCanvasMode mode;
        std::uint32_t x, y, w, h;
    };
    // Native keeps 400:240 and Wide 16:9, while Fill takes the whole target. For 1920x1080 Native,
    // 1080 * 400 / 240 = 1800, and the 120 spare pixels split into 60 a side. For 3x1000 Native
    // the height 1.8 becomes 2 and y is (1000 - 2) / 2 = 499. A zero-sized target still gives a
    // 1x1 viewport, and the unknown mode 7 is treated as Wide.
    const Case cases[] = {
        {1920, 1080, OrbinUiCanvasMode::Wide, 0, 0, 1920, 1080},
        {1920, 1080, OrbinUiCanvasMode::Native, 60, 0, 1800, 1080},
        {1920, 1080, OrbinUiCanvasMode::Fill, 0, 0, 1920, 1080},
        {1000, 1000, OrbinUiCanvasMode::Native, 0, 200, 1000, 600},
        {2560, 1600, OrbinUiCanvasMode::Wide, 0, 80, 2560, 1440},
        {0, 0, OrbinUiCanvasMode::Wide, 0, 0, 1, 1},
        {0, 0, OrbinUiCanvasMode::Fill, 0, 0, 1, 1},
        {2560, 1600, static_cast<OrbinUiCanvasMode>(7), 0, 80, 2560, 1440},
        {1000, 1000, OrbinUiCanvasMode::Fill, 0, 0, 1000, 1000},
        {3, 1000, OrbinUiCanvasMode::Native, 0, 499, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " mode " +
                     std::to_string(static_cast<int>(c.mode)));
        RecordingUiRenderBackend backend;
        OrbinUiRastelRenderer renderer(backend, nullptr);
        // A null provider is enough here, because a solid primitive needs no texture.
        ASSERT_TRUE(Frame(renderer, {Solid(0, 0, 1, 1)}, nullptr, c.mode, c.width, c.height));
        // The size check guards the index below and also pins down that a frame sets its viewport
        // once.
        ASSERT_EQ(backend.viewports.size(), 1u);
        const auto& v = backend.viewports[0];
        EXPECT_EQ(v.x, c.x);
        EXPECT_EQ(v.y, c.y);
        EXPECT_EQ(v.width, c.w);
        EXPECT_EQ(v.height, c.h);
    }
}

// Layer 0xFFFFFFFF has to come last; compared as a signed number it would be -1 and come first.
// The two primitives on layer 1, tagged 0.2 and 0.4, must keep their list order, so the sort has
// to be stable.
TEST(OrbinUiRastelRendererTest, PrimitivesDrawByUnsignedLayerAndEqualLayersInListOrder) {
    RecordingUiRenderBackend backend;
    OrbinUiRastelRenderer renderer(backend, nullptr);
    // The red channel names each primitive.
    const std::vector<UiPrimitive> list = {Solid(0, 0, 1, 1, 0.1f, 0xFFFFFFFFu), Solid(0, 0, 1, 1, 0.2f, 1),
                                           Solid(0, 0, 1, 1, 0.3f, 5), Solid(0, 0, 1, 1, 0.4f, 1),
                                           Solid(0, 0, 1, 1, 0.5f, 0)};
    ASSERT_TRUE(Frame(renderer, list));
    std::vector<float> order;
    // Each solid primitive is a draw of its own, so the red of its first vertex is enough to read
    // back the order.
    for (const auto& draw : backend.draws) {
        order.push_back(draw.vertices[0].r);
    }
    EXPECT_EQ(order, (std::vector<float>{0.5f, 0.2f, 0.4f, 0.3f, 0.1f}));
}

TEST(OrbinUiRastelRendererTest, AnEmptyListStagesAndCountsButTouchesNothing) {
    RecordingUiRenderBackend backend;
    TableUiTextureProvider provider;
    provider.textures["orbin/a"] = PatternPixels(2, 2, 7);
    OrbinUiRastelRenderer renderer(backend, &provider);
    const std::vector<UiPrimitive> list = {Textured("orbin/a")};
    std::vector<PreparedUiTexture> prepared = renderer.PrepareTextures(list);
    ASSERT_EQ(prepared.size(), 1u);

    // The session's closure when the UI of a frame is skipped, and a frame with nothing to draw.
    renderer.Stage(std::move(prepared));
    // This call counts as a frame but not as a non-empty one. The Stage call before it counts as
    // neither, which is why the frame counter below is 1.
    EXPECT_TRUE(renderer.Render({}, 640, 480, OrbinUiCanvasMode::Wide, {}, nullptr));
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(backend.yQueries, 0);
    EXPECT_EQ(renderer.Stats().frames, 1u);
    EXPECT_EQ(renderer.Stats().non_empty_frames, 0u);

    // The staged texture is uploaded on its first use, with nothing prepared that frame.
    std::string error;
    // The key was already requested above, so this second PrepareTextures asks the provider for
    // nothing, as the single resolve below confirms. The upload can therefore only come from the
    // pixels staged earlier.
    EXPECT_TRUE(renderer.Render(list, 640, 480, OrbinUiCanvasMode::Wide, renderer.PrepareTextures(list), &error))
        << error;
    EXPECT_EQ(backend.created.size(), 1u);
    EXPECT_EQ(provider.totalResolves, 1);
}

TEST(OrbinUiRastelRendererTest, AListWithNothingDrawableStillPreparesTheOverlay) {
    RecordingUiRenderBackend backend;
    TableUiTextureProvider provider;
    OrbinUiRastelRenderer renderer(backend, &provider);
    // The four primitives are undrawable for different reasons: not visible, zero alpha, zero
    // height and negative width. The provider's table is empty, so resolving one of the textured
    // keys would show up in its counter.
    UiPrimitive hidden = Textured("orbin/hidden");
    hidden.visible = false;
    UiPrimitive clear = Textured("orbin/clear");
    clear.color.a = 0.0f;
    UiPrimitive flat = Textured("orbin/flat", 0, 0, 10, 0);
    UiPrimitive narrow = Solid(0, 0, -1, 10);
    std::string error;
    // Having nothing to draw is not a failure, so the frame succeeds and still counts all four
    // primitives as submitted.
    EXPECT_TRUE(Frame(renderer, {hidden, clear, flat, narrow}, &error));
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"PrepareUiOverlay"}));
    EXPECT_EQ(provider.totalResolves, 0) << "undrawable primitives prepare nothing";
    EXPECT_EQ(renderer.Stats().non_empty_frames, 1u);
    EXPECT_EQ(renderer.Stats().primitives_submitted, 4u);
    EXPECT_EQ(renderer.Stats().primitives_drawn, 0u);
}

TEST(OrbinUiRastelRendererTest, RectanglesQuadsAndRotatedTexturesBecomeClipSpaceTriangles) {
    RecordingUiRenderBackend backend;
    backend.yInverted = true;
    OrbinUiRastelRenderer renderer(backend, nullptr);
    UiPrimitive rect = Solid(100, 60, 100, 120);
    // As origin and size, this gives u from 0.25 to 0.75 and v from 0.5 to 0.75, the bounds used
    // in the expected vertices below.
    rect.uv = {0.25f, 0.5f, 0.5f, 0.25f};
    UiPrimitive rotated = rect;
    rotated.uv_rotated = true;
    UiPrimitive quad = Solid(0, 0, 0, 0);
    // The destination is empty on purpose. With use_quad set the four corners decide the shape, so
    // the zero size must not make the primitive undrawable.
    quad.use_quad = true;
    // Corners are given as top left, top right, bottom left, bottom right, each with its position
    // and its own texture coordinates. They span the 400x240 canvas, so they land exactly on clip
    // -1 and 1.
    quad.quad = {{{0, 0, 0.1f, 0.2f}, {400, 0, 0.3f, 0.4f}, {0, 240, 0.5f, 0.6f}, {400, 240, 0.7f, 0.8f}}};
    ASSERT_TRUE(Frame(renderer, {rect, rotated, quad}, nullptr, OrbinUiCanvasMode::Native));
    EXPECT_EQ(backend.yQueries, 1) << "asked once per frame";
    ASSERT_EQ(backend.draws.size(), 3u);

    // Native canvas 400 wide: x 100 → -0.5, 200 → 0; y 60 → 0.5, 180 → -0.5, negated for the inverted target.
    struct V {
        float x, y, u, v;
    };
    // A fatal size mismatch leaves only this lambda, before it can index past the end, and the
    // later calls to it still run.
    const auto check = [](const std::vector<UiOverlayVertex>& got, const std::vector<V>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FLOAT_EQ(got[i].x, want[i].x);
            EXPECT_FLOAT_EQ(got[i].y, want[i].y);
            EXPECT_FLOAT_EQ(got[i].u, want[i].u);
            EXPECT_FLOAT_EQ(got[i].v, want[i].v);
            EXPECT_FLOAT_EQ(got[i].r, 1.0f);
            EXPECT_FLOAT_EQ(got[i].a, 1.0f);
        }
    };
    const float x0 = -0.5f, x1 = 0.0f, y0 = -0.5f, y1 = 0.5f;  // y already inverted
    const float tu0 = 0.25f, tu1 = 0.75f, tv0 = 0.5f, tv1 = 0.75f;
    // A rectangle is emitted as top left, bottom left, bottom right, then top left, bottom right,
    // top right.
    check(backend.draws[0].vertices, {{x0, y0, tu0, tv0},
                                      {x0, y1, tu0, tv1},
                                      {x1, y1, tu1, tv1},
                                      {x0, y0, tu0, tv0},
                                      {x1, y1, tu1, tv1},
                                      {x1, y0, tu1, tv0}});
    // Rotation keeps the positions and their order and turns only the texture coordinates: the top
    // left corner now reads (tu0, tv1) and the bottom left (tu1, tv1), a quarter turn.
    check(backend.draws[1].vertices, {{x0, y0, tu0, tv1},
                                      {x0, y1, tu1, tv1},
                                      {x1, y1, tu1, tv0},
                                      {x0, y0, tu0, tv1},
                                      {x1, y1, tu1, tv0},
                                      {x1, y0, tu0, tv0}});
    // A quad is split along its other diagonal, as corners 0, 1, 2 and then 2, 1, 3, so its vertex
    // order differs from that of a rectangle.
    check(backend.draws[2].vertices, {{-1, -1, 0.1f, 0.2f},
                                      {1, -1, 0.3f, 0.4f},
                                      {-1, 1, 0.5f, 0.6f},
                                      {-1, 1, 0.5f, 0.6f},
                                      {1, -1, 0.3f, 0.4f},
                                      {1, 1, 0.7f, 0.8f}});

    // Upright target, Wide canvas: the canvas's right edge at 426.66666 is clip x 1.
    RecordingUiRenderBackend upright;
    OrbinUiRastelRenderer wide(upright, nullptr);
    // The Wide canvas is 240 * 16 / 9 = 426.67 units across, the same as 1280 / 3, so this
    // rectangle fills it. Vertex 2 is the bottom right corner, and with an upright target the top
    // is clip y 1 and the bottom -1.
    ASSERT_TRUE(Frame(wide, {Solid(0, 0, 1280.0f / 3.0f, 240)}));
    EXPECT_FLOAT_EQ(upright.draws[0].vertices[0].y, 1.0f);
    EXPECT_FLOAT_EQ(upright.draws[0].vertices[2].x, 1.0f);
    EXPECT_FLOAT_EQ(upright.draws[0].vertices[2].y, -1.0f);
    EXPECT_EQ(wide.Stats().triangles, 2u);
    EXPECT_EQ(wide.Stats().solid_draws, 1u);
}

// Intensity multiplies the alpha of textured primitives alone. The first gives 0.75 * 2 = 1.5,
// which stays unclamped in the vertex and marks the draw as saturated. The second gives 1 * 0.5 =
// 0.5 without the mark. The solid one keeps its 0.75 although its intensity is also 2.
TEST(OrbinUiRastelRendererTest, IntensityScalesTexturedAlphaAndSaturatesOnlyAboveOne) {
    RecordingUiRenderBackend backend;
    TableUiTextureProvider provider;
    provider.textures["orbin/t"] = PatternPixels(1, 1, 0);
    OrbinUiRastelRenderer renderer(backend, &provider);
    UiPrimitive twice = Textured("orbin/t");
    twice.color.a = 0.75f;
    twice.intensity = 2.0f;
    UiPrimitive half = Textured("orbin/t");
    half.intensity = 0.5f;
    UiPrimitive solid = Solid(0, 0, 1, 1);
    solid.color.a = 0.75f;
    solid.intensity = 2.0f;
    ASSERT_TRUE(Frame(renderer, {twice, half, solid}));
    ASSERT_EQ(backend.draws.size(), 3u);
    // The last vertex is read here and the first one in the next check, so the scaling is seen at
    // both ends of the triangle list.
    EXPECT_FLOAT_EQ(backend.draws[0].vertices[5].a, 1.5f);
    EXPECT_TRUE(backend.draws[0].saturated);
    EXPECT_FLOAT_EQ(backend.draws[1].vertices[0].a, 0.5f);
    EXPECT_FALSE(backend.draws[1].saturated);
    EXPECT_FLOAT_EQ(backend.draws[2].vertices[0].a, 0.75f);
    EXPECT_FALSE(backend.draws[2].saturated);
    // Texture id 0 marks a draw without a texture.
    EXPECT_EQ(backend.draws[2].textureId, 0u);
    EXPECT_EQ(renderer.Stats().textured_draws, 2u);
    EXPECT_EQ(renderer.Stats().solid_draws, 1u);
}

// The cache key is the bare name when both addresses are zero. As soon as one of them is set, both
// are appended as eight upper-case hex digits, zero included, so textures that share a name but
// lie at different addresses do not share a cache entry.
TEST(OrbinUiRastelRendererTest, KeysCarryTheAddressesAndTheAlphaMask) {
    wexor::ui::UiTextureIdentity identity;
    identity.key = "wexor/item";
    EXPECT_EQ(wexor::ui::BuildUiTextureCacheKey(identity), "wexor/item");
    identity.object_address = 0x10;
    identity.data_address = 0x20;
    EXPECT_EQ(wexor::ui::BuildUiTextureCacheKey(identity), "wexor/item@00000010:00000020");
    identity.object_address = 0;
    identity.data_address = 0xABCDEF12;
    EXPECT_EQ(wexor::ui::BuildUiTextureCacheKey(identity), "wexor/item@00000000:ABCDEF12");

    // An alpha mask is a texture of its own, white where the source is coloured.
    RecordingUiRenderBackend backend;
    TableUiTextureProvider provider;
    provider.textures["wexor/item"] = PatternPixels(2, 1, 9);
    OrbinUiRastelRenderer renderer(backend, &provider);
    UiPrimitive plain = Textured("wexor/item");
    plain.texture.object_address = 0x10;
    plain.texture.data_address = 0x20;
    UiPrimitive masked = plain;
    masked.alpha_mask = true;
    // The suffix follows the addresses, so the mask and the plain texture are cached side by side
    // and neither replaces the other.
    EXPECT_EQ(wexor::ui::BuildUiPrimitiveTextureKey(masked), "wexor/item@00000010:00000020#alpha");
    // Both primitives name the same source, yet two entries come back in list order, because
    // preparation removes duplicates by full cache key and not by texture name.
    const std::vector<PreparedUiTexture> prepared = renderer.PrepareTextures(std::vector{plain, masked});
    ASSERT_EQ(prepared.size(), 2u);
    EXPECT_EQ(prepared[0].key, "wexor/item@00000010:00000020");
    EXPECT_EQ(prepared[0].rgba, provider.textures["wexor/item"].rgba);
    EXPECT_TRUE(prepared[0].nativeSource);
    // Two pixels of four bytes each: the three colour bytes are all 255, and only the fourth
    // carries the shape of the mask.
    EXPECT_EQ(prepared[1].rgba, (std::vector<std::uint8_t>{255, 255, 255, 246, 255, 255, 255, 246}));
}

TEST(OrbinUiRastelRendererTest, ATextureSharedByPrimitivesIsResolvedAndUploadedOnceAndThenReused) {
    RecordingUiRenderBackend backend;
    TableUiTextureProvider provider;
    provider.textures["wexor/a"] = PatternPixels(4, 2, 1);
    provider.textures["orbin/b"] = PatternPixels(1, 1, 2);
    OrbinUiRastelRenderer renderer(backend, &provider);
    // The first key appears twice, which checks sharing within a frame, and the loop below repeats
    // the list to check reuse across frames.
    const std::vector<UiPrimitive> list = {Textured("wexor/a"), Textured("orbin/b"), Textured("wexor/a"),
                                           Solid(0, 0, 1, 1)};
    std::string error;
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(Frame(renderer, list, &error)) << error;
    }
    EXPECT_EQ(provider.resolves["wexor/a"], 1);
    EXPECT_EQ(provider.resolves["orbin/b"], 1);
    ASSERT_EQ(backend.created.size(), 2u);
    // The 4x2 texture is created first, so uploads follow the order of first use in the draw list.
    EXPECT_EQ(backend.created[0].width, 4u);
    EXPECT_EQ(backend.created[0].height, 2u);
    const auto& stats = renderer.Stats();
    EXPECT_EQ(stats.texture_uploads, 2u);
    // Three frames with three textured uses make 9 lookups; the 2 that caused an upload are not
    // hits, which leaves 7.
    EXPECT_EQ(stats.texture_cache_hits, 7u) << "the second use in the first frame, then every use";
    EXPECT_EQ(stats.native_texture_resolves, 1u);
    EXPECT_EQ(stats.native_texture_failures, 0u);
    // Four primitives in each of three frames make 12. Each is a draw call of its own, even when
    // two share a texture.
    EXPECT_EQ(stats.primitives_drawn, 12u);
    EXPECT_EQ(stats.draw_calls, 12u);
    EXPECT_EQ(stats.frames, 3u);
    EXPECT_EQ(stats.primitives_submitted, 12u);
    EXPECT_TRUE(backend.deleted.empty());
}

TEST(OrbinUiRastelRendererTest, AStillLoadingTextureIsUploadedOnceReResolvedAndThenReplaced) {
    RecordingUiRenderBackend backend;
    TableUiTextureProvider provider;
    provider.textures["orbin/art"] = PatternPixels(1, 1, 3, true);
    OrbinUiRastelRenderer renderer(backend, &provider);
    const std::vector<UiPrimitive> list = {Textured("orbin/art")};

    ASSERT_TRUE(Frame(renderer, list));
    EXPECT_EQ(backend.created.size(), 1u);
    for (int frame = 0; frame < 2; ++frame) {
        // While the resident texture is marked as still loading, each call asks the provider
        // again. A result that is also still loading is not handed over, so the placeholder is not
        // uploaded a second time.
        EXPECT_TRUE(renderer.PrepareTextures(list).empty()) << "re-resolved, but the result is dropped";
        // Rendering with nothing prepared succeeds here because the placeholder uploaded in the
        // first frame is still resident.
        ASSERT_TRUE(renderer.Render(list, 640, 480, OrbinUiCanvasMode::Wide, {}, nullptr));
    }
    // One resolve in the first frame and one in each of the two loop passes make three.
    EXPECT_EQ(provider.resolves["orbin/art"], 3);
    EXPECT_EQ(backend.created.size(), 1u);

    // Once the provider returns finished pixels, the next prepare hands them over, and rendering
    // swaps them in: a second texture is created, the first is deleted, and the draw of that same
    // frame already uses the new id.
    provider.textures["orbin/art"] = PatternPixels(2, 2, 4, false);
    ASSERT_TRUE(Frame(renderer, list));
    ASSERT_EQ(backend.created.size(), 2u);
    EXPECT_EQ(backend.deleted, (std::vector<std::uint32_t>{backend.created[0].id}));
    EXPECT_EQ(backend.draws.back().textureId, backend.created[1].id);
    ASSERT_TRUE(Frame(renderer, list));
    EXPECT_EQ(provider.resolves["orbin/art"], 4) << "settled: no more provider calls";
}

TEST(OrbinUiRastelRendererTest, RevisionsReRequestWithoutReleasingAndAProviderChangeReleasesAll) {
    RecordingUiRenderBackend backend;
    TableUiTextureProvider provider;
    provider.textures["orbin/a"] = PatternPixels(1, 1, 1);
    OrbinUiRastelRenderer renderer(backend, &provider);
    const std::vector<UiPrimitive> list = {Textured("orbin/a")};
    ASSERT_TRUE(Frame(renderer, list));

    // A changed revision makes resident keys eligible again even though the pixels are the same as
    // before.
    provider.revision = 5;
    std::vector<PreparedUiTexture> prepared = renderer.PrepareTextures(list);
    EXPECT_EQ(prepared.size(), 1u);
    // Preparing must not touch the backend, since it runs on a different thread from rendering in
    // the session.
    EXPECT_TRUE(backend.deleted.empty()) << "the resident texture stays until its replacement is staged";
    ASSERT_TRUE(renderer.Render(list, 640, 480, OrbinUiCanvasMode::Wide, std::move(prepared), nullptr));
    EXPECT_EQ(backend.deleted.size(), 1u);
    EXPECT_EQ(backend.created.size(), 2u);
    // The new revision has been taken over, so each key is requested once per change and not on
    // every later frame.
    EXPECT_TRUE(renderer.PrepareTextures(list).empty());

    TableUiTextureProvider other;
    other.textures["orbin/a"] = PatternPixels(1, 1, 2);
    // Setting the current provider again must keep the cache. If it released everything, each
    // redundant call would cost a new upload of all textures.
    renderer.SetTextureProvider(&provider);
    EXPECT_EQ(backend.deleted.size(), 1u) << "the same provider changes nothing";
    // A different provider may hold other pixels under the same keys, so the resident texture is
    // deleted at once, without waiting for a replacement. The first id in the list was already
    // deleted by the revision change.
    renderer.SetTextureProvider(&other);
    EXPECT_EQ(backend.deleted, (std::vector<std::uint32_t>{backend.created[0].id, backend.created[1].id}));
    ASSERT_TRUE(Frame(renderer, list));
    EXPECT_EQ(other.totalResolves, 1);
    EXPECT_EQ(backend.created.size(), 3u);

    renderer.Release();
    EXPECT_EQ(backend.deleted.size(), 3u);
    // Release forgets which keys were requested as well as deleting the textures. If it kept them,
    // the textures would be gone and nothing would ask for them again.
    EXPECT_EQ(renderer.PrepareTextures(list).size(), 1u) << "after Release every key is requested again";
}

TEST(OrbinUiRastelRendererTest, AnUnpreparedTextureFailsOnceAndIsSkippedQuietlyWhileTheRestDraws) {
    RecordingUiRenderBackend backend;
    TableUiTextureProvider provider;
    OrbinUiRastelRenderer renderer(backend, &provider);
    const std::vector<UiPrimitive> list = {Solid(0, 0, 1, 1), Textured("orbin/never"), Solid(0, 0, 1, 1)};
    std::string error;
    // Calling Render with an empty prepared list skips the preparation step. The textured
    // primitive is left out and reported, and the two solid ones around it are still drawn.
    EXPECT_FALSE(renderer.Render(list, 640, 480, OrbinUiCanvasMode::Wide, {}, &error));
    EXPECT_EQ(error, "UI texture was not prepared before rendering");
    EXPECT_EQ(renderer.LastRenderFailure(), OrbinUiRenderFailure::Texture);
    ASSERT_EQ(renderer.LastTextureFailures().size(), 1u);
    EXPECT_EQ(renderer.LastTextureFailures()[0].key, "orbin/never");
    EXPECT_EQ(backend.draws.size(), 2u);
    EXPECT_EQ(renderer.Stats().missing_textures, 1u);

    // The error text is cleared first so that the check below can tell a silent second failure
    // from text left over from the first.
    error.clear();
    // The key is remembered as failed: the frame still returns false with the Texture kind, but it
    // adds no message, no failure entry and no count. Draws add up over both frames, hence four.
    EXPECT_FALSE(renderer.Render(list, 640, 480, OrbinUiCanvasMode::Wide, {}, &error));
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(renderer.LastTextureFailures().empty());
    EXPECT_EQ(renderer.LastRenderFailure(), OrbinUiRenderFailure::Texture);
    EXPECT_EQ(backend.draws.size(), 4u);
    EXPECT_EQ(renderer.Stats().missing_textures, 1u);
}

TEST(OrbinUiRastelRendererTest, InvalidMissingAndRefusedTexturesCountAndSayWhy) {
    // The last three numbers are the expected counters: missing, invalid and native failures.
    struct Case {
        const char* name;
        bool withProvider;
        wexor::ui::UiTexturePixels pixels;
        bool present;
        bool uploadFails;
        const char* error;
        std::uint64_t missing, invalid, nativeFailures;
    };
    // A 2x2 texture needs 2 * 2 * 4 = 16 bytes, and dropping one leaves 15, so its size no longer
    // matches its dimensions.
    wexor::ui::UiTexturePixels truncated = PatternPixels(2, 2, 0);
    truncated.rgba.pop_back();
    // Having no provider counts as missing, while a failed resolve, a bad payload and a refused
    // upload count as invalid. The refused upload is not a native failure, because the provider
    // did deliver valid pixels. The "provider fails" row works by leaving the key out of the
    // table.
    const Case cases[] = {
        {"no provider", false, {}, false, false, "UI texture provider is unavailable", 1, 0, 0},
        {"provider fails", true, {}, false, false, "no such texture", 0, 1, 1},
        {"truncated payload", true, truncated, true, false, "UI texture payload is invalid", 0, 1, 1},
        {"zero width", true, PatternPixels(0, 2, 0), true, false, "UI texture payload is invalid", 0, 1, 1},
        {"upload refused", true, PatternPixels(1, 1, 0), true, true, "upload refused", 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingUiRenderBackend backend;
        backend.uploadFails = c.uploadFails;
        TableUiTextureProvider provider;
        if (c.present) {
            provider.textures["wexor/x"] = c.pixels;
        }
        OrbinUiRastelRenderer renderer(backend, c.withProvider ? &provider : nullptr);
        std::string error;
        // One bad texture makes the whole frame return false, yet the solid primitive after it is
        // drawn, so callers cannot read false as an empty screen.
        EXPECT_FALSE(Frame(renderer, {Textured("wexor/x"), Solid(0, 0, 1, 1)}, &error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(renderer.LastRenderFailure(), OrbinUiRenderFailure::Texture);
        EXPECT_EQ(backend.draws.size(), 1u);
        EXPECT_EQ(renderer.Stats().missing_textures, c.missing);
        EXPECT_EQ(renderer.Stats().invalid_textures, c.invalid);
        EXPECT_EQ(renderer.Stats().native_texture_failures, c.nativeFailures);
        // Not retried: the next frame neither asks the provider nor uploads.
        const int resolves = provider.totalResolves;
        // The backend records other calls as well, so this marks where the next frame starts, and
        // only "Create" entries after it are counted.
        const std::size_t creates = backend.calls.size();
        error.clear();
        EXPECT_FALSE(Frame(renderer, {Textured("wexor/x")}, &error));
        EXPECT_EQ(provider.totalResolves, resolves);
        EXPECT_EQ(
            std::count(backend.calls.begin() + static_cast<std::ptrdiff_t>(creates), backend.calls.end(), "Create"), 0);
    }
}

// Unlike a texture failure, a refused overlay or draw stops the frame at that point. A refused
// overlay means no draw is attempted at all.
TEST(OrbinUiRastelRendererTest, AFailedOverlayOrDrawEndsTheFrameAndSaysSo) {
    RecordingUiRenderBackend backend;
    backend.overlayFails = true;
    OrbinUiRastelRenderer renderer(backend, nullptr);
    const std::vector<UiPrimitive> list = {Solid(0, 0, 1, 1), Solid(0, 0, 1, 1), Solid(0, 0, 1, 1)};
    std::string error;
    EXPECT_FALSE(Frame(renderer, list, &error));
    EXPECT_EQ(error, "overlay refused");
    EXPECT_EQ(renderer.LastRenderFailure(), OrbinUiRenderFailure::Overlay);
    EXPECT_TRUE(wexor::ui::IsFatalOrbinUiRenderFailure(renderer.LastRenderFailure()));
    EXPECT_TRUE(backend.draws.empty());

    backend.overlayFails = false;
    // The second draw is refused. The backend records the attempt, so it holds two draws, but only
    // the first counts as drawn.
    backend.drawFailsAt = 2;
    EXPECT_FALSE(Frame(renderer, list, &error));
    EXPECT_EQ(error, "draw refused");
    EXPECT_EQ(renderer.LastRenderFailure(), OrbinUiRenderFailure::Draw);
    EXPECT_EQ(backend.draws.size(), 2u) << "the third primitive is not drawn";
    EXPECT_EQ(renderer.Stats().primitives_drawn, 1u);

    // The failure kind belongs to the latest frame: a frame that succeeds sets it back to None, so
    // an earlier draw failure does not stick.
    EXPECT_TRUE(Frame(renderer, list, &error));
    EXPECT_EQ(renderer.LastRenderFailure(), OrbinUiRenderFailure::None);
    // A texture failure is not fatal because the rest of the frame is still drawn, whereas the
    // overlay failure above is.
    EXPECT_FALSE(wexor::ui::IsFatalOrbinUiRenderFailure(OrbinUiRenderFailure::Texture));
}

TEST(OrbinUiRastelRendererTest, TheFailureLogWritesEachKeyOnceWithItsBytesEscaped) {
    wexor::ui::OrbinUiTextureFailureLog log;
    std::FILE* out = std::tmpfile();
    // The check is fatal because the stream is used right away, and std::tmpfile returns null when
    // it cannot create a file.
    ASSERT_NE(out, nullptr);
    const std::vector<wexor::ui::OrbinUiTextureFailure> first = {{"wexor/a\n", "bad"}, {"orbin/b", "gone"}};
    // Log returns how many lines it wrote: two new keys here, none when the same failures come
    // again, and one for the later new key. The log remembers keys between calls.
    EXPECT_EQ(log.Log(first, "ui: ", out), 2u);
    EXPECT_EQ(log.Log(first, "ui: ", out), 0u);
    EXPECT_EQ(log.Log(std::vector<wexor::ui::OrbinUiTextureFailure>{{"orbin/c", "x"}}, "ui: ", out), 1u);
    // The stream was last written to, and C requires a reposition or a flush before it may be
    // read.
    std::rewind(out);
    // The buffer is larger than the expected text, so extra output would show up in the
    // comparison; the resize then trims it to the bytes actually read.
    std::string text(256, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out));
    std::fclose(out);
    // The newline inside the first key comes out as the four characters \x0A, so a key cannot
    // break the log into extra lines.
    EXPECT_EQ(text,
              "ui: UI texture wexor/a\\x0A skipped: bad\nui: UI texture orbin/b skipped: gone\n"
              "ui: UI texture orbin/c skipped: x\n");
}

TEST(OrbinUiRastelRendererTest, TheTexturePathTableAnswersItsEighteenNamesOnly) {
    const char* names[] = {"orbin/file_select/title/select_file",
                           "orbin/file_select/file_1",
                           "orbin/file_select/file_2",
                           "orbin/file_select/file_3",
                           "orbin/file_select/name_box",
                           "orbin/file_select/copy",
                           "orbin/file_select/erase",
                           "orbin/file_select/options",
                           "orbin/file_select/highlight",
                           "orbin/name_entry/title/name",
                           "orbin/name_entry/backspace",
                           "orbin/name_entry/end",
                           "orbin/name_entry/highlight/character",
                           "orbin/name_entry/highlight/medium",
                           "orbin/name_entry/highlight/small",
                           "orbin/name_entry/confirm/prompt",
                           "orbin/name_entry/confirm/yes",
                           "orbin/name_entry/confirm/quit"};
    std::vector<std::string_view> paths;
    for (const char* name : names) {
        // The returned views are kept until the end of the test, so the table's strings have to
        // outlive the call.
        const std::string_view path = wexor::ui::ResolveOrbinUiTexturePath(name);
        EXPECT_TRUE(path.starts_with("__VRS__textures/title_static/")) << name;
        paths.push_back(path);
    }
    // std::unique compares neighbours only, so the paths are sorted first. If it then finds
    // nothing to remove, no two names share a path.
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(std::unique(paths.begin(), paths.end()), paths.end());
    // A leading part of known names gets an empty view, as does the empty name, so the lookup
    // takes whole names and reports an unknown one by an empty result.
    EXPECT_TRUE(wexor::ui::ResolveOrbinUiTexturePath("orbin/file_select").empty());
    EXPECT_TRUE(wexor::ui::ResolveOrbinUiTexturePath("").empty());
}

}  // namespace
