// The game's control deck: its four ports and pad buttons, the default tables, the controller's
// fan-out, the pad write with its blocked check, the simulated input lag and the merge into the
// caller's records, and the whole chain from keys and a virtual joystick to the records after Init.

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>

#include "tests/support/Isolated.h"
#include "tests/vuri/controller/support/DeckTestContext.h"
#include "vuri/controller/controldeck/LegacyControlDeck.h"
#include "vuri/controller/controldevice/controller/LegacyController.h"
#include "vuri/controller/controldevice/controller/mapping/LegacyControllerDefaultMappings.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLGyroMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLRumbleMapping.h"

namespace {

using DuomarRecomp::Legacy::OSContPad;
using Vuri::KbEventType;
using Vuri::PhysicalDeviceType;

// Of the low sixteen bits, 0x0080 and 0x0040 are absent, which is why the tests use 0x0040 as the
// bitmask without a name.
const std::set<uint32_t> kNamedButtons = {0x8000, 0x4000, 0x2000, 0x1000, 0x0800, 0x0400, 0x0200,
                                          0x0100, 0x0020, 0x0010, 0x0008, 0x0004, 0x0002, 0x0001};

// Reduces the controller's buttons to a sorted set of bitmasks, so comparisons do not depend on
// the order in which the controller holds them.
std::set<uint32_t> ButtonsOf(Vuri::Controller& controller) {
    std::set<uint32_t> bitmasks;
    for (const auto& [bitmask, button] : controller.GetAllButtons()) {
        bitmasks.insert(bitmask);
    }
    return bitmasks;
}

TEST(LegacyControlDeckDefaultsTest, FourPortsWithTheFourteenNamedButtons) {
    DuomarRecomp::Legacy::ControlDeck deck;
    for (uint8_t port = 0; port < 4; ++port) {
        const auto controller = deck.GetControllerByPort(port);
        ASSERT_NE(controller, nullptr) << int(port);
        // The deck hands out the engine's base type. The game's own class must be behind it, since
        // the fixture below casts port 0 the same way and relies on the result.
        EXPECT_NE(std::dynamic_pointer_cast<DuomarRecomp::Legacy::Controller>(controller), nullptr);
        EXPECT_EQ(controller->GetPortIndex(), port);
        EXPECT_EQ(ButtonsOf(*controller), kNamedButtons) << int(port);
    }
    // Ports run from 0 to 3, so 4 is the first one out of range and gives null. No pad array is
    // known before the first write.
    EXPECT_EQ(deck.GetControllerByPort(4), nullptr);
    EXPECT_EQ(deck.GetPads(), nullptr);
    EXPECT_EQ(deck.GetButtonNameForBitmask(0x8000), "A");
    EXPECT_EQ(deck.GetButtonNameForBitmask(0x0100), "DRight");
    // A bitmask without a name is shown as its decimal value: 0x0040 is 64.
    EXPECT_EQ(deck.GetButtonNameForBitmask(0x0040), "64");
    // Events reach four controllers without mappings: nothing uses them.
    EXPECT_FALSE(deck.ProcessKeyboardEvent(KbEventType::KeyDown, 45));
    EXPECT_FALSE(deck.ProcessMouseButtonEvent(true, 0));

    // Additional bitmasks follow the named ones.
    DuomarRecomp::Legacy::ControlDeck extended({0x0040, 0x10000});
    auto expected = kNamedButtons;
    expected.insert({0x0040, 0x10000});
    // Checked on the last port, so the extra buttons are not limited to port 0. 0x10000 lies above
    // the low sixteen bits and must survive as well.
    EXPECT_EQ(ButtonsOf(*extended.GetControllerByPort(3)), expected);
    EXPECT_EQ(extended.GetButtonNameForBitmask(0x0040), "64");
}

TEST(LegacyControlDeckDefaultsTest, GameTablesReplaceOnlyWhenEmpty) {
    using Tables = Vuri::ControllerDefaultMappings;
    DuomarRecomp::Legacy::ControllerDefaultMappings defaults;
    const auto keys = defaults.GetDefaultKeyboardKeyToButtonMappings();
    // One entry for each of the fourteen named buttons. This table is kept in `keys` and compared
    // again further down, after the default has been replaced and restored.
    EXPECT_EQ(keys.size(), 14u);
    EXPECT_EQ(keys.at(0x8000), std::set<Vuri::KbScancode>{45});
    EXPECT_EQ(keys.at(0x1000), std::set<Vuri::KbScancode>{57});
    EXPECT_EQ(keys.at(0x0002), std::set<Vuri::KbScancode>{331});
    const auto buttons = defaults.GetDefaultSDLButtonToButtonMappings();
    EXPECT_EQ(buttons.size(), 8u);
    EXPECT_EQ(buttons.at(0x0020), std::set<SDL_GameControllerButton>{SDL_CONTROLLER_BUTTON_LEFTSHOULDER});
    EXPECT_EQ(buttons.count(0x0010), 0u);  // R comes from the trigger only
    const auto axes = defaults.GetDefaultSDLAxisDirectionToButtonMappings();
    EXPECT_EQ(axes.size(), 6u);
    // Each entry pairs an axis with the sign of the half that counts. SDL's vertical axes grow
    // downwards, so -1 on the right stick's Y axis means pushed up.
    EXPECT_EQ(axes.at(0x0008),
              (std::vector<std::pair<SDL_GameControllerAxis, int32_t>>{{SDL_CONTROLLER_AXIS_RIGHTY, -1}}));
    EXPECT_EQ(axes.at(0x0010),
              (std::vector<std::pair<SDL_GameControllerAxis, int32_t>>{{SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1}}));
    // The stick tables are the engine's.
    const Vuri::ControllerDefaultMappings engine;
    EXPECT_EQ(defaults.GetDefaultKeyboardKeyToAxisDirectionMappings(),
              engine.GetDefaultKeyboardKeyToAxisDirectionMappings());
    EXPECT_EQ(defaults.GetDefaultSDLAxisDirectionToAxisDirectionMappings(),
              engine.GetDefaultSDLAxisDirectionToAxisDirectionMappings());

    // A non-empty table replaces the whole default, not single entries; an empty setter argument
    // brings the game's table back.
    DuomarRecomp::Legacy::ControllerDefaultMappings given(Tables::KeyboardKeyToButton{{0x8000, {30}}}, {}, {}, {}, {},
                                                          {});
    // Only the first of the six tables is given, and it has one entry where the default has
    // fourteen. The five empty ones fall back to the game's tables, as the eight gamepad buttons
    // on the next line show.
    EXPECT_EQ(given.GetDefaultKeyboardKeyToButtonMappings(), (Tables::KeyboardKeyToButton{{0x8000, {30}}}));
    EXPECT_EQ(given.GetDefaultSDLButtonToButtonMappings().size(), 8u);
    given.SetDefaultKeyboardKeyToButtonMappings({});
    EXPECT_EQ(given.GetDefaultKeyboardKeyToButtonMappings(), keys);
    // Through the deck, the given table is what the deck holds.
    DuomarRecomp::Legacy::ControlDeck deck(
        {},
        std::make_shared<DuomarRecomp::Legacy::ControllerDefaultMappings>(
            Tables::KeyboardKeyToButton{{0x4000, {31}}}, Tables::KeyboardKeyToAxisDirection{},
            Tables::SDLButtonToButton{}, Tables::SDLButtonToAxisDirection{}, Tables::SDLAxisDirectionToButton{},
            Tables::SDLAxisDirectionToAxisDirection{}),
        {{0x4000, "B"}});
    // The table reaches the deck as it was given, with no game entries mixed in.
    EXPECT_EQ(deck.GetControllerDefaultMappings()->GetDefaultKeyboardKeyToButtonMappings(),
              (Tables::KeyboardKeyToButton{{0x4000, {31}}}));
    // The buttons of a port come from the names passed to the deck: naming only 0x4000 leaves a
    // port with that single button, although the game's usual set has fourteen.
    EXPECT_EQ(ButtonsOf(*deck.GetControllerByPort(0)), std::set<uint32_t>{0x4000});
}

TEST(LegacyControlDeckDefaultsTest, PadRecordLayout) {
    // The array the caller hands over is read as 20-byte records.
    OSContPad pads[4] = {};
    // The distance is taken between two array elements, so padding at the end of the record counts
    // too. A change in the order or size of the fields would shift the second offset or this
    // stride.
    EXPECT_EQ(reinterpret_cast<char*>(&pads[1]) - reinterpret_cast<char*>(&pads[0]), 20);
    EXPECT_EQ(reinterpret_cast<char*>(&pads[0].right_stick_y) - reinterpret_cast<char*>(&pads[0]), 17);
}

// An engine context holding the game's deck, a fake window with a GUI, and SDL's virtual joysticks.
class LegacyControlDeckTest : public vuri_test::DeckTestContext {
protected:
    // This calls the SetUp of GuiTestContext and not that of the direct base, because the deck
    // registered here is the game's own.
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("vuri_legacy_control_deck");
        // SDL reads this variable when its video part starts, so it has to be set before anything
        // below starts SDL. The last argument overwrites a value that is already set.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        GuiTestContext::SetUp();
        legacy_ = std::make_shared<DuomarRecomp::Legacy::ControlDeck>();
        ASSERT_TRUE(context_->InitControlDeck(legacy_));
        ASSERT_TRUE(legacy_->GetConnectedPhysicalDeviceManager()->Initialize(""));
        OpenWindow();
        port0_ = std::dynamic_pointer_cast<DuomarRecomp::Legacy::Controller>(legacy_->GetControllerByPort(0));
        // A fatal failure in SetUp keeps the test body from running, so the tests use `port0_`
        // without checking it again.
        ASSERT_NE(port0_, nullptr);
    }
    // The virtual pads go first, then the device manager that may have them open, then the base.
    // TearDown also runs when SetUp stopped early, so the deck can still be null here.
    void TearDown() override {
        pads_.clear();
        if (legacy_ != nullptr) {
            legacy_->GetConnectedPhysicalDeviceManager()->Shutdown();
        }
        DeckTestContext::TearDown();
    }

