// The controller's button, gyro, LED and rumble components in a real engine configuration: id lists
// with a comma after every id, reloads, clearing, defaults, key and mouse routing with the raw-press
// capture, and captures from SDL's virtual joysticks.

#include <cstdint>
#include <memory>
#include <string>

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include "tests/support/Isolated.h"
#include "tests/vuri/controller/support/DeckTestContext.h"
#include "vuri/controller/controldevice/controller/ControllerButton.h"
#include "vuri/controller/controldevice/controller/ControllerGyro.h"
#include "vuri/controller/controldevice/controller/ControllerLED.h"
#include "vuri/controller/controldevice/controller/ControllerRumble.h"
#include "vuri/controller/controldevice/controller/ControllerStick.h"
#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLGyroMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLLEDMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLRumbleMapping.h"
#include "vuri/window/gui/GuiWindow.h"

namespace {

using Vuri::KbEventType;
using Vuri::MappingRecordKind;
using Vuri::PhysicalDeviceType;
using wexor::test::VirtualPad;

// Config names count ports from 1, so port 0 is Port1. The "A" is the name that SetUp gives to
// bitmask 1.
const std::string kAIds = ".Controllers.Port1.Buttons.AButtonMappingIds";

// A window that keeps a binding popup open at (100, 100), 300 by 200, with a button at its top.
class BindingPopup : public Vuri::GuiWindow {
public:
    BindingPopup() : Vuri::GuiWindow("gOpenWindows.TestBinding", true, "Test binding") {}

protected:
    void InitElement() override {}
    void UpdateElement() override {}
    void DrawElement() override {
        // OpenPopup is a one-time request, while BeginPopup has to run in each frame to keep the
        // popup drawn. The flag keeps later frames from asking again.
        if (!mOpened) {
            ImGui::OpenPopup("Bind");
            mOpened = true;
        }
        // Both calls apply to the next window begun, so they must come before BeginPopup. The
        // popup then covers x 100 to 400 and y 100 to 300, and the pointer positions in the mouse
        // capture test depend on that.
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        if (ImGui::BeginPopup("Bind")) {
            ImGui::Button("Cancel");
            ImGui::EndPopup();
        }
    }

private:
    bool mOpened = false;
};

class ControllerComponentTest : public vuri_test::DeckTestContext {
protected:
    // The deck's defaults give bitmask 1 the key 30 and the gamepad's A button, and nothing for
    // any axis. The expected ids in the defaults test follow from these two entries, and the
    // button names decide the config names of the lists.
    void SetUp() override {
        WEXOR_REQUIRE_ISOLATED("vuri_controller_components");
        StartDeck(std::make_shared<Vuri::ControllerDefaultMappings>(
                      Vuri::ControllerDefaultMappings::KeyboardKeyToButton{{1, {30}}},
                      Vuri::ControllerDefaultMappings::KeyboardKeyToAxisDirection{},
                      Vuri::ControllerDefaultMappings::SDLButtonToButton{{1, {SDL_CONTROLLER_BUTTON_A}}},
                      Vuri::ControllerDefaultMappings::SDLButtonToAxisDirection{},
                      Vuri::ControllerDefaultMappings::SDLAxisDirectionToButton{},
                      Vuri::ControllerDefaultMappings::SDLAxisDirectionToAxisDirection{}),
                  {{1, "A"}, {2, "B"}}, {std::make_shared<BindingPopup>()});
    }
    // A few GUI frames with the pointer there.
    void PointerAt(float x, float y) {
        vuri_test::ImGuiHarness::MoveMouse(x, y);
        // ImGui works out what is hovered from windows laid out in an earlier frame, so a single
        // frame after the move could still report the old state.
        for (int frame = 0; frame < 3; ++frame) {
            Frame();
        }
    }

