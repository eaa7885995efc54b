// The UI backend over the renderer host's recording rendering API: the overlay preparation with and
// without a title-render-backend side, the y inversion, texture creation with the UI sampler and its
// refusal, the three shader identities with their cache, and the vertex buffers of both layouts.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/interfaces/TitleRenderBackend.h"
#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "game/ui/render/RastelUiRenderBackend.h"
#include "tests/frelk/support/RecordingGfxRenderingAPI.h"

namespace {

using Wexor::Renderer::UiOverlayVertex;
using wexor::test::CallText;
using wexor::ui::RastelUiRenderBackend;

// The recording API with the optional slots the UI backend uses recorded too, and a title side.
class UiRecordingApi : public wexor::test::RecordingGfxRenderingAPI, public Frelk::Wexor::TitleRenderBackend {
public:
    // These three flags are the answers a test can turn to a refusal. They may change between two
    // calls on the same object, so a failure can be checked right after a success with the same
    // backend.
    bool samplerAccepted = true;
    bool overlayAccepted = true;
    bool shadersBuild = true;
    // One entry per DrawTriangles call, oldest first. The floats are copied, so a test can still
    // compare the vertex data after the draw has returned.
    std::vector<std::vector<float>> buffers;

    bool SetNativeSamplerParameters(int tile, const Frelk::RendererDuomar::NativeSamplerState& s) override {
        // The call is logged before the answer is given, so a refused sampler shows up in the log
        // as well.
        calls.push_back(CallText("SetNativeSamplerParameters", tile, s.min_filter, s.mag_filter, s.wrap_s, s.wrap_t,
                                 s.lod_bias, s.max_level));
        return samplerAccepted;
    }
    bool SetNativeCullMode(Frelk::RendererDuomar::NativeCullMode mode) override {
        calls.push_back(CallText("SetNativeCullMode", mode));
        return true;
    }
    bool SetWexorNativeTransform(const float* m) override {
        bool identity = true;
        // The entries at 0, 5, 10 and 15 are the diagonal of a 4 by 4 matrix, hence i % 5. The
        // matrix is reduced to one word in the log, so tests compare text instead of sixteen
        // floats.
        for (int i = 0; i < 16; ++i) {
            identity = identity && m[i] == (i % 5 == 0 ? 1.0f : 0.0f);
        }
        calls.push_back(CallText("SetWexorNativeTransform", std::string(identity ? "identity" : "other")));
        return true;
    }
    Frelk::ShaderProgram* CreateAndLoadNewShader(unsigned long long id0, unsigned long long id1) override {
        // The base class runs first, so the request is recorded even when the answer is null.
        Frelk::ShaderProgram* made = RecordingGfxRenderingAPI::CreateAndLoadNewShader(id0, id1);
        return shadersBuild ? made : nullptr;
    }
    void DrawTriangles(float* buffer, unsigned long length, unsigned long triangles) override {
        // The length counts floats, not vertices or bytes: six vertices of 8 floats arrive as 48.
        buffers.emplace_back(buffer, buffer + length);
        RecordingGfxRenderingAPI::DrawTriangles(buffer, length, triangles);
    }