    // The product number is the count of pads plus one, so pads get 1, 2 and so on and stay
    // distinct. The refresh makes the manager pick up the new joystick. The returned reference
    // stays valid when more pads are added, because the vector holds pointers.
    wexor::test::VirtualPad& AddLegacyPad() {
        wexor::test::VirtualPadDesc desc;
        desc.product = static_cast<uint16_t>(pads_.size() + 1);
        pads_.push_back(std::make_unique<wexor::test::VirtualPad>(desc));
        legacy_->GetConnectedPhysicalDeviceManager()->RefreshConnectedSDLGamepads();
        return *pads_.back();
    }
    // Looks the pad up by its SDL instance id among the gamepads of port 0. `at` throws for a pad
    // that is not connected there, so call this only after AddLegacyPad.
    SDL_GameController* LegacyGamepad(const wexor::test::VirtualPad& pad) {
        return legacy_->GetConnectedPhysicalDeviceManager()->GetConnectedSDLGamepadsForPort(0).at(pad.id());
    }
    // Binds the keys 2..5 to the bits 1, 2, 4 and 8 of port 0, so that a sample can carry a number.
    void BindCounterKeys() {
        for (uint32_t bit = 0; bit < 4; ++bit) {
            const uint32_t bitmask = 1u << bit;
            // Bit n goes to scancode 3 + n: bit 0 is mask 1 on scancode 3, bit 3 is mask 8 on
            // scancode 6. The value 5 therefore holds scancodes 3 and 5. The controller must own
            // the buttons 1, 2, 4 and 8, or GetButton returns null here.
            port0_->GetButton(bitmask)->AddButtonMapping(
                std::make_shared<Vuri::KeyboardKeyToButtonMapping>(0, bitmask, static_cast<int>(3 + bit)));
        }
    }
    // Presses exactly the counter keys of `value`, then reads port 0 into a zeroed record.
    uint32_t ReadWith(uint32_t value) {
        // Key-up events are sent for the clear bits as well, since the mappings keep their state
        // between reads. Without them, going from 3 to 4 would leave scancodes 3 and 4 down and
        // read 7.
        for (uint32_t bit = 0; bit < 4; ++bit) {
            port0_->ProcessKeyboardEvent((value >> bit & 1) ? KbEventType::KeyDown : KbEventType::KeyUp,
                                         static_cast<int>(3 + bit));
        }
        // The record must start at zero because ReadToPad merges into what it finds, and old bits
        // would show up in the number.
        OSContPad pad{};
        port0_->ReadToPad(&pad);
        return pad.button;
    }
    // Runs one deck write over four zeroed records, one for each port. The deck keeps the address
    // of this array, so the returned vector is also what GetPads is compared with.
    std::vector<OSContPad> WriteAll() {
        std::vector<OSContPad> records(4);
        legacy_->WriteToPad(records.data());
        return records;
    }