    // The fallback text keeps a missing variable apart from one that holds an empty list.
    std::string Ids(const std::string& name) { return Cvars().GetString(name.c_str(), "<absent>"); }
    // A record counts as saved when its class name field is in the saved configuration. The field
    // name is built from the record's key, which depends on the kind as well as the id, so equal
    // ids such as "P0" for gyro, rumble and LED stay apart.
    bool RecordSaved(MappingRecordKind kind, const std::string& id) {
        const std::string key = Vuri::MappingRecordKey(kind, id);
        return Saved(Vuri::MappingClassFieldName(kind, key)).has_value();
    }
    // The pad starts at zero, so the result holds just the bits this button sets: 1 while a
    // mapping of bitmask 1 is held, 0 otherwise.
    static uint32_t Pad(Vuri::ControllerButton& button) {
        uint32_t pad = 0;
        button.UpdatePad(pad);
        return pad;
    }
};

TEST_F(ControllerComponentTest, IdListsCarryACommaAfterEveryIdAndVanishWhenEmpty) {
    Vuri::ControllerButton button(0, 1);
    auto kb30 = std::make_shared<Vuri::KeyboardKeyToButtonMapping>(0, 1, 30);
    auto kb31 = std::make_shared<Vuri::KeyboardKeyToButtonMapping>(0, 1, 31);
    // Records and the id list are stored separately. SaveToConfig writes one mapping's record, and
    // the list is written further down by the component.
    kb30->SaveToConfig();
    kb31->SaveToConfig();
    button.AddButtonMapping(kb30);
    button.AddButtonMapping(kb31);
    // The same id again replaces, never duplicates.
    button.AddButtonMapping(std::make_shared<Vuri::KeyboardKeyToButtonMapping>(0, 1, 31));
    button.SaveButtonMappingIdsToConfig();
    // An id is built from the port, the bitmask and the input: port 0, bitmask 1 and key 30 give
    // P0-B1-KB30.
    EXPECT_EQ(Saved(kAIds), nlohmann::json("P0-B1-KB30,P0-B1-KB31,"));
    EXPECT_EQ(button.GetAllButtonMappings().size(), 2u);

    // Clearing a mapping erases its record and saves the shortened list in the same call, so
    // neither is left pointing at the other.
    button.ClearButtonMapping("P0-B1-KB30");
    EXPECT_EQ(Saved(kAIds), nlohmann::json("P0-B1-KB31,"));
    EXPECT_FALSE(RecordSaved(MappingRecordKind::Button, "P0-B1-KB30"));
    // With the last id gone the variable itself is removed, from the live values and from the
    // saved ones, instead of staying behind as an empty string.
    button.ClearButtonMapping(kb31);
    EXPECT_EQ(Ids(kAIds), "<absent>");
    EXPECT_FALSE(Saved(kAIds).has_value());
    EXPECT_FALSE(RecordSaved(MappingRecordKind::Button, "P0-B1-KB31"));
    // An unknown id erases nothing and saves the list again.
    kb30->SaveToConfig();
    button.AddButtonMapping(kb30);
    button.ClearButtonMapping("P0-B1-KB99");
    EXPECT_EQ(Saved(kAIds), nlohmann::json("P0-B1-KB30,"));
    // Dropping only the id keeps the record.
    button.ClearButtonMappingId("P0-B1-KB30");
    EXPECT_FALSE(Saved(kAIds).has_value());
    EXPECT_TRUE(RecordSaved(MappingRecordKind::Button, "P0-B1-KB30"));

    // Buttons the deck does not name use the bitmask in decimal.
    Vuri::ControllerButton unnamed(1, 64);
    unnamed.AddButtonMapping(std::make_shared<Vuri::KeyboardKeyToButtonMapping>(1, 64, 30));
    unnamed.SaveButtonMappingIdsToConfig();
    // Port index 1 turns into Port2, and 64 has no entry in the deck's names, so the number stands
    // where "A" stood above.
    EXPECT_EQ(Saved(".Controllers.Port2.Buttons.64ButtonMappingIds"), nlohmann::json("P1-B64-KB30,"));
}

TEST_F(ControllerComponentTest, ReloadReadsEveryPieceAndKeepsTheStoredList) {
    // A reload builds each mapping from its record, so both records must exist before any list
    // that names them is read.
    Vuri::KeyboardKeyToButtonMapping(0, 1, 30).SaveToConfig();
    Vuri::KeyboardKeyToButtonMapping(0, 1, 31).SaveToConfig();
    Vuri::ControllerButton button(0, 1);
    const std::pair<const char*, std::vector<std::string>> lists[] = {
        {"P0-B1-KB30,P0-B1-KB31,", {"P0-B1-KB30", "P0-B1-KB31"}},
        {"P0-B1-KB30,P0-B1-KB31", {"P0-B1-KB30", "P0-B1-KB31"}},  // no trailing comma: the last id still loads
        {",,P0-B1-KB31,", {"P0-B1-KB31"}},                        // empty pieces give nothing
        {"", {}},
    };
    // The same button is used for all rows, so each reload must also drop what the row before it
    // loaded. The last row expects nothing although the third left KB31 in place.
    for (const auto& [list, expected] : lists) {
        Cvars().SetString(kAIds.c_str(), list);
        button.ReloadAllMappingsFromConfig();
        std::vector<std::string> ids;
        for (const auto& [id, mapping] : button.GetAllButtonMappings()) {
            ids.push_back(id);
        }
        EXPECT_EQ(ids, expected) << list;
    }

    // Over erased records: an empty table, the list as it was.
    Cvars().SetString(kAIds.c_str(), "P0-B1-KB30,P0-B1-KB31,");
    // The list is saved before the records are erased, so the final check can tell whether the
    // reload rewrote it.
    Cvars().Save();
    Vuri::KeyboardKeyToButtonMapping(0, 1, 30).EraseFromConfig();
    Vuri::KeyboardKeyToButtonMapping(0, 1, 31).EraseFromConfig();
    button.ReloadAllMappingsFromConfig();
    EXPECT_TRUE(button.GetAllButtonMappings().empty());
    EXPECT_EQ(Saved(kAIds), nlohmann::json("P0-B1-KB30,P0-B1-KB31,"));
}

TEST_F(ControllerComponentTest, ClearingByDeviceTypeAndDefaultsSaveEveryRecordAndTheList) {
    Vuri::ControllerButton button(0, 1);
    // This mapping is added in memory only. Its record can be found afterwards just because
    // AddDefaultMappings saves the existing mappings as well.
    button.AddButtonMapping(std::make_shared<Vuri::KeyboardKeyToButtonMapping>(0, 1, 44));
    // Mouse defaults add nothing, but write every record and the list.
    button.AddDefaultMappings(PhysicalDeviceType::Mouse);
    EXPECT_TRUE(RecordSaved(MappingRecordKind::Button, "P0-B1-KB44"));
    EXPECT_EQ(Saved(kAIds), nlohmann::json("P0-B1-KB44,"));
    button.AddDefaultMappings(PhysicalDeviceType::Keyboard);
    button.AddDefaultMappings(PhysicalDeviceType::SDLGamepad);
    // The defaults join KB44 instead of replacing it. The list runs in id order, not in the order
    // of adding: KB30 came later but stands first. SDL's A button has the value 0, hence SDLB0.
    EXPECT_EQ(Saved(kAIds), nlohmann::json("P0-B1-KB30,P0-B1-KB44,P0-B1-SDLB0,"));
    EXPECT_TRUE(RecordSaved(MappingRecordKind::Button, "P0-B1-SDLB0"));

    EXPECT_FALSE(button.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::Mouse));
    // The marker is set but not saved. Finding it in the saved configuration proves that the clear
    // below saved even though it had nothing to erase.
    Cvars().SetInteger(".Test.Marker", 1);
    button.ClearAllButtonMappingsForDeviceType(PhysicalDeviceType::Mouse);  // none: erases nothing, saves
    EXPECT_EQ(Saved(".Test.Marker"), nlohmann::json(1));
    EXPECT_EQ(button.GetAllButtonMappings().size(), 3u);

