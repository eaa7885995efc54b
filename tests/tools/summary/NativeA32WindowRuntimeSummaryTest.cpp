// The run summary file: its schema, then the HD font runtime's and the gameplay runtime's counters under their keys,
// the texture override pack's state and the override runtime's section, written only with an output path,
// and a refused write reported with the file's name and no file left behind.

#include "tools/summary/NativeA32WindowRuntimeSummary.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "runtime/guest/memory/NativeA32Memory.h"
#include "runtime/pica/decoding/WexorPicaTextureState.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"

namespace {

using WexorA32Window::NativeA32WindowSummaryInputs;
using WexorA32Window::WriteNativeA32WindowRuntimeSummary;

// FNV-1a-64 of the bytes "foobar!?", computed with Python.
constexpr std::uint64_t kFoobarHash = 0x745fb6eb4ecb1fdcull;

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

TEST_F(RunSummaryTest, TheTextureOverrideSectionIsNullWithoutItsRuntimeAndListsItsTargetsInAddressOrder) {
    NativeA32WindowSummaryInputs inputs;
    inputs.outputPath = dir_ / "summary.json";
    std::string error;
    ASSERT_TRUE(WriteNativeA32WindowRuntimeSummary(inputs, &error)) << error;
    {
        const nlohmann::ordered_json ui = Read(inputs.outputPath).at("orbin_integrated_ui");
        EXPECT_EQ(ui.at("topscreen_texture_override_pack_loaded"), false);
        EXPECT_TRUE(ui.at("topscreen_texture_override_pica").is_null());
    }

    WexorNativeGame::NativeA32Memory memory;
    const WexorNativeGame::WexorPicaPhysicalMemoryView view(memory, {});
    WexorNativeGame::TopScreenTextureOverridePack pack;
    WexorNativeGame::TopScreenTextureOverrideRuntime runtime(pack, view);
    inputs.textureOverridePackLoaded = true;
    inputs.textureOverrideRuntime = &runtime;
    ASSERT_TRUE(WriteNativeA32WindowRuntimeSummary(inputs, &error)) << error;
    {
        const nlohmann::ordered_json ui = Read(inputs.outputPath).at("orbin_integrated_ui");
        EXPECT_EQ(ui.at("topscreen_texture_override_pack_loaded"), true);
        const nlohmann::ordered_json& pica = ui.at("topscreen_texture_override_pica");
        ASSERT_TRUE(pica.is_object());
        EXPECT_EQ(pica.at("targets"), nlohmann::ordered_json::array()) << "a pack that never bound a target";
    }

    // Bound in descending order, written ascending; one payload seen with no entry in the pack.
    runtime.Bind(0x18200000, 0x08200000, 4, "wexor/native/pause_shared/item_page");
    runtime.Bind(0x18100000, 0x08100000, 8, "wexor/native/pause_shared/pause_top_page");
    runtime.Bind(0x18100000, 0x08100000, 8, "wexor/native/pause_shared/item_icons");
    WexorNativeGame::WexorPicaTextureState texture;
    texture.physical_address = 0x18100000;
    texture.width = 4;
    texture.height = 2;
    texture.format = WexorNativeGame::WexorPicaTextureFormat::Rgba8;
    std::vector<std::uint8_t> bytes{'f', 'o', 'o', 'b', 'a', 'r', '!', '?'};
    runtime.Transform(texture, bytes);
    const WexorNativeGame::WexorNativeUiLifecycleBridge bridge(memory);
    runtime.Observe(bridge);  // an empty memory: no texture is found
    ASSERT_TRUE(WriteNativeA32WindowRuntimeSummary(inputs, &error)) << error;
    const nlohmann::ordered_json pica =
        Read(inputs.outputPath).at("orbin_integrated_ui").at("topscreen_texture_override_pica");
    std::vector<std::string> keys;
    for (const auto& item : pica.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"observe_calls", "identities_observed", "target_bindings",
                                              "payload_checks", "applied", "already_applied", "no_match", "targets"}));
    EXPECT_EQ(pica.at("observe_calls"), 1u);
    EXPECT_EQ(pica.at("identities_observed"), 0u);
    EXPECT_EQ(pica.at("target_bindings"), 2u);
    EXPECT_EQ(pica.at("payload_checks"), 1u);
    EXPECT_EQ(pica.at("applied"), 0u);
    EXPECT_EQ(pica.at("already_applied"), 0u);
    EXPECT_EQ(pica.at("no_match"), 1u);
    const nlohmann::ordered_json& targets = pica.at("targets");
    ASSERT_EQ(targets.size(), 2u);
    std::vector<std::string> targetKeys;
    for (const auto& item : targets[0].items())
        targetKeys.push_back(item.key());
    EXPECT_EQ(targetKeys,
              (std::vector<std::string>{"physical_address", "guest_surface_address", "byte_count", "semantic_names",
                                        "last_width", "last_height", "last_format", "last_payload_hash",
                                        "payload_checks", "applied", "already_applied", "no_match"}));
    EXPECT_EQ(targets[0].at("physical_address"), 0x18100000u);
    EXPECT_EQ(targets[0].at("guest_surface_address"), 0x08100000u);
    EXPECT_EQ(targets[0].at("byte_count"), 8u);
    EXPECT_EQ(targets[0].at("semantic_names"),
              nlohmann::ordered_json::array(
                  {"wexor/native/pause_shared/pause_top_page", "wexor/native/pause_shared/item_icons"}));
    EXPECT_EQ(targets[0].at("last_width"), 4u);
    EXPECT_EQ(targets[0].at("last_height"), 2u);
    EXPECT_EQ(targets[0].at("last_format"), static_cast<std::uint32_t>(WexorNativeGame::WexorPicaTextureFormat::Rgba8));
    // A 64-bit hash above the signed range is written as an unsigned integer.
    EXPECT_EQ(targets[0].at("last_payload_hash").get<std::uint64_t>(), kFoobarHash);
    EXPECT_EQ(targets[0].at("payload_checks"), 1u);
    EXPECT_EQ(targets[0].at("no_match"), 1u);
    EXPECT_EQ(targets[1].at("physical_address"), 0x18200000u);
    EXPECT_EQ(targets[1].at("semantic_names"), nlohmann::ordered_json::array({"wexor/native/pause_shared/item_page"}));
    EXPECT_EQ(targets[1].at("payload_checks"), 0u);
}

}  // namespace
