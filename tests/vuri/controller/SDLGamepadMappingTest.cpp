// SDL gamepad mappings over SDL's own virtual joysticks opened by the deck's gamepad manager on port 0:
// buttons and axes, thresholds, blocking, LED and rumble requests as the joysticks receive them, and the
// gyroscope through a replaced sensor table (virtual joysticks have no sensors).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "tests/support/Isolated.h"
#include "tests/support/sdl/VirtualPad.h"
#include "tests/vuri/gui/support/GuiTestContext.h"
#include "vuri/controller/controldeck/ControlDeck.h"
#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLGyroMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLLEDMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLRumbleMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLSensorCalls.h"
#include "vuri/controller/physicaldevice/GlobalSDLDeviceSettings.h"
#include "vuri/window/gui/GuiWindow.h"

namespace {

using Vuri::Direction;
using Vuri::StickIndex;
using wexor::test::VirtualPad;
using wexor::test::VirtualPadDesc;

// Runs without a context, a deck or a pad, so names and type queries must depend on nothing but
// the numbers given to the constructors.
TEST(SDLGamepadMappingNamesTest, AxesAndButtonsAreNamedWithTheIconFontsGlyphs) {
    const std::string left = "\xef\x81\xa0", right = "\xef\x81\xa1", up = "\xef\x81\xa2", down = "\xef\x81\xa3";
    struct AxisCase {
        int axis;
        int direction;
        std::string name;
        bool stick;
        bool trigger;
    };
    // For names, -1 selects the negative half and 0 counts as positive: axis 2 with direction 0
    // reads as right. The id takes 0 the other way, as negative. Triggers ignore the direction, so
    // axis 5 with -1 is still "RT". Axes outside 0 to 5 are neither stick nor trigger and are
    // named by number.
    const AxisCase axes[] = {
        {0, -1, "Left Stick " + left, true, false},
        {0, 1, "Left Stick " + right, true, false},
        {1, -1, "Left Stick " + up, true, false},
        {1, 1, "Left Stick " + down, true, false},
        {2, -1, "Right Stick " + left, true, false},
        {2, 0, "Right Stick " + right, true, false},
        {3, -1, "Right Stick " + up, true, false},
        {3, 1, "Right Stick " + down, true, false},
        {4, 1, "LT", false, true},
        {5, -1, "RT", false, true},
        {7, 1, "Axis 7 \xef\x81\xa7", false, false},
        {6, -1, "Axis 6 \xef\x81\xa8", false, false},
        {-1, 1, "Axis -1 \xef\x81\xa7", false, false},
    };
    // Both axis classes are checked against the same table, so a change to the naming in one has
    // to be made in the other.
    for (const AxisCase& c : axes) {
        Vuri::SDLAxisDirectionToButtonMapping mapping(0, 1, c.axis, c.direction);
        EXPECT_EQ(mapping.GetPhysicalInputName(), c.name) << c.axis << " " << c.direction;
        EXPECT_EQ(mapping.AxisIsStick(), c.stick) << c.axis;
        EXPECT_EQ(mapping.AxisIsTrigger(), c.trigger) << c.axis;
        EXPECT_EQ(
            Vuri::SDLAxisDirectionToAxisDirectionMapping(0, StickIndex::LeftStick, Direction::Up, c.axis, c.direction)
                .GetPhysicalInputName(),
            c.name);
    }
    // Buttons 0 to 19 have names of their own. Numbers outside that range, negative ones included,
    // fall back to "B" and the number, so a record with an odd button can still be shown.
    const std::pair<int, std::string> buttons[] = {
        {0, "A"},
        {1, "B"},
        {2, "X"},
        {3, "Y"},
        {4, "View"},
        {5, "Xbox"},
        {6, "\xef\x83\x89"},
        {7, "LS"},
        {8, "RS"},
        {9, "LB"},
        {10, "RB"},
        {11, "D-Pad " + up},
        {12, "D-Pad " + down},
        {13, "D-Pad " + left},
        {14, "D-Pad " + right},
        {15, "Share"},
        {16, "P1"},
        {17, "P2"},
        {18, "P3"},
        {19, "P4"},
        {20, "B20"},
        {-3, "B-3"},
    };
    for (const auto& [button, name] : buttons) {
        Vuri::SDLButtonToButtonMapping mapping(0, 1, button);
        EXPECT_EQ(mapping.GetPhysicalInputName(), name) << button;
        EXPECT_EQ(Vuri::SDLButtonToAxisDirectionMapping(0, StickIndex::LeftStick, Direction::Up, button)
                      .GetPhysicalInputName(),
                  name);
        // The generic name does not use the table: button 0 is "A" as a physical input but "B0"
        // here.
        EXPECT_EQ(mapping.GetGenericButtonName(), "B" + std::to_string(button));
    }
    Vuri::SDLButtonToButtonMapping button(0, 1, 0);
    EXPECT_EQ(button.GetPhysicalDeviceName(), "SDL Gamepad");
    EXPECT_EQ(button.GetMappingType(), Vuri::MappingType::SDL);
    EXPECT_EQ(button.GetPhysicalDeviceType(), Vuri::PhysicalDeviceType::SDLGamepad);
    EXPECT_EQ(Vuri::SDLGyroMapping(0, 1.0f, 0, 0, 0).GetPhysicalDeviceName(), "SDL Gamepad");
    EXPECT_EQ(Vuri::SDLLEDMapping(0, 0, {}).GetPhysicalDeviceName(), "SDL Gamepad");
    EXPECT_EQ(Vuri::SDLRumbleMapping(0, 0, 0).GetPhysicalDeviceName(), "SDL Gamepad");
}

TEST(SDLGamepadMappingNamesTest, RumblePercentagesBecomeSdlIntensities) {
    const std::pair<int, int> cases[] = {
        {0, 0},      {1, 655},    {25, 16383},  {33, 21626},  {50, 32767},
        {75, 49151}, {99, 64879}, {100, 65535}, {101, 65535}, {255, 65535},
    };
    for (const auto& [percentage, intensity] : cases) {
        EXPECT_EQ(Vuri::SDLRumbleMapping::SDLIntensity(static_cast<uint8_t>(percentage)), intensity) << percentage;
    }
}

// The tests call the mappings directly, so the deck has no game pads to fill and writes nothing.
class PlainDeck : public Vuri::ControlDeck {
public:
    void WriteToPad(void* /*pads*/) override {}
};

// Serves as a menu whose visibility can be switched; it has no content to draw.
class PlainWindow : public Vuri::GuiWindow {
public:
    using Vuri::GuiWindow::GuiWindow;

protected:
    void InitElement() override {}
    void UpdateElement() override {}
    void DrawElement() override {}
};

// A context with a deck whose manager runs over SDL's joysticks, and a GUI with a menu.
class SDLGamepadMappingTest : public vuri_test::GuiTestContext {
protected:
    // Prepares the global context in dependent order: the deck is attached to the context before
    // its device manager starts, and the GUI gets its menu last. A failed assertion here skips the
    // test body, but TearDown still runs.
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("vuri_sdl_gamepad_mappings");
        // SDL reads this when its video part starts, so it has to be set before the base class
        // sets anything up. The dummy driver needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        GuiTestContext::SetUp();
        ASSERT_TRUE(context_->InitControlDeck(deck_));
        ASSERT_TRUE(deck_->GetConnectedPhysicalDeviceManager()->Initialize(""));
        OpenWindow();
        Gui().SetMenu(menu_);
    }
    void TearDown() override {
        // The gyro test passes the address of a table that is local to its body and gone by now.
        // The override is withdrawn first, so that no later step can reach it.
        Vuri::SetSDLSensorCallsForTesting(nullptr);
        // The virtual joysticks go while the manager and the context still exist.
        pads_.clear();
        if (deck_ != nullptr) {
            deck_->GetConnectedPhysicalDeviceManager()->Shutdown();
        }
        GuiTestContext::TearDown();
    }

