// The touch configuration read from the engine configuration: defaults without keys, and each key's
// clamp, the audio volume's refusal of values a float cannot hold among them. The engine context exists
// once per process, so these cases run in their own CTest entry (game_touch_configuration).

#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/ui/frontend/SolvaneFrontendTouchHud.h"
#include "tests/support/Isolated.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/audio/OutputControls.h"
#include "vuri/config/Config.h"
#include "vuri/window/gui/FrontendTouch.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace {

class TouchConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to stand before the context is created, so that a run outside the dedicated test
        // entry does not get as far as creating one.
        WEXOR_REQUIRE_ISOLATED("game_touch_configuration");
        vuri_test::CreateTestContext(home_);
        // A borrowed pointer into the context's configuration. It must not be used after TearDown
        // has destroyed the instance.
        config_ = Vuri::Context::GetRawInstance()->GetConfig().get();
    }
    void TearDown() override { Vuri::Context::DestroyInstance(); }

    // As a member it is destroyed after TearDown, so the directory still exists while the context
    // shuts down.
    vuri_test::TempDir home_;
    Vuri::Config* config_ = nullptr;
};

// A plain copy of the settings that InitializeTouch fills. Read, kDefaults and the expected values
// of the cases initialise it by position, so a new or moved field must be changed in each of them
// together.
struct Stored {
    float iconOpacity;
    bool itemIcons;
    bool enabled;
    float opacity;
    float size;
    bool floating;
    bool extraShoulders;
    std::int32_t zl;
    std::int32_t zr;
    std::int32_t face;
    float menu;
    float volume;
    bool muted;
};

Stored Read() {
    using namespace SolvaneFrontend;
    return {TouchIconOpacity.load(),
            TouchHudRequested.load(),
            TouchVisibility.enabled.load(),
            TouchOpacity.load(),
            TouchSize.load(),
            TouchFloating.load(),
            TouchExtraShoulders.load(),
            TouchZLAction.load(),
            TouchZRAction.load(),
            TouchFaceLayout.load(),
            MenuSize,
            Solvane::OutputVolume.load(),
            Solvane::OutputMuted.load()};
}

// Floats are compared with a tolerance of a few units in the last place, since the configuration
// holds doubles such as 0.1 that are narrowed to float on the way.
void ExpectStored(const Stored& actual, const Stored& expected) {
    EXPECT_FLOAT_EQ(actual.iconOpacity, expected.iconOpacity);
    EXPECT_EQ(actual.itemIcons, expected.itemIcons);
    EXPECT_EQ(actual.enabled, expected.enabled);
    EXPECT_FLOAT_EQ(actual.opacity, expected.opacity);
    EXPECT_FLOAT_EQ(actual.size, expected.size);
    EXPECT_EQ(actual.floating, expected.floating);
    EXPECT_EQ(actual.extraShoulders, expected.extraShoulders);
    EXPECT_EQ(actual.zl, expected.zl);
    EXPECT_EQ(actual.zr, expected.zr);
    EXPECT_EQ(actual.face, expected.face);
    EXPECT_FLOAT_EQ(actual.menu, expected.menu);
    EXPECT_FLOAT_EQ(actual.volume, expected.volume);
    EXPECT_EQ(actual.muted, expected.muted);
}

constexpr Stored kDefaults{1.0f, true, false, 0.28f, 1.0f, true, false, -1, -1, 0, 1.0f, 1.0f, false};

TEST_F(TouchConfigurationTest, TheGlobalsStartAtTheDefaultsAndStayThereWithoutKeys) {
    // Looks at the globals before this test calls InitializeTouch. The fixture writes none of them
    // itself, and the test below ends with a volume of 0.4, so this test has to run first in the
    // process.
    ExpectStored(Read(), kDefaults);
    // The hidden flag is not part of Stored, so it is set and checked on its own.
    SolvaneFrontend::TouchVisibility.hidden.store(true);
    SolvaneFrontend::InitializeTouch();
    ExpectStored(Read(), kDefaults);
    EXPECT_FALSE(SolvaneFrontend::TouchVisibility.hidden.load()) << "reading the configuration shows touch again";
}

TEST_F(TouchConfigurationTest, EachKeyIsClampedIntoItsRange) {
    struct Case {
        const char* name;
        nlohmann::json touch;
        nlohmann::json interface;
        nlohmann::json audio;
        Stored expected;
    };
    // The results show the ranges: opacity 0.1 to 0.75, touch scale 0.75 to 1.25, icon opacity 0
    // to 1, actions -1 to 15, face layout 0 to 2, menu scale 0.8 to 1.25. A volume of -5 is
    // clamped to 0, but 1e39 and -1e39 exceed a float's range and give the default 1. The first
    // case leaves the volume at 0, so the second also proves that a refused value does not keep
    // the previous one.
    const Case cases[] = {
        {"opacity below its floor, actions below 0",
         {{"Opacity", 0.05},
          {"ZLAction", -7},
          {"ZRAction", -1},
          {"IconOpacity", -0.5},
          {"Scale", 0.1},
          {"FaceLayout", -3}},
         {{"Scale", 0.5}},
         {{"Volume", -5.0}},
         {0.0f, true, false, 0.1f, 0.75f, true, false, -1, -1, 0, 0.8f, 0.0f, false}},
        {"opacity above its ceiling, actions above 15",
         {{"Opacity", 2.0},
          {"ZLAction", 99},
          {"ZRAction", 15},
          {"IconOpacity", 1.5},
          {"Scale", 3.0},
          {"FaceLayout", 9},
          {"Enabled", true},
          {"ItemIcons", false},
          {"Floating", false},
          {"ExtraShoulders", true}},
         {{"Scale", 2.0}},
         {{"Volume", 1e39}, {"Muted", true}},
         {1.0f, false, true, 0.75f, 1.25f, false, true, 15, 15, 2, 1.25f, 1.0f, true}},
        {"values inside their ranges",
         {{"Opacity", 0.5}, {"ZLAction", 3}, {"ZRAction", 0}, {"IconOpacity", 0.25}, {"Scale", 1.1}, {"FaceLayout", 1}},
         {{"Scale", 0.9}},
         {{"Volume", -1e39}},
         {0.25f, true, false, 0.5f, 1.1f, true, false, 3, 0, 1, 0.9f, 1.0f, false}},
        {"a volume inside its range",
         {},
         {},
         {{"Volume", 0.4}},
         {1.0f, true, false, 0.28f, 1.0f, true, false, -1, -1, 0, 1.0f, 0.4f, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Blocks of the previous case would otherwise supply keys that this one omits. The third
        // case has no Enabled or Muted key and expects false for both, although the second set
        // them to true.
        config_->EraseBlock("Touch");
        config_->EraseBlock("Interface");
        config_->EraseBlock("Audio");
        // An empty initialiser makes a null JSON value. Such a block stays absent, which tests a
        // missing block and not an empty one; the audio block is given in each case and needs no
        // check.
        if (!c.touch.is_null()) {
            ASSERT_TRUE(config_->SetBlock("Touch", c.touch));
        }
        if (!c.interface.is_null()) {
            ASSERT_TRUE(config_->SetBlock("Interface", c.interface));
        }
        ASSERT_TRUE(config_->SetBlock("Audio", c.audio));
        SolvaneFrontend::InitializeTouch();
        ExpectStored(Read(), c.expected);
        SolvaneFrontend::InitializeTouch();  // setup may run it again: the same values
        ExpectStored(Read(), c.expected);
    }
}

}  // namespace
