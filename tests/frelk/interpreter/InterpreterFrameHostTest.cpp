// The frame host over a recording rendering API: bring-up, framebuffers, the frame cycle, depth queries,
// the texture cache and the instance slot with its flat entry points.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frelk/interpreter/FrameHostFixture.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/Context.h"
#include "vuri/cvar/ConsoleVariable.h"

namespace wexor::test {
namespace {

using Calls = std::vector<std::string>;

// Init has to ask the API for its name before it opens the window, since the window takes that
// name as an argument, and the window has to exist before the API's own Init() runs. The shared
// call list is what makes this order visible across two objects. Before Init there is no current
// rendering API.
TEST_F(FrameHostTest, InitOpensTheWindowForTheApiThenStartsTheApiAndItsFramebuffers) {
    EXPECT_EQ(interpreter_->GetCurrentRenderingAPI(), nullptr);
    interpreter_->Init(&window_, &api_, "Velloru", true, 1280, 960, 10, 20);
    EXPECT_EQ(api_.calls, (Calls{"GetName()", "Window.Init(Velloru,Recording,true,1280,960,10,20)", "Init()",
                                 "UpdateFramebufferParameters(0,1280,960,1,false,true,true,true)",
                                 "CreateFramebuffer()", "CreateFramebuffer()"}));
    EXPECT_EQ(interpreter_->GetCurrentRenderingAPI(), &api_);
    // Ids follow creation order. Framebuffer 0 is the window's own and is updated without being
    // created, so the two CreateFramebuffer() calls give 1 to the game and 2 to the resolve
    // target. Later tests rely on these numbers.
    EXPECT_EQ(interpreter_->GameFramebufferId(), 1);
    EXPECT_EQ(interpreter_->ResolveFramebufferId(), 2);
    EXPECT_EQ(interpreter_->NativeDimensions(), (Frelk::XYWidthHeight{0, 0, 320, 240}));
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    interpreter_->GetCurDimensions(&width, &height);
    EXPECT_EQ(width, 1280u);
    EXPECT_EQ(height, 960u);
    EXPECT_EQ(interpreter_->MsaaLevel(), 1u);
    EXPECT_EQ(interpreter_->CurrentDimensions().internal_mul, 1.0f);
}

// The context has to be complete before Start(), because the two values are expected to take
// effect during Init. Each preparation step is asserted, since the following lines use the console
// variables without a further check.
TEST_F(FrameHostTest, InitTakesResolutionAndMsaaFromTheConsoleVariables) {
    vuri_test::TempDir home;
    setenv("VURI_HOME", home.Path().c_str(), 1);
    // An instance left over from earlier would carry its own settings, so it is dropped before a
    // new one is made under the temporary home.
    Vuri::Context::DestroyInstance();
    Vuri::Context* context = Vuri::Context::CreateUninitializedInstance("Test", "test", "settings.json");
    ASSERT_TRUE(context->InitConfiguration());
    ASSERT_TRUE(context->InitConsoleVariables());
    context->GetConsoleVariables()->SetFloat(".InternalResolution", 1.5f);
    context->GetConsoleVariables()->SetInteger(".MSAAValue", 4);
    Start();
    EXPECT_EQ(interpreter_->CurrentDimensions().internal_mul, 1.5f);
    EXPECT_EQ(interpreter_->MsaaLevel(), 4u);
    // The context is global state. Left in place, its scale of 1.5 and MSAA level of 4 would reach
    // later tests, which expect 1.0 and 1 after Init.
    Vuri::Context::DestroyInstance();
}

// A resizing framebuffer gets its requested size times render size over native size. At 1280 x 960
// over 320 x 240 the factor is 4, so 321 x 241 becomes 1284 x 964. The framebuffer created with 0
// as its fifth argument stays at 64 x 32 whatever the render size is.
TEST_F(FrameHostTest, ResizedFramebuffersFollowTheRenderSizeAndOthersKeepTheirs) {
    Start();
    EXPECT_EQ(interpreter_->CreateFrameBuffer(320, 240, 320, 240, 1, false), 3);
    EXPECT_EQ(interpreter_->CreateFrameBuffer(64, 32, 320, 240, 0, true), 4);
    EXPECT_EQ(interpreter_->CreateFrameBuffer(321, 241, 321, 241, 1, false), 5);
    EXPECT_EQ(TakeCalls(),
              (Calls{"CreateFramebuffer()", "UpdateFramebufferParameters(3,1280,960,1,true,true,true,true)",
                     "CreateFramebuffer()", "UpdateFramebufferParameters(4,64,32,1,true,true,true,true)",
                     "CreateFramebuffer()", "UpdateFramebufferParameters(5,1284,964,1,true,true,true,true)"}));
    // The requested and the applied size are equal here because this framebuffer does not resize.
    // For framebuffer 3 they would differ, 320 x 240 against 1280 x 960.
    EXPECT_EQ(interpreter_->Framebuffers().at(4), (Frelk::FBInfo{64, 32, 64, 32, 320, 240, false, true}));

    // The first frame finds every framebuffer already at its size.
    interpreter_->StartFrame();
    EXPECT_EQ(TakeCalls(), (Calls{"UpdateFramebufferParameters(1,1280,960,1,true,true,true,true)"}));

    // Halving the render size brings the factor down to 2, so 321 x 241 becomes 642 x 482.
    // Framebuffer 4 is missing from the expected calls because its size does not depend on the
    // factor. The game framebuffer comes last, after the resizing ones.
    interpreter_->CurrentDimensions().width = 640;
    interpreter_->CurrentDimensions().height = 480;
    interpreter_->StartFrame();
    EXPECT_EQ(TakeCalls(), (Calls{"UpdateFramebufferParameters(3,640,480,1,true,true,true,true)",
                                  "UpdateFramebufferParameters(5,642,482,1,true,true,true,true)",
                                  "UpdateFramebufferParameters(1,640,480,1,true,true,true,true)"}));
    EXPECT_EQ(interpreter_->CurrentDimensions().aspect_ratio, 640.0f / 480.0f);

    // Nothing changed: only the game framebuffer (and the resolve framebuffer above MSAA 1) is updated.
    interpreter_->SetMsaaLevel(4);
    // A new MSAA level alone does not touch framebuffers 3 and 5, as their sizes still match. The
    // game framebuffer takes the 4 samples, while the resolve target has the same size with a
    // single sample.
    interpreter_->StartFrame();
    EXPECT_EQ(TakeCalls(), (Calls{"UpdateFramebufferParameters(1,640,480,4,true,true,true,true)",
                                  "UpdateFramebufferParameters(2,640,480,1,false,false,false,false)"}));
}

// The aspect ratio is width over height, so a height of 0 would divide by zero. StartFrame raises
// the stored height to 1 first, and the ratio becomes 1280 / 1.
TEST_F(FrameHostTest, AZeroRenderHeightCountsAsOne) {
    Start();
    interpreter_->CurrentDimensions().height = 0;
    interpreter_->StartFrame();
    EXPECT_EQ(interpreter_->CurrentDimensions().height, 1u);
    EXPECT_EQ(interpreter_->CurrentDimensions().aspect_ratio, 1280.0f);
}

// RunGuiOnly has three outcomes: the game image is taken straight from framebuffer 1, it is
// resolved into framebuffer 2 and taken from there, or there is no game image because no frame was
// started. Only the last case spells out its calls in the table; for the other two the loop builds
// them.
TEST_F(FrameHostTest, AGuiOnlyFrameResolvesTheGameImageOnlyAboveMsaaOne) {
    struct Case {
        const char* name;
        std::uint32_t msaa;
        bool start_frame;  // renders into the game framebuffer
        Calls expected;
    };
    // With a game framebuffer both targets are cleared, first 1 and then 0. Framebuffer 0 is left
    // bound, so what follows is drawn to the window.
    const Calls frameStart{"UpdateFramebufferParameters(0,1280,960,1,false,true,true,false)",
                           "StartFrame()",
                           "StartDrawToFramebuffer(1,4)",
                           "ClearFramebuffer(true,true)",
                           "StartDrawToFramebuffer(0,1)",
                           "ClearFramebuffer(true,true)"};
    const Case cases[] = {
        {"MSAA 1", 1, true, {}},
        {"MSAA 4", 4, true, {}},
        // Before the first frame start the window's size is not known yet.
        {"no game framebuffer",
         1,
         false,
         {"UpdateFramebufferParameters(0,0,0,1,false,true,true,true)", "StartFrame()", "StartDrawToFramebuffer(0,4)",
          "ClearFramebuffer(true,true)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingGfxRenderingAPI api;
        // The texture handle only has to be a non-null pointer that can be recognised later, so
        // the API's own address serves.
        api.script.framebuffer_texture = &api;
        SharedLogWindow window(&api.calls);
        Frelk::Interpreter interpreter;
        interpreter.Init(&window, &api, "Velloru", false, 1280, 960, 0, 0);
        interpreter.SetMsaaLevel(c.msaa);
        if (c.start_frame) {
            interpreter.StartFrame();
        }
        // Taking the calls of Init and StartFrame out leaves the list empty, so the comparison
        // below sees RunGuiOnly alone. They are kept for the check on the resolve framebuffer.
        const Calls startCalls = std::exchange(api.calls, {});
        interpreter.RunGuiOnly();
        Calls expected = c.expected;
        if (c.start_frame) {
            expected = frameStart;
            // The resolve has to come before the texture lookup, because the texture then belongs
            // to framebuffer 2, which holds the image only after the copy from 1.
            if (c.msaa > 1) {
                expected.push_back("ResolveMSAAColorBuffer(2,1)");
            }
            expected.push_back(c.msaa > 1 ? "GetFramebufferTextureId(2)" : "GetFramebufferTextureId(1)");
        }
        EXPECT_EQ(api.calls, expected);
        EXPECT_EQ(interpreter.GameFramebufferTexture(), c.start_frame ? &api : nullptr);
        if (c.msaa == 1) {
            // The resolve framebuffer is never touched.
            for (const Calls* calls : {&startCalls, static_cast<const Calls*>(&api.calls)}) {
                for (const std::string& call : *calls) {
                    // Two patterns are needed: "(2," finds calls with further arguments, such as
                    // ResolveMSAAColorBuffer(2,1), and "(2)" finds those with the id alone, such
                    // as GetFramebufferTextureId(2).
                    EXPECT_EQ(call.find("(2,"), std::string::npos) << call;
                    EXPECT_EQ(call.find("(2)"), std::string::npos) << call;
                }
            }
        }
    }
}

// FinishRender() has to fall between the two halves of the window's swap. Separate logs for API
// and window could not show that.
TEST_F(FrameHostTest, EndFrameInterleavesTheApiAndTheWindowsSwap) {
    Start();
    interpreter_->EndFrame();
    EXPECT_EQ(TakeCalls(),
              (Calls{"EndFrame()", "Window.SwapBuffersBegin()", "FinishRender()", "Window.SwapBuffersEnd()"}));
}

// Records the points of every depth read.
class DepthRecordingAPI : public RecordingGfxRenderingAPI {
public:
    // The base class logs only a short call text without the points, so the set is copied here
    // before the call is passed on.
    Frelk::GfxPixelDepthMap GetPixelDepth(int fb_id, const std::set<std::pair<float, float>>& coordinates) override {
        reads.push_back(coordinates);
        return RecordingGfxRenderingAPI::GetPixelDepth(fb_id, coordinates);
    }
    std::vector<std::set<std::pair<float, float>>> reads;
};

// GetPixelDepthPrepare only collects points. The first GetPixelDepth reads all collected points in
// one call, and later queries for the same points are answered from that result. This matters
// because each read goes to the rendering API.
TEST_F(FrameHostTest, DepthQueriesOfAFrameAreReadBackOnceAndCached) {
    DepthRecordingAPI api;
    api.script.pixel_depth = 0x1234;
    // This Init replaces Start() so that the local API receives the depth reads; the fixture's
    // api_ then collects only the window's calls.
    interpreter_->Init(&window_, &api, "Velloru", false, 1280, 960, 0, 0);
    interpreter_->StartFrame();
    interpreter_->RunGuiOnly();
    interpreter_->GetPixelDepthPrepare(10, 20);
    interpreter_->GetPixelDepthPrepare(30, 40);
    EXPECT_EQ(interpreter_->GetPixelDepth(10, 20), 0x1234);
    EXPECT_EQ(interpreter_->GetPixelDepth(30, 40), 0x1234);
    EXPECT_EQ(interpreter_->GetPixelDepth(10, 20), 0x1234);
    using Points = std::set<std::pair<float, float>>;
    ASSERT_EQ(api.reads.size(), 1u);
    // Four framebuffer pixels per game pixel at 1280 x 960.
    EXPECT_EQ(api.reads[0], (Points{{40.0f, 80.0f}, {120.0f, 160.0f}}));

    interpreter_->GetPixelDepth(50, 60);  // a point nobody prepared costs a read of its own
    ASSERT_EQ(api.reads.size(), 2u);
    EXPECT_EQ(api.reads[1], (Points{{200.0f, 240.0f}}));

    // Depths are valid for one frame. Point (10, 20) was already known, yet after RunGuiOnly it
    // costs a third read.
    interpreter_->RunGuiOnly();  // the next frame reads again
    interpreter_->GetPixelDepth(10, 20);
    EXPECT_EQ(api.reads.size(), 3u);
    // The prefix is matched at position 0 only, so the count covers real depth reads, and it has
    // to agree with the three recorded sets.
    const auto depthCalls = std::count_if(api.calls.begin(), api.calls.end(),
                                          [](const std::string& call) { return call.rfind("GetPixelDepth(", 0) == 0; });
    EXPECT_EQ(depthCalls, 3);
    EXPECT_EQ(api.calls.back(), "GetPixelDepth(1,1)");  // the game framebuffer
}

// The offset applies only above MSAA 1 and only when the viewport has the render size of 1280 x
// 960. Then x moves by the viewport's left edge, 40 + 100 = 140, and y by the space below the
// viewport, 80 + (1080 - 50 - 960) = 150. Framebuffer 1 is read in all three cases.
TEST_F(FrameHostTest, DepthQueryPointsAreOffsetByTheGameViewportOnlyWhereTheImageHasTheWindowsLayout) {
    struct Case {
        const char* name;
        std::uint32_t msaa;
        Frelk::XYWidthHeight viewport;
        std::pair<float, float> expected;
        const char* read;
    };
    // Window 1280 x 1080; point (10, 20) maps to (40, 80) before any offset.
    const Case cases[] = {
        {"game framebuffer", 1, {100, 50, 1280, 960}, {40.0f, 80.0f}, "GetPixelDepth(1,1)"},
        {"MSAA image at the viewport size", 4, {100, 50, 1280, 960}, {140.0f, 150.0f}, "GetPixelDepth(1,1)"},
        {"MSAA image at another size", 4, {100, 50, 1000, 960}, {40.0f, 80.0f}, "GetPixelDepth(1,1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DepthRecordingAPI api;
        auto interpreter = std::make_shared<Frelk::Interpreter>();
        interpreter->Init(&window_, &api, "Velloru", false, 1280, 960, 0, 0);
        // The height is changed after Init, which was given 960, and before StartFrame, which
        // takes the window's size. Set later, it would not enter the y offset.
        window_.height = 1080;
        interpreter->SetMsaaLevel(c.msaa);
        interpreter->GameWindowViewport() = c.viewport;
        interpreter->StartFrame();  // renders into the game framebuffer; takes the window size
        // Nothing was prepared, so this query causes exactly one read with one point, which is why
        // looking at the first element of the set is enough.
        interpreter->GetPixelDepth(10, 20);
        ASSERT_EQ(api.reads.size(), 1u);
        EXPECT_EQ(*api.reads[0].begin(), c.expected);
        EXPECT_EQ(api.calls.back(), c.read);
    }
}

TEST_F(FrameHostTest, ClearingTheTextureCacheKeepsTheTextureIdsForReuse) {
    Start();
    Frelk::GfxTextureCache& cache = interpreter_->TextureCache();
    // Three bytes give three different addresses, which is all that three distinct cache keys
    // need.
    static const std::uint8_t images[3] = {};
    for (std::uint32_t id = 5; id <= 7; ++id) {
        Frelk::TextureCacheKey key;
        key.texture_addr = &images[id - 5];
        // The key enters the list first because the map's value stores an iterator to it. List and
        // map must always hold the same entries.
        cache.lru.push_back(key);
        cache.map.emplace(key, Frelk::TextureCacheValue{id, std::prev(cache.lru.end())});
    }
    // The flat function acts on the registered interpreter, so without this line the clear would
    // reach nothing.
    Frelk::GfxSetInstance(interpreter_);
    gfx_texture_cache_clear();
    EXPECT_TRUE(cache.map.empty());
    EXPECT_TRUE(cache.lru.empty());
    // Order does not matter here, but a multiset still shows an id that was returned twice, which
    // would later give two textures the same id.
    EXPECT_EQ(std::multiset<std::uint32_t>(cache.free_texture_ids.begin(), cache.free_texture_ids.end()),
              (std::multiset<std::uint32_t>{5, 6, 7}));
    // Bucket count times load factor is the number of entries the map can hold before it rehashes.
    // It has to cover the full capacity even after a clear.
    EXPECT_GE(cache.map.bucket_count() * cache.map.max_load_factor(), Frelk::GfxTextureCache::kCapacity);
    // Applied state points directly at cache nodes, so a pointer that outlived the clear would
    // dangle.
    for (const Frelk::TextureCacheNode* bound : interpreter_->AppliedState().textures) {
        EXPECT_EQ(bound, nullptr);
    }
    EXPECT_TRUE(api_.calls.empty());  // the renderer's textures stay
}

TEST_F(FrameHostTest, DestroyShutsDownAndDropsTextureResources) {
    api_.script.max_texture_size = 16;
    Start();
    // The aliasing constructor shares the owner's count while pointing to null, so references can
    // be counted without a real resource: one here plus three in the raster stage makes 4. A count
    // of 1 after Destroy shows that all three were released.
    auto owner = std::make_shared<int>(0);
    Frelk::RasterStageState& raster = interpreter_->RasterStage();
    raster.texture_to_load.raw_tex_metadata.resource = std::shared_ptr<Vuri::IResource>(owner, nullptr);
    raster.loaded_texture[0].raw_tex_metadata.resource = std::shared_ptr<Vuri::IResource>(owner, nullptr);
    raster.loaded_texture[1].raw_tex_metadata.resource = std::shared_ptr<Vuri::IResource>(owner, nullptr);
    // Asking for the staging buffer is what brings GetMaxTextureSize() into the list, as Init does
    // not query it. The limit therefore has to be scripted before this point.
    ASSERT_NE(interpreter_->TextureStagingBuffer(), nullptr);
    EXPECT_EQ(owner.use_count(), 4);
    interpreter_->Destroy();
    EXPECT_EQ(owner.use_count(), 1);
    EXPECT_EQ(TakeCalls(), (Calls{"GetMaxTextureSize()", "Window.Destroy()"}));
}

// With an empty slot each flat function returns 0 or null, or does nothing, and no call reaches
// the API. Callers can therefore run before an interpreter is registered or after it is gone.
TEST_F(FrameHostTest, FlatEntryPointsWorkOnTheRegisteredInterpreterOnly) {
    Start();
    int token = 0;
    Frelk::GfxSetInstance(nullptr);
    EXPECT_EQ(gfx_create_framebuffer(64, 64, 320, 240, 1, false), 0);
    gfx_register_fb_texture(&token, 3);
    gfx_shader_cache_clear();
    EXPECT_EQ(Frelk::gfx_get_shader(-1), nullptr);
    EXPECT_TRUE(api_.calls.empty());

    Frelk::GfxSetInstance(interpreter_);
    // The id is 3 because 1 and 2 went to the game and resolve framebuffers. The refused call
    // above used up none.
    EXPECT_EQ(gfx_create_framebuffer(320, 240, 320, 240, 1, false), 3);
    EXPECT_EQ(TakeCalls(),
              (Calls{"CreateFramebuffer()", "UpdateFramebufferParameters(3,1280,960,1,true,true,true,true)"}));
    gfx_register_fb_texture(&token, 3);
    // Registering the same address again replaces the framebuffer id, and removing an address that
    // is no longer registered has no effect.
    gfx_register_fb_texture(&token, 4);
    EXPECT_EQ(interpreter_->FramebufferTextures().at(&token), 4);
    gfx_unregister_fb_texture(&token);
    gfx_unregister_fb_texture(&token);
    EXPECT_TRUE(interpreter_->FramebufferTextures().empty());
    EXPECT_EQ(Frelk::gfx_get_shader(0), nullptr);  // only display lists register shaders

    // The slot does not keep the interpreter alive.
    std::weak_ptr<Frelk::Interpreter> watch = interpreter_;
    // This drops the fixture's reference. If the slot held an owning one, the weak pointer would
    // not expire, and the next call would still create a framebuffer.
    interpreter_.reset();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(gfx_create_framebuffer(64, 64, 320, 240, 1, false), 0);
    EXPECT_TRUE(api_.calls.empty());
}

}  // namespace
}  // namespace wexor::test