    // Attaches a virtual joystick and has the manager look for it at once. The product number is
    // the count before the new pad is added, so the pads get 0, 1 and so on and differ from each
    // other. The returned reference stays valid when more pads are added, because the vector moves
    // the owning pointers and not the pads.
    VirtualPad& AddPad() {
        pads_.push_back(std::make_unique<VirtualPad>(VirtualPadDesc{.product = static_cast<uint16_t>(pads_.size())}));
        deck_->GetConnectedPhysicalDeviceManager()->RefreshConnectedSDLGamepads();
        return *pads_.back();
    }
    // Looks the pad up by its id among those of port 0. A pad the manager has not opened makes
    // at() throw, which fails the test at the cause.
    SDL_GameController* Controller(const VirtualPad& pad) {
        return deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0).at(pad.id());
    }
    // The assertion leaves this helper, not the calling test, so a failed set is reported and the
    // test goes on.
    void SetAxis(VirtualPad& pad, SDL_GameControllerAxis axis, Sint16 value) {
        ASSERT_TRUE(pad.ControllerAxisTo(Controller(pad), axis, value)) << value;
    }
    // Bit 0 is set beforehand and must survive, which shows that a mapping adds its bits and does
    // not overwrite the pad. A mask of 0x10 therefore gives 0x11 when pressed and 1 when released.
    static uint32_t PadAfter(Vuri::ControllerButtonMapping& mapping, uint32_t pad = 1) {
        mapping.UpdatePad(pad);
        return pad;
    }

    std::shared_ptr<PlainDeck> deck_ = std::make_shared<PlainDeck>();
    // The window starts hidden, so input is not blocked until a test shows it.
    std::shared_ptr<PlainWindow> menu_ = std::make_shared<PlainWindow>("gOpenWindows.TestMenu", false, "Test menu");
    std::vector<std::unique_ptr<VirtualPad>> pads_;
};