    // Clearing goes by device type alone, so the hand-added KB44 goes together with the default
    // KB30, and the gamepad mapping stays.
    button.ClearAllButtonMappingsForDeviceType(PhysicalDeviceType::Keyboard);
    EXPECT_EQ(Saved(kAIds), nlohmann::json("P0-B1-SDLB0,"));
    EXPECT_FALSE(RecordSaved(MappingRecordKind::Button, "P0-B1-KB30"));
    EXPECT_FALSE(RecordSaved(MappingRecordKind::Button, "P0-B1-KB44"));
    EXPECT_TRUE(button.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::SDLGamepad));
    EXPECT_FALSE(button.HasMappingsForPhysicalDeviceType(PhysicalDeviceType::Keyboard));

    button.ClearAllButtonMappings();
    EXPECT_TRUE(button.GetAllButtonMappings().empty());
    EXPECT_FALSE(Saved(kAIds).has_value());
    EXPECT_FALSE(RecordSaved(MappingRecordKind::Button, "P0-B1-SDLB0"));
}

TEST_F(ControllerComponentTest, KeysAndMouseButtonsReachTheirMappings) {
    Vuri::ControllerButton button(0, 1);
    button.AddButtonMapping(std::make_shared<Vuri::KeyboardKeyToButtonMapping>(0, 1, 30));
    button.AddButtonMapping(std::make_shared<Vuri::KeyboardKeyToButtonMapping>(0, 1, 31));
    button.AddButtonMapping(std::make_shared<Vuri::MouseButtonToButtonMapping>(0, 1, 2));
    button.AddButtonMapping(std::make_shared<Vuri::MouseWheelToButtonMapping>(0, 1, Vuri::WheelDirection::Up));
    // The result says whether some mapping took the event, and key 50 belongs to none.
    EXPECT_FALSE(button.ProcessKeyboardEvent(KbEventType::KeyDown, 50));
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyDown, 30));
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyDown, 31));
    EXPECT_EQ(Pad(button), 1u);
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyUp, 30));
    // Key 31 is still down. Both keys drive the same bit, so it stays set until neither is held.
    EXPECT_EQ(Pad(button), 1u);
    // All keys up releases both.
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::AllKeysUp, 0));
    EXPECT_EQ(Pad(button), 0u);

    // The wheel mapping takes no button events; whether the held button reaches the pad is the
    // mapping's own matter (the pointer must be over the game).
    EXPECT_FALSE(button.ProcessMouseButtonEvent(true, 0));
    EXPECT_TRUE(button.ProcessMouseButtonEvent(true, 2));
    EXPECT_TRUE(button.ProcessMouseButtonEvent(false, 2));
}

