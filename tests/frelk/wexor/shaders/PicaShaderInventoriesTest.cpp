// The two inventories of a run: what an observation records, when Finish refuses, and the documents
// they write (checked by the Python checker and, for the pipelines, read back by the manifest reader).
#include "frelk/wexor/shaders/PicaShaderInventories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/frelk/wexor/shaders/support/PipelineManifestFixtures.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Stage = PicaAotShaderStage;

// One ASCII text serves several stages and versions, so entries that share it can differ only by
// stage.
constexpr const char* kText = "#version 450\nvoid main() {}\n";

// One object goes through off, collecting, written and cleared in turn, so each step relies on the
// state the one before it left behind.
TEST(PicaEffectiveShaderInventory, ObservationsAreCountedPerStageAndText) {
    vuri_test::TempDir dir;
    PicaEffectiveShaderInventory inventory;
    std::string error;
    // An empty path is refused before anything else happens, and the inventory stays off rather
    // than collecting entries with nowhere to go.
    EXPECT_FALSE(inventory.Configure("", &error));
    EXPECT_EQ(error, "effective shader inventory path is empty");
    EXPECT_FALSE(inventory.Enabled());
    EXPECT_FALSE(inventory.Finish(&error)) << "off: nothing to finish";
    inventory.Observe(Stage::Vertex, kText, 3, 1, 1, 1);
    EXPECT_EQ(inventory.EntryCount(), 0u) << "off: nothing observed";

    // The folder "deep" is not created here, so the write succeeds only if the inventory creates
    // missing parent folders itself.
    const std::filesystem::path path = dir.Path() / "deep" / "inventory.json";
    ASSERT_TRUE(inventory.Configure(path, &error));
    EXPECT_TRUE(inventory.Enabled());
    EXPECT_EQ(inventory.Path(), path);
    // Refusing for lack of entries is not final: the inventory goes on collecting and the same
    // object is finished successfully further down.
    EXPECT_FALSE(inventory.Finish(&error));
    EXPECT_EQ(error, "effective shader inventory is empty");
    // Version 0 is passed on purpose. If this call reached the schema check, the Finish below
    // would refuse, as it does for the row "0 first" in the next test.
    inventory.Observe(Stage::Fragment, "", 0, 1, 1, 1);  // an empty text: not even the schema state changes
    // A pipeline id or shader key of 0 means none, so it is counted but not listed. A settings
    // revision of 0 is a real value and is listed. Together with the next line this gives two
    // observations, ids {0xff}, keys {0x10} and revisions {0}.
    inventory.Observe(Stage::Fragment, kText, 3, 0, 0, 0);
    inventory.Observe(Stage::Fragment, kText, 3, 255, 0x10, 0);
    // The same text under another stage is an entry of its own, yet its source_id equals that of
    // the fragment entry, because the id depends on the text alone.
    inventory.Observe(Stage::NriFragment, kText, 3, 7, 8, 9);
    // Two bytes above 0x7F check that a non-ASCII source passes through the JSON writer and the
    // Python checker.
    inventory.Observe(Stage::Vertex, "void main() { /* non-ASCII: \xC3\xA9 */ }\n", 3, 1, 2, 3);
    // Five calls since Configure: the empty text is dropped and the two fragment calls merge,
    // which leaves three.
    EXPECT_EQ(inventory.EntryCount(), 3u);
    ASSERT_TRUE(inventory.Finish(&error)) << error;
    // A successful Finish switches collecting off but keeps the entries, so EntryCount still
    // answers 3 below.
    EXPECT_FALSE(inventory.Enabled());
    EXPECT_EQ(Testing::CheckDocumentWithPython(path), 0);

    const json document = Testing::ReadJson(path);
    EXPECT_EQ(document["format"], "wexor_pica_effective_shader_inventory_v1");
    EXPECT_EQ(document["descriptor_schema_version"], 3);
    EXPECT_EQ(document["shader_count"], 3);
    const json& shaders = document["shaders"];
    // The document is ordered by stage and not by time of observation: the vertex text was
    // observed last and comes first.
    EXPECT_EQ(shaders[0]["stage"], "vertex");
    EXPECT_EQ(shaders[1]["stage"], "fragment");
    EXPECT_EQ(shaders[2]["stage"], "nri_fragment");
    EXPECT_EQ(shaders[1]["observation_count"], 2);
    // Ids are written as text with sixteen hex digits, so 255 becomes 0x00000000000000ff.
    EXPECT_EQ(shaders[1]["canonical_pipeline_ids"], json::array({"0x00000000000000ff"}));
    EXPECT_EQ(shaders[1]["effective_shader_keys"], json::array({"0x0000000000000010"}));
    EXPECT_EQ(shaders[1]["settings_revisions"], json::array({0}));
    EXPECT_EQ(shaders[1]["source"], kText);
    EXPECT_EQ(shaders[2]["source_id"], shaders[1]["source_id"]);

    // Written: observations change nothing and a second Finish leaves the file alone.
    inventory.Observe(Stage::Vertex, "another", 3, 1, 1, 1);
    EXPECT_EQ(inventory.EntryCount(), 3u);
    // With the file gone, a second write could not go unnoticed: the path would exist again after
    // Finish.
    std::filesystem::remove(path);
    EXPECT_TRUE(inventory.Finish(&error));
    EXPECT_FALSE(std::filesystem::exists(path));
    inventory.Clear();
    EXPECT_TRUE(inventory.Path().empty());
    EXPECT_EQ(inventory.EntryCount(), 0u);
}

