// The stick component: the shaping of its direction values into the pad's x and y (dead zone, octagon,
// notches), its settings and per-direction id lists in a real engine configuration, a reload by a
// fresh context from the saved file, and the raw-press capture.

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Isolated.h"
#include "tests/vuri/controller/support/DeckTestContext.h"
#include "vuri/controller/controldevice/controller/ControllerStick.h"
#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToAxisDirectionMapping.h"

namespace {

using Vuri::Direction;
using Vuri::KbEventType;
using Vuri::PhysicalDeviceType;
using Vuri::StickIndex;

// A direction mapping that reports a fixed value.
class FixedDirection : public Vuri::ControllerAxisDirectionMapping {
public:
    // The value is reported as given and nothing is stored, so the result of Process depends only
    // on the deflections and the stick's three settings.
    FixedDirection(Direction direction, float value, std::string id)
        : Vuri::ControllerInputMapping(PhysicalDeviceType::SDLGamepad),
          Vuri::ControllerAxisDirectionMapping(PhysicalDeviceType::SDLGamepad, 0, StickIndex::LeftStick, direction),
          mValue(value),
          mId(std::move(id)) {}
    float GetNormalizedAxisDirectionValue() override { return mValue; }
    std::string GetAxisDirectionMappingId() override { return mId; }
    void SaveToConfig() override {}
    void EraseFromConfig() override {}

private:
    float mValue;
    std::string mId;
};

struct Deflection {
    Direction direction;
    float value;
};

struct ProcessCase {
    std::vector<Deflection> deflections;
    uint8_t sensitivity;
    uint8_t deadzone;
    uint8_t notch;
    int x;
    int y;
};

// Builds a new stick for each case and sets all three settings explicitly. The setters write to
// the configuration, so relying on defaults could let one case affect another.
std::pair<int, int> Processed(const ProcessCase& c) {
    Vuri::ControllerStick stick(0, StickIndex::LeftStick);
    stick.SetSensitivity(c.sensitivity);
    stick.SetDeadzone(c.deadzone);
    stick.SetNotchSnapAngle(c.notch);
    int n = 0;
    for (const Deflection& d : c.deflections) {
        // Numbered ids (m0, m1 and so on) keep two mappings of the same direction apart, as in the
        // cases with two R entries.
        stick.AddAxisDirectionMapping(
            d.direction, std::make_shared<FixedDirection>(d.direction, d.value, "m" + std::to_string(n++)));
    }
    // 99 lies outside the stick's range of 85, so an output that Process left unset, or merely
    // added to, would show in the result.
    int8_t x = 99;
    int8_t y = 99;
    stick.Process(x, y);
    // Widened to int, so that a failed comparison prints numbers and not characters.
    return {x, y};
}

class ControllerStickTest : public vuri_test::DeckTestContext {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("vuri_controller_stick");
        StartDeck();
    }
};

