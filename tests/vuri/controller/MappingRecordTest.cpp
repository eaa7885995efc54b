// Mapping ids and their records in the engine configuration file, read back by Python's json module.

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/Isolated.h"
#include "tests/vuri/support/TempDir.h"
#include "tests/vuri/support/TestContext.h"
#include "vuri/Context.h"
#include "vuri/cvar/ConsoleVariable.h"
#include "vuri/controller/controldevice/controller/mapping/MappingRecord.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/keyboard/KeyboardKeyToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseButtonToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/mouse/MouseWheelToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLAxisDirectionToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToAxisDirectionMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLButtonToButtonMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLGyroMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLLEDMapping.h"
#include "vuri/controller/controldevice/controller/mapping/sdl/SDLRumbleMapping.h"

namespace {

using Vuri::Direction;
using Vuri::MappingField;
using Vuri::MappingRecordKind;
using Vuri::StickIndex;
using Vuri::WheelDirection;

// Every mapping record of the saved file as "<kind>/<id>/<field>=<json value>" lines, sorted; a colour
// is an object of its channels. The leading dot of the variables' names is an empty first key.
std::string SavedRecords(const std::string& file) {
    // The Python source sits inside shell single quotes, so it uses double quotes throughout. Each
    // step down through "CVars", the empty key and "Controllers" yields None when a level is
    // absent, and the loops then see an empty dictionary instead of raising. The keys are sorted
    // within a value as well, which is why a colour prints as B, G, R, Type whatever order the
    // file holds.
    const std::string command =
        "python3 -c 'import json,sys\n"
        "c=json.load(open(sys.argv[1]))\n"
        "for k in (\"CVars\",\"\",\"Controllers\"): c=c.get(k) if isinstance(c,dict) else None\n"
        "out=[]\n"
        "for kind,records in (c or {}).items():\n"
        "  for rid,fields in (records or {}).items():\n"
        "    for f,v in (fields or {}).items(): out.append(kind+\"/\"+rid+\"/\"+f+\"=\"+json.dumps(v,sort_keys=True))\n"
        "print(\"\\n\".join(sorted(out)))' " +
        file;
    // When no record is left, Python still prints one newline, so the result is then "\n". A
    // missing or malformed file makes Python fail before printing, and the result has no
    // characters at all.
    std::string out;
    // A pipe that cannot be opened leaves the result empty, so the caller's comparison fails
    // instead of the helper reading from null.
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        // A line longer than 511 characters arrives in several pieces. Appending them as they come
        // joins them again, so the buffer size does not limit the length of a record line.
        while (fgets(buffer, sizeof(buffer), pipe) != nullptr) {
            out += buffer;
        }
        // The exit status is not looked at; a failing script shows up as text that differs from
        // the expected records.
        pclose(pipe);
    }
    return out;
}

