// The mapping factories in a real engine configuration: records read back or refused (record-key
// variable cleared, configuration saved) or ignored (nothing touched), the default sets from the deck's
// tables, and mappings bound from the input held on SDL's virtual joysticks of port 0.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "tests/support/Isolated.h"
#include "tests/vuri/controller/support/DeckTestContext.h"
#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/factories/AxisDirectionMappingFactory.h"
#include "vuri/controller/controldevice/controller/mapping/factories/ButtonMappingFactory.h"
#include "vuri/controller/controldevice/controller/mapping/factories/GyroMappingFactory.h"
#include "vuri/controller/controldevice/controller/mapping/factories/LEDMappingFactory.h"
#include "vuri/controller/controldevice/controller/mapping/factories/RumbleMappingFactory.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLRumbleMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLSensorCalls.h"

namespace {

using Vuri::Direction;
using Vuri::MappingField;
using Vuri::MappingRecordKind;
using Vuri::StickIndex;
using wexor::test::VirtualPad;

// The alternative held decides how WriteRecord stores the value, so the literal matters: 1 becomes
// an integer variable and 1.0f a float one.
struct Field {
    MappingField field;
    std::variant<int32_t, float> value;
};

// Describes one stored record and its outcome. A field missing from `fields` is not written, which
// is how absent values are tested. An id means the mapping was created; without one, `refused`
// separates a record that was turned down from one that was merely passed over.
struct RecordCase {
    MappingRecordKind kind;
    const char* className;
    std::vector<Field> fields;
    // The created mapping's own id; empty for no mapping.
    const char* expectedId;
    bool refused;
};

class MappingFactoryTest : public vuri_test::DeckTestContext {
protected:
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("vuri_mapping_factories");
        // The deck starts with the small tables below, so the default sets can be checked against
        // a handful of known entries.
        StartDeck(Defaults());
    }

    // The tables are partly filled on purpose. Bitmask 1 has keys, buttons and an axis while
    // bitmask 2 has nothing; the left stick has only keys and the right stick only gamepad input.
    // The two-element sets are written in descending order so that sorting shows in the result.
    static std::shared_ptr<Vuri::ControllerDefaultMappings> Defaults() {
        return std::make_shared<Vuri::ControllerDefaultMappings>(
            Vuri::ControllerDefaultMappings::KeyboardKeyToButton{{1, {31, 30}}},
            Vuri::ControllerDefaultMappings::KeyboardKeyToAxisDirection{
                {StickIndex::LeftStick, {{Direction::Up, 17}, {Direction::Left, 30}}}},
            Vuri::ControllerDefaultMappings::SDLButtonToButton{{1, {SDL_CONTROLLER_BUTTON_B, SDL_CONTROLLER_BUTTON_A}}},
            Vuri::ControllerDefaultMappings::SDLButtonToAxisDirection{
                {StickIndex::RightStick, {{Direction::Down, SDL_CONTROLLER_BUTTON_DPAD_DOWN}}}},
            Vuri::ControllerDefaultMappings::SDLAxisDirectionToButton{{1, {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1}}}},
            Vuri::ControllerDefaultMappings::SDLAxisDirectionToAxisDirection{
                {StickIndex::RightStick, {{Direction::Left, {SDL_CONTROLLER_AXIS_RIGHTX, -1}}}}});
    }

    // Writes the record under the id, saves, then leaves one unsaved marker variable: it reaches the
    // file only if the factory saves.
    void WriteRecord(const RecordCase& c, const std::string& id, int marker) {
        // The class name and the fields are stored under names built from this key, so they must
        // be derived exactly as the factories derive them.
        const std::string key = Vuri::MappingRecordKey(c.kind, id);
        Cvars().SetString(Vuri::MappingClassFieldName(c.kind, key).c_str(), c.className);
        for (const Field& f : c.fields) {
            const std::string name = Vuri::MappingFieldName(key, f.field);
            if (const auto* integer = std::get_if<int32_t>(&f.value)) {
                Cvars().SetInteger(name.c_str(), *integer);
            } else {
                Cvars().SetFloat(name.c_str(), std::get<float>(f.value));
            }
        }
        // Saving has to come before the marker is set. The other way round the marker would
        // already be in the file, and each case would look as if the factory had saved.
        Cvars().Save();
        Cvars().SetInteger(".Test.Marker", marker);
    }

    // Sends the id to the factory of its kind, on port 0, and turns a null mapping into an empty
    // string. That cannot be confused with a result, as the shortest id expected here is "P0".
    static std::string Create(MappingRecordKind kind, const std::string& id) {
        switch (kind) {
            case MappingRecordKind::Button: {
                const auto m = Vuri::ButtonMappingFactory::CreateButtonMappingFromConfig(0, id);
                return m == nullptr ? "" : m->GetButtonMappingId();
            }
            case MappingRecordKind::AxisDirection: {
                // The stick is not part of the record but is passed in, which is why the expected
                // ids contain S1.
                const auto m = Vuri::AxisDirectionMappingFactory::CreateAxisDirectionMappingFromConfig(
                    0, StickIndex::RightStick, id);
                return m == nullptr ? "" : m->GetAxisDirectionMappingId();
            }
            case MappingRecordKind::Gyro: {
                const auto m = Vuri::GyroMappingFactory::CreateGyroMappingFromConfig(0, id);
                return m == nullptr ? "" : m->GetGyroMappingId();
            }
            case MappingRecordKind::LED: {
                const auto m = Vuri::LEDMappingFactory::CreateLEDMappingFromConfig(0, id);
                return m == nullptr ? "" : m->GetLEDMappingId();
            }
            case MappingRecordKind::Rumble: {
                const auto m = Vuri::RumbleMappingFactory::CreateRumbleMappingFromConfig(0, id);
                return m == nullptr ? "" : m->GetRumbleMappingId();
            }
        }
        // Reached only by a value outside the five kinds.
        return "";
    }
};

