#include <string>

#include <gtest/gtest.h>

#include "game/input/NativeControlConfigFile.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using WexorNativeGame::LoadNativeControlConfig;
using WexorNativeGame::NativeControlConfig;

struct ControlsCase {
    const char* name;
    std::string text;
    std::string error;  // empty: the file is accepted
};

const ControlsCase kCases[] = {
    {"schema_only", R"({"schema": "wexor_native_controls_v1"})", ""},
    {"known_members", R"({"schema": "wexor_native_controls_v1", "devices": {}, "bindings": {}, "aim": {}})", ""},
    {"other_schema", R"({"schema": "wexor_native_controls_v2"})",
     "native control config schema must be wexor_native_controls_v1"},
    {"schema_missing", R"({"devices": {}})", "native control config schema must be wexor_native_controls_v1"},
    {"array_root", R"([])", "native control config root/output is invalid"},
    {"unknown_members_first_in_byte_order", R"({"zoom": 1, "schema": "wexor_native_controls_v1", "Zoom": 2})",
     "unknown native control config field: Zoom"},
};

void PrintTo(const ControlsCase& row, std::ostream* out) {
    *out << row.name;
}

class ControlsFileTest : public testing::TestWithParam<ControlsCase> {};

TEST_P(ControlsFileTest, ChecksTheDocumentAndKeepsTheRecord) {
    const ControlsCase& row = GetParam();
    vuri_test::TempDir folder;
    vuri_test::WriteFile(folder.Path() / "wexor_controls.json", row.text);
    NativeControlConfig config = WexorNativeGame::NativeControlDefaults();
    config.capture_mouse = false;
    const NativeControlConfig before = config;
    std::string error;
    EXPECT_EQ(LoadNativeControlConfig(folder.Path() / "wexor_controls.json", &config, &error), row.error.empty());
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(config, before);
}

INSTANTIATE_TEST_SUITE_P(Files, ControlsFileTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<ControlsCase>& info) { return std::string(info.param.name); });

TEST(NativeControlConfigFile, UnreadableFilesReportThePathOrTheReader) {
    vuri_test::TempDir folder;
    NativeControlConfig config;
    std::string error;
    EXPECT_FALSE(LoadNativeControlConfig(folder.Path() / "none.json", &config, &error));
    EXPECT_EQ(error, "cannot open native control config: " + (folder.Path() / "none.json").string());

    // A folder at the path is a clear error, not an escaping stream exception.
    std::filesystem::create_directory(folder.Path() / "folder.json");
    EXPECT_NO_THROW(EXPECT_FALSE(LoadNativeControlConfig(folder.Path() / "folder.json", &config, &error)));
    EXPECT_EQ(error, "cannot open native control config: " + (folder.Path() / "folder.json").string() + " is a folder");

    vuri_test::WriteFile(folder.Path() / "broken.json", "{\"schema\": ");
    EXPECT_FALSE(LoadNativeControlConfig(folder.Path() / "broken.json", &config, &error));
    EXPECT_EQ(error.rfind("cannot parse native control config: ", 0), 0u) << error;

    vuri_test::WriteFile(folder.Path() / "fine.json", R"({"schema": "wexor_native_controls_v1"})");
    EXPECT_FALSE(LoadNativeControlConfig(folder.Path() / "fine.json", nullptr, &error));
    EXPECT_EQ(error, "native control config root/output is invalid");
}

}  // namespace
