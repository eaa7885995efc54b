// The interior-sun mask table against tables written by the fixtures' own KISP writer
// (tests/fixtures/romfs/mask_table_builder.py, checksums in Python's integer arithmetic), and its round trip
// through the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/environment/interior_sun/MaskTable.h"
#include "tests/game/environment/interior_sun/support/MaskTableFuzzDriver.h"
#include "tests/vuri/support/TempDir.h"

namespace mask_table_test {

using WexorNativeGame::DecodeMaskTable;
using WexorNativeGame::LoadMaskTable;
using WexorNativeGame::MaskTable;

std::filesystem::path Table(const std::string& name) {
    return std::filesystem::path(WEXOR_SCENE_IMAGE_DIR) / "kisp" / (name + ".kisp");
}

std::vector<std::uint8_t> Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads a table for its error text. The file system's own errors derive from std::runtime_error
// and are returned here as well.
std::string LoadError(const std::filesystem::path& path) {
    try {
        (void)LoadMaskTable(path);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(loaded)";
}

// The same for bytes in memory, so a changed table needs no file.
std::string DecodeError(const std::vector<std::uint8_t>& bytes) {
    try {
        (void)DecodeMaskTable(bytes);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(decoded)";
}

// The expected values come from a JSON file that lies beside each table under the same name.
TEST(MaskTable, LoadsTheWritersTablesWithTheirEntriesAndWords) {
    for (const char* name : {"three_entries", "empty"}) {
        SCOPED_TRACE(name);
        std::ifstream in(std::filesystem::path(WEXOR_SCENE_IMAGE_DIR) / "kisp" / (std::string(name) + ".json"));
        const nlohmann::json expected = nlohmann::json::parse(in);
        const MaskTable table = LoadMaskTable(Table(name));
        ASSERT_EQ(table.entries.size(), expected["entries"].size());
        // The table's entries and the JSON rows are walked in step, so the rows have to be in the
        // table's order, by rising fingerprint. The size check above keeps the iterator within the
        // table.
        auto entry = table.entries.begin();
        for (const nlohmann::json& row : expected["entries"]) {
            // 64-bit values are kept as decimal text in the JSON file and read in base 10, unlike
            // the prebuild manifest's fingerprints, which are hexadecimal.
            EXPECT_EQ(entry->first, std::stoull(row["fingerprint"].get<std::string>()));
            EXPECT_EQ(entry->second.count, row["count"].get<std::uint32_t>());
            EXPECT_EQ(entry->second.boundExceeded, row["bound"].get<std::uint32_t>());
            EXPECT_EQ(entry->second.first, row["first"].get<std::uint64_t>());
            ++entry;
        }
        std::vector<std::uint64_t> masks;
        for (const nlohmann::json& word : expected["masks"]) {
            masks.push_back(std::stoull(word.get<std::string>()));
        }
        EXPECT_EQ(table.masks, masks);
        // The writer's bytes are what this side encodes, checksum included.
        EXPECT_EQ(WexorNativeGame::EncodeMaskTable(table), Bytes(Table(name)));
    }
}

TEST(MaskTable, EachFaultFailsWithItsMessageInTheOrderOfTheChecks) {
    // Where a table has more than one fault, the expected message shows which check comes first:
    // "criterion_2" must fail on its version although its checksum is wrong too.
    const struct {
        const char* table;
        const char* message;
    } cases[] = {
        {"criterion_2", "interior-sun table version differs"},  // its checksum is wrong as well
        {"format_2", "interior-sun table version differs"},
        {"bad_magic", "interior-sun table version differs"},
        {"bad_checksum", "interior-sun table checksum differs"},
        {"size_not_multiple_of_8", "invalid interior-sun table extent"},
        {"entries_past_end", "invalid interior-sun table extent"},
        {"entry_count_huge", "invalid interior-sun table extent"},
        {"entry_equal_fingerprints", "invalid interior-sun table entry"},
        {"entry_falling_fingerprints", "invalid interior-sun table entry"},
        {"entry_flag_2", "invalid interior-sun table entry"},
        {"entry_flagged_count_3", "invalid interior-sun table entry"},
        {"entry_count_500001", "invalid interior-sun table entry"},
        {"entry_first_not_running_sum", "invalid interior-sun table entry"},
        {"one_mask_word_more", "invalid interior-sun table mask count"},
        {"one_mask_word_less", "invalid interior-sun table mask count"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadError(Table(c.table)), c.message) << c.table;
    }
}

TEST(MaskTable, SizesAreCheckedBeforeAnythingIsRead) {
    const vuri_test::TempDir folder;
    const std::filesystem::path small = folder.Path() / "small.kisp";
    std::vector<std::uint8_t> bytes = Bytes(Table("empty"));
    // An empty table is the smallest there is, a 16-byte header and an 8-byte checksum. Without
    // its last byte it has 23 bytes and is too small.
    bytes.pop_back();
    std::ofstream(small, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 23);
    EXPECT_EQ(LoadError(small), "invalid interior-sun table size");
    // Sparse: 256 MiB and 8 bytes that are never read, nor allocated.
    const std::filesystem::path huge = folder.Path() / "huge.kisp";
    std::ofstream(huge, std::ios::binary).put(0);
    // The extra 8 bytes keep the size a multiple of 8, so the upper limit is the reason for the
    // refusal and not the extent check.
    std::filesystem::resize_file(huge, (256ull << 20) + 8);
    EXPECT_EQ(LoadError(huge), "invalid interior-sun table size");
    EXPECT_EQ(DecodeError(std::vector<std::uint8_t>(23)), "invalid interior-sun table size");

    // A missing file fails with the file system's error, which names the path.
    try {
        (void)LoadMaskTable(folder.Path() / "absent.kisp");
        ADD_FAILURE() << "a missing table loaded";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("absent.kisp"), std::string::npos) << e.what();
    }
}

TEST(MaskTable, AFileThatEndsBeforeItsReportedSizeIsAReadFailure) {
    // Attribute files of the kernel's sysfs report a size of a page and hold a few bytes.
    const std::filesystem::path attribute = "/sys/devices/system/cpu/online";
    std::error_code error;
    const std::uint64_t reported = std::filesystem::file_size(attribute, error);
    // The test needs a file that passes the size check and then ends early. It is skipped where
    // the file is absent, reports fewer than 24 bytes, or holds as much as it reports.
    if (error || reported < 24 || Bytes(attribute).size() >= reported) {
        GTEST_SKIP() << "no sysfs attribute file that is shorter than its reported size";
    }
    EXPECT_EQ(LoadError(attribute), "interior-sun table read failed");
}

TEST(MaskTable, EveryChangedByteIsCaughtByTheIdentityOrTheChecksum) {
    const std::vector<std::uint8_t> original = Bytes(Table("three_entries"));
    ASSERT_GT(original.size(), 24u);
    // The loop stops before the last 8 bytes, which are the checksum itself.
    for (std::size_t at = 0; at + 8 < original.size(); ++at) {
        std::vector<std::uint8_t> changed = original;
        // Flipping one bit changes the byte whatever its value, so no round tests an unchanged
        // table.
        changed[at] ^= 0x20;
        // The first 12 bytes are compared before the checksum, so a change there gives the version
        // message. From byte 12 on the checksum message comes first, even where the change would
        // also make an entry invalid.
        EXPECT_EQ(DecodeError(changed),
                  at < 12 ? "interior-sun table version differs" : "interior-sun table checksum differs")
            << "byte " << at;
    }
}

TEST(MaskTable, MadeTablesRoundTripThroughTheFileInFingerprintOrder) {
    const std::vector<std::uint64_t> first = {1, 2, 3};
    const std::vector<std::uint64_t> second = {0xFFFFFFFFFFFFFFFFull};
    // The rows are added as 900, 7, 30 and must come out as 7, 30, 900. Row 7 has no words and
    // stands for a bound mark.
    WexorNativeGame::MaskTableRows rows;
    rows.emplace(900, std::span<const std::uint64_t>(first));
    rows.emplace(7, std::nullopt);
    rows.emplace(30, std::span<const std::uint64_t>(second));
    const MaskTable made = WexorNativeGame::MakeMaskTable(rows);
    const vuri_test::TempDir folder;
    const std::filesystem::path path = folder.Path() / "table.kisp";
    WexorNativeGame::WriteMaskTable(path, made);
    const MaskTable loaded = LoadMaskTable(path);
    ASSERT_EQ(loaded.entries.size(), 3u);
    EXPECT_EQ(loaded.entries.at(7).boundExceeded, 1u);
    EXPECT_EQ(loaded.entries.at(7).count, 0u);
    // An entry's first word is the sum of the counts before it: 7 has none, so 30 starts at 0, and
    // its single word puts 900 at 1.
    EXPECT_EQ(loaded.entries.at(30).first, 0u);
    EXPECT_EQ(loaded.entries.at(900).first, 1u);
    EXPECT_EQ(std::vector<std::uint64_t>(loaded.Masks(loaded.entries.at(900)).begin(),
                                         loaded.Masks(loaded.entries.at(900)).end()),
              first);
    EXPECT_EQ(loaded.masks, (std::vector<std::uint64_t>{0xFFFFFFFFFFFFFFFFull, 1, 2, 3}));
    // A 16-byte header, 24 bytes for each of three entries, 8 for each of four words and the
    // 8-byte checksum: 128 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 16u + 3 * 24 + 4 * 8 + 8);
}

TEST(MaskTable, AFailedWriteKeepsTheOldTable) {
    const vuri_test::TempDir folder;
    const std::filesystem::path path = folder.Path() / "table.kisp";
    std::filesystem::copy_file(Table("three_entries"), path);
    // The temporary file gets a path that cannot be written, so the write fails before the target
    // is replaced.
    const Vuri::TemporaryNamer unwritable = [&folder](const std::filesystem::path&) {
        return folder.Unreachable("table.tmp");
    };
    try {
        WexorNativeGame::WriteMaskTable(path, MaskTable{}, unwritable);
        ADD_FAILURE() << "the write succeeded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot write interior-sun table");
    }
    // The table that failed to be written has no entries, so finding three means that the old file
    // is still in place.
    EXPECT_EQ(LoadMaskTable(path).entries.size(), 3u);
}

TEST(MaskTableFuzz, CorruptedFixtureTablesHoldTheProperty) {
    // The fixed seed gives the same inputs on each run, so the seed table and round in a failure
    // message are enough to find its input again.
    std::mt19937 random(255);
    // Two tables that load and two that are refused, so the changes start on both sides of the
    // checks.
    for (const char* seed : {"three_entries", "empty", "one_mask_word_more", "entry_flagged_count_3"}) {
        const std::vector<std::uint8_t> original = Bytes(Table(seed));
        // The unchanged table has to hold the property first; otherwise the failures of its
        // corrupted copies would say little.
        ASSERT_EQ(mask_table_fuzz::RunMaskTableFuzzInput(original.data(), original.size()), "") << seed;
        for (int round = 0; round < 200; ++round) {
            std::vector<std::uint8_t> input = original;
            // Every tenth round cuts the table to a random length from 0 up to its full size; the
            // one added to the size makes the full length possible. The other rounds overwrite one
            // byte, which may by chance keep its value.
            if (round % 10 == 9) {
                input.resize(random() % (input.size() + 1));
            } else {
                input[random() % input.size()] = static_cast<std::uint8_t>(random());
            }
            EXPECT_EQ(mask_table_fuzz::RunMaskTableFuzzInput(input.data(), input.size()), "") << seed << " " << round;
        }
    }
}

}  // namespace mask_table_test