// Pads of one port are combined by taking the strongest axis value and by accepting a press from
// any one of them. The same held state is then read blocked and unblocked.
TEST_F(SDLGamepadMappingTest, PadsOfThePortActTogetherUnlessTheMenuNavigatesWithThem) {
    Vuri::SDLButtonToButtonMapping button(0, 0x10, SDL_CONTROLLER_BUTTON_A);
    Vuri::SDLButtonToAxisDirectionMapping buttonStick(0, StickIndex::RightStick, Direction::Up,
                                                      SDL_CONTROLLER_BUTTON_A);
    // This mapping and the next one read opposite halves of the same axis, so one stick position
    // can be checked from both sides.
    Vuri::SDLAxisDirectionToAxisDirectionMapping left(0, StickIndex::LeftStick, Direction::Left, 0, -1);
    Vuri::SDLAxisDirectionToAxisDirectionMapping right(0, StickIndex::LeftStick, Direction::Right, 0, 1);
    Vuri::SDLAxisDirectionToButtonMapping axisButton(0, 0x20, 0, -1);

    // No pad on the port: nothing.
    EXPECT_EQ(PadAfter(button), 1u);
    EXPECT_EQ(PadAfter(axisButton), 1u);
    EXPECT_EQ(left.GetNormalizedAxisDirectionValue(), 0.0f);
    EXPECT_EQ(buttonStick.GetNormalizedAxisDirectionValue(), 0.0f);

    VirtualPad& first = AddPad();
    VirtualPad& second = AddPad();
    ASSERT_EQ(deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0).size(), 2u);
    // The negative end reaches one step further than the positive one. Dividing by 32767 gives
    // about 85.003 here, a little more than the nominal maximum of 85, while the second pad's
    // -16384 gives about 42.5.
    SetAxis(first, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SetAxis(second, SDL_CONTROLLER_AXIS_LEFTX, -16384);
    // The larger of the two, unclamped.
    EXPECT_FLOAT_EQ(left.GetNormalizedAxisDirectionValue(), 85.0f * 32768.0f / 32767.0f);
    EXPECT_GT(left.GetNormalizedAxisDirectionValue(), 85.0f);
    EXPECT_EQ(right.GetNormalizedAxisDirectionValue(), 0.0f);
    EXPECT_EQ(PadAfter(axisButton), 0x21u);
    SetAxis(first, SDL_CONTROLLER_AXIS_LEFTX, -20000);
    SetAxis(second, SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_EQ(right.GetNormalizedAxisDirectionValue(), 0.0f);  // the other half gives nothing, not less
    EXPECT_FLOAT_EQ(left.GetNormalizedAxisDirectionValue(), 20000.0f * 85.0f / 32767.0f);
    // The pads now pull in opposite directions. Each half takes its value from the pad pushed that
    // way, so the first pad's -20000 does not reduce the 85 to the right.
    SetAxis(second, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    EXPECT_FLOAT_EQ(right.GetNormalizedAxisDirectionValue(), 85.0f);

    EXPECT_EQ(PadAfter(button), 1u);
    // The first pad stays released; one pressed pad is enough.
    second.Press(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(PadAfter(button), 0x11u);
    // A button has no partial travel, so as a stick direction it gives the full 85 at once.
    EXPECT_EQ(buttonStick.GetNormalizedAxisDirectionValue(), 85.0f);
    // Numbers beyond SDL's enumerations, as a record may hold them, read as released and centred.
    Vuri::SDLButtonToButtonMapping farButton(0, 0x40, 200);
    EXPECT_EQ(PadAfter(farButton), 1u);
    EXPECT_EQ(Vuri::SDLAxisDirectionToAxisDirectionMapping(0, StickIndex::LeftStick, Direction::Up, 40, 0)
                  .GetNormalizedAxisDirectionValue(),
              0.0f);

    // The menu shows and the GUI navigates with the gamepad: the game gets nothing.
    menu_->SetVisibility(true);
    Cvars().SetInteger(".ControlNav", 1);
    EXPECT_EQ(PadAfter(button), 1u);
    EXPECT_EQ(PadAfter(axisButton), 1u);
    EXPECT_EQ(buttonStick.GetNormalizedAxisDirectionValue(), 0.0f);
    EXPECT_EQ(left.GetNormalizedAxisDirectionValue(), 0.0f);
    EXPECT_EQ(right.GetNormalizedAxisDirectionValue(), 0.0f);
    // The menu is still visible, so visibility alone does not block. Button and stick have been
    // held all along and count again at once, because each call reads the current state and waits
    // for no new press.
    Cvars().SetInteger(".ControlNav", 0);
    EXPECT_EQ(PadAfter(button), 0x11u);
    EXPECT_FLOAT_EQ(right.GetNormalizedAxisDirectionValue(), 85.0f);
}

// A value must exceed the threshold share of 32767, so one exactly on it does not press.
TEST_F(SDLGamepadMappingTest, AxisButtonsPressStrictlyBeyondTheirThreshold) {
    VirtualPad& pad = AddPad();
    const auto settings = deck_->GetGlobalSDLDeviceSettings();
    Vuri::SDLAxisDirectionToButtonMapping positive(0, 4, SDL_CONTROLLER_AXIS_RIGHTY, 1);
    Vuri::SDLAxisDirectionToButtonMapping negative(0, 8, SDL_CONTROLLER_AXIS_RIGHTY, -1);
    Vuri::SDLAxisDirectionToButtonMapping trigger(0, 16, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1);
    // Direction 0 belongs to neither half and presses at no value, although the id and the name
    // each place it on a side.
    Vuri::SDLAxisDirectionToButtonMapping neither(0, 32, SDL_CONTROLLER_AXIS_RIGHTY, 0);
    struct Case {
        int stickPercent;
        Sint16 value;
        bool positive;
        bool negative;
    };
    // At 25 percent the limit is 8191.75, so 8192 presses and 8191 does not. At 0 percent any
    // movement presses, yet rest does not. At 100 percent the limit is 32767 itself: full positive
    // travel cannot exceed it, and on the negative side only -32768 can.
    const Case cases[] = {
        {25, 8192, true, false},     {25, 8191, false, false},   {25, -8192, false, true}, {25, -8191, false, false},
        {0, 1, true, false},         {0, 0, false, false},       {0, -1, false, true},     {100, 32767, false, false},
        {100, -32767, false, false}, {100, -32768, false, true},
    };
    for (const Case& c : cases) {
        settings->SetStickAxisThresholdPercentage(c.stickPercent);
        SetAxis(pad, SDL_CONTROLLER_AXIS_RIGHTY, c.value);
        // The expected values are the preset bit plus the mask: 1 + 4 for the positive half and 1
        // + 8 for the negative one on the next line.
        EXPECT_EQ(PadAfter(positive), c.positive ? 5u : 1u) << c.stickPercent << "% " << c.value;
        EXPECT_EQ(PadAfter(negative), c.negative ? 9u : 1u) << c.stickPercent << "% " << c.value;
        EXPECT_EQ(PadAfter(neither), 1u);
    }
    // The trigger follows its own threshold, not the stick's.
    settings->SetStickAxisThresholdPercentage(100);
    settings->SetTriggerAxisThresholdPercentage(50);
    SetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16384);
    EXPECT_EQ(PadAfter(trigger), 17u);
    SetAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 16383);
    EXPECT_EQ(PadAfter(trigger), 1u);
}

TEST_F(SDLGamepadMappingTest, LedAndRumbleReachEveryPadOfThePort) {
    VirtualPad& pad = AddPad();
    // Counting starts from what the pad has received so far, so requests sent while it was being
    // opened do not disturb the indices.
    const size_t ledsBefore = pad.Leds().size();
    const Color_RGB8 saved{10, 20, 30};
    const Color_RGB8 requested{200, 100, 50};
    // The colour source decides what is sent: 0 sends black, 1 the colour saved in the mapping,
    // and 2 the colour passed in the call. Source 0 still sends a request, which is how the light
    // goes out.
    for (const uint8_t source : {0, 1, 2}) {
        Vuri::SDLLEDMapping(0, source, saved).SetLEDColor(requested);
    }
    // An assertion rather than an expectation, since the loop below indexes these entries.
    ASSERT_EQ(pad.Leds().size(), ledsBefore + 3);
    const std::pair<size_t, Color_RGB8> expected[] = {{0, {0, 0, 0}}, {1, saved}, {2, requested}};
    for (const auto& [index, colour] : expected) {
        const auto& led = pad.Leds()[ledsBefore + index];
        EXPECT_EQ((Color_RGB8{led.red, led.green, led.blue}), colour) << "source " << index;
    }
    // Another port's LED lights nothing here.
    Vuri::SDLLEDMapping(1, 2, saved).SetLEDColor({1, 1, 1});
    EXPECT_EQ(pad.Leds().size(), ledsBefore + 3);

    const size_t rumblesBefore = pad.Rumbles().size();
    // The low motor is set to 1 percent and the high one to 33, which become 655 and 21626.
    // Unequal values would reveal swapped motors.
    Vuri::SDLRumbleMapping rumble(0, 1, 33);
    rumble.StartRumble();
    rumble.SetLowFrequencyIntensity(100);
    rumble.StartRumble();
    rumble.SetHighFrequencyIntensity(100);
    rumble.StartRumble();
    rumble.StopRumble();
    // Six calls give four requests: the setters only store a percentage, which takes effect with
    // the next StartRumble. Stopping sends zero for both motors.
    const std::vector<std::pair<int, int>> sent = {{655, 21626}, {65535, 21626}, {65535, 65535}, {0, 0}};
    ASSERT_EQ(pad.Rumbles().size(), rumblesBefore + sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(pad.Rumbles()[rumblesBefore + i].low, sent[i].first) << i;
        EXPECT_EQ(pad.Rumbles()[rumblesBefore + i].high, sent[i].second) << i;
    }
    // The mapping keeps the percentage, not the scaled 65535, and stopping does not reset it.
    EXPECT_EQ(rumble.GetLowFrequencyIntensityPercentage(), 100);
}

// A sensor table over which each gamepad has a gyroscope reading, recording the reads.
struct FakeGyros {
    // The table consists of plain function pointers with no room for an object, so the readings
    // and the counters have to be static.
    static inline std::map<SDL_GameController*, std::vector<float>> readings;
    static inline std::vector<SDL_GameController*> reads;
    static inline int enables = 0;

    // A gamepad has a gyroscope here if it is listed in the readings, so with an empty map no pad
    // has one.
    static SDL_bool Has(SDL_GameController* gamepad, SDL_SensorType type) {
        return type == SDL_SENSOR_GYRO && readings.contains(gamepad) ? SDL_TRUE : SDL_FALSE;
    }
    static int Enable(SDL_GameController* /*gamepad*/, SDL_SensorType type, SDL_bool enabled) {
        // Counts requests to switch the gyroscope on; switching off or naming another sensor adds
        // nothing.
        enables += type == SDL_SENSOR_GYRO && enabled == SDL_TRUE ? 1 : 0;
        return 0;
    }
    static int Read(SDL_GameController* gamepad, SDL_SensorType type, float* data, int count) {
        // Recorded before the arguments are checked, so a refused read counts as well.
        reads.push_back(gamepad);
        if (type != SDL_SENSOR_GYRO || count != 3) {
            return -1;
        }
        for (int i = 0; i < 3; ++i) {
            data[i] = readings.at(gamepad)[static_cast<size_t>(i)];
        }
        return 0;
    }
};

// Covers three situations in turn: no gyroscope, two pads with one each, and input blocked by the
// menu. Pitch goes to x and yaw to y, while roll is calibrated and saved but not given out here.
TEST_F(SDLGamepadMappingTest, GyroReadsTheFirstGyroPadLessItsNeutralTimesTheSensitivity) {
    VirtualPad& first = AddPad();
    VirtualPad& second = AddPad();
    Vuri::SDLGyroMapping gyro(0, 2.0f, 1.0f, 1.0f, 1.0f);
    // Starting from 9 proves that UpdatePad writes the zeros itself. Without a gyroscope the
    // neutral must not be subtracted either, as that would give (0 - 1) * 2 = -2.
    float x = 9.0f;
    float y = 9.0f;
    // SDL's virtual joysticks have no gyroscope.
    gyro.UpdatePad(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // With nothing to read, recalibrating replaces the neutral values of 1 with 0. Saving makes
    // this visible through the record.
    gyro.Recalibrate();
    gyro.SaveToConfig();
    const std::string key = Vuri::MappingRecordKey(Vuri::MappingRecordKind::Gyro, "P0");
    for (const auto field :
         {Vuri::MappingField::NeutralPitch, Vuri::MappingField::NeutralYaw, Vuri::MappingField::NeutralRoll}) {
        EXPECT_EQ(Vuri::ReadMappingFloat(key, field), 0.0f);
    }

    const Vuri::SDLSensorCalls fake{&FakeGyros::Has, &FakeGyros::Enable, &FakeGyros::Read};
    Vuri::SetSDLSensorCallsForTesting(&fake);
    // The map is keyed by the opened controllers, so the pads must be attached first. The two
    // readings differ by a factor of ten, so using the wrong pad could not go unnoticed.
    FakeGyros::readings = {{Controller(first), {3.0f, -4.0f, 5.0f}}, {Controller(second), {30.0f, -40.0f, 50.0f}}};
    // Which pad is first depends on the order of the port's container, not on the order of adding,
    // so the test takes it from there.
    SDL_GameController* firstInOrder = nullptr;
    for (const auto& [id, gamepad] : deck_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0)) {
        firstInOrder = firstInOrder == nullptr ? gamepad : firstInOrder;
    }
    const std::vector<float>& reading = FakeGyros::readings.at(firstInOrder);

    // Three mappings with the same neutral and different sensitivities isolate the factor. For the
    // reading 3, -4 the first gives 2.5 and -4.25, the second twice that, and the third zero.
    Vuri::SDLGyroMapping single(0, 1.0f, 0.5f, 0.25f, 0.0f);
    Vuri::SDLGyroMapping doubled(0, 2.0f, 0.5f, 0.25f, 0.0f);
    Vuri::SDLGyroMapping none(0, 0.0f, 0.5f, 0.25f, 0.0f);
    single.UpdatePad(x, y);
    EXPECT_EQ(x, reading[0] - 0.5f);
    EXPECT_EQ(y, reading[1] - 0.25f);
    float x2 = 0.0f;
    float y2 = 0.0f;
    doubled.UpdatePad(x2, y2);
    EXPECT_EQ(x2, 2.0f * x);
    EXPECT_EQ(y2, 2.0f * y);
    none.UpdatePad(x2, y2);
    EXPECT_EQ(x2, 0.0f);
    EXPECT_EQ(y2, 0.0f);
    // At rest after recalibrating: nothing.
    gyro.Recalibrate();
    gyro.UpdatePad(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    gyro.SaveToConfig();
    EXPECT_EQ(Vuri::ReadMappingFloat(key, Vuri::MappingField::NeutralRoll), reading[2]);
    // The five reads are the updates of single, doubled and none, then the recalibration and the
    // update after it. A sensitivity of 0 still reads the sensor, and the second pad is not read
    // at all.
    EXPECT_EQ(FakeGyros::reads, std::vector<SDL_GameController*>(5, firstInOrder));
    // The sensor was switched on once for each of those reads.
    EXPECT_EQ(FakeGyros::enables, 5);

    // Blocked: zeros without asking SDL; recalibrating still reads.
    menu_->SetVisibility(true);
    Cvars().SetInteger(".ControlNav", 1);
    // Nonzero again, so the blocked call has to write the zeros and cannot simply return.
    x = y = 7.0f;
    doubled.UpdatePad(x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(FakeGyros::reads.size(), 5u);
    // Setting the neutral position is not game input, so it still reaches the sensor while the
    // menu blocks the pad, and the count rises from 5 to 6.
    gyro.Recalibrate();
    EXPECT_EQ(FakeGyros::reads.size(), 6u);
}

}  // namespace
