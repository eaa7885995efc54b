/*
 * Checks the shared mapping base classes through small concrete subclasses that count saves,
 * colours and setter calls instead of touching a device. Each test builds one object, drives it
 * through the base's public methods, then reads back both the base's getters and the subclass's
 * counters. The counters show what the getters can't: whether a setter saved, and whether a reset
 * went through a virtual method. The later tests cover the default mapping tables, where passing
 * an empty table to a setter means something different from one table to the next.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "vuri/controller/controldevice/controller/mapping/ControllerAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/ControllerButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/ControllerDefaultMappings.h"
#include "vuri/controller/controldevice/controller/mapping/ControllerGyroMapping.h"
#include "vuri/controller/controldevice/controller/mapping/ControllerLEDMapping.h"
#include "vuri/controller/controldevice/controller/mapping/ControllerRumbleMapping.h"

namespace {

using Vuri::ControllerDefaultMappings;
using Vuri::Direction;
using Vuri::PhysicalDeviceType;
using Vuri::StickIndex;

// Records what the bases ask of the concrete class.
class RecordingLed final : public Vuri::ControllerLEDMapping {
public:
    RecordingLed(uint8_t source, Color_RGB8 saved)
        : ControllerLEDMapping(PhysicalDeviceType::SDLGamepad, 0, source, saved) {}
    // Appends rather than overwrites, so a test sees how often a colour was sent as well as which
    // one came last.
    void SetLEDColor(Color_RGB8 color) override { shown.push_back(color); }
    std::string GetLEDMappingId() override { return "led"; }
    void SaveToConfig() override { ++saves; }
    void EraseFromConfig() override {}

    std::vector<Color_RGB8> shown;
    int saves = 0;
};

// Counts calls to SaveToConfig, which is how a test learns that a base setter saved. The other
// overrides are empty because these tests never read a pad or recalibrate.
class RecordingGyro final : public Vuri::ControllerGyroMapping {
public:
    // ControllerInputMapping is a virtual base, so the most derived class has to initialise it
    // here; the initialiser that ControllerGyroMapping gives it is skipped when a RecordingGyro is
    // built.
    explicit RecordingGyro(float sensitivity)
        : ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
          ControllerGyroMapping(PhysicalDeviceType::SDLGamepad, 0, sensitivity) {}
    void UpdatePad(float&, float&) override {}
    void SaveToConfig() override { ++saves; }
    void EraseFromConfig() override {}
    void Recalibrate() override {}
    std::string GetGyroMappingId() override { return "gyro"; }

    int saves = 0;
};

class RecordingRumble final : public Vuri::ControllerRumbleMapping {
public:
    // The start values 10 and 90 both differ from the default of 50, so a reset of either one
    // shows.
    RecordingRumble() : ControllerRumbleMapping(PhysicalDeviceType::SDLGamepad, 0, 10, 90) {}
    void StartRumble() override {}
    void StopRumble() override {}
    // Counts the call, then passes it on. The qualified name is needed: a plain call would come
    // back to this override and recurse without end.
    void SetLowFrequencyIntensity(uint8_t intensity) override {
        ++setterCalls;
        ControllerRumbleMapping::SetLowFrequencyIntensity(intensity);
    }
    std::string GetRumbleMappingId() override { return "rumble"; }
    void SaveToConfig() override {}
    void EraseFromConfig() override {}

    int setterCalls = 0;
};

// Two parents sharing one input base, as every concrete input mapping has.
class KeyToBoth final : public Vuri::ControllerButtonMapping, public Vuri::ControllerAxisDirectionMapping {
public:
    // The shared input base is built once, from the initialiser in this class, before either
    // parent. Without that line the class would need the base to have a default constructor.
    KeyToBoth()
        : ControllerInputMapping(PhysicalDeviceType::Keyboard),
          ControllerButtonMapping(PhysicalDeviceType::Keyboard, 0, 0x8000),
          ControllerAxisDirectionMapping(PhysicalDeviceType::Keyboard, 0, StickIndex::RightStick, Direction::Up) {}
    std::string GetButtonMappingId() override { return "b"; }
    void UpdatePad(uint32_t&) override {}
    float GetNormalizedAxisDirectionValue() override { return Vuri::kMaxAxisRange; }
    std::string GetAxisDirectionMappingId() override { return "a"; }
    void SaveToConfig() override {}
    void EraseFromConfig() override {}
};

// The percentage is the factor times 100 with the fraction cut off: 0.015 gives about 1.5 and is
// reported as 1, not 2. Setters take whole percent, getters return either form.
TEST(ControllerMappingBaseTest, GyroPercentIsTruncatedSinglePrecisionAndSettersSave) {
    struct Case {
        float sensitivity;
        uint8_t percent;
        bool isDefault;
    };
    for (const Case& c : {Case{1.0f, 100, true}, Case{0.015f, 1, false}, Case{0.5f, 50, false}}) {
        RecordingGyro gyro(c.sensitivity);
        EXPECT_EQ(gyro.GetSensitivityPercent(), c.percent) << c.sensitivity;
        EXPECT_EQ(gyro.SensitivityIsDefault(), c.isDefault) << c.sensitivity;
        EXPECT_FLOAT_EQ(gyro.GetSensitivity(), c.sensitivity);
        // Construction must not save; only a later change does.
        EXPECT_EQ(gyro.saves, 0);
    }
    RecordingGyro gyro(1.0f);
    // 25 percent is stored as the factor 0.25. This call and the reset below each save once, which
    // makes the 2 checked at the end.
    gyro.SetSensitivity(25);
    EXPECT_FLOAT_EQ(gyro.GetSensitivity(), 0.25f);
    EXPECT_FALSE(gyro.SensitivityIsDefault());
    gyro.ResetSensitivityToDefault();
    EXPECT_EQ(gyro.GetSensitivityPercent(), 100);
    EXPECT_FLOAT_EQ(gyro.GetSensitivity(), 1.0f);
    EXPECT_EQ(gyro.saves, 2);
}

TEST(ControllerMappingBaseTest, LedColourSourceShowsBlackOrSavedAndAlwaysSaves) {
    const Color_RGB8 saved{10, 20, 30};
    RecordingLed led(Vuri::kLedColorSourceOff, saved);

    // Choosing the game as source sends no colour from here, yet the choice itself is saved.
    led.SetColorSource(Vuri::kLedColorSourceGame);
    EXPECT_TRUE(led.shown.empty());
    EXPECT_EQ(led.saves, 1);

    led.SetColorSource(Vuri::kLedColorSourceOff);
    // ASSERT rather than EXPECT, because the next line indexes the vector and must not run if it
    // is empty.
    ASSERT_EQ(led.shown.size(), 1u);
    EXPECT_EQ(led.shown[0], (Color_RGB8{0, 0, 0}));

    // Off: the new saved colour is only stored.
    led.SetSavedColor(Color_RGB8{1, 2, 3});
    EXPECT_EQ(led.shown.size(), 1u);
    EXPECT_EQ(led.GetSavedColor(), (Color_RGB8{1, 2, 3}));

    // Switching to the saved source sends the stored colour at once, here the one set while the
    // LED was off. From then on a new saved colour is sent as soon as it is set.
    led.SetColorSource(Vuri::kLedColorSourceSaved);
    ASSERT_EQ(led.shown.size(), 2u);
    EXPECT_EQ(led.shown[1], (Color_RGB8{1, 2, 3}));
    led.SetSavedColor(Color_RGB8{4, 5, 6});
    ASSERT_EQ(led.shown.size(), 3u);
    EXPECT_EQ(led.shown[2], (Color_RGB8{4, 5, 6}));
    // Five changes, five saves: three of the source and two of the saved colour, whether or not a
    // colour was sent.
    EXPECT_EQ(led.saves, 5);
    EXPECT_EQ(led.GetPhysicalDeviceName(), "Unknown");
}

TEST(ControllerMappingBaseTest, RumbleResetGoesThroughTheVirtualSetter) {
    RecordingRumble rumble;
    EXPECT_FALSE(rumble.LowFrequencyIntensityIsDefault());
    EXPECT_FALSE(rumble.HighFrequencyIntensityIsDefault());
    rumble.ResetLowFrequencyIntensityToDefault();
    rumble.ResetHighFrequencyIntensityToDefault();
    // Only the low frequency setter is overridden, so the high frequency reset adds nothing and
    // the count is 1. A reset that wrote the low value directly would leave it at 0.
    EXPECT_EQ(rumble.setterCalls, 1);
    EXPECT_EQ(rumble.GetLowFrequencyIntensityPercentage(), 50);
    EXPECT_EQ(rumble.GetHighFrequencyIntensityPercentage(), 50);
    EXPECT_TRUE(rumble.LowFrequencyIntensityIsDefault());
    EXPECT_TRUE(rumble.HighFrequencyIntensityIsDefault());
}

TEST(ControllerMappingBaseTest, InputParentsShareOneBaseAndAnswerUnspecified) {
    // The three shared pointers own one object; converting to either parent only changes the view
    // of it.
    auto mapping = std::make_shared<KeyToBoth>();
    std::shared_ptr<Vuri::ControllerButtonMapping> button = mapping;
    std::shared_ptr<Vuri::ControllerAxisDirectionMapping> axis = mapping;
    // Both conversions must land on the same address. With a non-virtual input base each parent
    // would carry its own copy, the addresses would differ, and the two could disagree on the
    // device type.
    EXPECT_EQ(static_cast<Vuri::ControllerInputMapping*>(button.get()),
              static_cast<Vuri::ControllerInputMapping*>(axis.get()));
    EXPECT_EQ(button->GetPhysicalDeviceType(), PhysicalDeviceType::Keyboard);
    EXPECT_EQ(button->GetMappingType(), Vuri::MappingType::Unspecified);
    EXPECT_EQ(axis->GetMappingType(), Vuri::MappingType::Unspecified);
    EXPECT_EQ(button->GetPhysicalDeviceName(), "Unknown");
    EXPECT_EQ(axis->GetPhysicalInputName(), "Unknown");
    EXPECT_EQ(button->GetBitmask(), 0x8000u);
    EXPECT_EQ(axis->GetDirection(), Direction::Up);
}

ControllerDefaultMappings::KeyboardKeyToAxisDirection Wasd() {
    // The order of the pairs matters as well as their values, since the tests compare whole tables
    // with ==.
    return {{StickIndex::LeftStick,
             {{Direction::Left, 30}, {Direction::Right, 32}, {Direction::Up, 17}, {Direction::Down, 31}}}};
}

TEST(ControllerMappingBaseTest, DefaultTablesHoldOnlyTheStickDefaults) {
    // The default constructor fills just two of the six tables: the keyboard directions for the
    // left stick, and the SDL axis directions for both sticks.
    const ControllerDefaultMappings defaults;
    EXPECT_TRUE(defaults.GetDefaultKeyboardKeyToButtonMappings().empty());
    EXPECT_TRUE(defaults.GetDefaultSDLButtonToButtonMappings().empty());
    EXPECT_TRUE(defaults.GetDefaultSDLButtonToAxisDirectionMappings().empty());
    EXPECT_TRUE(defaults.GetDefaultSDLAxisDirectionToButtonMappings().empty());
    EXPECT_EQ(defaults.GetDefaultKeyboardKeyToAxisDirectionMappings(), Wasd());

    const auto sticks = defaults.GetDefaultSDLAxisDirectionToAxisDirectionMappings();
    using Entry = std::pair<Direction, std::pair<SDL_GameControllerAxis, int32_t>>;
    // The number beside each axis is the sign of the movement. SDL's vertical axes grow downwards,
    // so Up is -1 and Down is 1.
    const std::vector<Entry> left = {{Direction::Left, {SDL_CONTROLLER_AXIS_LEFTX, -1}},
                                     {Direction::Right, {SDL_CONTROLLER_AXIS_LEFTX, 1}},
                                     {Direction::Up, {SDL_CONTROLLER_AXIS_LEFTY, -1}},
                                     {Direction::Down, {SDL_CONTROLLER_AXIS_LEFTY, 1}}};
    const std::vector<Entry> right = {{Direction::Left, {SDL_CONTROLLER_AXIS_RIGHTX, -1}},
                                      {Direction::Right, {SDL_CONTROLLER_AXIS_RIGHTX, 1}},
                                      {Direction::Up, {SDL_CONTROLLER_AXIS_RIGHTY, -1}},
                                      {Direction::Down, {SDL_CONTROLLER_AXIS_RIGHTY, 1}}};
    ASSERT_EQ(sticks.size(), 2u);
    EXPECT_EQ(sticks.at(StickIndex::LeftStick), left);
    EXPECT_EQ(sticks.at(StickIndex::RightStick), right);
}

TEST(ControllerMappingBaseTest, EmptyTablesResetKeepOrEmpty) {
    // Every table but the last starts with one entry, so that a table kept, reset or emptied by
    // the setters below can be told apart.
    ControllerDefaultMappings defaults({{0x8000, {28}}}, {{StickIndex::RightStick, {{Direction::Up, 72}}}},
                                       {{0x8000, {SDL_CONTROLLER_BUTTON_A}}},
                                       {{StickIndex::LeftStick, {{Direction::Up, SDL_CONTROLLER_BUTTON_DPAD_UP}}}},
                                       {{0x1, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1}}}}, {});
    // Given tables replace the defaults outright: no WASD beside the given right stick.
    ASSERT_EQ(defaults.GetDefaultKeyboardKeyToAxisDirectionMappings().size(), 1u);

    // An empty table here puts the left stick's defaults back but leaves the right stick's entry,
    // so the result holds both.
    defaults.SetDefaultKeyboardKeyToAxisDirectionMappings({});
    auto keyboard = defaults.GetDefaultKeyboardKeyToAxisDirectionMappings();
    EXPECT_EQ(keyboard.at(StickIndex::LeftStick), Wasd().at(StickIndex::LeftStick));
    ASSERT_TRUE(keyboard.contains(StickIndex::RightStick));
    EXPECT_EQ(keyboard.at(StickIndex::RightStick).size(), 1u);

    // For this table an empty argument changes nothing: the one entry given at construction stays.
    defaults.SetDefaultSDLButtonToAxisDirectionMappings({});
    EXPECT_EQ(defaults.GetDefaultSDLButtonToAxisDirectionMappings().size(), 1u);

    // These three are plain assignments, so an empty argument empties the table.
    defaults.SetDefaultKeyboardKeyToButtonMappings({});
    defaults.SetDefaultSDLButtonToButtonMappings({});
    defaults.SetDefaultSDLAxisDirectionToButtonMappings({});
    EXPECT_TRUE(defaults.GetDefaultKeyboardKeyToButtonMappings().empty());
    EXPECT_TRUE(defaults.GetDefaultSDLButtonToButtonMappings().empty());
    EXPECT_TRUE(defaults.GetDefaultSDLAxisDirectionToButtonMappings().empty());
}

// A subclass's setters are not reached from the base constructor, so its defaults come from its own.
class GameDefaults final : public ControllerDefaultMappings {
public:
    // The base constructor can't reach the override below, since virtual calls during construction
    // stop at the class being built. By the time this body runs the override is in force and
    // `calls` has been set to 0.
    GameDefaults() { SetDefaultKeyboardKeyToButtonMappings({}); }
    // Ignores its argument and stores its own table, so the empty one passed by the constructor
    // still ends as one entry.
    void SetDefaultKeyboardKeyToButtonMappings(KeyboardKeyToButton) override {
        ++calls;
        ControllerDefaultMappings::SetDefaultKeyboardKeyToButtonMappings({{0x8000, {28}}});
    }
    int calls = 0;
};

TEST(ControllerMappingBaseTest, ConstructorUsesItsOwnSetters) {
    const GameDefaults defaults;
    // Exactly 1: a second call would mean that the base constructor had reached the override too.
    EXPECT_EQ(defaults.calls, 1);
    EXPECT_EQ(defaults.GetDefaultKeyboardKeyToButtonMappings().size(), 1u);
}

}  // namespace