TEST_F(ControllerComponentTest, RawPressCapturesTheNextKeyAndMarksThePortConfigured) {
    Vuri::ControllerButton button(0, 1);
    auto existing = std::make_shared<Vuri::KeyboardKeyToButtonMapping>(0, 1, 45);
    existing->SaveToConfig();
    button.AddButtonMapping(existing);
    button.SaveButtonMappingIdsToConfig();

    // The first call only starts the capture and returns false, since nothing has been pressed
    // yet. A caller repeats the call until it returns true.
    EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(1, ""));
    // While capturing, a key-down is the capture's, even for a mapped key.
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyDown, 45));
    EXPECT_EQ(Pad(button), 0u);
    // The key-up resets the capture and is routed normally.
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyUp, 45));
    // The key-up discarded key 45, so this call finds nothing and starts a new capture.
    EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(1, ""));
    // An attempt that binds nothing must leave the port unmarked; HasConfig appears only with the
    // first success below.
    EXPECT_FALSE(Saved(".Controllers.Port1.HasConfig").has_value());

    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyDown, 44));
    EXPECT_TRUE(button.ProcessMouseButtonEvent(true, 1));  // taken by the capture too
    // The capture holds a key and a mouse button at this point, but the key is the one bound: the
    // list gains KB44 and no mouse id.
    EXPECT_TRUE(button.AddOrEditButtonMappingFromRawPress(1, ""));
    EXPECT_EQ(Saved(".Controllers.Port1.HasConfig"), nlohmann::json(1));
    EXPECT_TRUE(RecordSaved(MappingRecordKind::Button, "P0-B1-KB44"));
    EXPECT_EQ(Saved(kAIds), nlohmann::json("P0-B1-KB44,P0-B1-KB45,"));
    // Idle again: key-downs reach the mappings.
    EXPECT_TRUE(button.ProcessKeyboardEvent(KbEventType::KeyDown, 44));
    EXPECT_EQ(Pad(button), 1u);
    // Key 44 is released here so that it is not still held during the editing steps.
    button.ProcessKeyboardEvent(KbEventType::AllKeysUp, 0);

    // Editing replaces the named mapping, its record going with it.
    EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(1, "P0-B1-KB45"));
    button.ProcessKeyboardEvent(KbEventType::KeyDown, 46);
    // The id given names the mapping to replace. KB45 leaves the list, KB46 enters it, and KB44 is
    // untouched.
    EXPECT_TRUE(button.AddOrEditButtonMappingFromRawPress(1, "P0-B1-KB45"));
    EXPECT_EQ(Saved(kAIds), nlohmann::json("P0-B1-KB44,P0-B1-KB46,"));
    EXPECT_FALSE(RecordSaved(MappingRecordKind::Button, "P0-B1-KB45"));

    // Without a captured key, the port's held gamepad button.
    VirtualPad& pad = AddPad();
    // No key was captured and no pad button is down, so there is nothing to bind yet.
    EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(2, ""));
    pad.Press(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_TRUE(button.AddOrEditButtonMappingFromRawPress(2, ""));
    // The new mapping takes the bitmask passed to the call, not the one the component was built
    // with: 2 gives B2 although the button has bitmask 1. SDL's B button has the value 1, hence
    // SDLB1.
    EXPECT_TRUE(RecordSaved(MappingRecordKind::Button, "P0-B2-SDLB1"));
    EXPECT_NE(button.GetButtonMappingById("P0-B2-SDLB1"), nullptr);
}