TEST_F(MappingFactoryTest, RecordsAreReadBackRefusedOrIgnored) {
    constexpr auto B = MappingRecordKind::Button;
    constexpr auto S = MappingRecordKind::AxisDirection;
    constexpr auto G = MappingRecordKind::Gyro;
    constexpr auto L = MappingRecordKind::LED;
    constexpr auto R = MappingRecordKind::Rumble;
    using F = MappingField;
    // The rows pin down which check comes first. A button record with bitmask 0 is refused before
    // its scancode counts, while an SDLGyroMapping with bitmask 1 passes that check and is then
    // ignored as a foreign class. For sticks the class is checked first, so direction 9 under a
    // button class is ignored and not refused. A missing scancode or mouse button reads as 0 and
    // is accepted, whereas a missing direction is refused.
    const RecordCase cases[] = {
        // Buttons: the bitmask first, whatever the class.
        {B, "KeyboardKeyToButtonMapping", {{F::Bitmask, 0}, {F::KeyboardScancode, 30}}, "", true},
        {B, "Nonsense", {}, "", true},
        {B, "SDLGyroMapping", {{F::Bitmask, 1}, {F::Sensitivity, 0.5f}}, "", false},
        {B, "KeyboardKeyToButtonMapping", {{F::Bitmask, 1}, {F::KeyboardScancode, 30}}, "P0-B1-KB30", false},
        {B, "MouseButtonToButtonMapping", {{F::Bitmask, 2}, {F::MouseButton, 2}}, "P0-B2-MOUSE2", false},
        {B, "SDLButtonToButtonMapping", {{F::Bitmask, 1}}, "", true},
        {B, "SDLButtonToButtonMapping", {{F::Bitmask, 1}, {F::SDLControllerButton, 3}}, "P0-B1-SDLB3", false},
        {B, "SDLAxisDirectionToButtonMapping", {{F::Bitmask, 4}, {F::SDLControllerAxis, 2}}, "", true},
        {B, "SDLAxisDirectionToButtonMapping", {{F::Bitmask, 4}, {F::AxisDirection, 1}}, "", true},
        {B,
         "SDLAxisDirectionToButtonMapping",
         {{F::Bitmask, 4}, {F::SDLControllerAxis, 2}, {F::AxisDirection, -1}},
         "P0-B4-SDLA2-ADN",
         false},
        {B,
         "SDLAxisDirectionToButtonMapping",
         {{F::Bitmask, 4}, {F::SDLControllerAxis, 5}, {F::AxisDirection, 1}},
         "P0-B4-SDLA5-ADP",
         false},
        // A wheel direction of none would hold the button without motion: only a damaged record has it.
        {B, "MouseWheelToButtonMapping", {{F::Bitmask, 1}}, "", true},
        {B, "MouseWheelToButtonMapping", {{F::Bitmask, 1}, {F::WheelDirection, 0}}, "", true},
        {B, "MouseWheelToButtonMapping", {{F::Bitmask, 1}, {F::WheelDirection, 5}}, "", true},
        {B, "MouseWheelToButtonMapping", {{F::Bitmask, 1}, {F::WheelDirection, 2}}, "P0-B1-WHEEL2", false},
        // Stick directions: the class first, then the direction; the stick is the caller's (1).
        {S, "KeyboardKeyToButtonMapping", {{F::Direction, 9}}, "", false},
        {S, "KeyboardKeyToAxisDirectionMapping", {{F::KeyboardScancode, 30}}, "", true},
        {S, "KeyboardKeyToAxisDirectionMapping", {{F::Direction, 3}}, "P0-S1-D3-KB0", false},
        {S, "KeyboardKeyToAxisDirectionMapping", {{F::Direction, 4}, {F::KeyboardScancode, 30}}, "", true},
        {S, "KeyboardKeyToAxisDirectionMapping", {{F::Direction, -1}, {F::KeyboardScancode, 30}}, "", true},
        {S,
         "SDLAxisDirectionToAxisDirectionMapping",
         {{F::Direction, 0}, {F::SDLControllerAxis, 1}, {F::AxisDirection, 0}},
         "",
         true},
        {S,
         "SDLAxisDirectionToAxisDirectionMapping",
         {{F::Direction, 0}, {F::SDLControllerAxis, 1}, {F::AxisDirection, 1}},
         "P0-S1-D0-SDLA1-ADP",
         false},
        {S, "SDLButtonToAxisDirectionMapping", {{F::Direction, 2}}, "", true},
        {S,
         "SDLButtonToAxisDirectionMapping",
         {{F::Direction, 2}, {F::SDLControllerButton, 11}},
         "P0-S1-D2-SDLB11",
         false},
        {S, "MouseButtonToAxisDirectionMapping", {{F::Direction, 1}}, "P0-S1-D1-MOUSE0", false},
        {S, "MouseWheelToAxisDirectionMapping", {{F::Direction, 2}}, "", true},
        {S, "MouseWheelToAxisDirectionMapping", {{F::Direction, 2}, {F::WheelDirection, 3}}, "P0-S1-D2-WHEEL3", false},
        // Gyro: the sensitivity first (absent reads 2.0), whatever the class.
        {G, "SDLGyroMapping", {}, "", true},
        {G, "SDLGyroMapping", {{F::Sensitivity, 0.0f}}, "P0", false},
        {G, "SDLGyroMapping", {{F::Sensitivity, 1.0f}, {F::NeutralYaw, 3.5f}}, "P0", false},
        {G, "SDLGyroMapping", {{F::Sensitivity, 1.01f}}, "", true},
        {G, "SDLGyroMapping", {{F::Sensitivity, -0.1f}}, "", true},
        {G, "SDLLEDMapping", {{F::Sensitivity, 0.5f}}, "", false},
        {G, "Other", {}, "", true},
        // LED: the colour source first.
        {L, "SDLLEDMapping", {{F::ColorSource, 2}}, "P0", false},
        {L, "SDLLEDMapping", {{F::ColorSource, 0}}, "P0", false},
        {L, "SDLLEDMapping", {{F::ColorSource, 3}}, "", true},
        {L, "SDLLEDMapping", {}, "", true},
        {L, "SDLRumbleMapping", {{F::ColorSource, 1}}, "", false},
        // Rumble: both intensities first.
        {R, "SDLRumbleMapping", {{F::LowFrequencyIntensity, 0}, {F::HighFrequencyIntensity, 100}}, "P0", false},
        {R, "SDLRumbleMapping", {{F::LowFrequencyIntensity, 101}, {F::HighFrequencyIntensity, 50}}, "", true},
        {R, "SDLRumbleMapping", {{F::LowFrequencyIntensity, 50}}, "", true},
        {R, "SDLRumbleMapping", {}, "", true},
        {R, "Other", {{F::LowFrequencyIntensity, 50}, {F::HighFrequencyIntensity, 50}}, "", false},
    };
    int marker = 0;
    for (const RecordCase& c : cases) {
        // Counting starts at 1 and gives each case its own id, so fields left behind by an earlier
        // record cannot leak into a later one.
        ++marker;
        const std::string id = "case" + std::to_string(marker);
        const std::string key = Vuri::MappingRecordKey(c.kind, id);
        WriteRecord(c, id, marker);
        SCOPED_TRACE(id + " " + c.className);
        EXPECT_EQ(Create(c.kind, id), c.expectedId);
        // Refusing saves the configuration; reading back or ignoring writes nothing.
        const auto saved = Saved(".Test.Marker");
        // The number must match, not just exist. When WriteRecord saves case 3, the marker
        // variable still holds 2 from case 2, so the file contains 2. Only a save made by the
        // factory itself puts 3 there.
        EXPECT_EQ(saved.has_value() && *saved == marker, c.refused);
        // The fields stay either way.
        EXPECT_EQ(Cvars().GetString(Vuri::MappingClassFieldName(c.kind, key).c_str(), ""), std::string(c.className));
        for (const Field& f : c.fields) {
            // Looks into the saved file and not just the live variables, so a refusal that wiped
            // the fields and then saved would be noticed.
            EXPECT_TRUE(Saved(Vuri::MappingFieldName(key, f.field)).has_value());
        }
    }
}