// The lines stand in plain string order, not numeric order, to match the sorted output: B16 comes
// before B32768, and that before B4. A new record has to be inserted at its sorted place. The
// enumerators appear here as numbers: Left, Right, Up and Down are 0 to 3 for Direction, and the
// left and right sticks are 0 and 1.
const char* const kAllRecords =
    "AxisDirectionMappings/P0-S0-D1-SDLA0-ADN/AxisDirection=-1\n"
    "AxisDirectionMappings/P0-S0-D1-SDLA0-ADN/AxisDirectionMappingClass=\"SDLAxisDirectionToAxisDirectionMapping\"\n"
    "AxisDirectionMappings/P0-S0-D1-SDLA0-ADN/Direction=1\n"
    "AxisDirectionMappings/P0-S0-D1-SDLA0-ADN/SDLControllerAxis=0\n"
    "AxisDirectionMappings/P0-S0-D1-SDLA0-ADN/Stick=0\n"
    "AxisDirectionMappings/P0-S0-D2-SDLB11/AxisDirectionMappingClass=\"SDLButtonToAxisDirectionMapping\"\n"
    "AxisDirectionMappings/P0-S0-D2-SDLB11/Direction=2\n"
    "AxisDirectionMappings/P0-S0-D2-SDLB11/SDLControllerButton=11\n"
    "AxisDirectionMappings/P0-S0-D2-SDLB11/Stick=0\n"
    "AxisDirectionMappings/P0-S1-D0-MOUSE2/AxisDirectionMappingClass=\"MouseButtonToAxisDirectionMapping\"\n"
    "AxisDirectionMappings/P0-S1-D0-MOUSE2/Direction=0\n"
    "AxisDirectionMappings/P0-S1-D0-MOUSE2/MouseButton=2\n"
    "AxisDirectionMappings/P0-S1-D0-MOUSE2/Stick=1\n"
    "AxisDirectionMappings/P0-S1-D3-KB44/AxisDirectionMappingClass=\"KeyboardKeyToAxisDirectionMapping\"\n"
    "AxisDirectionMappings/P0-S1-D3-KB44/Direction=3\n"
    "AxisDirectionMappings/P0-S1-D3-KB44/KeyboardScancode=44\n"
    "AxisDirectionMappings/P0-S1-D3-KB44/Stick=1\n"
    "AxisDirectionMappings/P1-S0-D2-WHEEL1/AxisDirectionMappingClass=\"MouseWheelToAxisDirectionMapping\"\n"
    "AxisDirectionMappings/P1-S0-D2-WHEEL1/Direction=2\n"
    "AxisDirectionMappings/P1-S0-D2-WHEEL1/Stick=0\n"
    "AxisDirectionMappings/P1-S0-D2-WHEEL1/WheelDirection=1\n"
    "ButtonMappings/P0-B16-WHEEL4/Bitmask=16\n"
    "ButtonMappings/P0-B16-WHEEL4/ButtonMappingClass=\"MouseWheelToButtonMapping\"\n"
    "ButtonMappings/P0-B16-WHEEL4/WheelDirection=4\n"
    "ButtonMappings/P0-B32768-KB30/Bitmask=32768\n"
    "ButtonMappings/P0-B32768-KB30/ButtonMappingClass=\"KeyboardKeyToButtonMapping\"\n"
    "ButtonMappings/P0-B32768-KB30/KeyboardScancode=30\n"
    "ButtonMappings/P0-B32768-SDLB0/Bitmask=32768\n"
    "ButtonMappings/P0-B32768-SDLB0/ButtonMappingClass=\"SDLButtonToButtonMapping\"\n"
    "ButtonMappings/P0-B32768-SDLB0/SDLControllerButton=0\n"
    "ButtonMappings/P0-B4-SDLA5-ADP/AxisDirection=1\n"
    "ButtonMappings/P0-B4-SDLA5-ADP/Bitmask=4\n"
    "ButtonMappings/P0-B4-SDLA5-ADP/ButtonMappingClass=\"SDLAxisDirectionToButtonMapping\"\n"
    "ButtonMappings/P0-B4-SDLA5-ADP/SDLControllerAxis=5\n"
    "ButtonMappings/P1-B16-MOUSE0/Bitmask=16\n"
    "ButtonMappings/P1-B16-MOUSE0/ButtonMappingClass=\"MouseButtonToButtonMapping\"\n"
    "ButtonMappings/P1-B16-MOUSE0/MouseButton=0\n"
    "GyroMappings/P0/GyroMappingClass=\"SDLGyroMapping\"\n"
    "GyroMappings/P0/NeutralPitch=1.5\n"
    "GyroMappings/P0/NeutralRoll=3.0\n"
    "GyroMappings/P0/NeutralYaw=-2.25\n"
    "GyroMappings/P0/Sensitivity=0.5\n"
    "LEDMappings/P1/ColorSource=1\n"
    "LEDMappings/P1/LEDMappingClass=\"SDLLEDMapping\"\n"
    "LEDMappings/P1/SavedColor={\"B\": 30, \"G\": 20, \"R\": 10, \"Type\": \"RGB\"}\n"
    "RumbleMappings/P2/HighFrequencyIntensity=100\n"
    "RumbleMappings/P2/LowFrequencyIntensity=33\n"
    "RumbleMappings/P2/RumbleMappingClass=\"SDLRumbleMapping\"\n";