    // This size differs from the rectangles the tests pass in, so an expected viewport of 1800 by
    // 1080 can come from the caller's argument alone.
    std::pair<std::uint32_t, std::uint32_t> OverlayOutputSize() const override { return {640, 480}; }
    bool PrepareOverlay(std::string* error) override {
        calls.push_back("PrepareOverlay");
        if (!overlayAccepted && error != nullptr) {
            *error = "no active frame";
        }
        return overlayAccepted;
    }
    // This and the other title functions below leave no entry in the log, so the expected call
    // lists say nothing about them.
    bool ApplyPresentationSettings(const Frelk::Wexor::TitlePresentationSettingsView&, std::string*) override {
        return true;
    }
    void SetPresentationSettingsHeld(bool) override {}
    bool PublishSceneView(const Frelk::Wexor::TitleSceneViewSubmission&) override { return true; }
    bool ResetTitleState(std::string*) override { return true; }
};

// Two triangles' worth of vertices with distinct values.
std::vector<UiOverlayVertex> Six() {
    std::vector<UiOverlayVertex> vertices;
    for (int i = 0; i < 6; ++i) {
        const float f = static_cast<float>(i);
        // Vertex 1 becomes {1, -1, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6}. The draw test reads that one
        // back, because the first four values of vertex 0 are all zero and would hide a swapped
        // field.
        vertices.push_back({f, -f, 0.1f * f, 0.2f * f, 0.3f, 0.4f, 0.5f, 0.6f});
    }
    return vertices;
}

TEST(RastelUiRenderBackendTest, TheOverlayGoesThroughTheTitleSideThenSetsViewportScissorAndState) {
    UiRecordingApi api;
    RastelUiRenderBackend backend(api);
    std::string error;
    ASSERT_TRUE(backend.PrepareUiOverlay({60, 0, 1800, 1080}, &error));
    // The whole list is compared, so an extra, lost or reordered call fails. The title side comes
    // first, before any state is set.
    EXPECT_EQ(api.calls,
              (std::vector<std::string>{"PrepareOverlay", "SetViewport(60,0,1800,1080)", "SetScissor(60,0,1800,1080)",
                                        "SetDepthTestAndMask(false,false)", "SetZmodeDecal(false)",
                                        "SetNativeCullMode(0)", "SetUseAlpha(true)"}));
    api.calls.clear();
    api.overlayAccepted = false;
    EXPECT_FALSE(backend.PrepareUiOverlay({0, 0, 1, 1}, &error));
    EXPECT_EQ(error, "no active frame");
    // After a refusal the list ends with PrepareOverlay: no viewport, scissor or depth state was
    // touched for a frame that cannot be drawn.
    EXPECT_EQ(api.calls, (std::vector<std::string>{"PrepareOverlay"}));

    // A plain rendering API has no title side: the state alone.
    wexor::test::RecordingGfxRenderingAPI plain;
    RastelUiRenderBackend plainBackend(plain);
    EXPECT_TRUE(plainBackend.PrepareUiOverlay({1, 2, 3, 4}, &error));
    // The first entry is already the viewport, which shows that nothing was asked of a title side
    // before it.
    EXPECT_EQ(plain.calls.front(), "SetViewport(1,2,3,4)");
}

TEST(RastelUiRenderBackendTest, YInversionIsTheSecondClipParameter) {
    UiRecordingApi api;
    RastelUiRenderBackend backend(api);
    for (const bool inverted : {false, true}) {
        // The first value stays true in both passes, so a backend that read it instead of the
        // second would fail when inverted is false.
        api.script.clip_parameters = {true, inverted};
        EXPECT_EQ(backend.IsUiFramebufferYInverted(), inverted);
    }
}

TEST(RastelUiRenderBackendTest, TexturesAreCreatedWithTheUiSamplerAndARefusalDeletesThem) {
    UiRecordingApi api;
    // The first texture created gets id 7 and the next one 8, which is why the refused texture
    // further down is deleted as 8.
    api.script.next_texture_id = 7;
    RastelUiRenderBackend backend(api);
    const std::vector<std::uint8_t> rgba(2 * 3 * 4, 0x80);
    std::string error;
    EXPECT_EQ(backend.CreateUiTexture(rgba, 2, 3, &error), 7u);
    const std::string sampler = CallText("SetNativeSamplerParameters", 0, std::uint8_t{1}, std::uint8_t{1},
                                         std::uint8_t{0}, std::uint8_t{0}, 0.0f, 0u);
    // An assertion that stops the test, because the lines below index entries 0 to 3. The order
    // matters too: the new texture is selected on tile 0 before its sampler and its pixels are
    // set.
    ASSERT_EQ(api.calls.size(), 4u);
    EXPECT_EQ(api.calls[0], "NewTexture()");
    EXPECT_EQ(api.calls[1], "SelectTexture(0,7)");
    EXPECT_EQ(api.calls[2], sampler);
    // Just the start and the size at the end are compared; what stands between them in the
    // recorded text is left open.
    EXPECT_TRUE(api.calls[3].starts_with("UploadTexture(")) << api.calls[3];
    EXPECT_TRUE(api.calls[3].ends_with(",2,3)")) << api.calls[3];

    api.calls.clear();
    api.samplerAccepted = false;
    EXPECT_EQ(backend.CreateUiTexture(rgba, 2, 3, &error), 0u);
    EXPECT_EQ(error, "renderer does not support the native UI sampler contract");
    // The texture existed before its sampler was refused. Deleting it as the last step keeps the
    // id from leaking, since the caller gets 0 and could not delete it later.
    EXPECT_EQ(api.calls.back(), "DeleteTexture(8)");

    // A width of 0, a height of 0, then one byte less and one byte more than the 2 * 3 * 4 = 24
    // bytes needed. The size must match exactly; a longer payload is refused too.
    for (const auto& [w, h, bytes] : {std::tuple{0, 3, 0}, {2, 0, 0}, {2, 3, 23}, {2, 3, 25}}) {
        api.calls.clear();
        error.clear();
        const std::vector<std::uint8_t> payload(static_cast<std::size_t>(bytes));
        EXPECT_EQ(
            backend.CreateUiTexture(payload, static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), &error), 0u);
        EXPECT_EQ(error, "UI texture upload payload is invalid");
        // The payload is checked before a texture is made, so there is nothing to delete on this
        // path.
        EXPECT_TRUE(api.calls.empty());
    }

