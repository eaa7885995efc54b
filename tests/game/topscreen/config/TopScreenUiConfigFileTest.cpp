#include <string>

#include <gtest/gtest.h>

#include "game/topscreen/config/TopScreenUiConfigFile.h"
#include "game/topscreen/WexorUiProfile.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using WexorNativeGame::TopScreenUiConfig;

struct TopScreenCase {
    const char* name;
    std::string text;
    std::string error;  // empty: the file is accepted
};

const TopScreenCase kCases[] = {
    {"v2", R"({"schema": "wexor_topscreen_ui_v2", "hud_scale": 1.5, "items_shortcut_order": []})", ""},
    {"v1", R"({"schema": "wexor_topscreen_ui_v1", "orbin_camera_zoom": 1, "free_camera_speed": 2})", ""},
    {"v1_member_in_v2", R"({"schema": "wexor_topscreen_ui_v2", "orbin_camera_zoom": 1})",
     "unknown TopScreen UI config field: orbin_camera_zoom"},
    {"v2_member_in_v1", R"({"schema": "wexor_topscreen_ui_v1", "rain_3d": true})",
     "unknown TopScreen UI config field: rain_3d"},
    {"other_schema", R"({"schema": "wexor_topscreen_ui_v3"})",
     "TopScreen UI config schema must be wexor_topscreen_ui_v2"},
    {"schema_missing", R"({"hud_scale": 1})", "TopScreen UI config schema is missing"},
    {"schema_not_text", R"({"schema": 2})", "TopScreen UI config schema is missing"},
    {"array_root", R"([])", "TopScreen UI config root must be an object"},
};

void PrintTo(const TopScreenCase& row, std::ostream* out) {
    *out << row.name;
}

class TopScreenFileTest : public testing::TestWithParam<TopScreenCase> {};

TEST_P(TopScreenFileTest, ChecksTheDocumentAndKeepsTheRecord) {
    const TopScreenCase& row = GetParam();
    vuri_test::TempDir folder;
    vuri_test::WriteFile(folder.Path() / "topscreen_ui.json", row.text);
    TopScreenUiConfig config;
    const TopScreenUiConfig before = config;
    std::string error;
    EXPECT_EQ(WexorNativeGame::LoadTopScreenUiConfig(folder.Path() / "topscreen_ui.json", &config, &error),
              row.error.empty());
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(config, before);
}

INSTANTIATE_TEST_SUITE_P(Files, TopScreenFileTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<TopScreenCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(TopScreenUiConfigFile, NullRecordAndMissingFile) {
    vuri_test::TempDir folder;
    std::string error;
    TopScreenUiConfig config;
    EXPECT_FALSE(WexorNativeGame::LoadTopScreenUiConfig(folder.Path() / "none.json", &config, &error));
    EXPECT_EQ(error, "cannot open TopScreen UI config: " + (folder.Path() / "none.json").string());
    // A folder at the path is a clear error, not an escaping stream exception.
    std::filesystem::create_directory(folder.Path() / "folder.json");
    EXPECT_NO_THROW(
        EXPECT_FALSE(WexorNativeGame::LoadTopScreenUiConfig(folder.Path() / "folder.json", &config, &error)));
    EXPECT_EQ(error, "cannot open TopScreen UI config: " + (folder.Path() / "folder.json").string() + " is a folder");
    vuri_test::WriteFile(folder.Path() / "fine.json", R"({"schema": "wexor_topscreen_ui_v2"})");
    EXPECT_FALSE(WexorNativeGame::LoadTopScreenUiConfig(folder.Path() / "fine.json", nullptr, &error));
    EXPECT_EQ(error, "TopScreen UI config output is null");
}

TEST(WexorUiProfile, NamesAreExact) {
    using WexorNativeGame::WexorUiProfile;
    struct Row {
        const char* text;
        bool accepted;
        WexorUiProfile profile;
    };
    const Row rows[] = {{"wexor", true, WexorUiProfile::Wexor},        {"topscreen", true, WexorUiProfile::TopScreen},
                        {"oxbrim", true, WexorUiProfile::Oxbrim},      {"TopScreen", false, WexorUiProfile::Oxbrim},
                        {"topscreen ", false, WexorUiProfile::Oxbrim}, {"", false, WexorUiProfile::Oxbrim}};
    for (const Row& row : rows) {
        WexorUiProfile profile = WexorUiProfile::Oxbrim;
        EXPECT_EQ(WexorNativeGame::ParseWexorUiProfile(row.text, &profile), row.accepted) << row.text;
        EXPECT_EQ(profile, row.profile) << row.text;
        if (row.accepted) {
            EXPECT_STREQ(WexorNativeGame::WexorUiProfileName(profile), row.text);
        }
    }
    EXPECT_FALSE(WexorNativeGame::ParseWexorUiProfile("wexor", nullptr));
    EXPECT_STREQ(WexorNativeGame::WexorUiProfileName(static_cast<WexorUiProfile>(9)), "wexor");
}

}  // namespace
