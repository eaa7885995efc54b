// The static emitter catalog: its messages for every rejected document, alone and read from real files,
// what a valid document stores, the loaded rooms read from a real guest memory and the point lights the
// catalog gives them with the real process-wide surface emission registry.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/shadows/PicaSurfaceEmission.h"
#include "game/environment/probe/NativeStaticEmitterCatalog.h"
#include "game/environment/rooms/NativeLoadedRooms.h"
#include "tests/game/support/GuestImageBuilder.h"
#include "tests/vuri/support/TempDir.h"

namespace static_emitter_catalog_test {
namespace {

using Frelk::RendererDuomar::PicaScenePointLight;
using Frelk::RendererDuomar::PicaSurfaceEmissionRegistry;
using WexorNativeGame::CaptureStaticEmitters;
using WexorNativeGame::NativeLoadedRoom;
using WexorNativeGame::NativeLoadedRooms;
using WexorNativeGame::NativeRoomFingerprint;
using WexorNativeGame::NativeStaticEmitterCatalog;
using WexorNativeGame::NativeStaticEmitterCategory;
using WexorTestSupport::GuestImageBuilder;

// The same value as the number 0x0123456789abcdef that the lookups and the loaded rooms below use.
constexpr const char* kFingerprint = "0123456789abcdef";

// A valid lamp with extra fields added after the defaults. Naming a default field again makes a
// duplicate key, and the cases rely on the later value winning: "radius": 0 replaces 500 and is
// then refused as out of range.
std::string Emitter(const std::string& fields) {
    return R"({"position": [1, 2, 3], "colour": [1, 0.5, 0.25], "category": "lamp", "radius": 500, "gain": 1)" +
           (fields.empty() ? std::string() : ", " + fields) + "}";
}
// The head is a bare list of fields without braces, so a case can leave one out or give it a bad
// value.
std::string Room(const std::string& head, const std::string& emitters) {
    return "{" + head + R"(, "emitters": [)" + emitters + "]}";
}
std::string Scene81Room3(const std::string& emitters, const std::string& fingerprint = kFingerprint) {
    return Room(R"("scene": 81, "room": 3, "fingerprint": ")" + fingerprint + "\"", emitters);
}
// Takes the rooms as comma-separated objects. An empty string gives an empty array, which is still
// a valid catalog.
std::string Catalog(const std::string& rooms) {
    return R"({"schema": "kestrowe.scene-lights", "version": 1, "rooms": [)" + rooms + "]}";
}

// The message is the bare text from Parse; LoadFile is expected to put the path in front of it.
struct RejectRow {
    std::string name;
    std::string text;
    std::string message;
};

// The messages get more exact as parsing goes deeper. A fault in the document names no place, a
// fault in a room's own fields says only that a room is malformed, and from the emitters on the
// message names the scene and room.
std::vector<RejectRow> RejectRows() {
    const std::string notCatalog = "not a kestrowe.scene-lights version 1 catalog";
    const std::string malformedRoom = "a room is malformed";
    // Values of the right type but outside the limits. The accepted edges are tested further down:
    // radius 100000 and gains 0 and 4 pass, while radius 0, radius 100001 and gain 4.5 do not. A
    // position of 1e39 does not fit a float and counts as malformed instead.
    const std::string range = "scene 81 room 3 has an emitter out of range";
    const std::string surfaces = "scene 81 room 3 has malformed emitter surfaces";
    // Balanced brackets under a key that is otherwise ignored, so the nesting alone is the reason
    // to refuse the document. At 200,000 characters it is far below the file size limit.
    const std::string depthBomb = std::string(100000, '[') + std::string(100000, ']');
    return {
        {"version 2", R"({"schema": "kestrowe.scene-lights", "version": 2, "rooms": []})", notCatalog},
        {"version as text", R"({"schema": "kestrowe.scene-lights", "version": "1", "rooms": []})", notCatalog},
        {"no schema", R"({"version": 1, "rooms": []})", notCatalog},
        {"other schema", R"({"schema": "kestrowe.scene-light", "version": 1, "rooms": []})", notCatalog},
        {"rooms not an array", R"({"schema": "kestrowe.scene-lights", "version": 1, "rooms": {}})", notCatalog},
        {"root an array", "[]", notCatalog},
        {"syntax error", R"({"schema": "kestrowe.scene-lights", "version": 1, "rooms": [)", notCatalog},
        {"comment", "// lights\n" + Catalog(""), notCatalog},
        {"depth bomb", R"({"schema": "kestrowe.scene-lights", "version": 1, "rooms": [], "x": )" + depthBomb + "}",
         notCatalog},
        {"scene 70000", Catalog(Room(R"("scene": 70000, "room": 3, "fingerprint": "0123456789abcdef")", "")),
         malformedRoom},
        {"room 128", Catalog(Room(R"("scene": 81, "room": 128, "fingerprint": "0123456789abcdef")", "")),
         malformedRoom},
        {"room -1", Catalog(Room(R"("scene": 81, "room": -1, "fingerprint": "0123456789abcdef")", "")), malformedRoom},
        {"room 3.0", Catalog(Room(R"("scene": 81, "room": 3.0, "fingerprint": "0123456789abcdef")", "")),
         malformedRoom},
        {"no room", Catalog(Room(R"("scene": 81, "fingerprint": "0123456789abcdef")", "")), malformedRoom},
        {"15 digits", Catalog(Scene81Room3("", "0123456789abcde")), malformedRoom},
        {"upper case", Catalog(Scene81Room3("", "0123456789ABCDEF")), malformedRoom},
        {"room not an object", Catalog("3"), malformedRoom},
        {"listed twice", Catalog(Scene81Room3("") + ", " + Scene81Room3("")), "scene 81 room 3 is listed twice"},
        {"position of two", Catalog(Scene81Room3(R"({"position": [1, 2], "colour": [1, 1, 1], "category": "lamp",
             "radius": 5, "gain": 1})")),
         "scene 81 room 3 has a malformed emitter"},
        {"unknown category", Catalog(Scene81Room3(R"({"position": [1, 2, 3], "colour": [1, 1, 1],
             "category": "torch", "radius": 5, "gain": 1})")),
         "scene 81 room 3 has a malformed emitter"},
        {"position beyond float", Catalog(Scene81Room3(R"({"position": [1e39, 2, 3], "colour": [1, 1, 1],
             "category": "lamp", "radius": 5, "gain": 1})")),
         "scene 81 room 3 has a malformed emitter"},
        {"radius 0", Catalog(Scene81Room3(Emitter(R"("radius": 0)"))), range},
        {"radius 100001", Catalog(Scene81Room3(Emitter(R"("radius": 100001)"))), range},
        {"gain 4.5", Catalog(Scene81Room3(Emitter(R"("gain": 4.5)"))), range},
        {"three surfaces",
         Catalog(Scene81Room3(Emitter(R"("surfaces": ["0000000000000001", "0000000000000002", "0000000000000003"])"))),
         surfaces},
        {"a non-string surface", Catalog(Scene81Room3(Emitter(R"("surfaces": [1])"))), surfaces},
        {"surfaces not an array", Catalog(Scene81Room3(Emitter(R"("surfaces": "0000000000000001")"))), surfaces},
    };
}

TEST(StaticEmitterCatalog, EachFaultHasItsMessageAloneAndWithThePath) {
    vuri_test::TempDir dir;
    for (const RejectRow& row : RejectRows()) {
        SCOPED_TRACE(row.name);
        std::string error;
        EXPECT_EQ(NativeStaticEmitterCatalog::Parse(row.text, &error), nullptr);
        EXPECT_EQ(error, row.message);
        // The error pointer is optional, so a rejection must also work with nowhere to write the
        // message.
        EXPECT_EQ(NativeStaticEmitterCatalog::Parse(row.text, nullptr), nullptr);
        const std::filesystem::path path = dir.Path() / "catalog.json";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before LoadFile reads it. Truncation removes the previous row's document, which may have
        // been longer.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << row.text;
        // Cleared so that the message left by Parse cannot pass for one from LoadFile.
        error.clear();
        EXPECT_EQ(NativeStaticEmitterCatalog::LoadFile(path, &error), nullptr);
        EXPECT_EQ(error, path.string() + ": " + row.message);
    }
}

TEST(StaticEmitterCatalog, UnreadableAndOversizedFilesAreRefused) {
    vuri_test::TempDir dir;
    std::string error;
    const std::filesystem::path missing = dir.Path() / "missing.json";
    EXPECT_EQ(NativeStaticEmitterCatalog::LoadFile(missing, &error), nullptr);
    // A file that cannot be opened has its path at the end of the message, unlike the faults found
    // in a document, where the path comes first.
    EXPECT_EQ(error, "cannot open " + missing.string());

    // A valid document padded with trailing spaces to 16 MiB loads; one more byte is refused unread.
    const std::string text = Catalog("");
    const std::filesystem::path big = dir.Path() / "big.json";
    {
        // The inner scope closes the stream, so the whole file is written before it is loaded.
        std::ofstream out(big, std::ios::binary);
        // The padding fills the file to exactly 16,777,216 bytes. Trailing blanks are valid JSON,
        // so the size is the one thing tested.
        out << text << std::string((std::size_t{16} << 20) - text.size(), ' ');
    }
    EXPECT_NE(NativeStaticEmitterCatalog::LoadFile(big, &error), nullptr) << error;
    // Appending a single byte gives 16,777,217, the smallest size that is refused.
    std::ofstream(big, std::ios::binary | std::ios::app) << ' ';
    EXPECT_EQ(NativeStaticEmitterCatalog::LoadFile(big, &error), nullptr);
    EXPECT_EQ(error, big.string() + ": malformed catalog: file larger than 16 MiB");
}

TEST(StaticEmitterCatalog, AValidDocumentStoresItsEmitters) {
    // Scene 81 room 3 appears twice with different fingerprints, which is allowed because the
    // fingerprint is part of what identifies an entry. The unknown keys "extra" and "unknown" are
    // ignored.
    const std::string text = Catalog(
        Scene81Room3(Emitter(R"("colour": [2, -1, 0.5], "category": "window-lamp", "radius": 100000, "gain": 0,
                               "surfaces": ["00000000000000aa"], "extra": true)") +
                     ", " + Emitter(R"("surfaces": [])") + ", " +
                     Emitter(R"("category": "doorway", "surfaces": ["00000000000000aa", "ffffffffffffffff"])")) +
        ", " + Scene81Room3(Emitter(""), "0123456789abcdee") + ", " +
        Room(R"("scene": 65535, "room": 127, "fingerprint": "0000000000000000")", "") + ", " +
        Room(R"("scene": 0, "room": 0, "fingerprint": "ffffffffffffffff", "unknown": [1])", Emitter("")));
    std::string error;
    const auto catalog = NativeStaticEmitterCatalog::Parse(text, &error);
    ASSERT_NE(catalog, nullptr) << error;
    // Three emitters in the first room, one in the second, none in the third and one in the
    // fourth.
    EXPECT_EQ(catalog->emitterCount, 5u);
    EXPECT_EQ(catalog->rooms.size(), 4u);
    const auto room = catalog->Room(81, 3, 0x0123456789abcdefull);
    ASSERT_EQ(room.size(), 3u);
    // Colour components are clamped to 0..1 and not refused: [2, -1, 0.5] is stored as 1, 0, 0.5.
    EXPECT_EQ(room[0].colour, (std::array<float, 3>{1.0f, 0.0f, 0.5f}));
    EXPECT_EQ(room[0].radius, 100000.0f);
    EXPECT_EQ(room[0].gain, 0.0f);
    EXPECT_EQ(room[0].category, NativeStaticEmitterCategory::WindowLamp);
    // Unused surface places hold 0, whether the list is short, empty or absent.
    EXPECT_EQ(room[0].surfaces, (std::array<std::uint64_t, 2>{0xaa, 0}));
    EXPECT_EQ(room[1].surfaces, (std::array<std::uint64_t, 2>{0, 0}));
    EXPECT_EQ(room[2].surfaces, (std::array<std::uint64_t, 2>{0xaa, 0xffffffffffffffffull}));
    EXPECT_EQ(room[2].category, NativeStaticEmitterCategory::Doorway);
    EXPECT_EQ(room[1].position, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    // Only the last digit of the fingerprint differs, and it selects the other entry with its
    // single emitter.
    EXPECT_EQ(catalog->Room(81, 3, 0x0123456789abcdeeull).size(), 1u);
    EXPECT_TRUE(catalog->Room(81, 4, 0x0123456789abcdefull).empty());
    // This room is listed but has no emitters, so its result looks the same as that of the
    // unlisted room above.
    EXPECT_TRUE(catalog->Room(65535, 127, 0).empty());
    // Version 1.0 is version 1.
    EXPECT_NE(NativeStaticEmitterCatalog::Parse(R"({"schema": "kestrowe.scene-lights", "version": 1.0, "rooms": []})",
                                                &error),
              nullptr);
}

// Each byte is mixed in by xor before the multiplication, and the product wraps at 64 bits. Empty
// input therefore returns the starting value unchanged.
TEST(RoomFingerprint, MatchesPythonIntegerArithmetic) {
    // Values computed once with Python integers: h = ((h ^ b) * 0x100000001b3) % 2**64 from 0x14650fb0739d0383.
    EXPECT_EQ(NativeRoomFingerprint({}), 0x14650fb0739d0383ull);
    // 128 bytes is the length of the header that is fingerprinted for a loaded room.
    std::vector<std::uint8_t> counting(128);
    for (std::size_t i = 0; i < counting.size(); ++i) {
        counting[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(NativeRoomFingerprint(counting), 0x8f0ac8e0cab8e983ull);
    // Thirteen characters, passed without the terminator, to show that the function takes any
    // length and not just a room header's.
    const std::string text = "kestrowe room";
    EXPECT_EQ(NativeRoomFingerprint(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
              0x91c1b596964ef7feull);
}

// A guest image with a play state whose two room slots the cases fill by hand. NativeLoadedRooms
// then reads them back from guest memory.
class LoadedRooms : public ::testing::Test {
protected:
    LoadedRooms() : LoadedRooms(GuestImageBuilder::Regions{}, {}) {}
    // Unmapped pages have to be named when the image is built, so a derived fixture passes them
    // through this constructor.
    LoadedRooms(GuestImageBuilder::Regions regions, std::vector<std::uint32_t> unmapped)
        : image(regions, std::move(unmapped)) {
        play = image.BuildPlayState({});
    }
    // Room data whose first 128 bytes are (7 i + seed) mod 256.
    std::uint32_t RoomData(std::uint8_t seed, std::uint32_t at = 0) {
        const std::uint32_t data = at != 0 ? at : image.Allocate(0x100);
        for (std::uint32_t i = 0; i < 128; ++i) {
            image.Write8(data + i, static_cast<std::uint8_t>(7 * i + seed));
        }
        return data;
    }
    // The fields of the second slot lie 0x3DC bytes after those of the first: 0x500C against
    // 0x4C30 for the number, 0x53D8 against 0x4FFC for the data pointer. Room -1 is stored as
    // 0xFF.
    void Slot(std::uint32_t slot, std::int8_t room, std::uint32_t data) {
        image.Write8(play + (slot == 0 ? 0x4C30 : 0x500C), static_cast<std::uint8_t>(room));
        image.Write32(play + (slot == 0 ? 0x4FFC : 0x53D8), data);
    }

    GuestImageBuilder image;
    std::uint32_t play = 0;
};

TEST_F(LoadedRooms, SlotsGiveRoomsWithTheirFingerprints) {
    const std::uint32_t a = RoomData(3);
    const std::uint32_t b = RoomData(9);
    Slot(0, 5, a);
    Slot(1, 6, b);
    const auto rooms = NativeLoadedRooms(play, image.Memory());
    ASSERT_EQ(rooms.size(), 2u);
    // (7 i + 3) mod 256 over 128 bytes, from Python.
    EXPECT_EQ(rooms[0], (NativeLoadedRoom{5, 0x5e601f519657cb03ull, a}));
    EXPECT_EQ(rooms[1].room, 6);
    EXPECT_EQ(rooms[1].address, b);
    EXPECT_NE(rooms[1].fingerprint, rooms[0].fingerprint);

    // The same number in both slots is one room; empty slots add nothing.
    Slot(1, 5, b);
    // The number alone decides what a duplicate is: the two slots still point at different data
    // with different fingerprints.
    EXPECT_EQ(NativeLoadedRooms(play, image.Memory()).size(), 1u);
    // Each slot lacks one half: the first has data but no room number, the second a number but a
    // null data pointer. Either is enough to make a slot empty.
    Slot(0, -1, a);
    Slot(1, 7, 0);
    EXPECT_TRUE(NativeLoadedRooms(play, image.Memory()).empty());
    // A play state address of 0 gives no rooms.
    EXPECT_TRUE(NativeLoadedRooms(0, image.Memory()).empty());
}

class LoadedRoomsWithAHole : public LoadedRooms {
protected:
    // Far enough above the heap base to leave mapped memory below it for the play state and the
    // room data.
    static constexpr std::uint32_t kHole = GuestImageBuilder::kHeapBase + 0x200000;
    LoadedRoomsWithAHole() : LoadedRooms(GuestImageBuilder::Regions{}, {kHole}) {}
};

TEST_F(LoadedRoomsWithAHole, AnUnreadableFingerprintByteSkipsTheSlot) {
    const std::uint32_t good = RoomData(3);
    // The last fingerprint byte lies in the unmapped page.
    const std::uint32_t straddling = kHole - 127;
    // Stops one byte short, since the last byte has no memory behind it. RoomData writes all 128
    // and cannot be used here.
    for (std::uint32_t i = 0; i < 127; ++i) {
        image.Write8(straddling + i, 1);
    }
    // The unreadable room goes in the first slot, so the result also shows that the second slot is
    // still read after a failure.
    Slot(0, 2, straddling);
    Slot(1, 4, good);
    const auto rooms = NativeLoadedRooms(play, image.Memory());
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].room, 4);
}

// The process-wide registry, emptied before and after each case through its own operations: an empty
// follow set published by a frame start drops every strength.
class StaticLights : public ::testing::Test {
protected:
    // The registry outlives the fixture, so keys and strengths left by one case would otherwise
    // dim or keep lights in the next.
    StaticLights() { Clear(); }
    ~StaticLights() override { Clear(); }
    static void Clear() {
        Registry().Follow({});
        Registry().BeginFrame();
    }
    static PicaSurfaceEmissionRegistry& Registry() { return PicaSurfaceEmissionRegistry::Instance(); }
    // Publishes `strength` for each key as the render side would over one frame.
    static void Publish(std::initializer_list<std::pair<std::uint64_t, float>> strengths) {
        std::vector<std::uint64_t> keys;
        for (const auto& [key, value] : strengths) {
            keys.push_back(key);
        }
        Registry().Follow(keys);
        Registry().BeginFrame();
        for (const auto& [key, value] : strengths) {
            Registry().Observe(key, value);
        }
        Registry().BeginFrame();
    }
    // Wraps the emitters in scene 81 room 3 with the default fingerprint, the entry that the room
    // member below matches. The check is an EXPECT because ASSERT macros can be used only in
    // functions returning void.
    std::shared_ptr<const NativeStaticEmitterCatalog> Load(const std::string& emitters) {
        std::string error;
        auto catalog = NativeStaticEmitterCatalog::Parse(Catalog(Scene81Room3(emitters)), &error);
        EXPECT_NE(catalog, nullptr) << error;
        return catalog;
    }

    const NativeLoadedRoom room{3, 0x0123456789abcdefull, 0x08000000};
};

TEST_F(StaticLights, AWindowLampGainsItsColourAndCastsShadows) {
    const auto catalog = Load(Emitter(R"("colour": [1, 0.8, 0.5], "category": "window-lamp", "gain": 4)") + ", " +
                              Emitter(R"("colour": [1, 1, 1], "category": "light-shaft", "gain": 4, "radius": 80)"));
    std::vector<PicaScenePointLight> out;
    CaptureStaticEmitters(*catalog, 81, std::span(&room, 1), out, nullptr);
    ASSERT_EQ(out.size(), 2u);
    // Each component is multiplied by the gain of 4: 0.8 becomes 3.2 and 0.5 becomes 2. The result
    // may exceed 1, as the clamp applies to the stored colour and not to the product.
    EXPECT_EQ(out[0].color, (std::array<float, 3>{4.0f, 3.2f, 2.0f}));
    EXPECT_TRUE(out[0].flag);
    EXPECT_EQ(out[0].group, 3u);
    EXPECT_EQ(out[0].radius, 500.0f);
    EXPECT_EQ(out[0].positionWorld, (std::array<float, 3>{1.0f, 2.0f, 3.0f}));
    EXPECT_FALSE(out[1].flag) << "a light shaft casts no shadow";
    EXPECT_EQ(out[1].radius, 80.0f);
    // 0xA5, scene 81, room 3, index.
    EXPECT_EQ(out[0].sourceIdentity, 0xA500510300000000ull);
    EXPECT_EQ(out[1].sourceIdentity, 0xA500510300000001ull);
}

TEST_F(StaticLights, OnlyRoomsOfTheSceneWithTheirFingerprintAreLit) {
    const auto catalog = Load(Emitter(""));
    // Each of these inputs is wrong in one part alone: this one in the fingerprint, the next in
    // the room number, and the second call in the scene.
    const NativeLoadedRoom rebuilt{3, 0x0123456789abcdeeull, 0x08000000};
    const NativeLoadedRoom other{4, 0x0123456789abcdefull, 0x08000000};
    std::vector<PicaScenePointLight> out;
    const NativeLoadedRoom rooms[] = {rebuilt, other};
    CaptureStaticEmitters(*catalog, 81, rooms, out, nullptr);
    CaptureStaticEmitters(*catalog, 82, std::span(&room, 1), out, nullptr);
    EXPECT_TRUE(out.empty());
    // Room numbers keep their low 8 bits in the id.
    std::string error;
    const auto high = NativeStaticEmitterCatalog::Parse(
        Catalog(Room(R"("scene": 65535, "room": 127, "fingerprint": "0123456789abcdef")", Emitter(""))), &error);
    ASSERT_NE(high, nullptr) << error;
    const NativeLoadedRoom last{127, 0x0123456789abcdefull, 0x08000000};
    CaptureStaticEmitters(*high, 65535, std::span(&last, 1), out, nullptr);
    ASSERT_EQ(out.size(), 1u);
    // The largest scene and room the catalog accepts fill their fields as FFFF and 7F without
    // touching the neighbouring ones.
    EXPECT_EQ(out[0].sourceIdentity, 0xA5FFFF7F00000000ull);
}

TEST_F(StaticLights, SurfaceStrengthsDimTheirLights) {
    const auto catalog = Load(Emitter(R"("surfaces": ["0000000000000011"])") + ", " +
                              Emitter(R"("surfaces": ["0000000000000012", "0000000000000013"])") + ", " +
                              Emitter(R"("surfaces": ["0000000000000014"])") + ", " +
                              Emitter(R"("surfaces": ["0000000000000015"])") + ", " + Emitter(""));
    // Together the keys cover a light switched off, two surfaces of one light, a strength above 1
    // and a value that is not a number. The fifth emitter names no surface and has to stay at full
    // strength.
    Publish({{0x11, 0.0f}, {0x12, 0.25f}, {0x13, 0.5f}, {0x14, 7.0f}, {0x15, std::nanf("")}});
    std::vector<PicaScenePointLight> out;
    // The registry is used both ways here: it supplies the strengths and receives the surfaces to
    // follow next.
    CaptureStaticEmitters(*catalog, 81, std::span(&room, 1), out, &Registry());
    // Strength 0 and NaN remove lights 0 and 3; the others keep their indices.
    ASSERT_EQ(out.size(), 3u);
    // The low 32 bits are the emitter's index in its room. Skipped lights leave gaps, so a light
    // keeps its id while others go on and off.
    EXPECT_EQ(out[0].sourceIdentity & 0xFFFFFFFFu, 1u);
    // The strengths are 0.25 and 0.5; the larger one halves the colour 1, 0.5, 0.25.
    EXPECT_EQ(out[0].color, (std::array<float, 3>{0.5f, 0.25f, 0.125f})) << "the larger of the two surfaces";
    EXPECT_EQ(out[1].sourceIdentity & 0xFFFFFFFFu, 2u);
    EXPECT_EQ(out[1].color, (std::array<float, 3>{1.0f, 0.5f, 0.25f})) << "above 1 counts as 1";
    EXPECT_EQ(out[2].sourceIdentity & 0xFFFFFFFFu, 4u);
    // The follow set is now exactly the surfaces this call saw.
    Registry().BeginFrame();
    // Surfaces whose lights were dropped, 0x11 and 0x15, must be followed too. Otherwise no new
    // strength would arrive to bring those lights back.
    for (const std::uint64_t key : {0x11, 0x12, 0x13, 0x14, 0x15}) {
        EXPECT_TRUE(Registry().Follows(key)) << key;
    }
}

TEST_F(StaticLights, FollowReplacesTheSetAndNeedsARegistry) {
    const auto catalog = Load(Emitter(R"("surfaces": ["0000000000000021"])"));
    // Key 0x99 is not in the catalog, so it can tell a replaced set from one that was merely added
    // to.
    Publish({{0x99, 0.5f}});
    std::vector<PicaScenePointLight> out;
    // Without a registry the previous set stays.
    CaptureStaticEmitters(*catalog, 81, std::span(&room, 1), out, nullptr);
    // A new set takes effect at a frame start. Without this call the checks below would pass even
    // if the capture had proposed one.
    Registry().BeginFrame();
    EXPECT_TRUE(Registry().Follows(0x99));
    EXPECT_FALSE(Registry().Follows(0x21));
    CaptureStaticEmitters(*catalog, 81, std::span(&room, 1), out, &Registry());
    Registry().BeginFrame();
    EXPECT_TRUE(Registry().Follows(0x21));
    EXPECT_FALSE(Registry().Follows(0x99));
    // No loaded room: the set empties.
    CaptureStaticEmitters(*catalog, 81, {}, out, &Registry());
    Registry().BeginFrame();
    EXPECT_FALSE(Registry().Follows(0x21));
}

// The cases below need different values of the catalog variable, so each runs only in the process
// whose WEXOR_ISOLATED names it. An unset variable gives false.
bool Isolated(const char* name) {
    const char* isolated = std::getenv("WEXOR_ISOLATED");
    return isolated != nullptr && std::string(isolated) == name;
}

TEST(StaticEmitterCatalogEnvironment, UnsetPrintsNothing) {
    if (!Isolated("game_environment_scene_light_catalog_unset")) {
        GTEST_SKIP() << "runs in its own CTest entry";
    }
    testing::internal::CaptureStderr();
    // Having no catalog configured is a normal state: the result is null and no message is
    // printed, unlike a file that is refused.
    EXPECT_EQ(NativeStaticEmitterCatalog::FromEnvironment(), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(StaticEmitterCatalogEnvironment, AnEmptyCatalogPrintsItsCount) {
    if (!Isolated("game_environment_scene_light_catalog_empty")) {
        GTEST_SKIP() << "runs in its own CTest entry";
    }
    testing::internal::CaptureStderr();
    // A catalog without rooms is still a loaded one, so the pointer is not null although the count
    // is 0.
    EXPECT_NE(NativeStaticEmitterCatalog::FromEnvironment(), nullptr);
    // The expected path comes from the same variable that FromEnvironment reads, so the line must
    // repeat it unchanged.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string("KESTROWE_SCENE_LIGHT_CATALOG loaded=0 path=") +
                                                          std::getenv("KESTROWE_SCENE_LIGHT_CATALOG") + "\n");
}

TEST(StaticEmitterCatalogEnvironment, ABadFilePrintsTheRejection) {
    if (!Isolated("game_environment_scene_light_catalog_rejected")) {
        GTEST_SKIP() << "runs in its own CTest entry";
    }
    const std::string path = std::getenv("KESTROWE_SCENE_LIGHT_CATALOG");
    testing::internal::CaptureStderr();
    // A refused file gives the same null result as an unset variable, and the printed line is what
    // tells the two apart.
    EXPECT_EQ(NativeStaticEmitterCatalog::FromEnvironment(), nullptr);
    // After "rejected: " comes the message LoadFile builds, the path followed by the fault Parse
    // found.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KESTROWE_SCENE_LIGHT_CATALOG rejected: " + path + ": scene 81 room 3 is listed twice\n");
}

}  // namespace
}  // namespace static_emitter_catalog_test