TEST_F(ControllerStickTest, ProcessShapesTheDirectionsIntoThePad) {
    constexpr auto L = Direction::Left;
    constexpr auto R = Direction::Right;
    constexpr auto U = Direction::Up;
    constexpr auto D = Direction::Down;
    // Columns: deflections, sensitivity, dead zone, notch, expected x and y. A dead zone of 20
    // percent is 17 of 85, and the rest is stretched back to the full range: 18 gives (18 - 17) *
    // 85 / 68 = 1.25, so 1, and 50 gives 41. Sensitivity applies first: 30 at 200 percent counts
    // as 60 and gives 53. The rows without deflection, and the one with a dead zone of 100, must
    // give 0 although a length or a remaining range is zero there.
    const ProcessCase cases[] = {
        {{}, 100, 20, 0, 0, 0},
        {{}, 100, 0, 0, 0, 0},
        {{{R, 0.0f}, {U, 0.0f}}, 100, 0, 0, 0, 0},
        {{{R, 85.0f}}, 100, 20, 0, 85, 0},
        {{{L, 85.0f}}, 100, 20, 0, -85, 0},
        {{{U, 85.0f}}, 100, 20, 0, 0, 85},
        {{{D, 85.0f}}, 100, 20, 0, 0, -85},
        {{{R, 85.0f}, {L, 85.0f}}, 100, 20, 0, 0, 0},
        {{{R, 17.0f}}, 100, 20, 0, 0, 0},
        {{{R, 18.0f}}, 100, 20, 0, 1, 0},
        {{{R, 50.0f}}, 100, 20, 0, 41, 0},
        {{{R, 85.0f}, {U, 10.0f}}, 100, 20, 0, 82, 9},
        {{{R, 85.0f}, {U, 10.0f}}, 100, 20, 15, 83, 0},
        {{{R, 60.0f}, {U, 10.0f}}, 100, 20, 90, 52, 8},
        {{{R, 30.0f}}, 200, 20, 0, 53, 0},
        {{{R, 85.0f}}, 100, 100, 0, 0, 0},
        {{{R, 20.0f}, {R, 85.0f}}, 100, 20, 0, 85, 0},
        {{{R, 85.0f}, {R, 20.0f}}, 100, 20, 0, 85, 0},
        {{{L, 85.0f}, {D, 10.0f}}, 100, 20, 0, -82, -9},
    };
    // Two rows with a notch belong together. 85 right and 10 up is about 7 degrees off the axis,
    // within half of 15, so y snaps to 0. 60 right and 10 up keeps its y of 8 even with a notch of
    // 90, because so short a deflection isn't snapped.
    for (const ProcessCase& c : cases) {
        const auto [x, y] = Processed(c);
        std::string what;
        for (const Deflection& d : c.deflections) {
            what += std::to_string(static_cast<int>(d.direction)) + ":" + std::to_string(d.value) + " ";
        }
        // The settings are uint8_t, which a stream would print as characters, hence the casts to
        // int.
        EXPECT_EQ(x, c.x) << what << "sens " << int(c.sensitivity) << " dz " << int(c.deadzone) << " notch "
                          << int(c.notch);
        EXPECT_EQ(y, c.y) << what << "sens " << int(c.sensitivity) << " dz " << int(c.deadzone) << " notch "
                          << int(c.notch);
    }
    // The full diagonal reaches the octagon's corner, about 69 on each axis, in all four quadrants.
    const std::pair<Direction, Direction> diagonals[] = {{R, U}, {L, U}, {L, D}, {R, D}};
    for (const auto& [h, v] : diagonals) {
        // The last two zeros fill the expected x and y, which Processed doesn't read.
        const auto [x, y] = Processed({{{h, 85.0f}, {v, 85.0f}}, 100, 20, 0, 0, 0});
        // Either value passes, since the fraction is cut off and a result just under 69 becomes
        // 68.
        EXPECT_TRUE(std::abs(x) == 68 || std::abs(x) == 69) << x;
        EXPECT_TRUE(std::abs(y) == 68 || std::abs(y) == 69) << y;
        EXPECT_EQ(x < 0, h == L);
        EXPECT_EQ(y < 0, v == D);
    }
}

TEST_F(ControllerStickTest, NotchesSnapWithinHalfTheAngleOfAMultipleOf45Degrees) {
    const double pi = std::numbers::pi;
    const double degree = pi / 180.0;
    struct Case {
        double angle;
        double threshold;
        double result;
    };
    // Angles are in radians, and the result keeps the full turn it was given. With a threshold of
    // 15 degrees the reach is 7.5 on either side: 7 snaps to 0, 8 stays, and 40 goes to 45, being
    // 5 away. A threshold of 45 covers everything, so 22.4 and 22.6 part at the midpoint. The last
    // angle carries no full turn because pi / 8 is then exactly half of pi / 4, a true tie.
    const Case cases[] = {
        {2 * pi + 7 * degree, 15 * degree, 2 * pi},
        {2 * pi + 8 * degree, 15 * degree, 2 * pi + 8 * degree},
        {2 * pi + 40 * degree, 15 * degree, 2 * pi + pi / 4},
        {2 * pi + 1 * degree, 0.0, 2 * pi + 1 * degree},
        {2 * pi + 22.4 * degree, 45 * degree, 2 * pi},
        {2 * pi + 22.6 * degree, 45 * degree, 2 * pi + pi / 4},
        {pi / 8, 90 * degree, pi / 4},  // a tie goes to the multiple farther from zero
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(Vuri::ControllerStick::GetClosestNotch(c.angle, c.threshold), c.result)
            << c.angle / degree << " within " << c.threshold / degree;
    }
}