// A single bad version spoils the whole run, wherever it stands in the order. In {3, 3, 0} two
// good observations do not outweigh the last, and in {0, 3} the later 3 does not repair the 0.
TEST(PicaEffectiveShaderInventory, SchemaVersionsMustAgreeAndBeSet) {
    vuri_test::TempDir dir;
    const struct {
        const char* name;
        std::vector<std::uint32_t> versions;
        bool writable;
    } cases[] = {
        {"3, 3", {3, 3}, true},
        {"3, 3, 0", {3, 3, 0}, false},
        {"0 first", {0, 3}, false},
        {"3 then 4", {3, 4}, false},
    };
    for (const auto& row : cases) {
        // A new inventory for each row, since a schema conflict stays with the object that met it.
        PicaEffectiveShaderInventory inventory;
        std::string error;
        ASSERT_TRUE(inventory.Configure(dir.Path() / "schema.json", &error));
        for (const std::uint32_t version : row.versions) {
            // Text and stage stay the same, so the version is the only thing that can decide the
            // outcome.
            inventory.Observe(Stage::Vertex, kText, version, 0, 0, 0);
        }
        EXPECT_EQ(inventory.Finish(&error), row.writable) << row.name;
        if (!row.writable) {
            EXPECT_EQ(error, "effective shader inventory descriptor schema is invalid") << row.name;
        }
    }
}

TEST(PicaEffectiveShaderInventory, AFailedPublishKeepsCollectingAndCanBeRetried) {
    vuri_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "inventory.json";
    std::filesystem::create_directory(path);  // the rename cannot replace a folder
    PicaEffectiveShaderInventory inventory;
    std::string error;
    ASSERT_TRUE(inventory.Configure(path, &error));
    inventory.Observe(Stage::Vertex, kText, 3, 0, 0, 0);
    EXPECT_FALSE(inventory.Finish(&error));
    // rfind with position 0 tests for a prefix; the rest of the message is left open because it
    // comes from the failed publish.
    EXPECT_EQ(error.rfind("could not publish effective shader inventory: ", 0), 0u) << error;
    EXPECT_TRUE(inventory.Enabled());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    // Observed after the failure and merged with the entry from before it. The count of 2 at the
    // end shows that the failed attempt neither lost nor doubled anything.
    inventory.Observe(Stage::Vertex, kText, 3, 0, 0, 0);
    // remove takes away only an empty folder, so this also fails if the attempt left something
    // inside it.
    std::filesystem::remove(path);
    ASSERT_TRUE(inventory.Finish(&error)) << error;
    EXPECT_EQ(Testing::ReadJson(path)["shaders"][0]["observation_count"], 2);
}

