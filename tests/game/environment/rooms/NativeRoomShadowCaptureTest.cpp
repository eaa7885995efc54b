// Copying a room's models out of guest memory: rooms written by the fixtures' own room writer, loaded into
// the game tests' guest image and named by the loaded-room reader, each case changing one field.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "game/environment/rooms/NativeLoadedRooms.h"
#include "game/environment/rooms/NativeRoomShadowCapture.h"
#include "game/environment/rooms/NativeRoomShadowQmd.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace {

using WexorNativeGame::NativeRoomShadowSource;
using WexorTestSupport::GuestImageBuilder;

using Bytes = std::vector<std::uint8_t>;

// A fixture room read twice over: the raw file, and the JSON written beside it that gives byte
// offsets from the room's start (mesh_header, entries, models) and the model_sizes. The tests
// patch and compare by these offsets, so they need no parser of their own.
struct RoomFile {
    Bytes bytes;
    nlohmann::json description;
};

// Reads <name>.room and <name>.json from the fixture folder. A missing file is only recorded as a
// failure here; parsing the empty description then throws, which ends the calling test.
RoomFile LoadRoomFile(const std::string& name) {
    const std::filesystem::path folder(WEXOR_ROOM_DATA_DIR);
    std::ifstream room(folder / (name + ".room"), std::ios::binary);
    std::ifstream description(folder / (name + ".json"));
    EXPECT_TRUE(room && description) << name;
    RoomFile out;
    out.bytes.assign(std::istreambuf_iterator<char>(room), std::istreambuf_iterator<char>());
    out.description = nlohmann::json::parse(description);
    return out;
}

// Overwrites four bytes in host byte order at any alignment. Nothing checks the range, so offset +
// 4 must not exceed bytes.size().
void Put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
    std::memcpy(bytes.data() + offset, &value, 4);
}

// One row of the table below. The edit changes the file's bytes before they are loaded into the
// guest image, while relocate patches the guest copy afterwards. The source tells the capture how
// to read the entries location: relative to the room for File, absolute for Guest.
struct Case {
    const char* what;
    const char* room;
    NativeRoomShadowSource source;
    bool relocate;  // store the entries location as the game does after loading: an absolute address
    std::function<void(Bytes&, const nlohmann::json&)> edit;
    std::string error;  // empty: the models are copied
};