TEST_F(ControllerStickTest, SettingsAndIdListsPersistAndAFreshContextReloadsThem) {
    auto stick = std::make_unique<Vuri::ControllerStick>(0, StickIndex::RightStick);
    // A reload with nothing stored writes the three defaults.
    stick->ReloadAllMappingsFromConfig();
    // The configuration counts ports from 1 while the constructor counts from 0, so port 0 is
    // saved under Port1.
    EXPECT_EQ(Saved(".Controllers.Port1.RightStick.SensitivityPercentage"), nlohmann::json(100));
    EXPECT_EQ(Saved(".Controllers.Port1.RightStick.DeadzonePercentage"), nlohmann::json(20));
    EXPECT_EQ(Saved(".Controllers.Port1.RightStick.NotchSnapAngle"), nlohmann::json(0));

    stick->AddDefaultMappings(PhysicalDeviceType::Keyboard);  // the engine's tables: none for the right stick
    stick->AddAxisDirectionMapping(Direction::Right, std::make_shared<Vuri::KeyboardKeyToAxisDirectionMapping>(
                                                         0, StickIndex::RightStick, Direction::Right, 32));
    stick->AddAxisDirectionMapping(Direction::Right, std::make_shared<Vuri::KeyboardKeyToAxisDirectionMapping>(
                                                         0, StickIndex::RightStick, Direction::Right, 33));
    stick->AddAxisDirectionMapping(Direction::Up, std::make_shared<Vuri::KeyboardKeyToAxisDirectionMapping>(
                                                      0, StickIndex::RightStick, Direction::Up, 17));
    stick->AddAxisDirectionMapping(Direction::Down, std::make_shared<Vuri::SDLButtonToAxisDirectionMapping>(
                                                        0, StickIndex::RightStick, Direction::Down, 12));
    stick->AddDefaultMappings(PhysicalDeviceType::Mouse);  // saves every record and the lists
    stick->SetSensitivity(150);
    stick->SetDeadzone(10);
    stick->SetNotchSnapAngle(20);
    // An id spells out port, stick, direction and input: P0-S1-D1-KB32 is port 0, right stick,
    // Right, key 32. Every id in a list is followed by a comma, the last one too.
    EXPECT_EQ(Saved(".Controllers.Port1.RightStick.RightAxisDirectionMappingIds"),
              nlohmann::json("P0-S1-D1-KB32,P0-S1-D1-KB33,"));
    EXPECT_EQ(Saved(".Controllers.Port1.RightStick.UpAxisDirectionMappingIds"), nlohmann::json("P0-S1-D2-KB17,"));
    EXPECT_EQ(Saved(".Controllers.Port1.RightStick.DownAxisDirectionMappingIds"), nlohmann::json("P0-S1-D3-SDLB12,"));
    // A direction without mappings has no list at all, rather than an empty one.
    EXPECT_FALSE(Saved(".Controllers.Port1.RightStick.LeftAxisDirectionMappingIds").has_value());
    // The result tells whether a mapping took the key; 50 belongs to none.
    EXPECT_TRUE(stick->ProcessKeyboardEvent(KbEventType::KeyDown, 32));
    EXPECT_TRUE(stick->ProcessKeyboardEvent(KbEventType::KeyDown, 17));
    EXPECT_FALSE(stick->ProcessKeyboardEvent(KbEventType::KeyDown, 50));
    int8_t x = 0;
    int8_t y = 0;
    stick->UpdatePad(x, y);
    EXPECT_NE(x, 0);
    const std::pair<int8_t, int8_t> before{x, y};
    // Taken before the stick goes away, to compare its ids with the reloaded ones further down.
    const auto ids = stick->GetAllAxisDirectionMappings();
    // The stick is released while the context whose configuration it uses still exists.
    stick.reset();

    // A fresh context loads the same file.
    Vuri::Context::DestroyInstance();
    // The same home directory leads the new context to the file written above, so whatever it
    // finds must have been saved.
    context_ = vuri_test::CreateTestContext(home_);
    ASSERT_TRUE(context_->InitControlDeck(std::make_shared<vuri_test::PlainDeck>()));
    Vuri::ControllerStick reloaded(0, StickIndex::RightStick);
    reloaded.ReloadAllMappingsFromConfig();
    EXPECT_EQ(reloaded.GetSensitivityPercentage(), 150);
    EXPECT_EQ(reloaded.GetDeadzonePercentage(), 10);
    EXPECT_EQ(reloaded.GetNotchSnapAngle(), 20);
    // Held keys aren't part of the configuration, so they are pressed again before the two outputs
    // are compared.
    reloaded.ProcessKeyboardEvent(KbEventType::KeyDown, 32);
    reloaded.ProcessKeyboardEvent(KbEventType::KeyDown, 17);
    x = y = 0;
    reloaded.Process(x, y);
    EXPECT_EQ(std::make_pair(x, y), before);
    // Process has made entries for all four directions on both sides.
    const auto reloadedIds = reloaded.GetAllAxisDirectionMappings();
    ASSERT_EQ(reloadedIds.size(), 4u);
    for (const auto& [direction, mappings] : ids) {
        std::vector<std::string> expected;
        std::vector<std::string> actual;
        for (const auto& entry : mappings) {
            expected.push_back(entry.first);
        }
        for (const auto& entry : reloadedIds.at(direction)) {
            actual.push_back(entry.first);
        }
        // Compares the order too: ids must come back in the order in which the first stick listed
        // them.
        EXPECT_EQ(actual, expected) << static_cast<int>(direction);
    }

    // Clearing the keyboard's leaves the gamepad's, in the table and in the lists.
    reloaded.ClearAllMappingsForDeviceType(PhysicalDeviceType::Keyboard);
    EXPECT_TRUE(reloaded.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::SDLGamepad));
    EXPECT_FALSE(reloaded.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::Keyboard));
    // Both mappings for Right were keys, so its list is removed as a whole.
    EXPECT_FALSE(Saved(".Controllers.Port1.RightStick.RightAxisDirectionMappingIds").has_value());
    EXPECT_EQ(Saved(".Controllers.Port1.RightStick.DownAxisDirectionMappingIds"), nlohmann::json("P0-S1-D3-SDLB12,"));
    // Besides the list, each mapping has a record of its own, found by its kind and id. Clearing
    // must erase that as well, or it would stay in the file with no list naming it.
    const std::string key = Vuri::MappingRecordKey(Vuri::MappingRecordKind::AxisDirection, "P0-S1-D1-KB32");
    EXPECT_FALSE(Saved(Vuri::MappingClassFieldName(Vuri::MappingRecordKind::AxisDirection, key)).has_value());

    // Clearing all resets dead zone and notch, not the sensitivity.
    reloaded.ClearAllMappings();
    EXPECT_TRUE(reloaded.GetAllAxisDirectionMappings().empty());
    EXPECT_EQ(reloaded.GetSensitivityPercentage(), 150);
    EXPECT_EQ(Saved(".Controllers.Port1.RightStick.DeadzonePercentage"), nlohmann::json(20));
    EXPECT_EQ(Saved(".Controllers.Port1.RightStick.NotchSnapAngle"), nlohmann::json(0));
    EXPECT_EQ(Saved(".Controllers.Port1.RightStick.SensitivityPercentage"), nlohmann::json(150));
}

