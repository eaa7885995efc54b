// The run summary file: its schema, then the HD font runtime's and the gameplay runtime's counters under their keys,
// written only with an output path, and a refused write reported with the file's name and no file left behind.

#include "tools/summary/NativeA32WindowRuntimeSummary.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/ui/render/NativeHdFontRuntime.h"

namespace {

using WexorA32Window::NativeA32WindowSummaryInputs;
using WexorA32Window::WriteNativeA32WindowRuntimeSummary;

class RunSummaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "wexor-summary-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    nlohmann::ordered_json Read(const std::filesystem::path& path) {
        std::ifstream in(path);
        return nlohmann::ordered_json::parse(in);
    }
    std::filesystem::path dir_;
};

TEST_F(RunSummaryTest, TheHdFontCountersAppearUnderTheirKeys) {
    const WexorNativeGame::NativeHdFontRuntime runtime;
    const auto fromRuntime = runtime.SummaryCounters();
    const std::array<std::pair<const char*, std::uint64_t>, 5> counted = {{{"hd_font_style_selections", 3},
                                                                           {"hd_font_native_blits", 200},
                                                                           {"hd_font_atlas_rebuilds", 7},
                                                                           {"hd_font_texture_replacements", 11},
                                                                           {"hd_font_style_choices", 1}}};
    for (const auto& counters : {fromRuntime, counted}) {
        NativeA32WindowSummaryInputs inputs;
        inputs.outputPath = dir_ / "summary.json";
        inputs.hdFontCounters = counters;
        std::string error;
        ASSERT_TRUE(WriteNativeA32WindowRuntimeSummary(inputs, &error)) << error;
        const nlohmann::ordered_json document = Read(inputs.outputPath);
        EXPECT_EQ(document.at("schema"), "wexor_native_a32_vulkan_runtime_v1");
        EXPECT_EQ(document.begin().key(), "schema");
        const nlohmann::ordered_json& summary = document.at("orbin_integrated_ui");
        for (const char* key : {"hd_font_style_selections", "hd_font_native_blits", "hd_font_atlas_rebuilds",
                                "hd_font_texture_replacements", "hd_font_style_choices"}) {
            ASSERT_TRUE(summary.contains(key)) << key;
        }
        for (const auto& [key, value] : counters) {
            if (std::string(key) == "hd_font_style_choices") {
                EXPECT_EQ(summary.at(key), value != 0) << key;
            } else {
                EXPECT_EQ(summary.at(key).get<std::uint64_t>(), value) << key;
            }
        }
        EXPECT_FALSE(std::filesystem::exists(dir_ / "summary.json.tmp"));
    }
}

TEST_F(RunSummaryTest, TheGameplayCountersAndErrorSitAtTheTopLevelOnlyWithTheRuntime) {
    NativeA32WindowSummaryInputs inputs;
    inputs.outputPath = dir_ / "summary.json";
    std::string error;
    ASSERT_TRUE(WriteNativeA32WindowRuntimeSummary(inputs, &error)) << error;
    EXPECT_FALSE(Read(inputs.outputPath).contains("topscreen_tavik_ext_error"));

    const std::array<std::pair<const char*, std::uint64_t>, 2> counters = {
        {{"topscreen_quick_put_aways", 4}, {"topscreen_reticle_hits", 9}}};
    // A file name that is not UTF-8 still gives a readable document.
    const std::string tavikError = "cannot read /data/\xFFtavik.qar";
    inputs.topScreenGameplayCounters = counters;
    inputs.topScreenTavikExtError = &tavikError;
    ASSERT_TRUE(WriteNativeA32WindowRuntimeSummary(inputs, &error)) << error;
    const nlohmann::ordered_json document = Read(inputs.outputPath);
    EXPECT_EQ(document.at("topscreen_quick_put_aways"), 4u);
    EXPECT_EQ(document.at("topscreen_reticle_hits"), 9u);
    EXPECT_EQ(document.at("topscreen_tavik_ext_error"), "cannot read /data/\xEF\xBF\xBDtavik.qar");
    EXPECT_EQ(document.begin().key(), "schema");
}

TEST_F(RunSummaryTest, NoOutputPathWritesNothingAndARefusedWriteNamesTheFile) {
    NativeA32WindowSummaryInputs inputs;
    EXPECT_TRUE(WriteNativeA32WindowRuntimeSummary(inputs));
    EXPECT_TRUE(std::filesystem::is_empty(dir_));

    // The output names a folder: the temporary file is written, the rename refused and the file removed.
    std::filesystem::create_directory(dir_ / "taken");
    std::filesystem::create_directory(dir_ / "taken" / "inside");
    inputs.outputPath = dir_ / "taken";
    std::string error;
    EXPECT_FALSE(WriteNativeA32WindowRuntimeSummary(inputs, &error));
    EXPECT_NE(error.find((dir_ / "taken").string()), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "taken.tmp"));
    // A missing folder is made.
    inputs.outputPath = dir_ / "missing" / "summary.json";
    EXPECT_TRUE(WriteNativeA32WindowRuntimeSummary(inputs, &error)) << error;
    EXPECT_TRUE(std::filesystem::is_regular_file(inputs.outputPath));
    // A folder that cannot be made (its parent is a file) fails and names the summary.
    { std::ofstream(dir_ / "plain") << "x"; }
    inputs.outputPath = dir_ / "plain" / "summary.json";
    EXPECT_FALSE(WriteNativeA32WindowRuntimeSummary(inputs, &error));
    EXPECT_NE(error.find("cannot create the run summary's folder"), std::string::npos) << error;
}

}  // namespace