    api.calls.clear();
    // Id 0 means no texture and makes no API call. Id 9 was not created by this backend and is
    // still passed on, so ownership is left to the caller.
    backend.DeleteUiTexture(0);
    backend.DeleteUiTexture(9);
    EXPECT_EQ(api.calls, (std::vector<std::string>{"DeleteTexture(9)"}));
}

TEST(RastelUiRenderBackendTest, DrawsUseTheThreeUiShadersOnceEachAndPackEightOrTenFloats) {
    UiRecordingApi api;
    RastelUiRenderBackend backend(api);
    const std::vector<UiOverlayVertex> six = Six();
    std::string error;
    const unsigned long long saturatedId1 = wexor::ui::OrbinUiShaderId1() | 0x1FFFC0000ull;
    // Pins the id as a literal, so a change to the base id shows here and not as a puzzling text
    // mismatch in the saturated draws below.
    ASSERT_EQ(saturatedId1, 0x1FFFC0001ull);

    ASSERT_TRUE(backend.DrawUiTriangles(six, 0, &error));
    // With texture 0 the lookup is the first call: no texture is selected and no sampler is set.
    // The lookup misses, so the program is created and then loaded.
    EXPECT_EQ(api.calls[0], CallText("LookupShader", 0x10001000ull, 1ull));
    EXPECT_EQ(api.calls[1], CallText("CreateAndLoadNewShader", 0x10001000ull, 1ull));
    EXPECT_TRUE(api.calls[2].starts_with("LoadShader("));
    EXPECT_EQ(api.calls[3], "SetWexorNativeTransform(identity)");
    EXPECT_TRUE(api.calls[4].starts_with("DrawTriangles(")) << api.calls[4];
    EXPECT_TRUE(api.calls[4].ends_with(",48,2)")) << api.calls[4];
    ASSERT_EQ(api.buffers.back().size(), 48u);
    // Floats 8 to 15 are vertex 1. Its 0.1 and 0.2 are left out of this layout, and the constants
    // 0 and 1 follow the position.
    EXPECT_EQ(std::vector<float>(api.buffers.back().begin() + 8, api.buffers.back().begin() + 16),
              (std::vector<float>{1, -1, 0, 1, 0.3f, 0.4f, 0.5f, 0.6f}));

    api.calls.clear();
    ASSERT_TRUE(backend.DrawUiTriangles(six, 5, &error));
    // Texture and sampler come before the shader, so a refused sampler can end the draw before a
    // program is looked up.
    EXPECT_EQ(api.calls[0], "SelectTexture(0,5)");
    EXPECT_TRUE(api.calls[1].starts_with("SetNativeSamplerParameters(0,1,1,0,0"));
    EXPECT_EQ(api.calls[2], CallText("LookupShader", 0x01080108ull, 1ull));
    ASSERT_EQ(api.buffers.back().size(), 60u);
    // Vertex 1 now starts at float 10, since 60 floats are shared by six vertices. The 0.1 and 0.2
    // stand between the constants and the last four values.
    EXPECT_EQ(std::vector<float>(api.buffers.back().begin() + 10, api.buffers.back().begin() + 20),
              (std::vector<float>{1, -1, 0, 1, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}));

    api.calls.clear();
    ASSERT_TRUE(backend.DrawUiTrianglesSaturated(six, 5, &error));
    // The saturated draw differs from the plain textured one in the second id alone, and so needs
    // a program of its own.
    EXPECT_EQ(api.calls[2], CallText("LookupShader", 0x01080108ull, saturatedId1));
    EXPECT_EQ(api.calls[3], CallText("CreateAndLoadNewShader", 0x01080108ull, saturatedId1));

    // Every handle is cached: later draws look nothing up; an untextured saturated draw is a solid one.
    api.calls.clear();
    ASSERT_TRUE(backend.DrawUiTrianglesSaturated(six, 0, &error));
    ASSERT_TRUE(backend.DrawUiTriangles(six, 5, &error));
    ASSERT_TRUE(backend.DrawUiTrianglesSaturated(six, 5, &error));
    for (const std::string& call : api.calls) {
        EXPECT_FALSE(call.starts_with("LookupShader") || call.starts_with("CreateAndLoadNewShader")) << call;
    }
    // Three draws before the clear and three after it; buffers are not cleared with the calls.
    // Index 3 is the untextured saturated draw, and its 48 floats show the eight-float layout.
    EXPECT_EQ(api.buffers.size(), 6u);
    EXPECT_EQ(api.buffers[3].size(), 48u);

    // A second backend finds the programs the API already built.
    api.calls.clear();
    RastelUiRenderBackend second(api);
    ASSERT_TRUE(second.DrawUiTriangles(six, 0, &error));
    // The cache belongs to one backend, so a new one has to look the program up again. This time
    // the lookup succeeds and loading follows without a creation.
    EXPECT_EQ(api.calls[0], CallText("LookupShader", 0x10001000ull, 1ull));
    EXPECT_TRUE(api.calls[1].starts_with("LoadShader("));
}