// Runs each row through the whole path: load the fixture, edit it, place it in a new guest image,
// find it through the play state, then capture. Either the exact error comes back with no models,
// or both models come back byte for byte.
TEST(NativeRoomShadowCapture, CopiesTheModelsOrRefusesTheRoomWithItsReason) {
    const auto none = [](Bytes&, const nlohmann::json&) {};
    const std::string malformed = "unreadable or malformed room data";
    const std::string outOfRange = "QRM relative pointer out of range";
    // The first four rows copy unedited rooms. The fifth reads a still relative location as an
    // absolute address, which is lower than the room's own address and so is refused. The large
    // offsets 0x3FFFFF9 and 0x3FFFFF5 lie 7 and 11 bytes below 0x4000000. In the last row one
    // model alone claims 64 MiB, so the other model's size takes the total over it.
    const Case cases[] = {
        {"type 0 file", "room_models_type_0", NativeRoomShadowSource::File, false, none, ""},
        {"type 2 file", "room_models_type_2", NativeRoomShadowSource::File, false, none, ""},
        {"type 0 loaded", "room_models_type_0", NativeRoomShadowSource::Guest, true, none, ""},
        {"type 2 loaded", "room_models_type_2", NativeRoomShadowSource::Guest, true, none, ""},
        {"loaded room with a relative location", "room_models_type_0", NativeRoomShadowSource::Guest, false, none,
         "relocated mesh entries precede the room"},
        {"mesh type 1", "room_models_type_0", NativeRoomShadowSource::File, false,
         [](Bytes& b, const nlohmann::json& d) { b[d["mesh_header"].get<std::size_t>()] = 1; }, malformed},
        {"no entries", "room_models_type_0", NativeRoomShadowSource::File, false,
         [](Bytes& b, const nlohmann::json& d) { b[d["mesh_header"].get<std::size_t>() + 1] = 0; }, malformed},
        {"65 entries", "room_models_type_0", NativeRoomShadowSource::File, false,
         [](Bytes& b, const nlohmann::json& d) { b[d["mesh_header"].get<std::size_t>() + 1] = 65; }, malformed},
        {"no mesh header command", "room_models_type_0", NativeRoomShadowSource::File, false,
         [](Bytes& b, const nlohmann::json&) { b[8] = 0x01; }, malformed},
        {"mesh header past the window", "room_models_type_0", NativeRoomShadowSource::File, false,
         [](Bytes& b, const nlohmann::json&) { Put32(b, 12, 0x3FFFFF9); }, outOfRange},
        {"entries past the window", "room_models_type_0", NativeRoomShadowSource::File, false,
         [](Bytes& b, const nlohmann::json& d) { Put32(b, d["mesh_header"].get<std::size_t>() + 4, 0x3FFFFF9); },
         outOfRange},
        {"model offset past the window", "room_models_type_0", NativeRoomShadowSource::File, false,
         [](Bytes& b, const nlohmann::json& d) { Put32(b, d["entries"].get<std::size_t>(), 0x3FFFFF5); }, outOfRange},
        {"model magic", "room_models_type_2", NativeRoomShadowSource::File, false,
         [](Bytes& b, const nlohmann::json& d) { b[d["models"][1].get<std::size_t>()] = 'x'; }, "QMD chunk missing"},
        {"model version 5", "room_models_type_2", NativeRoomShadowSource::File, false,
         [](Bytes& b, const nlohmann::json& d) { Put32(b, d["models"][0].get<std::size_t>() + 8, 5); }, malformed},
        {"model size 67", "room_models_type_2", NativeRoomShadowSource::File, false,
         [](Bytes& b, const nlohmann::json& d) { Put32(b, d["models"][0].get<std::size_t>() + 4, 67); }, malformed},
        {"models over 64 MiB in total", "room_models_type_2", NativeRoomShadowSource::File, false,
         [](Bytes& b, const nlohmann::json& d) { Put32(b, d["models"][1].get<std::size_t>() + 4, 0x4000000); },
         malformed},
    };
    for (const Case& c : cases) {
        // Loaded again for each row, as is the guest image, so one row's edit can't reach the
        // next.
        RoomFile file = LoadRoomFile(c.room);
        c.edit(file.bytes, file.description);
        GuestImageBuilder image;
        const std::uint32_t address = image.Allocate(static_cast<std::uint32_t>(file.bytes.size()));
        image.WriteBytes(address, file.bytes);
        // Taken from the description and not from the room's header command, so it still points at
        // the real mesh header in the rows that damage that command.
        const std::uint32_t meshHeader = address + file.description["mesh_header"].get<std::uint32_t>();
        if (c.relocate) {
            // Turns the relative location into an absolute one: with the room at A and its entries
            // at offset E, the word becomes A + E. Only guest memory changes, so file.bytes stays
            // usable for the comparison below.
            image.Write32(meshHeader + 4, address + file.description["entries"].get<std::uint32_t>());
        }
        const std::uint32_t play = image.BuildPlayState({});
        // Fills only the first room slot, the room number as a byte and then the room's address,
        // which is why exactly one loaded room is expected.
        image.Write8(play + 0x4C30, 5);
        image.Write32(play + 0x4FFC, address);
        const std::vector<WexorNativeGame::NativeLoadedRoom> rooms =
            WexorNativeGame::NativeLoadedRooms(play, image.Memory());
        ASSERT_EQ(rooms.size(), 1u) << c.what;

        // A starting text that no row expects. The rows that succeed expect an empty error, so
        // they also prove that the capture clears it.
        std::string error = "untouched";
        const auto models = WexorNativeGame::CaptureNativeRoomShadowQmds(rooms[0], image.Memory(), c.source, &error, 0);
        EXPECT_EQ(error, c.error) << c.what;
        // The error pointer is optional: the same call with nullptr must reach the same verdict.
        EXPECT_EQ(
            WexorNativeGame::CaptureNativeRoomShadowQmds(rooms[0], image.Memory(), c.source, nullptr, 0).has_value(),
            models.has_value())
            << c.what;
        if (!c.error.empty()) {
            EXPECT_FALSE(models) << c.what;
            continue;
        }
        ASSERT_TRUE(models) << c.what;
        // In address order, each model once although two entries name the second.
        ASSERT_EQ(models->size(), 2u) << c.what;
        for (std::size_t m = 0; m < 2; ++m) {
            const std::size_t offset = file.description["models"][m];
            const std::size_t size = file.description["model_sizes"][m];
            // Compares with the file's bytes as loaded. The rows that get this far edit nothing,
            // so this is a check against the original models.
            EXPECT_EQ((*models)[m], Bytes(file.bytes.begin() + offset, file.bytes.begin() + offset + size)) << c.what;
            // The copied bytes must also stand alone as models, without the room around them. The
            // first has two triangles and the second has one.
            const auto mesh = WexorNativeGame::ParseNativeRoomShadowQmd((*models)[m]);
            ASSERT_TRUE(mesh) << c.what;
            EXPECT_EQ(mesh->triangles.size(), m == 0 ? 2u : 1u) << c.what;
        }
    }
}

// Captures the same room before and after one byte changes in guest memory, with the fingerprint
// still the one taken at the start.
TEST(NativeRoomShadowCapture, ARoomReplacedSinceItWasNamedIsRefused) {
    const RoomFile file = LoadRoomFile("room_models_type_0");
    GuestImageBuilder image;
    const std::uint32_t address = image.Allocate(static_cast<std::uint32_t>(file.bytes.size()));
    image.WriteBytes(address, file.bytes);
    // Built by hand instead of through a play state. The fingerprint covers the first 128 bytes,
    // so the fixture must be at least that long.
    const WexorNativeGame::NativeLoadedRoom room{
        0, WexorNativeGame::NativeRoomFingerprint(std::span(file.bytes).first(128)), address};
    std::string error;
    // The unchanged room has to succeed first; otherwise the refusal below would say nothing about
    // the changed byte at offset 100.
    ASSERT_TRUE(
        WexorNativeGame::CaptureNativeRoomShadowQmds(room, image.Memory(), NativeRoomShadowSource::File, &error, 0));
    // A byte no reader looks at, inside the fingerprinted start.
    image.Write8(address + 100, 0x5A);
    EXPECT_FALSE(
        WexorNativeGame::CaptureNativeRoomShadowQmds(room, image.Memory(), NativeRoomShadowSource::File, &error, 0));
    EXPECT_EQ(error, "unreadable or malformed room data");
    // Rooms below 16 or at the top of guest memory are never read.
    for (const std::uint32_t base : {0u, 8u, 0xFC000000u}) {
        // Only the base differs from the room named above. 0xFC000000 + 0x4000000 is 0x100000000,
        // which no longer fits in 32 bits.
        EXPECT_FALSE(WexorNativeGame::CaptureNativeRoomShadowQmds({0, room.fingerprint, base}, image.Memory(),
                                                                  NativeRoomShadowSource::File, &error, 0));
    }
}

}  // namespace