// Entries are read back through PicaGraphicsPipelineManifest, so the writer and the reader have to
// agree on the format as well as on the merged values.
TEST(PicaGraphicsPipelineInventory, ObservationsMergeByStructuralId) {
    vuri_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "pipelines.json";
    PicaGraphicsPipelineInventory inventory;
    std::string error;
    EXPECT_FALSE(inventory.Configure("", &error));
    EXPECT_EQ(error, "PICA pipeline inventory path is empty");
    ASSERT_TRUE(inventory.Configure(path, &error));
    inventory.Observe(PicaGraphicsPipelineManifestEntry{}, 1, 1);  // invalid: dropped without a flag
    EXPECT_FALSE(inventory.Finish(&error));
    EXPECT_EQ(error, "PICA pipeline inventory is empty");

    const PicaGraphicsPipelineManifestEntry entry = Testing::ValidPipelineEntry();
    // These three calls share one structure and become one entry: count 3, pipeline ids {7}
    // because 0 is not kept, and revisions {1, 2}.
    inventory.Observe(entry, 7, 1);
    inventory.Observe(entry, 0, 1);
    inventory.Observe(entry, 7, 2);
    inventory.Observe(Testing::InstrumentedPipelineEntry(), 0, 0);
    EXPECT_EQ(inventory.EntryCount(), 2u);
    ASSERT_TRUE(inventory.Finish(&error)) << error;
    EXPECT_FALSE(inventory.Enabled());
    EXPECT_EQ(Testing::CheckDocumentWithPython(path), 0);

    PicaGraphicsPipelineManifest manifest;
    ASSERT_TRUE(manifest.Load(path, &error)) << error;
    bool found = false;
    // The order of the entries is not assumed, so they are matched by structure; the found flag
    // makes sure that the merged one was really seen.
    for (const auto& loaded : manifest.Entries()) {
        if (loaded.StructurallyEquivalent(entry)) {
            found = true;
            EXPECT_EQ(loaded.observation_count, 3u);
            EXPECT_EQ(loaded.canonical_pipeline_ids, (std::set<std::uint64_t>{7}));
            EXPECT_EQ(loaded.settings_revisions, (std::set<std::uint64_t>{1, 2}));
        } else {
            // The inventory counts one observation and adds its ids to what the entry carried.
            EXPECT_EQ(loaded.observation_count, 1u);
            // The observation passed 0 as its pipeline id, so both ids come from the fixture
            // entry.
            EXPECT_EQ(loaded.canonical_pipeline_ids, (std::set<std::uint64_t>{9, 0xFFFFFFFFFFFFFFFFull}));
        }
    }
    EXPECT_TRUE(found);

    // Taken before the late observation, so that a rewrite with other contents would show.
    const std::string text = Testing::ReadText(path);
    inventory.Observe(Testing::ValidPipelineEntry(0x9999), 1, 1);
    EXPECT_EQ(inventory.EntryCount(), 2u);
    EXPECT_TRUE(inventory.Finish(&error)) << "a second Finish writes nothing";
    EXPECT_EQ(Testing::ReadText(path), text);
}

// The first entry stays and the conflicting one is not stored, but the conflict itself is kept:
// Finish refuses even though what remains would be valid alone.
TEST(PicaGraphicsPipelineInventory, ConflictsAreRememberedAndRefuseTheWrite) {
    vuri_test::TempDir dir;
    PicaGraphicsPipelineManifestEntry later = Testing::ValidPipelineEntry(0x4444);
    later.descriptor_schema_version = 5;
    PicaGraphicsPipelineManifestEntry fog = Testing::ValidPipelineEntry();
    // fog and outline start from the same fixture and differ only in the guide they write, so the
    // structural id is the same while the structures are not.
    fog.shader_outputs.writes_fog_guide = 1;
    PicaGraphicsPipelineManifestEntry outline = Testing::ValidPipelineEntry();
    outline.shader_outputs.writes_outline_geometry_guide = 1;
    const struct {
        const char* name;
        std::vector<PicaGraphicsPipelineManifestEntry> observed;
        std::size_t kept;
    } cases[] = {
        {"schema 4 then 5",
         {[] {
              // The version is set explicitly, so the row does not depend on the one the fixture
              // carries.
              auto e = Testing::ValidPipelineEntry();
              e.descriptor_schema_version = 4;
              return e;
          }(),
          later},
         1},
        {"two structures on one id", {fog, outline}, 1},
    };
    for (const auto& row : cases) {
        PicaGraphicsPipelineInventory inventory;
        std::string error;
        ASSERT_TRUE(inventory.Configure(dir.Path() / "conflict.json", &error));
        for (const auto& entry : row.observed) {
            inventory.Observe(entry, 1, 1);
        }
        EXPECT_EQ(inventory.EntryCount(), row.kept) << row.name;
        EXPECT_FALSE(inventory.Finish(&error)) << row.name;
        EXPECT_EQ(error, "PICA pipeline inventory contract is invalid") << row.name;
        EXPECT_TRUE(inventory.Enabled()) << row.name;
        // Nothing is written on refusal, which is also what lets both rows use one path.
        EXPECT_FALSE(std::filesystem::exists(dir.Path() / "conflict.json")) << row.name;
    }
}

TEST(PicaGraphicsPipelineInventory, AFailedPublishKeepsCollectingAndCanBeRetried) {
    vuri_test::TempDir dir;
    const std::filesystem::path path = dir.Path() / "pipelines.json";
    std::filesystem::create_directory(path);
    PicaGraphicsPipelineInventory inventory;
    std::string error;
    ASSERT_TRUE(inventory.Configure(path, &error));
    inventory.Observe(Testing::ValidPipelineEntry(), 1, 1);
    EXPECT_FALSE(inventory.Finish(&error));
    // This message says manifest where the other errors of this class say inventory; the exact
    // prefix is part of what is checked.
    EXPECT_EQ(error.rfind("could not publish PICA pipeline manifest: ", 0), 0u) << error;
    EXPECT_TRUE(inventory.Enabled());
    std::filesystem::remove(path);
    // No observation follows the failure here, so success proves that the earlier entry was kept.
    ASSERT_TRUE(inventory.Finish(&error)) << error;
    EXPECT_EQ(Testing::CheckDocumentWithPython(path), 0);
}

}  // namespace
}  // namespace Frelk::Wexor
