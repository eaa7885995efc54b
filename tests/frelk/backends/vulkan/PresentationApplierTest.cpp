#include "frelk/backends/vulkan/PresentationApplier.h"

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/backends/vulkan/PresentationWindow.h"
#include "frelk/backends/vulkan/RendererComponents.h"
#include "frelk/backends/vulkan/diagnostics/WexorVulkanDiagnostics.h"
#include "tests/support/Isolated.h"

namespace Frelk {
namespace {

using Wexor::PresentationSettingsValue;
using Wexor::TitlePresentationSettingsView;
using Wexor::WindowMode;

// A window that behaves like SDL's: the full-screen flavour chosen beforehand takes effect when full
// screen is entered; it can be told to refuse exclusive modes, full screen or the flavour.
struct FakeWindow final : PresentationWindow {
    bool fullscreen = false;
    bool desktopFullscreen = false;  // the flavour in effect while full screen
    bool flavourChoice = false;      // the flavour the next full-screen entry takes
    std::uint32_t width = 1280;
    std::uint32_t height = 720;
    std::int32_t x = 40;
    std::int32_t y = 30;
    bool refuseExclusiveMode = false;
    bool refuseFullscreen = false;
    bool refuseFlavour = false;
    int changes = 0;

    bool IsFullscreen() override { return fullscreen; }
    bool IsWindowedFullscreen() override { return fullscreen && desktopFullscreen; }
    void SetFullscreen(bool enable) override {
        ++changes;
        if (enable && refuseFullscreen) {
            return;
        }
        fullscreen = enable;
        desktopFullscreen = enable && (refuseFlavour ? !flavourChoice : flavourChoice);
    }
    void SetWindowedFullscreen(bool enable) override {
        ++changes;
        flavourChoice = enable;
    }
    void GetDimensions(std::uint32_t* w, std::uint32_t* h, std::int32_t* px, std::int32_t* py) override {
        *w = width;
        *h = height;
        *px = x;
        *py = y;
    }
    void SetDimensions(std::uint32_t w, std::uint32_t h, std::int32_t px, std::int32_t py) override {
        ++changes;
        width = w;
        height = h;
        x = px;
        y = py;
    }
    bool SetExclusiveFullscreenDisplayMode(std::uint32_t, std::uint32_t) override {
        ++changes;
        return !refuseExclusiveMode;
    }
};

struct FakeSwapchain final : PresentationSwapchain {
    bool usable = true;
    bool vsync = true;
    bool recreationFails = false;
    std::vector<bool> recreations;  // the VSync of each recreation
    int quiesces = 0;

    bool Usable() const override { return usable; }
    bool Vsync() const override { return vsync; }
    std::pair<std::uint32_t, std::uint32_t> Extent() const override { return {1024, 768}; }
    void Quiesce() override { ++quiesces; }
    void Recreate(bool v) override {
        vsync = v;
        recreations.push_back(v);
        usable = !recreationFails;
    }
};

TitlePresentationSettingsView View(std::uint8_t mode, std::uint32_t width, std::uint32_t height, bool vsync = true,
                                   std::uint8_t kind = 1) {
    return {mode, width, height, vsync, kind};
}

class PresentationApplierTest : public ::testing::Test {
protected:
    FakeWindow window;
    FakeSwapchain swapchain;
    WexorVulkanDiagnostics diagnostics = EnabledDiagnostics();
    PresentationApplier applier;
    std::string error;

    // Enabled by a path, never flushed: nothing is written.
    static WexorVulkanDiagnostics EnabledDiagnostics() {
        return WexorVulkanDiagnostics(
            WexorVulkanDiagnosticsConfig{.path = ::testing::TempDir() + "presentation_diagnostics.json"});
    }
    // The presentation counters and state land in the next frame opened.
    const WexorVulkanFrameDiagnostics& NextFrame() {
        diagnostics.BeginFrame(diagnostics.Frames().size() + 1);
        diagnostics.EndFrame();
        return diagnostics.Frames().back();
    }

    bool Apply(const TitlePresentationSettingsView& view) {
        error.clear();
        return applier.Apply(view, window, swapchain, diagnostics, &error);
    }

