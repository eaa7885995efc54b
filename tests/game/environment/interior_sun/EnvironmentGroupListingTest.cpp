// The environment group listing over the builder's listing image and its extracted tree
// (tests/fixtures/romfs/romfs_builder.py --scene-cases), compared with documents written out here and read
// back by Python's JSON reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/environment/interior_sun/EnvironmentGroupListing.h"
#include "tests/vuri/support/TempDir.h"

namespace environment_group_listing_test {

using nlohmann::json;
using WexorNativeGame::ListNativeEnvironmentGroups;

// The name may be an image file ("listing.romfs") or an extracted folder ("listing.tree"); the
// listing takes either path.
std::filesystem::path Fixture(const std::string& name) {
    return std::filesystem::path(WEXOR_SCENE_IMAGE_DIR) / name;
}

// An aggregate, so expected times are written in braces in field order: Time{12, 30, 0} is hour
// 12, minute 30, speed 0.
struct Time {
    int hour;
    int minute;
    int speed;
};

// The expected JSON of one room. A null group becomes a JSON null member, while a missing time
// leaves its three members out, and the equality checks tell these two forms apart.
json Room(std::uint64_t room, const std::string& file, const char* group, std::optional<Time> time = std::nullopt) {
    // The null pointer has to be turned into json(nullptr) by hand: json(group) would build a
    // string from it, which is undefined for a null pointer.
    json object = {{"room", room}, {"file", file}, {"group", group ? json(group) : json(nullptr)}};
    if (time) {
        object["hour"] = time->hour;
        object["minute"] = time->minute;
        object["speed"] = time->speed;
    }
    return object;
}

// The expected JSON of one scene, variant and setup. A missing scene id drops the "sceneId"
// member, whereas a null first room group stays in the entry as JSON null.
json Entry(const std::string& scene, bool kelvane, int setup, std::optional<int> sceneId, json rooms,
           const char* firstRoomGroup, bool mixed) {
    json entry = {{"scene", scene},
                  {"variant", kelvane ? "kelvane" : "standard"},
                  {"setup", setup},
                  {"policy", "first-installed-room-per-visit"},
                  {"rooms", std::move(rooms)},
                  {"firstRoomGroup", firstRoomGroup ? json(firstRoomGroup) : json(nullptr)},
                  {"mixed", mixed}};
    if (sceneId) {
        entry["sceneId"] = *sceneId;
    }
    return entry;
}

// The listing of the builder's listing scenes; `ids` tells whether the rows alpha = 5 and beta = 107 were
// given.
json ExpectedListing(bool ids) {
    // Alpha and beta alone get ids, so the delta, eta and gamma entries have no "sceneId" whether
    // rows are given or not. Alpha's id goes to both of its variants.
    const std::optional<int> alpha = ids ? std::optional<int>(5) : std::nullopt;
    const std::optional<int> beta = ids ? std::optional<int>(107) : std::nullopt;
    // JSON arrays compare in order, so the entries are pushed in the order the listing must give:
    // scene names ascending, alpha's standard entry before its kelvane one, and setups rising
    // within a scene.
    json entries = json::array();
    // Room 10's file sorts first; room 2 is listed first. Both indoor: not mixed.
    entries.push_back(
        Entry("alpha", false, 0, alpha,
              {Room(2, "alpha_2_info.qrm", "indoor"), Room(10, "alpha_10_info.qrm", "indoor", Time{6, 0, 1})}, "indoor",
              false));
    // Indoor against the standard scene's lighting, outdoors against the "_dd" scene's.
    entries.push_back(Entry("alpha", true, 0, alpha,
                            {Room(2, "alpha_2_dd_info.qrm", "outdoor-fixed-time", Time{12, 30, 0})},
                            "outdoor-fixed-time", false));
    // A room without a group counts as different from an indoor one, so beta is mixed although
    // "indoor" is the one group named in it.
    entries.push_back(Entry("beta", false, 0, beta,
                            {Room(0, "beta_0_info.qrm", "indoor"), Room(1, "beta_1_info.qrm", nullptr)}, "indoor",
                            true));
    // The scene's 20 alternate headers give setups 0 to 16; only setup 0 reads the scene's header.
    entries.push_back(Entry("delta", false, 0, std::nullopt,
                            {Room(0, "delta_0_info.qrm", "outdoor-time-flows", Time{255, 255, 1})},
                            "outdoor-time-flows", false));
    // The room keeps its time in these setups but has no group. A single room without a group is
    // not mixed.
    for (int setup = 1; setup <= 16; ++setup) {
        entries.push_back(Entry("delta", false, setup, std::nullopt,
                                {Room(0, "delta_0_info.qrm", nullptr, Time{255, 255, 1})}, nullptr, false));
    }
    // Room 0's end command hides its alternates, room 1's are the 33rd command, room 2's the 32nd.
    entries.push_back(Entry(
        "eta", false, 0, std::nullopt,
        {Room(0, "eta_0_info.qrm", nullptr), Room(1, "eta_1_info.qrm", "indoor"), Room(2, "eta_2_info.qrm", "indoor")},
        nullptr, true));
    // Rooms 0 and 1 have no readable alternates, so they are absent from setups 1 to 4 instead of
    // being listed with a null group. That leaves room 2 alone, and the entries are no longer
    // mixed.
    for (int setup = 1; setup <= 4; ++setup) {
        entries.push_back(
            Entry("eta", false, setup, std::nullopt, {Room(2, "eta_2_info.qrm", "indoor")}, "indoor", false));
    }
    // No scene file: no group, the room's own two alternates and its times.
    const Time gamma[] = {{18, 0, 2}, {20, 15, 3}, {255, 255, 0}};
    // The setup number is the index into the times, so setup 1 expects 20:15 at speed 3. The
    // loop's upper bound has to follow the length of the array.
    for (int setup = 0; setup <= 2; ++setup) {
        entries.push_back(Entry("gamma", false, setup, std::nullopt,
                                {Room(0, "gamma_0_info.qrm", nullptr, gamma[setup])}, nullptr, false));
    }
    return {{"schema", "kestrowe.environment-groups"}, {"version", 1}, {"gameBooted", false}, {"entries", entries}};
}

// Each entry on a line of its own, so that a failure shows which one differs.
std::string Lines(const json& document) {
    // The JSON library keeps object members sorted by key, so equal entries give equal text
    // whatever order their members were added in. A document without entries gives an empty text
    // instead of an exception.
    std::string text;
    for (const json& entry : document.value("entries", json::array())) {
        text += entry.dump() + "\n";
    }
    return text;
}

TEST(EnvironmentGroupListing, ListsEveryRoomOfEveryVariantAndSetupOfTheImageAndOfItsTree) {
    // No scene in the expected listing is called "unused", so this row also checks that a row
    // without a scene adds nothing.
    const WexorNativeGame::NativeSceneIdTable rows{{"alpha", 5}, {"beta", 107}, {"unused", 1}};
    for (const char* source : {"listing.romfs", "listing.tree"}) {
        SCOPED_TRACE(source);
        const json withRows = ListNativeEnvironmentGroups(Fixture(source), rows);
        // The line-by-line comparison comes first for a readable failure; the comparison of whole
        // documents after it also covers the schema, version and gameBooted members.
        EXPECT_EQ(Lines(withRows), Lines(ExpectedListing(true)));
        EXPECT_EQ(withRows, ExpectedListing(true));
        // The built-in table has no rows in this build.
        const json builtIn = ListNativeEnvironmentGroups(Fixture(source));
        EXPECT_EQ(Lines(builtIn), Lines(ExpectedListing(false)));
        EXPECT_EQ(builtIn, ExpectedListing(false));
    }
}

// The check itself runs in a Python script, which gets the written file as its argument and
// reports through its exit status.
TEST(EnvironmentGroupListing, TheWrittenDocumentReadsBackInPythonWithSortedMembersAndItsTypes) {
    vuri_test::TempDir folder;
    const std::filesystem::path written = folder.Path() / "environment-groups.json";
    vuri_test::WriteFile(written,
                         ListNativeEnvironmentGroups(Fixture("listing.romfs"), {{"alpha", 5}, {"beta", 107}}).dump(2));
    // All three paths are quoted so that spaces in them survive the shell. The whole command is
    // printed on failure and can be run again by hand.
    const std::string command = std::string("\"") + WEXOR_ENVIRONMENT_PYTHON + "\" \"" +
                                WEXOR_ENVIRONMENT_GROUPS_CHECK_SCRIPT + "\" \"" + written.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

TEST(EnvironmentGroupListing, ANameLongerThanARecursivePatternMatcherTakesIsListed) {
    const json listing = ListNativeEnvironmentGroups(Fixture("long_name.romfs"));
    // This has to stop the test on a wrong size: indexing a const JSON array past its end is
    // undefined.
    ASSERT_EQ(listing["entries"].size(), 1u);
    const json& entry = listing["entries"][0];
    EXPECT_EQ(entry["scene"], std::string(300000, 'x'));
    EXPECT_EQ(entry["rooms"], json::array({Room(3, std::string(300000, 'x') + "_3_info.qrm", "indoor")}));
}

// A folder whose "scene/" holds the given files.
std::filesystem::path Tree(const vuri_test::TempDir& folder,
                           const std::vector<std::pair<std::string, std::string>>& files) {
    // The folder is made even for an empty list of files. The returned path belongs to the
    // caller's TempDir, which must outlive each use of it.
    std::filesystem::create_directories(folder.Path() / "scene");
    for (const auto& [name, bytes] : files) {
        vuri_test::WriteFile(folder.Path() / "scene" / name, bytes);
    }
    return folder.Path();
}

// A file with the right first four bytes and zeros after them. The default of 144 bytes is
// accepted as a size, while the tests below expect 143 to be refused.
std::string Qrm(std::size_t size = 144) {
    std::string bytes("QRM\x01", 4);
    bytes.resize(size, '\0');
    return bytes;
}

// 18446744073709551615 is 2^64 - 1, the largest value of the room's type, and one more no longer
// fits. "007" is listed as the number 7, but its file name keeps the zeros.
TEST(EnvironmentGroupListing, RoomNumbersUpTo64BitsAreListedAndALargerOneEndsTheListing) {
    {
        vuri_test::TempDir folder;
        const json listing = ListNativeEnvironmentGroups(
            Tree(folder, {{"max_18446744073709551615_info.qrm", Qrm()}, {"max_007_info.qrm", Qrm()}}));
        ASSERT_EQ(listing["entries"].size(), 1u);
        EXPECT_EQ(listing["entries"][0]["rooms"],
                  json::array({Room(7, "max_007_info.qrm", nullptr),
                               Room(18446744073709551615ull, "max_18446744073709551615_info.qrm", nullptr)}));
    }
    vuri_test::TempDir folder;
    // std::out_of_range is a logic error, not a runtime error, so the message helper of the next
    // test would not catch it.
    EXPECT_THROW(ListNativeEnvironmentGroups(Tree(folder, {{"max_18446744073709551616_info.qrm", Qrm()}})),
                 std::out_of_range);
}

TEST(EnvironmentGroupListing, ReaderErrorsEndTheListingWithTheirMessages) {
    // Runs a listing for its error text. Exceptions other than runtime errors pass through and
    // fail the test.
    const auto message = [](const std::filesystem::path& path) -> std::string {
        try {
            (void)ListNativeEnvironmentGroups(path);
            return "";
        } catch (const std::runtime_error& error) {
            return error.what();
        }
    };
    EXPECT_EQ(message(Fixture("header_length.romfs")), "invalid RomFS Level-3 header");
    EXPECT_EQ(message(Fixture("no_inventory.romfs")), "RomFS has no bounded scene inventory");
    vuri_test::TempDir room;
    std::string wrongMagic = Qrm();
    // Changes the last of the four magic bytes and leaves the size valid, so the magic is the one
    // thing that can be refused.
    wrongMagic[3] = 2;
    EXPECT_EQ(message(Tree(room, {{"s_info.qrm", Qrm()}, {"s_1_info.qrm", wrongMagic}})), "invalid QRM: s_1_info.qrm");
    vuri_test::TempDir scene;
    // The other way round from the case above: the room file is valid and its scene file is one
    // byte short, so a scene file's error also ends the listing.
    EXPECT_EQ(message(Tree(scene, {{"s_info.qrm", Qrm(143)}, {"s_1_info.qrm", Qrm()}})),
              "invalid QRM size: s_info.qrm");
    // Files that are not room files are never read.
    vuri_test::TempDir others;
    // The same 143-byte scene file as above does no harm here: "s_x_info.qrm" has no room number,
    // so the scene has no room that would need its scene file.
    const json listing = ListNativeEnvironmentGroups(Tree(others, {{"s_info.qrm", Qrm(143)}, {"s_x_info.qrm", ""}}));
    EXPECT_EQ(listing["entries"], json::array());
}

}  // namespace environment_group_listing_test