TEST_F(MappingFactoryTest, RefusingClearsOnlyTheVariableNamedByTheRecordKey) {
    const std::string key = Vuri::MappingRecordKey(MappingRecordKind::Button, "P0-B0-KB30");
    // The record key is normally only a prefix for the field names. Giving it a value of its own
    // makes the clearing visible.
    Cvars().SetInteger(key.c_str(), 7);
    Cvars().SetString(Vuri::MappingClassFieldName(MappingRecordKind::Button, key).c_str(),
                      "KeyboardKeyToButtonMapping");
    // No bitmask is stored, and that alone gets the record refused: the class and the scancode are
    // both valid.
    Cvars().SetInteger(Vuri::MappingFieldName(key, MappingField::KeyboardScancode).c_str(), 30);
    Cvars().Save();
    // Proves that the value reached the file, so its absence after the refusal means it was
    // removed.
    ASSERT_EQ(Saved(key), nlohmann::json(7));

    EXPECT_EQ(Vuri::ButtonMappingFactory::CreateButtonMappingFromConfig(0, "P0-B0-KB30"), nullptr);
    EXPECT_FALSE(StoreHas(key));
    EXPECT_EQ(Saved(Vuri::MappingFieldName(key, MappingField::KeyboardScancode)), nlohmann::json(30));
    EXPECT_EQ(Saved(Vuri::MappingClassFieldName(MappingRecordKind::Button, key)),
              nlohmann::json("KeyboardKeyToButtonMapping"));
}