    std::shared_ptr<DuomarRecomp::Legacy::ControlDeck> legacy_;
    // Starts as the deck's controller for port 0. The lag test replaces it with controllers of its
    // own, and from then on the deck's calls no longer reach it.
    std::shared_ptr<DuomarRecomp::Legacy::Controller> port0_;
};

// Each read presses its own number, so the value received tells which sample was picked.
TEST_F(LegacyControlDeckTest, SimulatedInputLagPicksTheDelayedSample) {
    BindCounterKeys();
    struct Case {
        int lag;
        std::vector<uint32_t> expected;  // what reads 1, 2, ... receive; read n presses n
    };
    // At lag 3, read 5 receives sample 5 - 3 = 2. Reads 1 to 4 receive sample 1, because while too
    // few samples exist the oldest one is used. The highest number, 10, still fits into the four
    // counter bits.
    const std::vector<Case> cases = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, {1, 1, 1, 1, 2, 3, 4, 5, 6}},
        // Six earlier samples at most remain, so 10 acts as 6.
        {10, {1, 1, 1, 1, 1, 1, 1, 2, 3, 4}},
        // Compared unsigned: always the oldest sample held.
        {-1, {1, 1, 1, 1, 1, 1, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // A fresh controller for each case.
        port0_ = std::make_shared<DuomarRecomp::Legacy::Controller>(0, std::vector<uint32_t>{1, 2, 4, 8});
        // Samples and mappings both belong to the controller, so the new one starts without
        // history and needs its counter keys bound again.
        BindCounterKeys();
        Cvars().SetInteger(".SimulatedInputLag", c.lag);
        for (size_t read = 0; read < c.expected.size(); ++read) {
            EXPECT_EQ(ReadWith(static_cast<uint32_t>(read + 1)), c.expected[read])
                << "lag " << c.lag << " read " << read + 1;
        }
    }
    // A null record only records the sample: the next read at lag 1 sees it.
    port0_ = std::make_shared<DuomarRecomp::Legacy::Controller>(0, std::vector<uint32_t>{1, 2, 4, 8});
    BindCounterKeys();
    Cvars().SetInteger(".SimulatedInputLag", 1);
    // Scancode 5 is the counter key for 4. The null read stores 4 as a sample, then ReadWith(1)
    // releases that key and presses the one for 1. At lag 1 the earlier 4 comes back; had the null
    // read stored nothing, the result would be 1.
    port0_->ProcessKeyboardEvent(KbEventType::KeyDown, 5);
    port0_->ReadToPad(nullptr);
    EXPECT_EQ(ReadWith(1), 4u);
}

