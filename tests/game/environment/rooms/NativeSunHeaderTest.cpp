// The room and scene header readers over room data written by the fixtures' own room writer, loaded into
// the game tests' guest image, and the classification of scenes into environment groups.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "game/environment/rooms/NativeSunHeader.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::NativeSunHeader;
using WexorNativeGame::SceneEnvironmentGroup;
using WexorTestSupport::GuestImageBuilder;

// An EXPECT macro only records a failure, so a file that does not open is reported with its path
// and the function still goes on. The iterators over an unopened stream compare equal at once, so
// the caller then gets an empty vector.
std::vector<std::uint8_t> RoomCase(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(WEXOR_ROOM_DATA_DIR) / (name + ".room");
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The block is sized to the file, and the address returned is the base that the readers take for
// that room. The offsets in the expected headers, such as 0x80, are relative to this base and so
// do not depend on where the block lands.
std::uint32_t LoadRoom(GuestImageBuilder& image, const std::string& name) {
    const std::vector<std::uint8_t> bytes = RoomCase(name);
    const std::uint32_t address = image.Allocate(static_cast<std::uint32_t>(bytes.size()));
    image.WriteBytes(address, bytes);
    return address;
}

// Sets just the two fields that tell the alternate lists apart and leaves the rest at their
// defaults. An absent sunDisabled is not the same as 0: the first says no sun command was met, the
// second that one was met with the value 0.
NativeSunHeader Header(std::uint32_t alternate, std::optional<std::uint8_t> sunDisabled) {
    NativeSunHeader header;
    header.alternateHeader = alternate;
    header.sunDisabled = sunDisabled;
    return header;
}

// Runs one table of rooms and setup numbers through the reader. An expected nullopt means the
// reader must refuse the header as a whole instead of returning the fields it had gathered so far.
TEST(NativeSunHeader, WalksTheCommandListsOfEachSetup) {
    NativeSunHeader allFields;
    allFields.meshHeader = 0x40;
    allFields.sunDisabled = 0;
    allFields.skyBox = 1;
    allFields.lightingMode = 0;
    allFields.hour = 12;  // the second time command overwrites the first
    allFields.minute = 30;
    allFields.timeSpeed = 3;

    struct Case {
        const char* room;
        std::uint32_t setup;
        std::optional<NativeSunHeader> expected;
    };
    // In alternates_two, setups 1 and 2 land on the lists at 0x80 and 0xA0 and setup 3 gives
    // nothing. In alternates_four_third_zero, setup 3 gives the list at 0xA0 with the value 2. The
    // all_fields rows mark the limit on the number itself: 0 and 16 give the same header, while 17
    // is refused for the same bytes.
    const Case cases[] = {
        // Setup 0 ignores the alternate lists; commands before a jump keep their effect until overwritten.
        {"alternates_two", 0, Header(0, 0)},
        {"alternates_two", 1, Header(0x80, 1)},
        {"alternates_two", 2, Header(0xA0, 2)},
        {"alternates_two", 3, std::nullopt},
        {"alternates_four_third_zero", 3, Header(0xA0, 2)},
        {"alternates_four_third_zero", 4, Header(0xE0, 4)},
        {"alternates_four_third_zero", 5, std::nullopt},
        {"alternates_entry_zero", 2, Header(0, 0)},
        {"alternates_jump_back", 0, Header(0, std::nullopt)},
        {"alternates_jump_back", 1, std::nullopt},
        {"alternates_misaligned", 1, std::nullopt},
        {"commands_255_then_end", 0, NativeSunHeader{}},
        {"commands_256_then_end", 0, std::nullopt},
        {"all_fields", 0, allFields},
        {"all_fields", 16, allFields},
        {"all_fields", 17, std::nullopt},
    };
    for (const Case& c : cases) {
        // Each case gets its own image, so bytes left by an earlier room cannot satisfy a read
        // that should fail.
        GuestImageBuilder image;
        const std::uint32_t base = LoadRoom(image, c.room);
        EXPECT_EQ(WexorNativeGame::ReadNativeSunHeader(base, c.setup, image.Memory()), c.expected)
            << c.room << " setup " << c.setup;
    }
}

// Answers every read with an end command, so only the reader's own limits can refuse an address.
class EndEverywhereBus final : public wexor::recomp::a32::MemoryBus {
public:
    // Command and argument words alike read as 0x14, so a walk from an accepted base ends at its
    // first command and no room data is needed.
    bool Read32(std::uint32_t, std::uint32_t* value) override {
        *value = 0x14;
        return true;
    }
    bool Write32(std::uint32_t, std::uint32_t) override { return false; }
};

// The bus would answer at any of these addresses, so each refusal has to come from the range
// check. 0xFBFFFFF8 leaves eight bytes below 0xFC000000 and is accepted, while 0xFC000000 itself
// is not. From 0xFFFFFFF8 a step of eight bytes would wrap round to address 0.
TEST(NativeSunHeader, RefusesBasesOutsideTheRoomRange) {
    EndEverywhereBus bus;
    EXPECT_FALSE(WexorNativeGame::ReadNativeSunHeader(0, 0, bus));
    EXPECT_TRUE(WexorNativeGame::ReadNativeSunHeader(0xFBFFFFF8u, 0, bus));
    EXPECT_FALSE(WexorNativeGame::ReadNativeSunHeader(0xFC000000u, 0, bus));
    EXPECT_FALSE(WexorNativeGame::ReadNativeSunHeader(0xFFFFFFF8u, 0, bus));
}

TEST(NativeSunHeader, AListRunningOffMappedMemoryGivesNothing) {
    GuestImageBuilder image;
    const std::vector<std::uint8_t> bytes = RoomCase("all_fields");
    // The last command lies past the heap's end.
    const std::uint32_t base = GuestImageBuilder::kHeapBase + GuestImageBuilder::kHeapSize - 40;
    // Only the first 40 bytes are written, which fills the heap exactly to its end, so the walk's
    // next read hits an unmapped address. The fixture must hold at least 40 bytes, as first(40)
    // requires. The fields read before that point must not come back as a partial header.
    image.WriteBytes(base, std::span(bytes).first(40));
    EXPECT_FALSE(WexorNativeGame::ReadNativeSunHeader(base, 0, image.Memory()));
}

// The tables fill this by position, so the member order matters: SunFields{1, none, none, 12, 30,
// 1} is sunDisabled 1, no sky box, no lighting mode, 12:30 and time speed 1. All members share one
// type, so swapping two would compile and change the meaning of the rows.
struct SunFields {
    std::optional<std::uint8_t> sunDisabled, skyBox, lightingMode, hour, minute, timeSpeed;
};

// Keeps two kinds of absence apart: an absent SunFields gives no header at all, while one with
// empty members gives a header that lacks those commands.
std::optional<NativeSunHeader> Make(std::optional<SunFields> fields) {
    if (!fields) {
        return std::nullopt;
    }
    NativeSunHeader header;
    header.sunDisabled = fields->sunDisabled;
    header.skyBox = fields->skyBox;
    header.lightingMode = fields->lightingMode;
    header.hour = fields->hour;
    header.minute = fields->minute;
    header.timeSpeed = fields->timeSpeed;
    return header;
}

TEST(NativeSunHeader, ClassifiesScenesIntoEnvironmentGroups) {
    constexpr std::nullopt_t none = std::nullopt;
    const SunFields outdoorScene{none, 1, 0, none, none, none};
    const SunFields skylessLitScene{none, 0, 1, none, none, none};
    struct Case {
        const char* what;
        std::optional<SunFields> room;
        std::optional<SunFields> scene;
        // Checked separately from the group, because a room can count as interior and still have
        // no group, as in the row with scene lighting mode 2.
        bool interior;
        std::optional<SceneEnvironmentGroup> group;
    };
    // A value of 255 in the hour or the minute takes the time from the clock, and only then does
    // the speed decide: 0 and 255 give OutdoorTimeAtEntry, 1 and 254 give OutdoorTimeFlows.
    // Without a 255 the time is fixed whatever the speed, so 23:59 at speed 1 is OutdoorFixedTime.
    // Hour 24 and minute 60 are out of range and give no group.
    const Case cases[] = {
        {"sun disabled whatever the time says", SunFields{1, none, none, 12, 30, 1}, outdoorScene, true,
         SceneEnvironmentGroup::Indoor},
        {"sun on in a skyless lit scene", SunFields{0, none, none, 12, 30, 1}, skylessLitScene, true,
         SceneEnvironmentGroup::Indoor},
        {"scene lighting mode 2", SunFields{1, none, none, 12, 30, 1}, SunFields{none, 1, 2, none, none, none}, true,
         none},
        {"scene without a sky box", SunFields{1, none, none, 12, 30, 1}, SunFields{none, none, 0, none, none, none},
         true, none},
        {"no scene header", SunFields{1, none, none, 12, 30, 1}, none, true, none},
        {"room without a sun command", SunFields{none, none, none, 12, 30, 1}, outdoorScene, false, none},
        {"no room header", none, outdoorScene, false, none},
        {"fixed time", SunFields{0, none, none, 12, 30, 0}, outdoorScene, false,
         SceneEnvironmentGroup::OutdoorFixedTime},
        {"hour from the clock, speed 0", SunFields{0, none, none, 255, 30, 0}, outdoorScene, false,
         SceneEnvironmentGroup::OutdoorTimeAtEntry},
        {"hour from the clock, speed 1", SunFields{0, none, none, 255, 30, 1}, outdoorScene, false,
         SceneEnvironmentGroup::OutdoorTimeFlows},
        {"minute from the clock, speed 255", SunFields{0, none, none, 6, 255, 255}, outdoorScene, false,
         SceneEnvironmentGroup::OutdoorTimeAtEntry},
        {"minute from the clock, speed 254", SunFields{0, none, none, 6, 255, 254}, outdoorScene, false,
         SceneEnvironmentGroup::OutdoorTimeFlows},
        {"hour 24", SunFields{0, none, none, 24, 0, 1}, outdoorScene, false, none},
        {"hour 23", SunFields{0, none, none, 23, 59, 1}, outdoorScene, false, SceneEnvironmentGroup::OutdoorFixedTime},
        {"minute 60", SunFields{0, none, none, 12, 60, 1}, outdoorScene, false, none},
        {"no time command", SunFields{0, none, none, none, none, none}, outdoorScene, false, none},
    };
    for (const Case& c : cases) {
        const std::optional<NativeSunHeader> room = Make(c.room);
        const std::optional<NativeSunHeader> scene = Make(c.scene);
        EXPECT_EQ(WexorNativeGame::NativeRoomIsInterior(room, scene), c.interior) << c.what;
        EXPECT_EQ(WexorNativeGame::ClassifyNativeEnvironmentGroup(room, scene), c.group) << c.what;
    }
}

TEST(NativeSunHeader, SunFingerprintsFoldTheAlternateHeaderAndTheModels) {
    // Expected values computed independently (64-bit FNV-1a over the documented byte sequences).
    EXPECT_EQ(WexorNativeGame::NativeRoomSunFingerprint(0x0123456789ABCDEFull, 0), 0x0123456789ABCDEFull);
    EXPECT_EQ(WexorNativeGame::NativeRoomSunFingerprint(0x0123456789ABCDEFull, 0x80), 0x8b1375b03ec698b0ull);

    EXPECT_EQ(WexorNativeGame::NativeRoomSunContentFingerprint(0x1234, {}), 0x1234u);
    // Joined together, the models of both lists give the bytes 1, 2. They differ in their sizes
    // alone, 0 and 2 here against 1 and 1 in the split list, so an empty model still has to count.
    const std::vector<std::vector<std::uint8_t>> blobs{{}, {1, 2}};
    EXPECT_EQ(WexorNativeGame::NativeRoomSunContentFingerprint(0x1234, blobs), 0x5e1d29d5886fa675ull);
    // The sizes keep the split between models apart.
    const std::vector<std::vector<std::uint8_t>> split{{1}, {2}};
    EXPECT_NE(WexorNativeGame::NativeRoomSunContentFingerprint(0x1234, split),
              WexorNativeGame::NativeRoomSunContentFingerprint(0x1234, blobs));
}

// The play state's fields as the game keeps them: the scene setup global, the scene's data and the current
// room's number and data.
struct PlayFields {
    std::uint32_t setup = 0;
    const char* scene = nullptr;
    std::uint8_t roomNumber = 0;
    const char* room = nullptr;
};

TEST(NativeSunHeader, CapturesTheGroupAndKeyOfThePlayStatesScene) {
    struct Case {
        const char* what;
        PlayFields fields;
        bool keyed;  // the key names setup and scene
        std::optional<SceneEnvironmentGroup> group;
    };
    // The key depends on the setup and the scene, not on the room: a room number of 0xFF or
    // missing room data loses the group but keeps the key. Setup 17 or a missing scene loses both.
    const Case cases[] = {
        {"fixed-time room", {0, "all_fields", 3, "all_fields"}, true, SceneEnvironmentGroup::OutdoorFixedTime},
        {"alternate header of setup 2", {2, "all_fields", 3, "alternates_two"}, true, SceneEnvironmentGroup::Indoor},
        {"setup 17", {17, "all_fields", 3, "all_fields"}, false, std::nullopt},
        {"no scene data", {0, nullptr, 3, "all_fields"}, false, std::nullopt},
        {"negative room number", {0, "all_fields", 0xFF, "all_fields"}, true, std::nullopt},
        {"no room data", {0, "all_fields", 3, nullptr}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        GuestImageBuilder image;
        const std::uint32_t play = image.BuildPlayState({});
        const std::uint32_t scene = c.fields.scene ? LoadRoom(image, c.fields.scene) : 0;
        // These writes come after BuildPlayState so that they replace whatever it put in the same
        // fields. A null name in the table becomes the address 0.
        image.Write32(0x588E40, c.fields.setup);
        image.Write32(play + 0x110, scene);
        image.Write8(play + 0x4C30, c.fields.roomNumber);
        image.Write32(play + 0x4FFC, c.fields.room ? LoadRoom(image, c.fields.room) : 0);

        // Starts at a value no case expects, so a call that left the key untouched on refusal
        // would fail the check for 0.
        std::uint64_t key = 99;
        EXPECT_EQ(WexorNativeGame::CaptureNativeEnvironmentGroup(play, image.Memory(), &key), c.group) << c.what;
        // The setup fills the low byte and the scene address the bits above it: setup 2 with a
        // scene at 0x1000 gives 0x100002. The address is widened before the multiplication, since
        // a 32-bit product would lose its top eight bits.
        EXPECT_EQ(key, c.keyed ? c.fields.setup + std::uint64_t{scene} * 256 : 0u) << c.what;
        // The key is optional: a null pointer must give the same group.
        EXPECT_EQ(WexorNativeGame::CaptureNativeEnvironmentGroup(play, image.Memory(), nullptr), c.group) << c.what;
    }
}

TEST(NativeSunHeader, APlayStateOfZeroOrAtTheTopOfMemoryGivesNoGroup) {
    EndEverywhereBus bus;
    // The second address is 0xFFFFAC24, so adding 0x53DC to it wraps to 0. The room data field at
    // 0x4FFC would still fit, so the refusal covers a longer span than the fields written in the
    // test above.
    for (const std::uint32_t play : {0u, 0xFFFFFFFFu - 0x53DBu}) {
        std::uint64_t key = 99;
        EXPECT_FALSE(WexorNativeGame::CaptureNativeEnvironmentGroup(play, bus, &key)) << play;
        EXPECT_EQ(key, 0u) << play;
    }
}

}  // namespace
