// The scene aspect, the HD atlas check, the custom UI texture choice and the packed rain setting.

#include <bit>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "game/timing/NativeWidescreenProjectionState.h"
#include "app/window/frame/NativeA32WindowAppliers.h"
#include "game/hooks/policy/NativeWidescreenFrustumPolicy.h"
#include "runtime/guest/cpu/GuestState.h"

namespace {

using namespace WexorA32Window;

// What the game's frustum becomes for each view size: the session's aspect of the view, then the widescreen
// frustum policy at the frustum entry with a multiplier of 1.
TEST(NativeWindowAppliers, TheGamesFrustumWidensWithTheViewSize) {
    // horizontal and vertical are the factors expected on the first and second pair of frustum
    // planes; frustumCalls is 1 only where a factor differs from 1.
    struct Case {
        const char* name;
        std::uint32_t width;  // 0: the session never updated the aspect
        std::uint32_t height;
        float horizontal;
        float vertical;
        std::uint64_t frustumCalls;
    };
    // The reference is 5:3. For 16:9 the width grows by (16/9) / (5/3) = 16/15; for 4:3 the height
    // grows by (5/3) / (4/3) = 1.25. One axis widens and the other stays, so the view never loses
    // anything of the 5:3 picture.
    const Case cases[] = {
        {"before the first update", 0, 0, 1.0f, 1.0f, 0},
        {"5:3", 1000, 600, 1.0f, 1.0f, 0},
        {"16:9", 1920, 1080, 16.0f / 15.0f, 1.0f, 1},
        {"4:3", 1024, 768, 1.0f, 1.25f, 1},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        NativeWidescreenProjectionState state;
        // A width of 0 skips the update and leaves the state as constructed, whose factors must
        // then act as 1.
        if (test.width != 0) {
            UpdateSceneAspect(state.sceneProjection, test.width, test.height);
        }
        wexor::recomp::a32::GuestState guest{};
        const float planes[] = {-0.5f, 0.5f, -0.3f, 0.3f, 1.0f, 100.0f};
        for (int index = 0; index < 6; ++index) {
            // The registers hold raw 32-bit words, so the floats go in by bit pattern. A numeric
            // conversion would turn 0.5 into the integer 0.
            guest.vfp[index] = std::bit_cast<std::uint32_t>(planes[index]);
        }
        ApplyNativeWidescreenFrustumPolicy(0x2FDE9C, guest, state);
        EXPECT_FLOAT_EQ(std::bit_cast<float>(guest.vfp[0]), -0.5f * test.horizontal);
        EXPECT_FLOAT_EQ(std::bit_cast<float>(guest.vfp[1]), 0.5f * test.horizontal);
        EXPECT_FLOAT_EQ(std::bit_cast<float>(guest.vfp[2]), -0.3f * test.vertical);
        EXPECT_FLOAT_EQ(std::bit_cast<float>(guest.vfp[3]), 0.3f * test.vertical);
        // Compared as bits, because this plane has to pass through untouched and not merely come
        // out nearly equal.
        EXPECT_EQ(guest.vfp[4], std::bit_cast<std::uint32_t>(1.0f));
        EXPECT_EQ(state.sceneProjection.frustumCalls, test.frustumCalls);
        // The call site is recorded in every row, including those where nothing is widened and
        // frustumCalls stays 0.
        EXPECT_EQ(state.sceneProjection.callsites.size(), 1u);
    }
}

TEST(NativeWindowAppliers, SceneAspectFromTheViewSize) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint8_t mode;
        float horizontal;
        float vertical;
    };
    // Mode 0 is the 5:3 view, 1 a wider one, 2 a narrower one. A side of 0 counts as 1: 0 × 720
    // becomes 1 × 720, and (5/3) / (1/720) gives 1200. 10000001 / 6000000 is about 1.7e-7 above
    // 5/3, less than two float steps there, so it still counts as equal.
    const Case cases[] = {
        {1280, 720, 1, 16.0f / 15.0f, 1.0f}, {400, 240, 0, 1.0f, 1.0f},
        {800, 600, 2, 1.0f, 1.25f},          {0, 0, 2, 1.0f, 5.0f / 3.0f},  // a minimised window counts as 1 × 1
        {1000, 600, 0, 1.0f, 1.0f},                                         // 5:3 exactly
        {10000001, 6000000, 0, 1.0f, 1.0f},                                 // within 8 float steps of 5:3
        {0, 720, 2, 1.0f, 1200.0f},
    };
    for (const Case& test : cases) {
        NativeSceneProjectionState scene;
        UpdateSceneAspect(scene, test.width, test.height);
        EXPECT_EQ(scene.aspectMode, test.mode) << test.width << "x" << test.height;
        EXPECT_FLOAT_EQ(scene.horizontalExpansion, test.horizontal) << test.width << "x" << test.height;
        EXPECT_FLOAT_EQ(scene.verticalExpansion, test.vertical) << test.width << "x" << test.height;
        // The aspect is marked valid for every size, even 0 × 0, and the native aspect does not
        // depend on the view.
        EXPECT_EQ(scene.aspectValid, 1);
        EXPECT_FLOAT_EQ(scene.nativeAspect, 5.0f / 3.0f);
    }
}