TEST_F(LegacyControlDeckTest, MergeKeepsWhatTheCallerSet) {
    // With no lag the read merges the current sample, so the keys pressed below count at once.
    Cvars().SetInteger(".SimulatedInputLag", 0);
    port0_->GetButton(0x8000)->AddButtonMapping(std::make_shared<Vuri::KeyboardKeyToButtonMapping>(0, 0x8000, 45));
    port0_->GetLeftStick()->AddAxisDirectionMapping(Vuri::Direction::Right,
                                                    std::make_shared<Vuri::KeyboardKeyToAxisDirectionMapping>(
                                                        0, Vuri::StickIndex::LeftStick, Vuri::Direction::Right, 32));
    port0_->GetLeftStick()->AddAxisDirectionMapping(
        Vuri::Direction::Up, std::make_shared<Vuri::KeyboardKeyToAxisDirectionMapping>(0, Vuri::StickIndex::LeftStick,
                                                                                       Vuri::Direction::Up, 17));
    port0_->ProcessKeyboardEvent(KbEventType::KeyDown, 45);
    port0_->ProcessKeyboardEvent(KbEventType::KeyDown, 32);
    port0_->ProcessKeyboardEvent(KbEventType::KeyDown, 17);

    // A read into an empty record supplies the reference for the diagonal, so its value need not
    // be written out here. The two asserts matter: if the sample were 0, keeping 5 or filling the
    // other axis would prove nothing.
    OSContPad fresh{};
    port0_->ReadToPad(&fresh);
    ASSERT_NE(fresh.stick_x, 0);
    ASSERT_NE(fresh.stick_y, 0);

    OSContPad pad{};
    // Buttons are combined bit by bit, so 0x0001 | 0x8000 gives 0x8001. Sticks and gyro are filled
    // only where the caller left zero.
    pad.button = 0x0001;
    pad.stick_x = 5;
    // -0.0f compares equal to 0.0f, so an ordinary comparison could not tell whether this field
    // was written. The sign bit can.
    pad.gyro_x = -0.0f;
    pad.gyro_y = 2.5f;
    port0_->ReadToPad(&pad);
    EXPECT_EQ(pad.button, 0x8001u);
    EXPECT_EQ(pad.stick_x, 5);              // kept
    EXPECT_EQ(pad.stick_y, fresh.stick_y);  // was 0: filled
    // The controller has no gyro mapping, so its sample is +0.0: -0.0 counts as unset and is replaced.
    EXPECT_FALSE(std::signbit(pad.gyro_x));
    // A value other than zero is kept even though the controller's own gyro sample is 0.
    EXPECT_EQ(pad.gyro_y, 2.5f);
}