TEST_F(ControllerStickTest, RawPressCapturesTheNextKeyForTheDirection) {
    Vuri::ControllerStick stick(1, StickIndex::LeftStick);
    // Nothing has been pressed yet, so this call only starts the capture. The caller repeats it
    // until it returns true.
    EXPECT_FALSE(stick.AddOrEditAxisDirectionMappingFromRawPress(Direction::Down, ""));
    // True although the stick has no mapping yet: the capture took the key.
    EXPECT_TRUE(stick.ProcessKeyboardEvent(KbEventType::KeyDown, 31));
    // Now the captured key becomes a mapping, which is saved together with the port's HasConfig
    // flag.
    EXPECT_TRUE(stick.AddOrEditAxisDirectionMappingFromRawPress(Direction::Down, ""));
    EXPECT_EQ(Saved(".Controllers.Port2.HasConfig"), nlohmann::json(1));
    EXPECT_EQ(Saved(".Controllers.Port2.LeftStick.DownAxisDirectionMappingIds"), nlohmann::json("P1-S0-D3-KB31,"));
    // Idle again: the key deflects the stick.
    EXPECT_TRUE(stick.ProcessKeyboardEvent(KbEventType::KeyDown, 31));
    // A held key counts as full deflection, 85, and Down makes y negative.
    EXPECT_EQ(stick.GetAxisDirectionValue(Direction::Down), 85.0f);
    int8_t x = 0;
    int8_t y = 0;
    stick.Process(x, y);
    EXPECT_EQ(y, -85);

    // Editing replaces it.
    stick.ProcessKeyboardEvent(KbEventType::AllKeysUp, 0);
    // With the id of an existing mapping the capture works the same way, but its result takes that
    // mapping's place.
    EXPECT_FALSE(stick.AddOrEditAxisDirectionMappingFromRawPress(Direction::Down, "P1-S0-D3-KB31"));
    EXPECT_TRUE(stick.ProcessMouseButtonEvent(true, 0));  // the capture's: the mapping table has no mouse
    // The mouse press before this was taken yet produced no mapping, so the key that follows is
    // the one the edit uses.
    stick.ProcessKeyboardEvent(KbEventType::KeyDown, 45);
    EXPECT_TRUE(stick.AddOrEditAxisDirectionMappingFromRawPress(Direction::Down, "P1-S0-D3-KB31"));
    EXPECT_EQ(Saved(".Controllers.Port2.LeftStick.DownAxisDirectionMappingIds"), nlohmann::json("P1-S0-D3-KB45,"));
    // The old id must be gone from the stick itself and not just from the saved list.
    EXPECT_EQ(stick.GetAxisDirectionMappingById(Direction::Down, "P1-S0-D3-KB31"), nullptr);
}

}  // namespace