// Turns a list of mappings into their ids, so a whole default set can be compared, order included,
// in one expression.
template <typename Mapping>
std::vector<std::string> Ids(const std::vector<std::shared_ptr<Mapping>>& mappings) {
    std::vector<std::string> ids;
    for (const auto& mapping : mappings) {
        // The branches are chosen at compile time because each mapping type has only its own id
        // getter, and the others would not compile. A type that is neither a button nor an
        // axis-direction mapping is treated as rumble.
        if constexpr (std::is_base_of_v<Vuri::ControllerButtonMapping, Mapping>) {
            ids.push_back(mapping->GetButtonMappingId());
        } else if constexpr (std::is_base_of_v<Vuri::ControllerAxisDirectionMapping, Mapping>) {
            ids.push_back(mapping->GetAxisDirectionMappingId());
        } else {
            ids.push_back(mapping->GetRumbleMappingId());
        }
    }
    return ids;
}

TEST_F(MappingFactoryTest, DefaultSetsFollowTheDecksTablesInTheirOwnOrder) {
    using Strings = std::vector<std::string>;
    using Vuri::AxisDirectionMappingFactory;
    using Vuri::ButtonMappingFactory;
    // The table lists 31 before 30, but the keys sit in a set, so they come out ascending. The
    // port in the ids is the argument, not something stored in the table.
    EXPECT_EQ(Ids(ButtonMappingFactory::CreateDefaultKeyboardButtonMappings(1, 1)),
              (Strings{"P1-B1-KB30", "P1-B1-KB31"}));
    // Buttons come first, ascending, and axis directions after them. A is 0, B is 1, and axis 4
    // with ADP is the left trigger in its positive half.
    EXPECT_EQ(Ids(ButtonMappingFactory::CreateDefaultSDLButtonMappings(0, 1)),
              (Strings{"P0-B1-SDLB0", "P0-B1-SDLB1", "P0-B1-SDLA4-ADP"}));
    // Bitmask 2 has no entry in the tables, and the result is an empty list, not an error.
    EXPECT_TRUE(ButtonMappingFactory::CreateDefaultKeyboardButtonMappings(0, 2).empty());
    EXPECT_TRUE(ButtonMappingFactory::CreateDefaultSDLButtonMappings(0, 2).empty());
    // Up (2) comes before Left (0), so the result is not sorted by the direction's number.
    EXPECT_EQ(Ids(AxisDirectionMappingFactory::CreateDefaultKeyboardAxisDirectionMappings(0, StickIndex::LeftStick)),
              (Strings{"P0-S0-D2-KB17", "P0-S0-D0-KB30"}));
    // The d-pad button (12) for Down precedes the axis for Left: buttons come before axes here
    // too.
    EXPECT_EQ(Ids(AxisDirectionMappingFactory::CreateDefaultSDLAxisDirectionMappings(0, StickIndex::RightStick)),
              (Strings{"P0-S1-D3-SDLB12", "P0-S1-D0-SDLA2-ADN"}));
    EXPECT_TRUE(
        AxisDirectionMappingFactory::CreateDefaultKeyboardAxisDirectionMappings(0, StickIndex::RightStick).empty());
    // The device type passed in does not change the result: one gamepad rumble mapping at 50
    // percent each way, even for the keyboard and the mouse.
    for (const auto type :
         {Vuri::PhysicalDeviceType::Keyboard, Vuri::PhysicalDeviceType::Mouse, Vuri::PhysicalDeviceType::SDLGamepad}) {
        const auto rumbles = Vuri::RumbleMappingFactory::CreateDefaultSDLRumbleMappings(type, 2);
        ASSERT_EQ(rumbles.size(), 1u);
        EXPECT_EQ(rumbles[0]->GetRumbleMappingId(), "P2");
        EXPECT_EQ(rumbles[0]->GetLowFrequencyIntensityPercentage(), 50);
        EXPECT_EQ(rumbles[0]->GetHighFrequencyIntensityPercentage(), 50);
        EXPECT_EQ(rumbles[0]->GetPhysicalDeviceType(), Vuri::PhysicalDeviceType::SDLGamepad);
    }
}