// The key is held from here to the end of the test, so a missing 0x8000 can only come from the
// block.
TEST_F(LegacyControlDeckTest, BlockedWriteTouchesNoRecord) {
    auto& gamepad = AddLegacyPad();
    SDL_GameController* controller = LegacyGamepad(gamepad);
    port0_->GetButton(0x8000)->AddButtonMapping(std::make_shared<Vuri::KeyboardKeyToButtonMapping>(0, 0x8000, 45));
    port0_->ProcessKeyboardEvent(KbEventType::KeyDown, 45);

    auto records = WriteAll();
    EXPECT_EQ(records[0].button, 0x8000u);
    // Only this address is compared later; nothing is read through it.
    OSContPad* remembered = legacy_->GetPads();
    EXPECT_NE(remembered, nullptr);

    // The number identifies who blocks, and the unblock below passes the same one.
    legacy_->BlockGameInput(3);
    // Set the raw joystick button without updating SDL's state: only the deck's event pump can show it.
    SDL_Joystick* joystick = SDL_JoystickFromInstanceID(gamepad.id());
    ASSERT_NE(joystick, nullptr);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1), 0);
    std::vector<OSContPad> blocked(4);
    // A blocked write must neither fill nor clear a record. The 9 would be lost if the records
    // were reset.
    blocked[2].stick_x = 9;
    legacy_->WriteToPad(blocked.data());
    EXPECT_EQ(blocked[0].button, 0u);
    EXPECT_EQ(blocked[2].stick_x, 9);
    // The blocked write returns without taking over the new array, so the deck still reports the
    // one from the last write that went through.
    EXPECT_EQ(legacy_->GetPads(), remembered);
    EXPECT_EQ(SDL_GameControllerGetButton(controller, SDL_CONTROLLER_BUTTON_A), 1);  // pumped all the same

    legacy_->UnblockGameInput(3);
    records = WriteAll();
    EXPECT_EQ(records[0].button, 0x8000u);
    // Returning and assigning the vector moves its buffer instead of copying it, so the address
    // the deck saw inside WriteAll is still that of `records`.
    EXPECT_EQ(legacy_->GetPads(), records.data());
    // A null array records the samples only.
    legacy_->WriteToPad(nullptr);
    // Null is remembered like any other array, so GetPads goes back to null.
    EXPECT_EQ(legacy_->GetPads(), nullptr);
}