// Builds the expected text after an erase by dropping the lines that begin with the prefix. The
// prefix should end with a slash, or it would also match longer ids:
// "ButtonMappings/P0-B32768-KB3" would take the KB30 lines too. The text has to end with a
// newline, because the loop steps from one newline to the next.
std::string WithoutRecord(const std::string& records, const std::string& prefix) {
    std::string kept;
    size_t start = 0;
    while (start < records.size()) {
        const size_t end = records.find('\n', start);
        // The extra one keeps the newline with its line, so the kept lines can be joined without
        // adding separators.
        const std::string line = records.substr(start, end - start + 1);
        // Searching backwards from position 0 can match at the start of the line and nowhere else,
        // which makes this a starts-with test.
        if (line.rfind(prefix, 0) != 0) {
            kept += line;
        }
        start = end + 1;
    }
    return kept;
}

// Takes one mapping of each class through its life: id, saved fields, reading back and erasing.
// The whole file is compared after each change, so a field too many fails as surely as a missing
// one.
TEST(MappingRecordTest, ThirteenClassesWriteTheirRecordsAndEraseOnlyTheirOwn) {
    WEXOR_REQUIRE_ISOLATED("vuri_mapping_records");
    // The check comes before the context is created, so a skipped run leaves nothing to tear down.
    if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not available";
    }
    // Declared ahead of everything that uses the directory. The context is destroyed explicitly at
    // the end of the test, while this object and its directory still exist.
    vuri_test::TempDir home;
    vuri_test::CreateTestContext(home);
    const std::string file = home.File("settings.json");

    // The mask appears in decimal in both the id and the record, so 0x8000 becomes B32768.
    auto keyboardButton = std::make_shared<Vuri::KeyboardKeyToButtonMapping>(0, 0x8000, 30);
    auto keyboardStick =
        std::make_shared<Vuri::KeyboardKeyToAxisDirectionMapping>(0, StickIndex::RightStick, Direction::Down, 44);
    auto mouseButton = std::make_shared<Vuri::MouseButtonToButtonMapping>(1, 16, 0);
    auto mouseStick =
        std::make_shared<Vuri::MouseButtonToAxisDirectionMapping>(0, StickIndex::RightStick, Direction::Left, 2);
    auto wheelButton = std::make_shared<Vuri::MouseWheelToButtonMapping>(0, 16, WheelDirection::Down);
    auto wheelStick = std::make_shared<Vuri::MouseWheelToAxisDirectionMapping>(1, StickIndex::LeftStick, Direction::Up,
                                                                               WheelDirection::Left);
    // Has the same port and mask as the keyboard button above. Their ids differ in the input part
    // alone, SDLB0 against KB30, so erasing the keyboard record later proves that the whole id
    // selects what is removed.
    auto padButton = std::make_shared<Vuri::SDLButtonToButtonMapping>(0, 32768, 0);
    auto padButtonStick =
        std::make_shared<Vuri::SDLButtonToAxisDirectionMapping>(0, StickIndex::LeftStick, Direction::Up, 11);
    // The arguments are port 0, mask 4, axis 5 and direction +1, which give the id
    // P0-B4-SDLA5-ADP; a direction of -1 ends the id in ADN, as the next mapping shows.
    auto padAxisButton = std::make_shared<Vuri::SDLAxisDirectionToButtonMapping>(0, 4, 5, 1);
    auto padAxisStick = std::make_shared<Vuri::SDLAxisDirectionToAxisDirectionMapping>(0, StickIndex::LeftStick,
                                                                                       Direction::Right, 0, -1);
    // Sensitivity comes first, then neutral pitch, yaw and roll. These values are exact in binary,
    // so they survive the trip through JSON text and can be compared with plain equality.
    auto gyro = std::make_shared<Vuri::SDLGyroMapping>(0, 0.5f, 1.5f, -2.25f, 3.0f);
    auto led = std::make_shared<Vuri::SDLLEDMapping>(1, 1, Color_RGB8{10, 20, 30});
    // The low-frequency percentage precedes the high one: 33 is saved as LowFrequencyIntensity and
    // 100 as HighFrequencyIntensity.
    auto rumble = std::make_shared<Vuri::SDLRumbleMapping>(2, 33, 100);

    // Gyro, LED and rumble ids consist of the port alone, so within one kind a port has a single
    // record.
    const std::vector<std::pair<std::string, std::string>> ids = {
        {keyboardButton->GetButtonMappingId(), "P0-B32768-KB30"},
        {keyboardStick->GetAxisDirectionMappingId(), "P0-S1-D3-KB44"},
        {mouseButton->GetButtonMappingId(), "P1-B16-MOUSE0"},
        {mouseStick->GetAxisDirectionMappingId(), "P0-S1-D0-MOUSE2"},
        {wheelButton->GetButtonMappingId(), "P0-B16-WHEEL4"},
        {wheelStick->GetAxisDirectionMappingId(), "P1-S0-D2-WHEEL1"},
        {padButton->GetButtonMappingId(), "P0-B32768-SDLB0"},
        {padButtonStick->GetAxisDirectionMappingId(), "P0-S0-D2-SDLB11"},
        {padAxisButton->GetButtonMappingId(), "P0-B4-SDLA5-ADP"},
        {padAxisStick->GetAxisDirectionMappingId(), "P0-S0-D1-SDLA0-ADN"},
        {gyro->GetGyroMappingId(), "P0"},
        {led->GetLEDMappingId(), "P1"},
        {rumble->GetRumbleMappingId(), "P2"},
    };
    for (const auto& [id, expected] : ids) {
        EXPECT_EQ(id, expected);
    }
    // An axis direction other than +1 counts as the negative half in the id.
    EXPECT_EQ(Vuri::SDLAxisDirectionToButtonMapping(0, 1, 2, 0).GetButtonMappingId(), "P0-B1-SDLA2-ADN");

    // The key begins with a dot, which the file stores as an empty name between "CVars" and
    // "Controllers". Field names are this key plus a dot and the field, while the class field's
    // name also depends on the kind.
    const std::string key = Vuri::MappingRecordKey(MappingRecordKind::Button, "P0-B32768-KB30");
    EXPECT_EQ(key, ".Controllers.ButtonMappings.P0-B32768-KB30");
    EXPECT_EQ(Vuri::MappingClassFieldName(MappingRecordKind::Button, key), key + ".ButtonMappingClass");
    EXPECT_EQ(Vuri::MappingFieldName(key, MappingField::Bitmask), key + ".Bitmask");
    EXPECT_EQ(Vuri::MappingFieldName(key, MappingField::KeyboardScancode), key + ".KeyboardScancode");

    // The order of the saves does not matter because the lines are sorted before comparison.
    // Nothing here asks for the file to be written, so each call has to bring its record to disk
    // itself.
    keyboardButton->SaveToConfig();
    keyboardStick->SaveToConfig();
    mouseButton->SaveToConfig();
    mouseStick->SaveToConfig();
    wheelButton->SaveToConfig();
    wheelStick->SaveToConfig();
    padButton->SaveToConfig();
    padButtonStick->SaveToConfig();
    padAxisButton->SaveToConfig();
    padAxisStick->SaveToConfig();
    gyro->SaveToConfig();
    led->SaveToConfig();
    rumble->SaveToConfig();
    EXPECT_EQ(SavedRecords(file), kAllRecords);

    // The factories' side reads the same values back.
    EXPECT_EQ(Vuri::ReadMappingClass(MappingRecordKind::Button, key), "KeyboardKeyToButtonMapping");
    // The reading functions take a key and a field and need no mapping object, so a record can be
    // read before its class has been constructed.
    EXPECT_EQ(Vuri::ReadMappingInteger(key, MappingField::Bitmask), 32768);
    const std::string gyroKey = Vuri::MappingRecordKey(MappingRecordKind::Gyro, "P0");
    EXPECT_EQ(Vuri::ReadMappingFloat(gyroKey, MappingField::NeutralYaw), -2.25f);
    const std::string ledKey = Vuri::MappingRecordKey(MappingRecordKind::LED, "P1");
    EXPECT_EQ(Vuri::ReadMappingColor(ledKey, MappingField::SavedColor), (Color_RGB8{10, 20, 30}));

    keyboardButton->EraseFromConfig();
    // Three lines leave the expected text: the mask, the class and the scancode of KB30. The SDLB0
    // record with the same mask stays.
    const std::string afterKeyboard = WithoutRecord(kAllRecords, "ButtonMappings/P0-B32768-KB30/");
    EXPECT_EQ(SavedRecords(file), afterKeyboard);
    // The erase has to reach the variables in memory as well as the file.
    EXPECT_EQ(Vuri::ReadMappingClass(MappingRecordKind::Button, key), "");
    led->EraseFromConfig();  // a colour field goes with all its channels
    // Starts from the text already reduced by the first erase, so this also shows that the
    // keyboard record has not come back with the second write.
    EXPECT_EQ(SavedRecords(file), WithoutRecord(afterKeyboard, "LEDMappings/P1/"));

    // Read defaults of an absent record.
    const std::string absent = Vuri::MappingRecordKey(MappingRecordKind::Rumble, "P3");
    struct IntegerDefault {
        MappingField field;
        int32_t value;
    };
    // Where 0 is a usable value, such as Direction 0 for Left or SDL button 0, most defaults are
    // -1 so that absence can be told apart. MouseButton is different: its default of 0 equals the
    // button saved for port 1 above.
    const IntegerDefault integers[] = {
        {MappingField::Bitmask, 0},
        {MappingField::Direction, -1},
        {MappingField::SDLControllerButton, -1},
        {MappingField::SDLControllerAxis, -1},
        {MappingField::AxisDirection, 0},
        {MappingField::KeyboardScancode, 0},
        {MappingField::MouseButton, 0},
        {MappingField::WheelDirection, 0},
        {MappingField::ColorSource, -1},
        {MappingField::LowFrequencyIntensity, -1},
        {MappingField::HighFrequencyIntensity, -1},
    };
    // The full variable name goes into the failure message, since the compared numbers would not
    // tell which field failed.
    for (const IntegerDefault& expected : integers) {
        EXPECT_EQ(Vuri::ReadMappingInteger(absent, expected.field), expected.value)
            << Vuri::MappingFieldName(absent, expected.field);
    }
    // The default is not zero: a sensitivity of 0 would multiply all gyro output away.
    EXPECT_EQ(Vuri::ReadMappingFloat(absent, MappingField::Sensitivity), 2.0f);
    EXPECT_EQ(Vuri::ReadMappingFloat(absent, MappingField::NeutralRoll), 0.0f);
    EXPECT_EQ(Vuri::ReadMappingColor(absent, MappingField::SavedColor), (Color_RGB8{0, 0, 0}));
    // A field of another type reads as absent.
    const std::string direction = Vuri::MappingFieldName(absent, MappingField::Direction);
    // The text "2" would mean Up if it were converted. The integer read does not convert it and
    // falls back to the default of -1.
    Vuri::Context::GetRawInstance()->GetConsoleVariables()->SetString(direction.c_str(), "2");
    EXPECT_EQ(Vuri::ReadMappingInteger(absent, MappingField::Direction), -1);
    // Has to come before the end of the scope, where the temporary directory goes away.
    Vuri::Context::DestroyInstance();
}

}  // namespace