TEST(RastelUiRenderBackendTest, BadTriangleListsRefusedSamplersAndMissingShadersFailTheDraw) {
    UiRecordingApi api;
    RastelUiRenderBackend backend(api);
    std::string error;
    // An empty list and two counts that are not multiples of three.
    for (const std::size_t count : {std::size_t{0}, std::size_t{4}, std::size_t{7}}) {
        const std::vector<UiOverlayVertex> vertices(count);
        error.clear();
        EXPECT_FALSE(backend.DrawUiTriangles(vertices, 0, &error)) << count;
        EXPECT_EQ(error, "UI draw has an invalid triangle list");
        EXPECT_FALSE(backend.DrawUiTrianglesSaturated(vertices, 3, &error)) << count;
    }
    // Both kinds of draw check the list before anything else, so not even texture 3 was selected.
    EXPECT_TRUE(api.calls.empty());

    api.samplerAccepted = false;
    EXPECT_FALSE(backend.DrawUiTriangles(Six(), 3, &error));
    EXPECT_EQ(error, "renderer does not support the native UI sampler contract");

    api.shadersBuild = false;
    // The sampler has to be accepted again, or the draw would stop there with the other message
    // and not reach the shader.
    api.samplerAccepted = true;
    EXPECT_FALSE(backend.DrawUiTriangles(Six(), 3, &error));
    EXPECT_EQ(error, "renderer could not create the UI shader");
    EXPECT_TRUE(api.buffers.empty());
    api.shadersBuild = true;
    // The same backend succeeds after its failed attempt, so a failed creation must not be kept as
    // the cached result.
    EXPECT_TRUE(backend.DrawUiTriangles(Six(), 3, &error)) << "an empty slot is tried again";
}

}  // namespace