TEST_F(LegacyControlDeckTest, ControllerFanOut) {
    // This controller stands alone on port index 1 and is not part of the deck. The repeated
    // 0x8000 must give one button, not two.
    DuomarRecomp::Legacy::Controller duplicates(1, {0x8000, 0x4000, 0x8000});
    EXPECT_EQ(duplicates.GetAllButtons().size(), 2u);
    // Asking for a missing button returns null and must not create it, which is why the count is
    // checked again.
    EXPECT_EQ(duplicates.GetButton(0x0040), nullptr);
    EXPECT_EQ(duplicates.GetAllButtons().size(), 2u);
    EXPECT_TRUE(duplicates.GetAllMappings().empty());
    EXPECT_FALSE(duplicates.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::Keyboard));
    EXPECT_FALSE(duplicates.ProcessKeyboardEvent(KbEventType::KeyDown, 45));

    // The mouse has no default table entry, yet the port counts as configured.
    EXPECT_FALSE(duplicates.HasConfig());
    duplicates.AddDefaultMappings(PhysicalDeviceType::Mouse);
    EXPECT_TRUE(duplicates.HasConfig());
    // Setting names count ports from one, so index 1 is saved under Port2.
    EXPECT_EQ(Saved(".Controllers.Port2.HasConfig"), nlohmann::json(1));

    // Two buttons bound to one key both react.
    auto onA = std::make_shared<Vuri::KeyboardKeyToButtonMapping>(1, 0x8000, 30);
    auto onB = std::make_shared<Vuri::KeyboardKeyToButtonMapping>(1, 0x4000, 30);
    duplicates.GetButton(0x8000)->AddButtonMapping(onA);
    duplicates.GetButton(0x4000)->AddButtonMapping(onB);
    EXPECT_TRUE(duplicates.ProcessKeyboardEvent(KbEventType::KeyDown, 30));
    OSContPad pad{};
    duplicates.ReadToPad(&pad);
    // 0x8000 | 0x4000 is 0xC000: the event has to reach both buttons and must not stop at the
    // first one that uses it.
    EXPECT_EQ(pad.button, 0xC000u);

    auto stick = std::make_shared<Vuri::KeyboardKeyToAxisDirectionMapping>(1, Vuri::StickIndex::RightStick,
                                                                           Vuri::Direction::Up, 17);
    duplicates.GetRightStick()->AddAxisDirectionMapping(Vuri::Direction::Up, stick);
    auto gyro = std::make_shared<Vuri::SDLGyroMapping>(1, 1.0f, 0.0f, 0.0f, 0.0f);
    duplicates.GetGyro()->SetGyroMapping(gyro);
    auto rumble = std::make_shared<Vuri::SDLRumbleMapping>(1, 50, 50);
    duplicates.GetRumble()->AddRumbleMapping(rumble);

    // Buttons in map order, then sticks, gyro, rumble.
    std::vector<std::shared_ptr<Vuri::ControllerMapping>> expected;
    // The order of the button map is not fixed by this test, so the expected list is built by
    // walking the same map.
    for (const auto& [bitmask, button] : duplicates.GetAllButtons()) {
        expected.push_back(bitmask == 0x8000 ? std::shared_ptr<Vuri::ControllerMapping>(onA) : onB);
    }
    expected.insert(expected.end(), {stick, gyro, rumble});
    EXPECT_EQ(duplicates.GetAllMappings(), expected);
    // The gyro and rumble mappings alone make the gamepad type present, as the buttons and the
    // stick are bound to keys.
    EXPECT_TRUE(duplicates.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::SDLGamepad));

    // Clearing the keyboard keeps the gamepad's gyro.
    duplicates.ClearAllMappingsForDeviceType(PhysicalDeviceType::Keyboard);
    EXPECT_EQ(duplicates.GetGyro()->GetGyroMapping(), gyro);
    EXPECT_FALSE(duplicates.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::Keyboard));
    // Both buttons and the right stick lose their key, and what remains keeps its order.
    // ClearAllMappings then removes these two as well.
    EXPECT_EQ(duplicates.GetAllMappings(), (std::vector<std::shared_ptr<Vuri::ControllerMapping>>{gyro, rumble}));
    duplicates.ClearAllMappings();
    EXPECT_TRUE(duplicates.GetAllMappings().empty());
}

