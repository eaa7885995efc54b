// The interior-sun prebuild over the builder's prebuild image and its extracted tree
// (tests/fixtures/romfs/romfs_builder.py --scene-cases): real rooms, the real shell builder, loader and
// saver, and cache folders and tables in temporary folders.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "frelk/wexor/shadows/rooms/RoomShadowShell.h"
#include "game/environment/interior_sun/InteriorSunPrebuild.h"
#include "game/environment/interior_sun/MaskTable.h"
#include "tests/vuri/support/TempDir.h"

namespace interior_sun_prebuild_test {

namespace fs = std::filesystem;
using nlohmann::json;
using WexorNativeGame::PrebuildInteriorSun;

fs::path Fixture(const std::string& name) {
    return fs::path(WEXOR_SCENE_IMAGE_DIR) / name;
}

// Stream buffer iterators copy the bytes unchanged, without skipping white space. A file that
// cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The manifest holds fingerprints as hexadecimal text of 16 digits, hence base 16:
// "00000000000000ff" gives 255.
std::uint64_t Fingerprint(const json& entry) {
    return std::stoull(entry["fingerprint"].get<std::string>(), nullptr, 16);
}

// Runs a prebuild for its error text and drops the manifest. File system errors derive from
// std::runtime_error, so they are reported here too; "(succeeded)" stands for a run that did not
// throw.
std::string RunError(const fs::path& romfs, const fs::path& cache, const fs::path& table = {},
                     const fs::path& exported = {}) {
    try {
        (void)PrebuildInteriorSun(romfs, cache, table, exported);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(succeeded)";
}

// Takes `literal` off the front of `rest`.
bool Take(std::string_view& rest, std::string_view literal) {
    // On a mismatch the text is left as it was, so a caller could still try something else at the
    // same place.
    if (!rest.starts_with(literal)) {
        return false;
    }
    rest.remove_prefix(literal.size());
    return true;
}

// Takes the whole run of characters `allowed` accepts off the front of `rest`: none is no run.
template <typename Allowed>
std::optional<std::string_view> TakeRun(std::string_view& rest, Allowed allowed) {
    // The run is as long as possible and nothing is given back later. That suits the visit line
    // because each run ends at a character it does not accept: a name at the space, a number at
    // the space or the dot.
    std::size_t length = 0;
    while (length < rest.size() && allowed(rest[length])) {
        ++length;
    }
    if (length == 0) {
        return std::nullopt;
    }
    // The result is a view into the caller's text, not a copy, so it is valid only as long as that
    // text.
    const std::string_view run = rest.substr(0, length);
    rest.remove_prefix(length);
    return run;
}

// "room/setup/interior" of one line (without its newline) that is, from its start to its end,
// "KESTROWE_INTERIOR_SUN room=<[a-z0-9_.]+> setup=<digits> interior=<0|1> status=built ms=<digits>.<3 digits>
// voxels=<digits>".
std::optional<std::string> BuiltVisit(std::string_view rest) {
    // Each step below takes its piece off the front of the text, so the steps must stay in the
    // order of the line's fields, and the first piece that does not fit ends the match.
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto nameChar = [&](char c) { return (c >= 'a' && c <= 'z') || digit(c) || c == '_' || c == '.'; };
    if (!Take(rest, "KESTROWE_INTERIOR_SUN room=")) {
        return std::nullopt;
    }
    const std::optional<std::string_view> room = TakeRun(rest, nameChar);
    if (!room || !Take(rest, " setup=")) {
        return std::nullopt;
    }
    const std::optional<std::string_view> setup = TakeRun(rest, digit);
    // The test for an empty rest has to come before front(), which is undefined on an empty view.
    if (!setup || !Take(rest, " interior=") || rest.empty() || (rest.front() != '0' && rest.front() != '1')) {
        return std::nullopt;
    }
    // The character is kept before it is removed, because it becomes the last part of the result.
    const char interior = rest.front();
    rest.remove_prefix(1);
    // The whole milliseconds must be present, but their value is dropped, since it differs from
    // run to run.
    if (!Take(rest, " status=built ms=") || !TakeRun(rest, digit) || !Take(rest, ".")) {
        return std::nullopt;
    }
    const std::optional<std::string_view> fraction = TakeRun(rest, digit);
    // The fraction run takes all digits there are, so ".1234" gives a run of four and is refused
    // instead of being read as three digits. The final test for an empty rest refuses text after
    // the voxel count.
    if (!fraction || fraction->size() != 3 || !Take(rest, " voxels=") || !TakeRun(rest, digit) || !rest.empty()) {
        return std::nullopt;
    }
    // Adding a char to a string appends the character itself, so setup 0 of an interior hall_0
    // gives "hall_0_info.qrm/0/1".
    return std::string(*room) + "/" + std::string(*setup) + "/" + interior;
}

// The built visits a trace reports, in its order: each newline-ended line holding a visit line from one of
// its marks to its end; other lines are not visits. Read by hand: <regex> made this file one of the test
// tree's slowest compiles.
std::vector<std::string> BuiltVisits(std::string_view trace) {
    constexpr std::string_view mark = "KESTROWE_INTERIOR_SUN ";
    std::vector<std::string> visits;
    // Each round cuts one line off the front of the trace. Text after the last newline is not
    // looked at, so a line that was not finished does not count.
    for (std::size_t newline = trace.find('\n'); newline != std::string_view::npos; newline = trace.find('\n')) {
        const std::string_view line = trace.substr(0, newline);
        // The line stays valid after this, as both views point into the same buffer and only the
        // trace's start moves.
        trace.remove_prefix(newline + 1);
        // A line may hold the mark more than once, for instance when one message breaks into
        // another. If the text from one mark does not match to the end of the line, the search
        // goes on at the next mark.
        for (std::size_t at = line.find(mark); at != std::string_view::npos; at = line.find(mark, at + 1)) {
            if (std::optional<std::string> visit = BuiltVisit(line.substr(at))) {
                visits.push_back(std::move(*visit));
                // One line yields at most one visit.
                break;
            }
        }
    }
    return visits;
}

// The prebuild image's 23 visits: hall_0 in both variants (setups 0 and 1, the second reused), hall_1
// without models, lone_0 without its scene file, wide_0 with lone_0's bytes in setups 0 to 16.
void ExpectPrebuildVisits(const json& manifest, const fs::path& cache, const char* status) {
    // The manifest comes from PrebuildInteriorSun, and the order of its entries is part of what is
    // checked. The ASSERT below leaves this helper only; the calling test goes on after it.
    const json& entries = manifest["entries"];
    ASSERT_EQ(entries.size(), 23u);
    const struct {
        const char* room;
        unsigned setup;
        bool interior;
    } visits[] = {{"hall_0_dd_info.qrm", 0, false}, {"hall_0_dd_info.qrm", 1, false}, {"hall_0_info.qrm", 0, true},
                  {"hall_0_info.qrm", 1, true},     {"hall_1_info.qrm", 0, true},     {"lone_0_info.qrm", 0, true}};
    // Entries 0 to 5 are compared with the table above. Entries 6 to 22 are wide_0's 17 setups, so
    // the setup is the index less 6: entry 22 is setup 16.
    for (std::size_t i = 0; i < 23; ++i) {
        SCOPED_TRACE(i);
        const json& entry = entries[i];
        if (i < 6) {
            EXPECT_EQ(entry["room"], visits[i].room);
            EXPECT_EQ(entry["setup"], visits[i].setup);
            EXPECT_EQ(entry["interior"], visits[i].interior);
        } else {
            EXPECT_EQ(entry["room"], "wide_0_info.qrm");
            EXPECT_EQ(entry["setup"], i - 6);
            EXPECT_EQ(entry["interior"], true);
        }
        EXPECT_EQ(entry["fingerprint"].get<std::string>().size(), 16u);
        // Entries 1 and 3 are setup 1 of a room whose setup 0 comes just before, and from 6 on
        // lone_0's job is used again. The remaining entries 0, 2, 4 and 5 are the real jobs, and 4
        // falls back, which leaves three shells.
        const bool reused = i == 1 || i == 3 || i >= 6;
        EXPECT_EQ(entry.contains("reused_in_run"), reused);
        // The whole entry is compared, which also proves that it has no path and no measurements.
        // Its fingerprint is taken from the entry itself, since its length has been checked above.
        if (i == 4) {
            EXPECT_EQ(entry, json({{"room", "hall_1_info.qrm"},
                                   {"setup", 0},
                                   {"interior", true},
                                   {"fingerprint", entry["fingerprint"]},
                                   {"status", "fallback"},
                                   {"reason", "unreadable or malformed room data"}}));
            continue;
        }
        EXPECT_EQ(entry["status"], status);
        // The path follows from the cache folder, the fingerprint and the interior verdict alone,
        // so the test works it out again with the shell code's own function.
        EXPECT_EQ(entry["path"],
                  Frelk::RendererDuomar::RoomShadowShellPath(cache, Fingerprint(entry), entry["interior"].get<bool>())
                      .string());
        EXPECT_TRUE(fs::is_regular_file(entry["path"].get<std::string>()));
        EXPECT_FALSE(entry.contains("reason"));
        // These are present for built and cached shells alike. Their values depend on the status,
        // so the tests check them separately.
        for (const char* key : {"voxels", "peak_grid_bytes", "interior_voxels", "closing_steps", "ms", "triangles"}) {
            EXPECT_TRUE(entry.contains(key)) << key;
        }
    }
    // Equal content shares a fingerprint; the verdict tells the variants' files apart.
    EXPECT_EQ(entries[0]["fingerprint"], entries[2]["fingerprint"]);
    // The fingerprint does not cover the verdict. Without the verdict in the file name, the
    // interior and the exterior shell of hall_0 would overwrite each other.
    EXPECT_NE(entries[0]["path"], entries[2]["path"]);
    EXPECT_TRUE(entries[0]["path"].get<std::string>().ends_with("-exterior.bin"));
    EXPECT_NE(entries[5]["fingerprint"], entries[2]["fingerprint"]);
    // A reused visit is a copy of the entry before it in all members, its time included, with just
    // the setup changed and the mark added.
    for (std::size_t i : {1, 3}) {
        json job = entries[i - 1];
        job["setup"] = 1;
        job["reused_in_run"] = true;
        EXPECT_EQ(entries[i], job) << i;
    }
    // Reuse goes by content and not by room: wide_0 has lone_0's bytes, so all of its setups point
    // to lone_0's shell file.
    for (std::size_t i = 6; i < 23; ++i) {
        EXPECT_EQ(entries[i]["fingerprint"], entries[5]["fingerprint"]);
        EXPECT_EQ(entries[i]["path"], entries[5]["path"]);
    }
}

// Each source gets a cache folder of its own, so the run over the tree cannot find shells that the
// run over the image stored.
TEST(InteriorSunPrebuild, BuildsEveryJobOnceFromTheImageAndTheTreeAndAllHitTheSecondTime) {
    const vuri_test::TempDir folder;
    std::string firstFingerprints;
    for (const char* source : {"prebuild.romfs", "prebuild.tree"}) {
        SCOPED_TRACE(source);
        // A relative, unnormalised cache path comes out absolute and normal.
        const fs::path cache = folder.Path() / source / "sub" / ".." / "cache";
        const fs::path normal = (folder.Path() / source / "cache").lexically_normal();
        // The trace goes to stderr, so the capture has to start before the run and is ended right
        // after it.
        testing::internal::CaptureStderr();
        const json first = PrebuildInteriorSun(Fixture(source), cache, {}, {});
        const std::string trace = testing::internal::GetCapturedStderr();
        EXPECT_EQ(first["format"], "kestrowe_interior_sun_v1");
        EXPECT_EQ(first["criterion_version"], 3);
        EXPECT_EQ(first["game_booted"], false);
        EXPECT_EQ(first["cache_directory"], normal.string());
        // The rooms are files and not visits: five files give the 23 entries. Built, hits and
        // fallback count jobs, so the 19 reused visits are not in them.
        EXPECT_EQ(first["rooms"], 5);
        EXPECT_EQ(first["built"], 3);
        EXPECT_EQ(first["hits"], 0);
        EXPECT_EQ(first["precomputed"], 0);
        EXPECT_EQ(first["precomputed_entries"], 0);
        EXPECT_EQ(first["fallback"], 1);
        // The number of threads is checked as a range, not as one value; three is also the number
        // of shells this image builds.
        EXPECT_GE(first["threads"].get<unsigned>(), 1u);
        EXPECT_LE(first["threads"].get<unsigned>(), 3u);
        // The eleven members checked above and "entries" make twelve, so a new member of the
        // manifest fails here until the test knows it.
        EXPECT_EQ(first.size(), 12u);
        ExpectPrebuildVisits(first, normal, "built");
        const json& entries = first["entries"];
        // Numbers above zero show that the shells were really traced; hits and table shells report
        // zero voxels.
        EXPECT_GT(entries[2]["voxels"].get<std::uint64_t>(), 0u);
        EXPECT_GT(entries[2]["interior_voxels"].get<std::uint64_t>(), 0u);
        EXPECT_GT(entries[2]["triangles"].get<std::uint64_t>(), 0u);
        EXPECT_GT(entries[5]["triangles"].get<std::uint64_t>(), 0u);

        // One line per built visit, in visit order, after the workers.
        const std::vector<std::string> rooms = BuiltVisits(trace);
        EXPECT_EQ(rooms,
                  (std::vector<std::string>{"hall_0_dd_info.qrm/0/0", "hall_0_info.qrm/0/1", "lone_0_info.qrm/0/1"}))
            << trace;

        std::string fingerprints;
        for (const json& entry : entries) {
            fingerprints += entry["fingerprint"].get<std::string>();
        }
        // The first source only sets the value to compare with. The comparison below says
        // something from the second source on.
        if (firstFingerprints.empty()) {
            firstFingerprints = fingerprints;
        }
        EXPECT_EQ(fingerprints, firstFingerprints) << "the tree reads other bytes than the image";

        // The same cache folder again: the three shells are now found there, while hall_1 has none
        // and falls back again.
        const json second = PrebuildInteriorSun(Fixture(source), cache, {}, {});
        EXPECT_EQ(second["built"], 0);
        EXPECT_EQ(second["hits"], 3);
        EXPECT_EQ(second["fallback"], 1);
        ExpectPrebuildVisits(second, normal, "hit");
        for (const json& entry : second["entries"]) {
            // The hall_1 fallback has no measurements, so it is passed over. The others must
            // report zero, because a hit traces nothing.
            if (entry.contains("voxels")) {
                EXPECT_EQ(entry["voxels"], 0);
                EXPECT_EQ(entry["peak_grid_bytes"], 0);
                EXPECT_EQ(entry["interior_voxels"], 0);
                EXPECT_EQ(entry["closing_steps"], 0);
            }
        }
    }
}

// Four runs build on one another: the first traces and exports, the second assembles shells from
// that table, the third runs with a table that marks hall_0, and the last uses the same marked
// table with the first run's cache.
TEST(InteriorSunPrebuild, AnExportedTableAssemblesTheSameShellsAndBoundMarksPreventBuilds) {
    const vuri_test::TempDir folder;
    const fs::path built = folder.Path() / "built";
    const fs::path table = folder.Path() / "exported.kisp";
    const json first = PrebuildInteriorSun(Fixture("prebuild.romfs"), built, {}, table);
    // Entries 2 and 5 are the interior jobs of hall_0 and lone_0; their fingerprints are the keys
    // of the table.
    const std::uint64_t hall = Fingerprint(first["entries"][2]);
    const std::uint64_t lone = Fingerprint(first["entries"][5]);

    // The interior jobs only, with the shells' words.
    const WexorNativeGame::MaskTable exported = WexorNativeGame::LoadMaskTable(table);
    // Three shells were built but two are exported. The exterior one has hall_0's fingerprint as
    // well, and the table's key has no place for the verdict.
    ASSERT_EQ(exported.entries.size(), 2u);
    // The table holds one mask word per triangle of the shell, so the two counts must agree.
    EXPECT_EQ(exported.entries.at(hall).count, first["entries"][2]["triangles"].get<std::uint32_t>());
    EXPECT_EQ(exported.entries.at(lone).count, first["entries"][5]["triangles"].get<std::uint32_t>());
    EXPECT_EQ(exported.entries.at(hall).boundExceeded, 0u);

    // A new cache folder is needed here: in the first one the shells would be hits and the table
    // would not be used.
    const fs::path assembled = folder.Path() / "assembled";
    const json second = PrebuildInteriorSun(Fixture("prebuild.romfs"), assembled, table, {});
    EXPECT_EQ(second["precomputed_entries"], 2);
    EXPECT_EQ(second["precomputed"], 2);
    EXPECT_EQ(second["built"], 1);  // the exterior shell is never in a table
    EXPECT_EQ(second["entries"][0]["status"], "built");
    for (std::size_t i : {2, 5}) {
        EXPECT_EQ(second["entries"][i]["status"], "precomputed");
        EXPECT_EQ(second["entries"][i]["voxels"], 0);
        // The assembled shell's file is the traced one's, byte for byte.
        EXPECT_EQ(Bytes(second["entries"][i]["path"].get<std::string>()),
                  Bytes(first["entries"][i]["path"].get<std::string>()))
            << i;
    }

    // A bound mark for hall's interior content: no build without a cached shell, a hit with one.
    const std::vector<std::uint64_t> loneMasks(exported.Masks(exported.entries.at(lone)).begin(),
                                               exported.Masks(exported.entries.at(lone)).end());
    // The rows hold spans, not copies, so loneMasks has to stay alive until the table has been
    // made from them.
    WexorNativeGame::MaskTableRows rows;
    // A row without words is a bound mark: the table then says that this content went over the
    // limit.
    rows.emplace(hall, std::nullopt);
    rows.emplace(lone, std::span<const std::uint64_t>(loneMasks));
    const fs::path marked = folder.Path() / "marked.kisp";
    WexorNativeGame::WriteMaskTable(marked, WexorNativeGame::MakeMaskTable(rows));
    const fs::path reexported = folder.Path() / "reexported.kisp";
    // Again a cache folder of its own, so there is no shell of hall_0 that could be used in spite
    // of the mark.
    const json third = PrebuildInteriorSun(Fixture("prebuild.romfs"), folder.Path() / "marked", marked, reexported);
    const json& hallEntry = third["entries"][2];
    EXPECT_EQ(hallEntry["status"], "fallback");
    EXPECT_EQ(hallEntry["reason"], "interior-sun work or memory bound exceeded");
    // Zero voxels show that the mark ended the job before any tracing.
    EXPECT_EQ(hallEntry["voxels"], 0);
    EXPECT_FALSE(hallEntry.contains("path"));
    EXPECT_EQ(third["entries"][3]["status"], "fallback");  // its reused setup
    // The jobs of hall_1 and of the marked hall_0. The reused setup 1 falls back as well but is
    // not counted, and lone_0 is the one precomputed shell.
    EXPECT_EQ(third["fallback"], 2);
    EXPECT_EQ(third["precomputed"], 1);
    // Exported again: the marked room with no words and its flag.
    const WexorNativeGame::MaskTable again = WexorNativeGame::LoadMaskTable(reexported);
    ASSERT_EQ(again.entries.size(), 2u);
    EXPECT_EQ(again.entries.at(hall).boundExceeded, 1u);
    EXPECT_EQ(again.entries.at(hall).count, 0u);
    // The mark adds no words, so the table's whole word list is lone_0's.
    EXPECT_EQ(again.masks, loneMasks);

    // The cache is asked before the table: hall_0 is marked here too, yet its stored shell is
    // used. The third hit is the exterior shell.
    const json cached = PrebuildInteriorSun(Fixture("prebuild.romfs"), built, marked, {});
    EXPECT_EQ(cached["entries"][2]["status"], "hit");
    EXPECT_EQ(cached["hits"], 3);
}

TEST(InteriorSunPrebuild, RoomsOverTheTriangleLimitOrWithoutJobsFallBack) {
    const vuri_test::TempDir folder;
    const json large = PrebuildInteriorSun(Fixture("prebuild_large.romfs"), folder.Path() / "large", {}, {});
    ASSERT_EQ(large["entries"].size(), 2u);
    const json& big = large["entries"][0];
    EXPECT_EQ(big["room"], "big_0_info.qrm");
    EXPECT_EQ(big["status"], "fallback");
    EXPECT_EQ(big["reason"], "unsupported or incomplete QMD geometry");
    // Unlike the unreadable hall_1, this room gets as far as having measurements, so the members
    // are present with the value zero.
    for (const char* key : {"voxels", "peak_grid_bytes", "interior_voxels", "closing_steps"}) {
        EXPECT_EQ(big[key], 0) << key;
    }
    EXPECT_FALSE(big.contains("path"));
    // A room that falls back does not keep the next one from being built.
    EXPECT_EQ(large["entries"][1]["status"], "built");
    EXPECT_EQ(large["fallback"], 1);
    EXPECT_EQ(large["built"], 1);

    // With no job to build nothing may be printed, yet the manifest still reports one thread and
    // lists the room as a fallback.
    testing::internal::CaptureStderr();
    const json none = PrebuildInteriorSun(Fixture("prebuild_no_jobs.romfs"), folder.Path() / "none", {}, {});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(none["threads"], 1);
    EXPECT_EQ(none["rooms"], 1);
    EXPECT_EQ(none["fallback"], 1);
    EXPECT_EQ(none["entries"].size(), 1u);

    // A room name of 300,000 characters is matched without recursing per character.
    const json longName = PrebuildInteriorSun(Fixture("long_name.romfs"), folder.Path() / "long", {}, {});
    EXPECT_EQ(longName["rooms"], 1);
    // The 11 characters after the scene's name are "_3_info.qrm".
    EXPECT_EQ(longName["entries"][0]["room"].get<std::string>().size(), 300000u + 11);
}

TEST(InteriorSunPrebuild, RunFailuresNameTheirCause) {
    const vuri_test::TempDir folder;
    EXPECT_EQ(RunError(Fixture("prebuild_no_rooms.romfs"), folder.Path() / "cache"), "RomFS contains no room files");
    EXPECT_EQ(RunError(Fixture("prebuild.romfs"), {}), "renderer cache directory is required");
    // A damaged table ends the run with the loader's message; the run does not go on as if no
    // table had been given.
    EXPECT_EQ(RunError(Fixture("prebuild.romfs"), folder.Path() / "cache", Fixture("kisp/bad_checksum.kisp")),
              "interior-sun table checksum differs");
    // The file system's error, naming the image.
    EXPECT_NE(RunError(Fixture("absent.romfs"), folder.Path() / "cache").find("absent.romfs"), std::string::npos);
}

TEST(InteriorSunPrebuild, AStoreFailureEndsTheRunWithoutAnExport) {
    const vuri_test::TempDir folder;
    const fs::path cache = folder.Path() / "cache";
    // The cache folder has to exist first, or the file that blocks the shell folder could not be
    // created in it.
    fs::create_directories(cache);
    // A regular file where the shell folder must go: no store can succeed, root or not.
    std::ofstream(cache / "shadow-shells") << "in the way\n";
    const fs::path exported = folder.Path() / "exported.kisp";
    testing::internal::CaptureStderr();
    const std::string error = RunError(Fixture("prebuild.romfs"), cache, {}, exported);
    const std::string trace = testing::internal::GetCapturedStderr();
    // The text after the prefix is the cause and depends on the system, so the test asks only that
    // there is some.
    EXPECT_TRUE(error.starts_with("interior-sun cache write failed: ")) << error;
    EXPECT_GT(error.size(), std::string("interior-sun cache write failed: ").size());
    EXPECT_FALSE(fs::exists(exported));
    // The visit lines are written after the workers are done, so a run that ends on a failed store
    // prints none, not even for rooms before it.
    EXPECT_EQ(trace.find("KESTROWE_INTERIOR_SUN"), std::string::npos) << trace;
}

TEST(InteriorSunPrebuild, AFailedExportOverItsOwnTableKeepsTheTable) {
    const vuri_test::TempDir folder;
    const fs::path table = folder.Path() / "table.kisp";
    (void)PrebuildInteriorSun(Fixture("prebuild.romfs"), folder.Path() / "first", {}, table);
    // The bytes are read before the second run, which uses the same file both as its table and as
    // its export.
    const std::vector<std::uint8_t> before = Bytes(table);
    // Replaces the name of the temporary file by a path that cannot be written, whatever the
    // target is. The export then fails before it can touch the table itself.
    const Vuri::TemporaryNamer unwritable = [&folder](const fs::path&) { return folder.Unreachable("table.tmp"); };
    try {
        (void)PrebuildInteriorSun(Fixture("prebuild.romfs"), folder.Path() / "second", table, table, unwritable);
        ADD_FAILURE() << "the export succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot write interior-sun table");
    }
    // Equal bytes show that the old file was neither emptied nor partly written; loading it then
    // shows that it is still a whole table with its two entries.
    EXPECT_EQ(Bytes(table), before);
    EXPECT_EQ(WexorNativeGame::LoadMaskTable(table).entries.size(), 2u);
}

}  // namespace interior_sun_prebuild_test
