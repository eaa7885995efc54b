// The path a stored block really takes: written into the engine configuration file, read back by a new
// configuration object, decoded.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "tests/frelk/wexor/settings/support/SettingsDocuments.h"
#include "tests/vuri/support/TempDir.h"
#include "vuri/config/Config.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// Sends a block through a real file. The block is returned by value, so it is copied before the
// configuration and the temporary folder go away.
json StoreAndReload(const json& block) {
    vuri_test::TempDir folder;
    const std::string path = folder.File("settings.json");
    {
        // The writing object is destroyed before the file is opened again, so the result can come
        // only from disk and not from its memory.
        Vuri::Config config(path);
        EXPECT_TRUE(config.SetBlock("Graphics", block));
    }
    Vuri::Config reloaded(path);
    return reloaded.GetNestedJson().at("Graphics");
}

TEST(GraphicsSettingsConfigTest, StoredDefaultBlockReadsBackUnchanged) {
    const json stored = StoreAndReload(SerializeGraphicsSettings(GraphicsSettings{}));
    // The configuration keeps no empty arrays: they come back as null.
    EXPECT_TRUE(stored.at("Grass").at("Sources").is_null());
    EXPECT_TRUE(stored.at("Effects").at("Reflections").at("Materials").is_null());

    // The nulls are accepted as empty lists: no issue and no change, otherwise a plain save and
    // load would already look like a repair.
    const GraphicsSettingsLoadResult result = DeserializeGraphicsSettings(stored, GraphicsSettings{});
    EXPECT_EQ(Testing::IssueLines(result.Issues), std::vector<std::string>{});
    EXPECT_FALSE(result.Changed);
    EXPECT_EQ(SerializeGraphicsSettings(result.Settings).dump(), SerializeGraphicsSettings(GraphicsSettings{}).dump());
}

TEST(GraphicsSettingsConfigTest, StoredRulesReadBackUnchanged) {
    json block = Testing::CurrentGraphicsDocument();
    // The braces make an array holding one object with just a rule id; the decoder fills in the
    // rest of the rule.
    block["Grass"]["Sources"] = {{{"RuleId", 1}}};
    GraphicsSettings settings = DeserializeGraphicsSettingsFields(block, GraphicsSettings{}).Settings;
    // Rectangles and target are set on the decoded rule, so their JSON form comes from the writer
    // and the test repeats none of it.
    settings.Grass.Sources.at(0).ActiveRects = {{0.0f, 0.0f, 0.5f, 0.5f}};
    settings.Grass.Sources.at(0).Target = {"tex", 0xfeedu, 32, 32, 7};
    const json written = SerializeGraphicsSettings(settings);

    // The base is a default one without this rule, so the rule has to come from the file.
    const GraphicsSettingsLoadResult result = DeserializeGraphicsSettings(StoreAndReload(written), GraphicsSettings{});
    EXPECT_EQ(Testing::IssueLines(result.Issues), std::vector<std::string>{});
    EXPECT_FALSE(result.Changed);
    EXPECT_EQ(SerializeGraphicsSettings(result.Settings).dump(), written.dump());
}

}  // namespace
}  // namespace Frelk::Wexor