TEST_F(ControllerComponentTest, GyroKeepsOneIdWithoutAComma) {
    const std::string idName = ".Controllers.Port1.Gyro.GyroMappingId";
    Vuri::ControllerGyro gyro(0);
    float x = 3.0f;
    float y = 4.0f;
    // Without a mapping the values pass through unchanged; they are not reset to zero.
    gyro.UpdatePad(x, y);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    EXPECT_FALSE(gyro.SetGyroMappingFromRawPress());  // no pad has a gyroscope

    gyro.SetGyroMapping(std::make_shared<Vuri::SDLGyroMapping>(0, 0.5f, 1.0f, 2.0f, 3.0f));
    gyro.SaveGyroMappingIdToConfig();
    // There is at most one gyro mapping per port, so the variable holds a bare id, and that id is
    // only the port.
    EXPECT_EQ(Saved(idName), nlohmann::json("P0"));
    EXPECT_TRUE(gyro.HasMappingForPhysicalDeviceType(PhysicalDeviceType::SDLGamepad));
    EXPECT_FALSE(gyro.HasMappingForPhysicalDeviceType(PhysicalDeviceType::Keyboard));

    // Reload writes the record back; a fresh component sees the same mapping.
    Vuri::ControllerGyro reloaded(0);
    // The reload finds the id saved above and then needs the record behind it, so the record is
    // written first.
    Vuri::SDLGyroMapping(0, 0.5f, 1.0f, 2.0f, 3.0f).SaveToConfig();
    reloaded.ReloadGyroMappingFromConfig();
    // A fatal check, because the next line dereferences the mapping.
    ASSERT_NE(reloaded.GetGyroMapping(), nullptr);
    EXPECT_EQ(reloaded.GetGyroMapping()->GetSensitivity(), 0.5f);

    // Clearing takes away the mapping in memory, the stored id and the record together, which is
    // why the reload that follows has nothing to restore.
    reloaded.ClearGyroMapping();
    EXPECT_EQ(reloaded.GetGyroMapping(), nullptr);
    EXPECT_FALSE(Saved(idName).has_value());
    EXPECT_FALSE(RecordSaved(MappingRecordKind::Gyro, "P0"));
    reloaded.ReloadGyroMappingFromConfig();  // nothing stored: stays unmapped
    EXPECT_EQ(reloaded.GetGyroMapping(), nullptr);
}

