/*
 * Runs DetectGameLanguages over RomFS images on disk and compares the language list, or the exact
 * error text, with what is expected. The table-driven test reads whole images with offset and size
 * zero, while the later tests pass byte ranges at, beyond and inside the file's ends. Refusals
 * arrive as std::runtime_error, which DetectionError turns into a string so that range checks fit
 * on one line. The last test reads the boot package both whole and through the range its manifest
 * records. The image and package folders come from macros that must be defined at compile time.
 */
#include <fstream>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/language/GameLanguageDetection.h"

namespace {

namespace fs = std::filesystem;
using WexorNativeGame::DetectGameLanguages;
using WexorNativeGame::GameLanguage;

fs::path Image(const std::string& name) {
    return fs::path(WEXOR_LANGUAGE_IMAGE_DIR) / (name + ".romfs");
}

// A match needs the code, the label and the system id to agree, not just the language code.
const GameLanguage kEnglish{"en", "English", 1};

struct DetectionCase {
    const char* image;
    std::vector<GameLanguage> languages;  // expected, when `error` is null
    const char* error = nullptr;
};

// Test names, not bytes, in the test list.
void PrintTo(const DetectionCase& row, std::ostream* out) {
    *out << row.image;
}

// A language that lacks a part is left out of the list and does not fail the image; the "No
// complete" error is for an image where none is left. Rows without a third value leave the error
// null and so expect success.
const DetectionCase kCases[] = {
    {"english_us_and_eu", {kEnglish}},
    {"english_without_ivfc", {kEnglish}},
    {"german_without_file_select", {kEnglish}},
    {"graphics_without_messages", {}, "No complete WEXOR menu/message language found in RomFS"},
    {"level3_header_length", {}, "Invalid RomFS Level-3 header"},
    {"truncated_header", {}, "Truncated language metadata"},
    {"metadata_outside", {}, "RomFS language metadata outside image"},
    {"odd_name_length", {}, "Invalid RomFS name extent"},
    {"payload_outside", {}, "RomFS language payload outside image"},
    {"qm_truncated", {}, "Truncated QM language table"},
    {"qm_wrong_version", {}, "Invalid QM language table"},
    {"qm_no_entries", {}, "Invalid QM language table"},
    {"qm_table_past_file", {}, "Invalid QM language table"},
    {"qm_text_in_table", {}, "QM language payload outside file"},
    {"qm_text_past_file", {}, "QM language payload outside file"},
    {"qm_offset_without_length", {}, "QM language payload outside file"},
};

class DetectionTableTest : public testing::TestWithParam<DetectionCase> {};

TEST_P(DetectionTableTest, FindsCompleteLanguagesOrRefuses) {
    const DetectionCase& row = GetParam();
    if (row.error == nullptr) {
        EXPECT_EQ(DetectGameLanguages(Image(row.image), 0, 0), row.languages);
        return;
    }
    try {
        DetectGameLanguages(Image(row.image), 0, 0);
        // Reached only when detection returns normally. An exception of another type passes the
        // handler below and is reported by GoogleTest as a failure.
        FAIL() << "no error, expected: " << row.error;
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), row.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Images, DetectionTableTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<DetectionCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and wants them unique, so the image names must keep to that.
                             return std::string(info.param.image);
                         });

// An empty result means nothing was thrown, so an expected message never matches a call that
// succeeded.
std::string DetectionError(const fs::path& image, unsigned long long offset, unsigned long long size) {
    try {
        DetectGameLanguages(image, offset, size);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(GameLanguageDetection, RomFsRangeLiesInsideTheFile) {
    const fs::path image = Image("english_us_and_eu");
    const unsigned long long fileSize = fs::file_size(image);
    EXPECT_EQ(DetectionError(image, fileSize + 1, 0), "RomFS offset outside file");
    EXPECT_EQ(DetectionError(image, 0, fileSize + 1), "RomFS size outside file");
    // The size alone would fit, but starting at 16 the range ends 16 bytes past the file.
    EXPECT_EQ(DetectionError(image, 16, fileSize), "RomFS size outside file");
    // Sizes near 2^64 must not wrap around the file's end.
    EXPECT_EQ(DetectionError(image, 16, ~0ull), "RomFS size outside file");
    EXPECT_EQ(DetectionError(image, ~0ull, 1), "RomFS offset outside file");
    // The offset at the very end leaves an empty RomFS, too short for its header.
    EXPECT_EQ(DetectionError(image, fileSize, 0), "Truncated language metadata");
    // A RomFS cut before its file data cannot hold the files' payloads.
    EXPECT_EQ(DetectionError(image, 0, fileSize - 64), "RomFS language payload outside image");
    EXPECT_EQ(DetectionError(fs::path(WEXOR_LANGUAGE_IMAGE_DIR) / "absent.romfs", 0, 0),
              "Cannot read RomFS language metadata");
}

TEST(GameLanguageDetection, RomFsCanStartInsideALargerFile) {
    const fs::path source = Image("english_without_ivfc");
    std::ifstream in(source, std::ios::binary);
    const std::string level3{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const fs::path wrapped = fs::path(testing::TempDir()) / "language_wrapped.romfs";
    {
        // The inner scope closes the stream, so all bytes are on disk before detection opens the
        // file.
        std::ofstream out(wrapped, std::ios::binary | std::ios::trunc);
        // Filler on both sides makes a reader that counts from the file's start, or runs on past
        // the range, meet bytes that are not RomFS.
        out << std::string(100, 'x') << level3 << std::string(50, 'y');
    }
    EXPECT_EQ(DetectGameLanguages(wrapped, 100, level3.size()), std::vector<GameLanguage>{kEnglish});
    // The check above is an EXPECT, so a mismatch still reaches this clean-up.
    fs::remove(wrapped);
}

// The boot package's RomFS is the image later start-ups read: English must come out of it.
TEST(GameLanguageDetection, BootPackageOffersEnglish) {
    const fs::path package(WEXOR_BOOT_PACKAGE_DIR);
    EXPECT_EQ(DetectGameLanguages(package / "romfs.bin", 0, 0), std::vector<GameLanguage>{kEnglish});

    std::ifstream manifestStream(package / "manifest.json");
    const nlohmann::json manifest = nlohmann::json::parse(manifestStream);
    // The manifest is const, so both keys must be present: operator[] cannot add a missing one.
    const unsigned long long serviceOffset = manifest["source"]["romfs_service_offset"];
    const unsigned long long serviceSize = manifest["source"]["romfs_service_size"];
    // The recorded range must give the same list as reading the whole file with zeros.
    EXPECT_EQ(DetectGameLanguages(package / "romfs.bin", serviceOffset, serviceSize),
              std::vector<GameLanguage>{kEnglish});
}

}  // namespace