// The probe's layout is in floats; a size the conversion to whole pixels cannot hold must not reach it.
TEST(NativeWindowAppliers, ScreenProbeExtentInWholePixels) {
    // Fractions are cut off, not rounded, and negative values and NaN give 0. Infinity gives 0
    // too, while a finite value of 2^32 or more gives the largest 32-bit number. The limits have
    // to be tested before the cast, since converting a float that does not fit is undefined in
    // C++.
    const struct {
        float extent;
        std::uint32_t pixels;
    } cases[] = {
        {400.0f, 400},
        {399.75f, 399},
        {0.5f, 0},
        {-12.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {std::numeric_limits<float>::infinity(), 0},
        {4294967040.0f, 4294967040u},  // the largest float below 2^32
        {4294967296.0f, 0xFFFFFFFFu},
        {1e20f, 0xFFFFFFFFu},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(ScreenProbeExtent(test.extent), test.pixels) << test.extent;
    }
}

TEST(NativeWindowAppliers, HdAtlasMustScaleTheNativeAtlas) {
    struct Case {
        int width;
        int height;
        std::uint16_t nativeWidth;
        std::uint16_t nativeHeight;
        bool valid;
    };
    // Both sides must be whole multiples: 2048 / 512 and 1024 / 256 are both 4, but 1000 / 256 is
    // not whole. A factor of 1 is accepted. Remainders alone do not suffice: -1024 and 0 both
    // divide evenly by 512, and a native size of 0 cannot be divided by at all.
    const Case cases[] = {
        {2048, 1024, 512, 256, true}, {2048, 1000, 512, 256, false}, {512, 256, 512, 256, true},
        {1000, 500, 512, 256, false},  // same aspect, not a whole multiple
        {2048, 1024, 0, 0, false},    {0, 0, 512, 256, false},       {-1024, -512, 512, 256, false},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(IsHdAtlasSizeValid(test.width, test.height, test.nativeWidth, test.nativeHeight), test.valid)
            << test.width << "x" << test.height << " over " << test.nativeWidth << "x" << test.nativeHeight;
    }
}

TEST(NativeWindowAppliers, TexturePackWinsOverTheHdAtlas) {
    const std::vector<std::uint8_t> native = {1, 2, 3, 4};
    NativeHdUiAtlas atlas;
    // 16 bytes make 2 × 2 pixels of four bytes, and the pack's 4 bytes make one pixel. The
    // different fill bytes and sizes keep the two sources apart.
    atlas.pixels = std::make_shared<const std::vector<std::uint8_t>>(16, 0xAB);
    atlas.width = 2;
    atlas.height = 2;
    atlas.nativeBytes = native;
    auto packPixels = std::make_shared<const std::vector<std::uint8_t>>(4, 0xCD);
    const NativeTexturePackAnswer resolved{.image =
                                               NativeUiCustomTexture{.width = 1, .height = 1, .pixels = packPixels}};
    // One list differs from the atlas bytes only in the last byte, the other only in length, so a
    // match has to cover the full length and every byte.
    const std::vector<std::uint8_t> other = {1, 2, 3, 5};
    const std::vector<std::uint8_t> shorter = {1, 2, 3};

    struct Case {
        const char* name;
        NativeTexturePackAnswer pack;
        std::span<const std::uint8_t> request;
        std::uint8_t kind;
        const std::vector<std::uint8_t>* pixels;
    };
    // Kind 2 comes with pixels, 1 means the pack's answer is still pending, 0 means no custom
    // texture. A queued pack holds the atlas back even though the bytes match.
    const Case cases[] = {
        {"pack resolved the atlas bytes", resolved, native, 2, packPixels.get()},
        {"pack queued", {.queued = true, .image = std::nullopt}, native, 1, nullptr},
        {"atlas bytes", {}, native, 2, atlas.pixels.get()},
        {"other bytes", {}, other, 0, nullptr},
        {"prefix of the atlas bytes", {}, shorter, 0, nullptr},
    };
    for (const Case& test : cases) {
        const NativeUiCustomTexture texture = ChooseCustomUiTexture(test.pack, test.request, atlas);
        EXPECT_EQ(texture.kind, test.kind) << test.name;
        // Comparing addresses shows that the chosen buffer itself is handed on, not a copy of it.
        EXPECT_EQ(texture.pixels.get(), test.pixels) << test.name;
    }
    // Two empty byte ranges compare equal, so an atlas that was never loaded must be ruled out
    // separately.
    EXPECT_EQ(ChooseCustomUiTexture({}, std::span<const std::uint8_t>(), NativeHdUiAtlas{}).kind, 0);
}

TEST(NativeWindowAppliers, RainConfigFollowsTheProfile) {
    using WexorNativeGame::TopScreenRainConfig;
    WexorNativeGame::TopScreenUiConfig config;
    config.rain_3d = true;
    config.rain_3d_density_percent = 150;
    // With the profile on, switch and density are taken from the config. With it off, the result
    // is 0 and 100 whatever the config says, here in spite of rain being on at 150.
    EXPECT_EQ(ResolveTopScreenRainConfig(true, config), (TopScreenRainConfig{1, 150}));
    EXPECT_EQ(ResolveTopScreenRainConfig(false, config), (TopScreenRainConfig{0, 100}));
    // The density goes through as configured; the adapter's model treats an invalid one as 100.
    config.rain_3d = false;
    config.rain_3d_density_percent = 0;
    EXPECT_EQ(ResolveTopScreenRainConfig(true, config), (TopScreenRainConfig{0, 0}));
}

}  // namespace