TEST_F(LegacyControlDeckTest, InitBindsKeysAndGamepadToPortZero) {
    auto& gamepad = AddLegacyPad();
    SDL_GameController* controller = LegacyGamepad(gamepad);
    uint8_t bits = 0;
    legacy_->Init(&bits);
    // Bit 0 stands for port 0, the only port that Init configures here.
    EXPECT_EQ(bits, 1);
    EXPECT_TRUE(port0_->HasConfig());
    EXPECT_EQ(Saved(".Controllers.Port1.HasConfig"), nlohmann::json(1));
    // Ids are stored as a list with a comma after each one, the last included. 32768 is 0x8000 in
    // decimal, and the keyboard's mapping comes before the gamepad's.
    EXPECT_EQ(Saved(".Controllers.Port1.Buttons.AButtonMappingIds"), nlohmann::json("P0-B32768-KB45,P0-B32768-SDLB0,"));
    EXPECT_FALSE(legacy_->GetControllerByPort(1)->HasConfig());

    EXPECT_TRUE(legacy_->ProcessKeyboardEvent(KbEventType::KeyDown, 45));
    EXPECT_EQ(WriteAll()[0].button, 0x8000u);
    EXPECT_TRUE(legacy_->ProcessKeyboardEvent(KbEventType::KeyUp, 45));
    EXPECT_EQ(WriteAll()[0].button, 0u);
    legacy_->ProcessKeyboardEvent(KbEventType::KeyDown, 45);
    legacy_->ProcessKeyboardEvent(KbEventType::KeyDown, 57);
    // One event releases both held keys; the scancode passed with it plays no part.
    legacy_->ProcessKeyboardEvent(KbEventType::AllKeysUp, 0);
    EXPECT_EQ(WriteAll()[0].button, 0u);
    legacy_->ProcessKeyboardEvent(KbEventType::KeyDown, 17);  // W
    auto records = WriteAll();
    EXPECT_EQ(records[0].stick_y, 85);
    EXPECT_EQ(records[1].stick_y, 0);  // only port 0 got defaults
    // The key is released so that the left stick is at rest before the gamepad checks.
    legacy_->ProcessKeyboardEvent(KbEventType::KeyUp, 17);

    gamepad.Press(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(WriteAll()[0].button, 0x8000u);
    gamepad.Press(SDL_CONTROLLER_BUTTON_A, false);
    // 30 percent is 32767 * 30 / 100 = 9830 and 20 percent is 6553. The first presses the button
    // and the second releases it, so the trigger's threshold lies between them.
    ASSERT_TRUE(gamepad.ControllerAxisTo(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767 * 30 / 100));
    EXPECT_EQ(WriteAll()[0].button, 0x0010u);
    ASSERT_TRUE(gamepad.ControllerAxisTo(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767 * 20 / 100));
    EXPECT_EQ(WriteAll()[0].button, 0u);
    ASSERT_TRUE(gamepad.ControllerAxisTo(controller, SDL_CONTROLLER_AXIS_RIGHTX, -32767));
    EXPECT_EQ(WriteAll()[0].button, 0x0002u);
    // The right stick goes back to its centre, since a held axis would keep its bit in later
    // writes. Full deflection of the left stick then gives 85, the same as a key.
    ASSERT_TRUE(gamepad.ControllerAxisTo(controller, SDL_CONTROLLER_AXIS_RIGHTX, 0));
    ASSERT_TRUE(gamepad.ControllerAxisTo(controller, SDL_CONTROLLER_AXIS_LEFTX, 32767));
    EXPECT_EQ(WriteAll()[0].stick_x, 85);
}

}  // namespace