TEST_F(ControllerComponentTest, LedAndRumbleListsDefaultsAndCaptures) {
    Vuri::ControllerRumble rumble(0);
    // Asking for keyboard defaults still yields a rumble mapping. Its id is the port alone, but it
    // sits in a list and so carries the comma.
    rumble.AddDefaultMappings(PhysicalDeviceType::Keyboard);
    EXPECT_EQ(Saved(".Controllers.Port1.RumbleMappingIds"), nlohmann::json("P0,"));
    EXPECT_TRUE(RecordSaved(MappingRecordKind::Rumble, "P0"));
    Vuri::ControllerRumble reloaded(0);
    reloaded.ReloadAllMappingsFromConfig();
    ASSERT_EQ(reloaded.GetAllRumbleMappings().size(), 1u);
    EXPECT_EQ(reloaded.GetAllRumbleMappings().at("P0")->GetLowFrequencyIntensityPercentage(), 50);
    // The mapping counts as a gamepad one even though it was created by a request for keyboard
    // defaults.
    reloaded.ClearAllMappingsForDeviceType(PhysicalDeviceType::SDLGamepad);
    EXPECT_FALSE(Saved(".Controllers.Port1.RumbleMappingIds").has_value());
    EXPECT_FALSE(RecordSaved(MappingRecordKind::Rumble, "P0"));

    VirtualPad& pad = AddPad();
    // Commands sent to the pad before this point are left out by comparing against a count taken
    // now.
    const size_t before = pad.Rumbles().size();
    Vuri::ControllerLED led(0);
    EXPECT_FALSE(led.AddLEDMappingFromRawPress());
    EXPECT_FALSE(rumble.AddRumbleMappingFromRawPress());
    // The button is held, not tapped, so one press serves both captures below.
    pad.Press(SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_TRUE(led.AddLEDMappingFromRawPress());
    EXPECT_EQ(Saved(".Controllers.Port1.LEDMappingIds"), nlohmann::json("P0,"));
    EXPECT_EQ(Saved(".Controllers.Port1.HasConfig"), nlohmann::json(1));
    EXPECT_TRUE(rumble.AddRumbleMappingFromRawPress());
    rumble.StartRumble();
    rumble.StopRumble();
    // Only the other component was cleared, so this one still had its default P0. The captured
    // mapping has the same id and takes its place, so the start and the stop each send one
    // command: two in all.
    EXPECT_EQ(pad.Rumbles().size(), before + 2);
    led.ClearAllMappings();
    EXPECT_FALSE(Saved(".Controllers.Port1.LEDMappingIds").has_value());
    EXPECT_FALSE(RecordSaved(MappingRecordKind::LED, "P0"));
}

TEST_F(ControllerComponentTest, MouseButtonsAreCapturedOnlyOverTheBindingPopup) {
    Vuri::ControllerButton button(0, 1);
    Vuri::ControllerStick stick(0, Vuri::StickIndex::LeftStick);
    // Both captures have to be started before the click, otherwise the press would be routed to
    // mappings, and neither component has one.
    EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(1, ""));
    EXPECT_FALSE(stick.AddOrEditAxisDirectionMappingFromRawPress(Vuri::Direction::Right, ""));
    EXPECT_TRUE(button.ProcessMouseButtonEvent(true, 2));
    EXPECT_TRUE(stick.ProcessMouseButtonEvent(true, 2));

    // Away from the popup the captured button is not taken.
    PointerAt(900, 700);
    // A refused press is kept, not dropped: the same click is bound further down, once the pointer
    // is in the right place.
    EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(1, ""));
    EXPECT_FALSE(stick.AddOrEditAxisDirectionMappingFromRawPress(Vuri::Direction::Right, ""));
    // Over its button neither: that is a GUI item.
    PointerAt(120, 115);
    EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(1, ""));

    // This point lies inside the popup's rectangle but well below its button, so the pointer is
    // over the popup and over no item.
    PointerAt(350, 250);
    EXPECT_TRUE(button.AddOrEditButtonMappingFromRawPress(1, ""));
    EXPECT_TRUE(stick.AddOrEditAxisDirectionMappingFromRawPress(Vuri::Direction::Right, ""));
    EXPECT_EQ(Saved(kAIds), nlohmann::json("P0-B1-MOUSE2,"));
    // The stick's id names the stick and the direction where a button's has the bitmask: S0 for
    // LeftStick, D1 for Right. Each direction has a list variable of its own.
    EXPECT_EQ(Saved(".Controllers.Port1.LeftStick.RightAxisDirectionMappingIds"), nlohmann::json("P0-S0-D1-MOUSE2,"));
    // The release after the capture reaches the new mappings.
    EXPECT_TRUE(button.ProcessMouseButtonEvent(false, 2));
    EXPECT_TRUE(stick.ProcessMouseButtonEvent(false, 2));

    // Over the popup without a captured button and without wheel motion: nothing to bind.
    EXPECT_FALSE(button.AddOrEditButtonMappingFromRawPress(2, ""));
}

}  // namespace
