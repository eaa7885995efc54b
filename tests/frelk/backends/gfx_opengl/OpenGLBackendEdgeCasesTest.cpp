// The OpenGL rendering API's edge cases on llvmpipe, one row per case.
#include <GL/glew.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/backends/gfx_opengl/support/OpenGLBackendFixture.h"
#include "tests/frelk/support/CombinerIds.h"

namespace wexor::test::opengl {
namespace {

using namespace wexor::test::combiner;

// Colour and alpha both input 1: the pixel is the vertex's input.
const std::uint64_t kInputColour = Cycle(0, {0, 0, 0, 1, 0, 0, 0, 1});

// The check gets the fixture as its base type; rows that need the drawing helpers cast it down to
// the class below.
struct EdgeCase {
    const char* name;
    std::function<void(OpenGLBackendTest&, Frelk::GfxRenderingAPIOGL&)> check;
};

class OpenGLBackendEdge_llvmpipe : public OpenGLBackendTest {
public:
    // The rows run in order on one fixture and one backend, so bound targets, depth state and even
    // a shutdown carry over to the next row. A failed ASSERT returns only from its own lambda, so
    // the later rows still run.
    void Run(const std::vector<EdgeCase>& cases) {
        for (const EdgeCase& c : cases) {
            SCOPED_TRACE(c.name);
            c.check(*this, Backend());
        }
    }
    using OpenGLBackendTest::FullScreen;
    using OpenGLBackendTest::ReadBack;
    using OpenGLBackendTest::Target;
};

// Three vertices of eight floats: a position of four, then input 1 as black with alpha 1. This is
// the vertex size of kInputColour together with kAlpha, so a program with other inputs needs other
// data.
std::vector<float> Triangle() {
    return {-1, -1, 0, 1, 0, 0, 0, 1, 1, -1, 0, 1, 0, 0, 0, 1, -1, 1, 0, 1, 0, 0, 0, 1};
}

TEST_F(OpenGLBackendEdge_llvmpipe, ThePartsEdgeCases) {
    Run({
        {"a mip level 0 is refused and nothing uploaded",
         [](OpenGLBackendTest&, Frelk::GfxRenderingAPIOGL& api) {
             const unsigned int texture = api.NewTexture();
             api.SelectTexture(0, texture);
             const std::uint8_t texel[4] = {1, 2, 3, 4};
             EXPECT_FALSE(api.UploadTextureMipLevel(0, texel, 1, 1));
             // Level 0 still holds the white texel every new texture starts with.
             GLint width = -1;
             // The GL queries read whatever texture is bound to the active unit, so they rely on
             // SelectTexture having left the new texture there.
             glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
             EXPECT_EQ(width, 1);
             std::uint8_t level0[4] = {};
             glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, level0);
             EXPECT_EQ(std::vector<std::uint8_t>(level0, level0 + 4), (std::vector<std::uint8_t>{255, 255, 255, 255}));
             EXPECT_TRUE(api.UploadTextureMipLevel(1, texel, 1, 1));
             glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &width);
             EXPECT_EQ(width, 1);
         }},
        {"a zero key draws nothing",
         [](OpenGLBackendTest&, Frelk::GfxRenderingAPIOGL& api) {
             // A usable program is loaded first, so the refusal below can only come from the key.
             api.CreateAndLoadNewShader(kInputColour, kAlpha);
             const std::vector<float> vertices = Triangle();
             EXPECT_FALSE(api.DrawTrianglesCached(0, 1, vertices.data(), vertices.size(), 1));
             EXPECT_EQ(api.CachedVertexBufferCount(), 0u);
         }},
        {"the 1025th key evicts the entry drawn least recently",
         [](OpenGLBackendTest&, Frelk::GfxRenderingAPIOGL& api) {
             api.CreateAndLoadNewShader(kInputColour, kAlpha);
             const std::vector<float> vertices = Triangle();
             // StartFrame separates the draws: key 1 belongs to the first frame, keys 2 to 1024 to
             // the second. Key 1 is then the oldest entry whether age is counted by frame or by
             // draw.
             api.StartFrame();
             ASSERT_TRUE(api.DrawTrianglesCached(1, 1, vertices.data(), vertices.size(), 1));
             api.StartFrame();
             for (unsigned long long key = 2; key <= 1024; ++key) {
                 ASSERT_TRUE(api.DrawTrianglesCached(key, 1, vertices.data(), vertices.size(), 1));
             }
             api.StartFrame();
             // Drawing a key that is already cached adds no entry, so the count stays at 1024 and
             // the cache is exactly full.
             ASSERT_TRUE(api.DrawTrianglesCached(2, 1, vertices.data(), vertices.size(), 1));
             EXPECT_EQ(api.CachedVertexBufferCount(), 1024u);
             // One entry goes for the one that comes in, so the count holds at 1024 while key 1
             // disappears.
             ASSERT_TRUE(api.DrawTrianglesCached(1025, 1, vertices.data(), vertices.size(), 1));
             EXPECT_EQ(api.CachedVertexBufferCount(), 1024u);
             EXPECT_FALSE(api.HasCachedVertexBuffer(1));
             EXPECT_TRUE(api.HasCachedVertexBuffer(2));
             EXPECT_TRUE(api.HasCachedVertexBuffer(1025));
         }},
        {"width 0 is stored as 1, msaa 8 as the device's largest",
         [](OpenGLBackendTest& test, Frelk::GfxRenderingAPIOGL& api) {
             // The lambdas are not members, so they reach the fixture's helpers through the using
             // declarations of this class. The cast is valid because Run passes its own object.
             auto& self = static_cast<OpenGLBackendEdge_llvmpipe&>(test);
             const int fb = self.Target(0, 16, 8);
             EXPECT_EQ(api.Framebuffers()[fb].width, 1u);
             EXPECT_EQ(api.Framebuffers()[fb].msaa_level, 4u) << "llvmpipe's GL_MAX_SAMPLES";
             EXPECT_EQ(api.MaxMsaaLevel(), 4);
             GLint samples = 0;
             // Asks GL for the sample count of the real renderbuffer, so the clamp is proved on
             // the storage and not just in the record.
             glBindRenderbuffer(GL_RENDERBUFFER, api.Framebuffers()[fb].color_msaa_renderbuffer);
             glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_SAMPLES, &samples);
             EXPECT_EQ(samples, 4);
         }},
        {"the three R32UI refusals change nothing",
         [](OpenGLBackendTest& test, Frelk::GfxRenderingAPIOGL& api) {
             auto& self = static_cast<OpenGLBackendEdge_llvmpipe&>(test);
             const int fb = self.Target(8, 8);
             // A copy, not a reference, so it keeps the values from before the calls.
             const Frelk::FramebufferOGL before = api.Framebuffers()[fb];
             const auto r32 = Frelk::GfxFramebufferColorFormat::R32Uint;
             // Each of the three calls differs from the accepted one below in a single point:
             // framebuffer 0, then two samples, then the second flag after the sample count set to
             // false.
             EXPECT_FALSE(api.UpdateFramebufferParametersWithColorFormat(0, 8, 8, 1, true, true, true, false, r32));
             EXPECT_FALSE(api.UpdateFramebufferParametersWithColorFormat(fb, 8, 8, 2, true, true, true, false, r32));
             EXPECT_FALSE(api.UpdateFramebufferParametersWithColorFormat(fb, 8, 8, 1, true, false, true, false, r32));
             EXPECT_FALSE(api.Framebuffers()[0].is_r32ui);
             EXPECT_FALSE(api.Framebuffers()[fb].is_r32ui);
             EXPECT_EQ(api.Framebuffers()[fb].width, before.width);
             // The same request without any of those differences succeeds, which shows that the
             // refusals came from them.
             EXPECT_TRUE(api.UpdateFramebufferParametersWithColorFormat(fb, 8, 8, 1, true, true, true, false, r32));
             EXPECT_TRUE(api.Framebuffers()[fb].is_r32ui);
         }},
        {"one point on an MSAA target reads through the scratch row",
         [](OpenGLBackendTest& test, Frelk::GfxRenderingAPIOGL& api) {
             auto& self = static_cast<OpenGLBackendEdge_llvmpipe&>(test);
             const int fb = self.Target(16, 16, 4, false);
             api.SetClearColor(0, 0, 0, 1);
             api.ClearFramebuffer(true, true);
             api.CreateAndLoadNewShader(kInputColour, kAlpha);
             // Depth writing has to be on, or the draw would leave the cleared depth behind. It is
             // switched off again at the end for the rows that follow.
             api.SetDepthTestAndMask(true, true);
             self.FullScreen({1, 1, 1, 1}, 0.5f);  // window depth 0.75
             const Frelk::GfxPixelDepthMap depths = api.GetPixelDepth(fb, {{3.0f, 4.0f}});
             ASSERT_EQ(depths.size(), 1u);
             // 0.75 * 65535 is about 49151; the tolerance of 8 leaves room for rounding and for
             // the two low bits, which the next check requires to be zero.
             EXPECT_NEAR(depths.at({3.0f, 4.0f}), 0.75 * 65535.0, 8.0);
             EXPECT_EQ(depths.at({3.0f, 4.0f}) & 3, 0);
             api.SetDepthTestAndMask(false, false);
         }},
        {"after Shutdown every completion is refused and none is taken",
         [](OpenGLBackendTest&, Frelk::GfxRenderingAPIOGL& api) {
             std::string error;
             // Identity 0 is refused even while the backend is running, with the same message a
             // valid identity gets after Shutdown.
             EXPECT_FALSE(api.QueuePicaCompletion(0, &error));
             EXPECT_EQ(error, "PICA completion identity is invalid");
             EXPECT_TRUE(api.QueuePicaCompletion(7, nullptr));
             EXPECT_TRUE(api.QueuePicaCompletion(9, nullptr));
             EXPECT_EQ(api.TakePicaCompletions(), (std::vector<unsigned long long>{7, 9}));
             // Left untaken on purpose: the empty list after Shutdown shows that waiting
             // completions are dropped too.
             EXPECT_TRUE(api.QueuePicaCompletion(11, nullptr));
             api.Shutdown();
             // Cleared so that the message checked next must come from the next call and not from
             // the earlier refusal.
             error.clear();
             EXPECT_FALSE(api.QueuePicaCompletion(12, &error));
             EXPECT_EQ(error, "PICA completion identity is invalid");
             EXPECT_TRUE(api.TakePicaCompletions().empty());
             error.clear();
             EXPECT_FALSE(api.ResetPicaState(&error));
             EXPECT_EQ(error, "PICA OpenGL backend is not initialized");
         }},
        {"the two read-back pixels",
         [](OpenGLBackendTest& test, Frelk::GfxRenderingAPIOGL& api) {
             auto& self = static_cast<OpenGLBackendEdge_llvmpipe&>(test);
             // Goes back to the window's framebuffer with a viewport set by hand, because earlier
             // rows left targets of their own bound.
             api.StartDrawToFramebuffer(0, 1.0f);
             api.SetViewport(0, 0, 64, 48);
             api.CreateAndLoadNewShader(kInputColour, kAlpha);
             api.SetUseAlpha(false);
             self.FullScreen({1.0f, 1.0f, 1.0f, 0.0f});
             // White fills the three 5-bit fields and alpha 0 leaves bit 0 clear, which gives
             // 0xFFFE.
             EXPECT_EQ(self.ReadBack(0, 2, 2), (std::vector<std::uint16_t>(4, 0xFFFE)));
             self.FullScreen({8.0f / 255.0f, 8.0f / 255.0f, 8.0f / 255.0f, 1.0f / 255.0f});
             // 8 >> 3 is 1 in each channel: 0x0800 + 0x0040 + 0x0002 is 0x0842, and an alpha of
             // 1/255 already sets bit 0, which gives 0x0843.
             EXPECT_EQ(self.ReadBack(0, 2, 2), (std::vector<std::uint16_t>(4, 0x0843)));
         }},
    });
}

}  // namespace
}  // namespace wexor::test::opengl