    // The window ends up showing `mode`: 0 windowed, 1 desktop full screen, 2 exclusive.
    std::uint8_t ShownMode() const { return window.fullscreen ? (window.desktopFullscreen ? 1 : 2) : 0; }
};

TEST_F(PresentationApplierTest, RefusesUnsafeRequestsBeforeTouchingAnything) {
    struct Case {
        TitlePresentationSettingsView view;
        bool accepted;
    };
    const Case cases[] = {
        {View(0, 319, 720), false}, {View(0, 320, 239), false}, {View(3, 1280, 720), false},
        {View(0, 320, 240), true},  {View(1, 320, 240), true},
    };
    for (const Case& c : cases) {
        FakeWindow fresh;
        window = fresh;
        applier = PresentationApplier{};
        diagnostics = EnabledDiagnostics();
        EXPECT_EQ(Apply(c.view), c.accepted) << c.view.width << "x" << c.view.height << " mode " << +c.view.windowMode;
        const WexorVulkanFrameDiagnostics& frame = NextFrame();
        EXPECT_EQ(frame.presentation_apply_count, c.accepted ? 1u : 0u);
        EXPECT_EQ(frame.presentation_apply_failure_count, c.accepted ? 0u : 1u);
        EXPECT_EQ(frame.presentation_rollback_count, c.accepted ? 0u : 1u);
        if (!c.accepted) {
            EXPECT_EQ(error, "invalid or unsafe WEXOR presentation-settings transaction");
            EXPECT_EQ(window.changes, 0);
            EXPECT_FALSE(applier.Known());
        }
    }
    std::string refusal;
    EXPECT_FALSE(PresentationApplier::Refuse(View(0, 1280, 720), diagnostics, &refusal));
    EXPECT_EQ(refusal, "invalid or unsafe WEXOR presentation-settings transaction");
}

// The first request that matches what the window and swapchain already show is taken over without a
// window call or a swapchain recreation; a differing VSync or an unusable swapchain is applied instead.
TEST_F(PresentationApplierTest, TheFirstRequestAdoptsWhatIsAlreadyShown) {
    ASSERT_TRUE(Apply(View(0, 1280, 720, true, 0)));
    EXPECT_EQ(window.changes, 0);
    EXPECT_EQ(swapchain.quiesces, 0);
    EXPECT_TRUE(swapchain.recreations.empty());
    EXPECT_TRUE(applier.Known());
    EXPECT_EQ(applier.Applied(), (PresentationSettingsValue{WindowMode::Windowed, 1280, 720, true}));
    const WexorVulkanFrameDiagnostics& frame = NextFrame();
    EXPECT_TRUE(frame.presentation_settings_applied);
    EXPECT_EQ(frame.presentation_window_mode, 0u);
    EXPECT_EQ(frame.presentation_requested_width, 1280u);
    EXPECT_EQ(frame.presentation_requested_height, 720u);
    EXPECT_EQ(frame.presentation_swapchain_width, 1024u);
    EXPECT_EQ(frame.presentation_swapchain_height, 768u);
    EXPECT_TRUE(frame.presentation_vsync);
    // Known and unchanged: nothing to do either.
    ASSERT_TRUE(Apply(View(0, 1280, 720, true, 0)));
    EXPECT_EQ(window.changes, 0);

    PresentationApplier other;
    ASSERT_TRUE(other.Apply(View(0, 1280, 720, false), window, swapchain, diagnostics, nullptr));
    EXPECT_EQ(swapchain.recreations, std::vector<bool>{false});
    EXPECT_EQ(swapchain.quiesces, 1);

    PresentationApplier third;
    swapchain.usable = false;
    ASSERT_TRUE(third.Apply(View(0, 1280, 720, false), window, swapchain, diagnostics, nullptr));
    EXPECT_EQ(swapchain.recreations.size(), 2u);
}

// Every pair of modes: the window ends in the requested mode, a windowed size is set at the old
// position, and a desktop full-screen request keeps the window size.
TEST_F(PresentationApplierTest, MovesTheWindowBetweenEveryPairOfModes) {
    for (std::uint8_t from = 0; from < 3; ++from) {
        for (std::uint8_t to = 0; to < 3; ++to) {
            window = FakeWindow{};
            applier = PresentationApplier{};
            ASSERT_TRUE(Apply(View(from, 1600, 900))) << error;
            ASSERT_EQ(ShownMode(), from);
            ASSERT_TRUE(Apply(View(to, 1920, 1080))) << +from << " -> " << +to << ": " << error;
            EXPECT_EQ(ShownMode(), to) << +from << " -> " << +to;
            EXPECT_EQ(window.x, 40);
            if (to != 1) {
                EXPECT_EQ(window.width, 1920u) << +from << " -> " << +to;
            }
            EXPECT_EQ(applier.Applied().mode, static_cast<WindowMode>(to));
        }
    }
}

// What SDL refuses is undone at once: the window returns to the previous value and the request fails
// with SDL's reason.
TEST_F(PresentationApplierTest, AChangeSdlRefusesRestoresThePreviousValue) {
    struct Case {
        const char* name;
        void (*refuse)(FakeWindow&);
        std::uint8_t mode;
        const char* message;
    };
    const Case cases[] = {
        {"exclusive mode", [](FakeWindow& w) { w.refuseExclusiveMode = true; }, 2,
         "SDL rejected the requested exclusive display mode"},
        {"fullscreen", [](FakeWindow& w) { w.refuseFullscreen = true; }, 1,
         "SDL rejected the requested fullscreen mode"},
        {"flavour", [](FakeWindow& w) { w.refuseFlavour = true; }, 1, "SDL rejected the requested fullscreen flavor"},
    };
    for (const Case& c : cases) {
        window = FakeWindow{};
        applier = PresentationApplier{};
        diagnostics = EnabledDiagnostics();
        ASSERT_TRUE(Apply(View(0, 1280, 720)));
        c.refuse(window);
        EXPECT_FALSE(Apply(View(c.mode, 1920, 1080))) << c.name;
        EXPECT_EQ(error, std::string(c.message) + "; previous presentation settings restored") << c.name;
        EXPECT_EQ(ShownMode(), 0) << c.name;
        EXPECT_EQ(window.width, 1280u) << c.name;
        EXPECT_EQ(applier.Applied(), (PresentationSettingsValue{WindowMode::Windowed, 1280, 720, true})) << c.name;
        const WexorVulkanFrameDiagnostics& frame = NextFrame();
        EXPECT_EQ(frame.presentation_apply_count, 1u) << c.name;
        EXPECT_EQ(frame.presentation_apply_failure_count, 1u) << c.name;
        EXPECT_EQ(frame.presentation_rollback_count, 1u) << c.name;
        EXPECT_EQ(frame.presentation_requested_width, 1280u) << c.name;
    }
}

TEST_F(PresentationApplierTest, ARollbackThatFailsTooThrowsBothReasons) {
    ASSERT_TRUE(Apply(View(0, 1280, 720)));
    swapchain.recreationFails = true;
    try {
        Apply(View(0, 1920, 1080));
        FAIL() << "expected a throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "WEXOR presentation apply failed: swapchain recreation did not produce usable images; "
                     "rollback failed: swapchain recreation did not produce usable images");
    }
}

// With the injected failure switched on, the first apply after start-up (display state unknown) still
// succeeds; a later one fails and is undone.
TEST_F(PresentationApplierTest, InjectedFailureSparesTheFirstApplyAndRollsBackLaterOnes) {
    WEXOR_REQUIRE_ISOLATED("frelk_vulkan_presentation_injected_failure");
    ASSERT_TRUE(Apply(View(0, 1600, 900))) << error;
    EXPECT_FALSE(Apply(View(0, 1920, 1080)));
    EXPECT_EQ(error, "injected presentation transaction failure; previous presentation settings restored");
    EXPECT_EQ(applier.Applied(), (PresentationSettingsValue{WindowMode::Windowed, 1600, 900, true}));
    EXPECT_EQ(window.width, 1600u);
}

}  // namespace
}  // namespace Frelk
