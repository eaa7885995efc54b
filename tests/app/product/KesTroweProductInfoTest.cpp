/*
 * Checks the JSON document that describes the product, both as raw text and as parsed values. One
 * helper captures the writer's output in a string and another parses it, so layout tests work on
 * the text and content tests on the document. The default graphics configuration is compared with
 * the Enhanced preset and the title's grass rules, which are fetched separately as the reference.
 * The last two tests cover the flag for a loaded title module; each needs its own process, and a
 * module has to be configured before the document is first written.
 */
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/launch/ProductIdentity.h"
#include "app/product/KesTroweProductInfo.h"
#include "app/product/TitleGrassRuleDefaults.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"
#include "runtime/guest/module/TitleModuleLoader.h"
#include "tests/support/Isolated.h"

namespace {

using Frelk::Wexor::GraphicsSettings;

GraphicsSettings Enhanced() {
    return Frelk::Wexor::GraphicsSettingsService::Preset(Frelk::Wexor::GraphicsPreset::Enhanced);
}

std::string WrittenText() {
    std::ostringstream out;
    WexorNativeGame::WriteKesTroweProductInfo(out);
    return out.str();
}

// Malformed output makes parse throw, which fails the calling test.
nlohmann::json Written() {
    return nlohmann::json::parse(WrittenText());
}

TEST(KesTroweProductInfo, WritesSortedKeysIndentedByTwo) {
    const std::string text = WrittenText();
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // application_id must come first, indented by two spaces.
    EXPECT_EQ(text.rfind("{\n  \"application_id\": ", 0), 0u);
    // The match includes the closing brace, so this key must be the last one, with no comma after
    // it.
    EXPECT_NE(text.find("\n  \"whole_aot_plugin_abi\": 2\n}\n"), std::string::npos);

    const nlohmann::json document = nlohmann::json::parse(text);
    // Parsing into nlohmann::json sorts object keys by itself, so this list proves the exact set
    // of names; the text checks above pin the first and the last.
    std::vector<std::string> keys;
    for (const auto& [key, value] : document.items()) {
        keys.push_back(key);
    }
    const std::vector<std::string> expected = {
        "application_id", "application_name",     "capabilities", "default_config", "default_ui_profile",
        "format",         "private_title_loaded", "runtime",      "source_commit",  "whole_aot_plugin_abi"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(document["application_id"], WexorNativeGame::kProductApplicationId);
    EXPECT_EQ(document["application_name"], "Velloru SolVane");
    EXPECT_EQ(document["capabilities"], nlohmann::json({{"developer_tools", false},
                                                        {"experimental_global_illumination", false},
                                                        {"f1", true},
                                                        {"nri", true},
                                                        {"topscreen", true}}));
    EXPECT_EQ(document["default_ui_profile"], "topscreen");
    EXPECT_EQ(document["format"], "kestrowe_product_info_v1");
    EXPECT_EQ(document["runtime"], "wexor_native_game");
    // The value depends on whether this process finds a title module, so just the type is checked
    // here.
    EXPECT_TRUE(document["private_title_loaded"].is_boolean());

    const std::string commit = document["source_commit"];
    // The commit must be a full hash of 40 lowercase hex digits; a shortened hash or a word in its
    // place fails.
    EXPECT_EQ(commit.size(), 40u);
    EXPECT_EQ(commit.find_first_not_of("0123456789abcdef"), std::string::npos) << commit;
}

// The published configuration is the Enhanced preset with the title's grass rules at 1280 x 720, however
// large the preset's own output is.
TEST(KesTroweProductInfo, DefaultConfigCarriesTheTitleGrassAtOutput1280x720) {
    // The input size differs from the published one, so the equality below holds only if 1920 x
    // 1080 is replaced by 1280 x 720.
    GraphicsSettings large = Enhanced();
    large.Output.Width = 1920;
    large.Output.Height = 1080;
    const nlohmann::json written = Written()["default_config"];
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(WexorNativeGame::KesTroweDefaultGraphicsConfig(large), written);

    const nlohmann::json& graphics = written["Graphics"];
    EXPECT_EQ(graphics["Output"]["Width"], 1280);
    EXPECT_EQ(graphics["Output"]["Height"], 720);
    EXPECT_EQ(graphics["Preset"], "Enhanced");
    EXPECT_EQ(graphics["GrassSavedPreset"], graphics["Grass"]);

    // The title's rule list replaced the preset's whole, and decoding kept every rule.
    const nlohmann::json rules = WexorNativeGame::WexorTitleGrassRuleDefaults()["Sources"];
    // The sizes must agree before the loop indexes both lists, hence ASSERT rather than EXPECT.
    ASSERT_EQ(graphics["Grass"]["Sources"].size(), rules.size());
    for (std::size_t index = 0; index < rules.size(); ++index) {
        EXPECT_EQ(graphics["Grass"]["Sources"][index]["RuleId"], rules[index]["RuleId"]);
        EXPECT_EQ(graphics["Grass"]["Sources"][index]["Target"]["Rgba8Hash"], rules[index]["Target"]["Rgba8Hash"]);
        EXPECT_EQ(graphics["Grass"]["Sources"][index]["InputWhite"], rules[index]["InputWhite"]);
    }
    // The rest of the grass block and every other option are the preset's own.
    nlohmann::json preset = Frelk::Wexor::SerializeGraphicsSettings(Enhanced());
    // A copy is needed because graphics is a const reference into the written document and keys
    // are erased below. Generation is compared first, while the Grass block is still there.
    nlohmann::json published = graphics;
    EXPECT_EQ(published["Grass"]["Generation"], preset["Grass"]["Generation"]);
    // These three blocks are meant to differ from the preset; once they are removed from both
    // sides, the remainder must be identical.
    for (const char* key : {"Grass", "GrassSavedPreset", "Output"}) {
        preset.erase(key);
        published.erase(key);
    }
    EXPECT_EQ(published, preset);
}

// The title module is looked for once per process, so each answer runs in its own CTest entry.
TEST(KesTroweProductInfoModule, WithoutTitleModule) {
    WEXOR_REQUIRE_ISOLATED("product_info.without_title_module");
    // No module is selected, and none lies beside the test program.
    EXPECT_EQ(Written()["private_title_loaded"], false);
}

TEST(KesTroweProductInfoModule, WithTitleModule) {
    WEXOR_REQUIRE_ISOLATED("product_info.with_title_module");
    // The CTest entry has to supply the module path in this variable. Stopping on null keeps a
    // null pointer from reaching the configure call.
    const char* module = std::getenv("WEXOR_TITLE_MODULE");
    ASSERT_NE(module, nullptr);
    // This must come before Written(), because the single lookup would otherwise settle on an
    // answer without this module.
    WexorNativeGame::ConfigureTitlePlugin(module);
    EXPECT_EQ(Written()["private_title_loaded"], true);
}

}  // namespace