std::string HeldButtonId() {
    // Port 0 and bitmask 1 are fixed, so the ids start with "P0-B1-" and only the input found
    // varies.
    const auto mapping = Vuri::ButtonMappingFactory::CreateButtonMappingFromSDLInput(0, 1);
    return mapping == nullptr ? "" : mapping->GetButtonMappingId();
}

std::string HeldStickId() {
    // Left stick and Up are fixed, so the ids start with "P0-S0-D2-".
    const auto mapping = Vuri::AxisDirectionMappingFactory::CreateAxisDirectionMappingFromSDLInput(
        0, StickIndex::LeftStick, Direction::Up);
    return mapping == nullptr ? "" : mapping->GetAxisDirectionMappingId();
}

TEST_F(MappingFactoryTest, HeldGamepadInputAcrossThePortsPads) {
    EXPECT_EQ(HeldButtonId(), "");  // no pad
    AddPad();
    AddPad();
    // First and second mean the order in which the factories visit the pads, which need not be the
    // order of adding. The checks below depend on it.
    const std::vector<VirtualPad*> order = PadsInVisitingOrder();
    ASSERT_EQ(order.size(), 2u);
    VirtualPad& first = *order[0];
    VirtualPad& second = *order[1];
    EXPECT_EQ(HeldButtonId(), "");

    // A stick pushed on the first pad, a button held on the second: the button wins.
    SetAxis(first, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    second.Press(SDL_CONTROLLER_BUTTON_Y, true);
    // Y is button 3. The axis on the first pad is only a candidate, and the search goes on to the
    // second pad in case a button is held there.
    EXPECT_EQ(HeldButtonId(), "P0-B1-SDLB3");
    EXPECT_EQ(HeldStickId(), "P0-S0-D2-SDLB3");
    // The other way round: the first pad's button ends the search at once.
    SetAxis(first, SDL_CONTROLLER_AXIS_LEFTX, 0);
    second.Press(SDL_CONTROLLER_BUTTON_Y, false);
    first.Press(SDL_CONTROLLER_BUTTON_X, true);
    SetAxis(second, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    // X is button 2. The second pad's axis is pushed at the same time and must not matter.
    EXPECT_EQ(HeldButtonId(), "P0-B1-SDLB2");
    first.Press(SDL_CONTROLLER_BUTTON_X, false);
    // Now only the second pad's axis.
    EXPECT_EQ(HeldButtonId(), "P0-B1-SDLA1-ADN");
    EXPECT_EQ(HeldStickId(), "P0-S0-D2-SDLA1-ADN");
    // Axes on both pads: the first pad's, found first, stays.
    SetAxis(first, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    // The second pad still holds axis 1, a lower number than 3, so the order of the pads outranks
    // the number of the axis.
    EXPECT_EQ(HeldButtonId(), "P0-B1-SDLA3-ADP");
    // Both pads return to rest, so the next checks start with no input held.
    SetAxis(second, SDL_CONTROLLER_AXIS_LEFTY, 0);
    SetAxis(first, SDL_CONTROLLER_AXIS_RIGHTY, 0);

    // Two axes beyond the threshold on one pad: the lower axis.
    SetAxis(first, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SetAxis(first, SDL_CONTROLLER_AXIS_RIGHTX, -30000);
    // The trigger (axis 5) was pushed first and further, yet axis 2 wins: neither the order in
    // time nor the size of the deflection counts.
    EXPECT_EQ(HeldButtonId(), "P0-B1-SDLA2-ADN");
    SetAxis(first, SDL_CONTROLLER_AXIS_RIGHTX, 0);
    EXPECT_EQ(HeldButtonId(), "P0-B1-SDLA5-ADP");
    SetAxis(first, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0);

    // Strictly beyond 0.7 of 32767.
    const std::pair<Sint16, const char*> threshold[] = {
        {22937, "P0-B1-SDLA0-ADP"}, {22936, ""}, {-22937, "P0-B1-SDLA0-ADN"}, {-22936, ""}};
    // 0.7 * 32767 is 22936.9, so 22937 is the first whole value beyond the threshold and 22936 is
    // not enough. The negative half behaves the same way.
    for (const auto& [value, id] : threshold) {
        SetAxis(first, SDL_CONTROLLER_AXIS_LEFTX, value);
        EXPECT_EQ(HeldButtonId(), id) << value;
    }
    SetAxis(first, SDL_CONTROLLER_AXIS_LEFTX, 0);
    // A button beyond the sticks' and triggers' numbers.
    second.Press(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    // Button 14 is held on the second pad while the first is idle. The number is higher than that
    // of any axis, so a button search bounded by the axis count would miss it.
    EXPECT_EQ(HeldButtonId(), "P0-B1-SDLB14");
}

// A sensor table in which every gamepad has a gyroscope at rest.
struct RestingGyros {
    // Reports only a gyroscope, so code that asks for an accelerometer is told there is none.
    static SDL_bool Has(SDL_GameController* /*gamepad*/, SDL_SensorType type) {
        return type == SDL_SENSOR_GYRO ? SDL_TRUE : SDL_FALSE;
    }
    // Zero is SDL's code for success.
    static int Enable(SDL_GameController* /*gamepad*/, SDL_SensorType /*type*/, SDL_bool /*enabled*/) { return 0; }
    // Fills as many values as were asked for with the same 0.25, so repeated samples average to
    // exactly that value.
    static int Read(SDL_GameController* /*gamepad*/, SDL_SensorType /*type*/, float* data, int count) {
        for (int i = 0; i < count; ++i) {
            data[i] = 0.25f;
        }
        return 0;
    }
};

TEST_F(MappingFactoryTest, GyroLedAndRumbleBindOnlyFromCapablePads) {
    VirtualPad& plain = AddPad({.rumble = false, .led = false});
    VirtualPad& withLed = AddPad({.rumble = false, .led = true});
    VirtualPad& withRumble = AddPad({.rumble = true, .led = false});
    // Checks that the virtual pad really lacks both features; otherwise the null results below
    // would say nothing about the factories.
    ASSERT_FALSE(SDL_GameControllerHasLED(Gamepad(plain)));
    ASSERT_FALSE(SDL_GameControllerHasRumble(Gamepad(plain)));

    // The button is held, so the null results come from the missing features and not from missing
    // input. It stays held to the end of the test.
    plain.Press(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(Vuri::LEDMappingFactory::CreateLEDMappingFromSDLInput(0), nullptr);
    EXPECT_EQ(Vuri::RumbleMappingFactory::CreateRumbleMappingFromSDLInput(0), nullptr);
    // SDL's virtual joysticks have no sensors.
    EXPECT_EQ(Vuri::GyroMappingFactory::CreateGyroMappingFromSDLInput(0), nullptr);

    // A pushed axis is enough to bind; no button is needed. The plain pad still holds A but has no
    // LED, so this pad must be the one found.
    SetAxis(withLed, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    const auto led = Vuri::LEDMappingFactory::CreateLEDMappingFromSDLInput(0);
    ASSERT_NE(led, nullptr);
    EXPECT_EQ(led->GetLEDMappingId(), "P0");
    EXPECT_EQ(led->GetColorSource(), Vuri::kLedColorSourceOff);
    EXPECT_EQ(led->GetSavedColor(), (Color_RGB8{0, 0, 0}));
    // Two pads now hold input, but neither can rumble.
    EXPECT_EQ(Vuri::RumbleMappingFactory::CreateRumbleMappingFromSDLInput(0), nullptr);

    withRumble.Press(SDL_CONTROLLER_BUTTON_START, true);
    const auto rumble = Vuri::RumbleMappingFactory::CreateRumbleMappingFromSDLInput(0);
    ASSERT_NE(rumble, nullptr);
    EXPECT_EQ(rumble->GetLowFrequencyIntensityPercentage(), 50);
    EXPECT_EQ(rumble->GetHighFrequencyIntensityPercentage(), 50);
    // The button has to be released first, or it would bind the pad by itself and the axis check
    // below would prove nothing.
    withRumble.Press(SDL_CONTROLLER_BUTTON_START, false);
    SetAxis(withRumble, SDL_CONTROLLER_AXIS_LEFTX, 22936);  // not beyond 0.7
    EXPECT_EQ(Vuri::RumbleMappingFactory::CreateRumbleMappingFromSDLInput(0), nullptr);

    // With a gyroscope on every pad the gyro binds, calibrated on the resting reading.
    const Vuri::SDLSensorCalls gyros{&RestingGyros::Has, &RestingGyros::Enable, &RestingGyros::Read};
    // The table is a local passed by pointer, so it is taken out again straight after the call and
    // before the assert, which could leave the function while the pointer still referred to it.
    Vuri::SetSDLSensorCallsForTesting(&gyros);
    // No new input is needed: the plain pad's A and the LED pad's axis are still held.
    const auto gyro = Vuri::GyroMappingFactory::CreateGyroMappingFromSDLInput(0);
    Vuri::SetSDLSensorCallsForTesting(nullptr);
    ASSERT_NE(gyro, nullptr);
    EXPECT_EQ(gyro->GetGyroMappingId(), "P0");
    EXPECT_EQ(gyro->GetSensitivity(), 1.0f);
    Vuri::SetSDLSensorCallsForTesting(&gyros);
    // Starting values other than zero show that UpdatePad writes both results. The reading 0.25
    // minus the calibrated 0.25 gives 0, whatever the sensitivity.
    float x = 9.0f;
    float y = 9.0f;
    gyro->UpdatePad(x, y);
    Vuri::SetSDLSensorCallsForTesting(nullptr);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

}  // namespace
