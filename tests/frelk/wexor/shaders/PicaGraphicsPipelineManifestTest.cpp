// The pipeline manifest document: the writer against the Python checker, the reader against written and
// hand-edited documents, and the file handling of both.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "frelk/wexor/shaders/PicaShaderInventories.h"
#include "tests/frelk/wexor/shaders/support/PipelineManifestFixtures.h"
#include "tests/vuri/support/TempDir.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Testing::InstrumentedPipelineEntry;
using Testing::ValidPipelineEntry;
using Entry = PicaGraphicsPipelineManifestEntry;

// Writes pipeline manifests into a temporary folder, edits their JSON and loads them again,
// checking the exact messages or their beginnings. WriteSample produces a valid document of three
// entries and remembers them in entries_ for the round trip. LoadDocument stores an edited copy
// beside it and reduces the result of a load to one string, so a test can compare it with an
// expected message or with the empty string. Edits are made to copies of the parsed document,
// which leaves the written original as the common starting point.
class PicaGraphicsPipelineManifestTest : public ::testing::Test {
protected:
    // A manifest of a canonical entry, an instrumented one and a canonical one whose NRI identity is set
    // without the variant; answers its path.
    std::filesystem::path WriteSample() {
        // Another argument gives this entry an id of its own; otherwise it would merge with the
        // first and the document would hold two pipelines, not three.
        Entry stray = ValidPipelineEntry(0x5555);
        stray.nri_fragment_source = {7, 8, 9};
        stray.settings_revisions = {3};
        entries_ = {ValidPipelineEntry(), InstrumentedPipelineEntry(), stray};
        const std::filesystem::path path = dir_.Path() / "pipelines.json";
        std::string error;
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and
        // cannot be used in a function that returns a path.
        EXPECT_TRUE(WritePicaGraphicsPipelineManifest(path, 3, entries_, &error)) << error;
        return path;
    }

    // Loads `document` written to a file of its own; answers the error, empty on success.
    std::string LoadDocument(const json& document, PicaGraphicsPipelineManifest& manifest) {
        const std::filesystem::path path = dir_.Path() / "edited.json";
        Testing::WriteJson(path, document);
        std::string error;
        return manifest.Load(path, &error) ? std::string() : error;
    }

    vuri_test::TempDir dir_;
    std::vector<Entry> entries_;
};

// Checks the round trip three ways: the Python checker accepts the file, the loaded entries equal
// those written, and writing them again gives identical text.
TEST_F(PicaGraphicsPipelineManifestTest, AWrittenManifestPassesTheCheckerAndLoadsBackEqual) {
    const std::filesystem::path path = WriteSample();
    EXPECT_EQ(Testing::CheckDocumentWithPython(path), 0);
    const json document = Testing::ReadJson(path);
    EXPECT_EQ(document["pipeline_count"], 3);
    EXPECT_EQ(document["schema_version"], 2);
    // Pins the number of members in an element, so adding or removing one in the writer has to be
    // matched here.
    EXPECT_EQ(document["pipelines"][0].size(), 32u);

    PicaGraphicsPipelineManifest manifest;
    std::string error;
    ASSERT_TRUE(manifest.Load(path, &error)) << error;
    EXPECT_TRUE(manifest.Loaded());
    EXPECT_EQ(manifest.Path(), path);
    EXPECT_EQ(manifest.DescriptorSchemaVersion(), 3u);
    ASSERT_EQ(manifest.Entries().size(), 3u);
    // The map sorts the expected entries by structural id, the order in which the manifest is
    // expected to list them, so both can be walked side by side.
    std::map<std::uint64_t, Entry> expected;
    for (Entry entry : entries_) {
        if (!entry.nri_fragment_available) {
            // Clearing the identity does not move the entry in the map, because the id leaves it
            // out while the variant is absent. Equivalence does compare it, so without this step
            // the stray entry would not match.
            entry.nri_fragment_source = {};  // not written, so read back as zeros
        }
        expected.emplace(entry.StructuralId(), entry);
    }
    // Moves in step with the loop below. The size check above keeps it from passing the end, as
    // the map holds one element for each of the three sample entries.
    auto next = expected.begin();
    for (const Entry& loaded : manifest.Entries()) {
        EXPECT_TRUE(loaded.StructurallyEquivalent(next->second));
        EXPECT_EQ(loaded.StructuralId(), next->first);
        EXPECT_EQ(loaded.observation_count, next->second.observation_count);
        EXPECT_EQ(loaded.canonical_pipeline_ids, next->second.canonical_pipeline_ids);
        EXPECT_EQ(loaded.settings_revisions, next->second.settings_revisions);
        ++next;
    }
    // Written again from what was loaded, the document is the same bytes.
    const std::filesystem::path again = dir_.Path() / "again.json";
    const std::vector<Entry> loaded(manifest.Entries().begin(), manifest.Entries().end());
    ASSERT_TRUE(WritePicaGraphicsPipelineManifest(again, 3, loaded, &error)) << error;
    // Comparing text catches changes of order or number format that a comparison of loaded entries
    // would miss.
    EXPECT_EQ(Testing::ReadText(again), Testing::ReadText(path));
}

TEST_F(PicaGraphicsPipelineManifestTest, TheWriterMergesRepeatsAndRefusesBadInput) {
    Entry first = ValidPipelineEntry();
    first.observation_count = 1;
    first.canonical_pipeline_ids = {5};
    first.settings_revisions = {1};
    // Differs from the first entry only in its records, so the writer has to merge the two: 1 + 2
    // = 3 observations and both canonical ids in one element.
    Entry second = first;
    second.observation_count = 2;
    second.canonical_pipeline_ids = {6};
    // Neither folder exists yet, so the write succeeds only if the writer creates the missing
    // parents.
    const std::filesystem::path path = dir_.Path() / "nested" / "folder" / "merged.json";
    std::string error;
    const std::vector<Entry> twice = {first, second};
    ASSERT_TRUE(WritePicaGraphicsPipelineManifest(path, 3, twice, &error)) << error;
    const json document = Testing::ReadJson(path);
    EXPECT_EQ(document["pipeline_count"], 1);
    EXPECT_EQ(document["pipelines"][0]["observation_count"], 3);
    // Ids are written in ascending order with the 0x prefix and padded to 16 digits, whatever
    // their value.
    EXPECT_EQ(document["pipelines"][0]["canonical_pipeline_ids"],
              json::array({"0x0000000000000005", "0x0000000000000006"}));
    EXPECT_EQ(Testing::CheckDocumentWithPython(path), 0);

    const std::vector<Entry> none;
    const std::vector<Entry> one = {first};
    // A valid entry in front does not help: one bad entry refuses the whole write.
    const std::vector<Entry> invalid = {first, Entry{}};
    Entry otherSchema = first;
    otherSchema.descriptor_schema_version = 4;
    const std::vector<Entry> mixed = {first, otherSchema};
    // All copies are the same entry and would merge into one element, so this is refused for the
    // number of entries passed in and not for the number that would be written.
    const std::vector<Entry> tooMany(65537, first);
    const struct {
        const char* name;
        std::filesystem::path path;
        std::uint32_t schema;
        // A reference to one of the vectors above, which spares copying the 65,537 entries; those
        // vectors must outlive the table.
        const std::vector<Entry>& entries;
        std::string error;
    } cases[] = {
        {"schema 0", path, 0, one, "PICA pipeline manifest input is invalid"},
        {"empty path", "", 3, one, "PICA pipeline manifest input is invalid"},
        {"no entries", path, 3, none, "PICA pipeline manifest input is invalid"},
        {"65,537 entries", path, 3, tooMany, "PICA pipeline manifest input is invalid"},
        {"an invalid entry", path, 3, invalid, "PICA pipeline manifest entry is invalid"},
        {"another schema", path, 3, mixed, "PICA pipeline manifest entry is invalid"},
        {"the argument's schema differs", path, 4, one, "PICA pipeline manifest entry is invalid"},
    };
    for (const auto& row : cases) {
        // Without this, a message left by the previous row could satisfy the comparison below, as
        // several rows expect the same text.
        error.clear();
        EXPECT_FALSE(WritePicaGraphicsPipelineManifest(row.path, row.schema, row.entries, &error)) << row.name;
        EXPECT_EQ(error, row.error) << row.name;
    }
    EXPECT_EQ(Testing::ReadJson(path), document) << "a refused write keeps the earlier file";

    // Two structures on one id: the trailing guide flags alone mix the same bytes.
    Entry fog = first;
    fog.shader_outputs.writes_fog_guide = 1;
    Entry outline = first;
    outline.shader_outputs.writes_outline_geometry_guide = 1;
    const std::vector<Entry> colliding = {fog, outline};
    // Neither entry is added to the other, because their counts would then describe two different
    // pipelines. The write fails as a whole.
    EXPECT_FALSE(WritePicaGraphicsPipelineManifest(path, 3, colliding, &error));
    EXPECT_EQ(error, "PICA pipeline manifest identity collision");
}

// Uses two obstacles in the file system, a folder in the place of the target and a plain file in
// the place of a parent folder, and checks what is left on disk after the first.
TEST_F(PicaGraphicsPipelineManifestTest, FileFailuresKeepTheOldDocument) {
    const std::vector<Entry> one = {ValidPipelineEntry()};
    std::string error;
    // The target is a folder: the rename fails and the folder stays.
    const std::filesystem::path folder = dir_.Path() / "taken";
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(WritePicaGraphicsPipelineManifest(folder, 3, one, &error));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The rest of the message is left open, since it may depend on the system.
    EXPECT_EQ(error.rfind("could not publish PICA pipeline manifest: ", 0), 0u) << error;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    std::size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir_.Path())) {
        // Counts regular files only, so the folder itself does not disturb the result and any
        // leftover in the directory beside it would.
        files += item.is_regular_file() ? 1 : 0;
    }
    EXPECT_EQ(files, 0u) << "no temporary is left behind";
    // A parent that is a file cannot become a folder.
    Testing::WriteText(dir_.Path() / "plain", "x");
    EXPECT_FALSE(WritePicaGraphicsPipelineManifest(dir_.Path() / "plain" / "m.json", 3, one, &error));
    EXPECT_EQ(error.rfind("could not create pipeline manifest directory: ", 0), 0u) << error;
}

TEST_F(PicaGraphicsPipelineManifestTest, TheHeaderIsCheckedBeforeAnyEntry) {
    // The sample is valid, so each row's edit is the only reason for its refusal.
    const json written = Testing::ReadJson(WriteSample());
    const std::string header = "PICA pipeline manifest header is invalid";
    // The edits cover missing members, wrong types and wrong values. The sample has three
    // pipelines, so a count of 2 contradicts the array, and 1 << 32 is the first value that no
    // longer fits into 32 bits. A descriptor schema of 0 has the right type and range but gets a
    // message of its own.
    const struct {
        const char* name;
        std::function<void(json&)> edit;
        std::string error;  // the start of the message
    } cases[] = {
        {"format _v1", [](json& d) { d["format"] = "wexor_pica_pipeline_manifest_v1"; }, header},
        {"format missing", [](json& d) { d.erase("format"); }, header},
        {"format a number", [](json& d) { d["format"] = 2; }, header},
        {"schema 1", [](json& d) { d["schema_version"] = 1; }, header},
        {"schema missing", [](json& d) { d.erase("schema_version"); }, header},
        {"schema a string", [](json& d) { d["schema_version"] = "2"; }, header},
        {"count mismatch", [](json& d) { d["pipeline_count"] = 2; }, header},
        {"count negative", [](json& d) { d["pipeline_count"] = -3; }, header},
        {"pipelines an object", [](json& d) { d["pipelines"] = json::object(); }, header},
        {"root an array", [](json& d) { d = json::array({d}); }, header},
        {"descriptor schema negative", [](json& d) { d["descriptor_schema_version"] = -1; }, header},
        {"descriptor schema beyond 32 bits", [](json& d) { d["descriptor_schema_version"] = 1ull << 32; }, header},
        {"descriptor schema 0", [](json& d) { d["descriptor_schema_version"] = 0; },
         "PICA pipeline descriptor schema is invalid"},
    };
    for (const auto& row : cases) {
        json document = written;
        row.edit(document);
        PicaGraphicsPipelineManifest manifest;
        const std::string error = LoadDocument(document, manifest);
        // Only the start is fixed; what follows the colon must contain the file name, which the
        // next line checks.
        EXPECT_EQ(error.rfind(row.error + ": ", 0), 0u) << row.name << ": " << error;
        EXPECT_NE(error.find("edited.json"), std::string::npos) << "the message names the file: " << error;
        // A refused document leaves nothing behind, neither the loaded state nor a part of the
        // entries.
        EXPECT_FALSE(manifest.Loaded()) << row.name;
        EXPECT_TRUE(manifest.Entries().empty()) << row.name;
    }
}

// Edits one element at a time and expects the message to name the member at fault, with its path
// for nested members such as stencil.pass.
TEST_F(PicaGraphicsPipelineManifestTest, EveryElementMustMatchItsIdAndItsRules) {
    const json written = Testing::ReadJson(WriteSample());
    // Element 0 of the written document is whichever entry has the lowest id; edit the instrumented one.
    std::size_t instrumented = 0;
    // Ends because the sample contains one entry of domain 1. There is no bound on the index, so a
    // sample without such an entry would run past the array.
    while (written["pipelines"][instrumented]["domain"] != 1) {
        ++instrumented;
    }
    // The error column is the middle of the message and the field column a part that must occur
    // somewhere in it. Sample count 256 must be reported with the member's name, whereas for
    // sample count 3 it is enough that the element is named. A document with unknown members still
    // loads, with all its ids accepted.
    const struct {
        const char* name;
        std::function<void(json&)> edit;
        std::string error;  // empty: the document loads
        const char* field;  // named in the message
    } cases[] = {
        {"pipeline id edited", [](json& p) { p["pipeline_id"] = "0x1"; }, "entry is invalid", "pipeline_id"},
        {"NRI source without the variant", [](json& p) { p["nri_fragment_available"] = false; }, "entry is invalid",
         "nri_fragment_source"},
        {"NRI source missing", [](json& p) { p.erase("nri_fragment_source"); }, "entry is invalid",
         "nri_fragment_source"},
        {"sample count 3", [](json& p) { p["sample_count"] = 3; }, "entry is invalid", "pipelines["},
        {"sample count 256", [](json& p) { p["sample_count"] = 256; }, "entry is invalid", "sample_count"},
        {"domain 2", [](json& p) { p["domain"] = 2; }, "entry is invalid", "domain"},
        {"features beyond 18 bits", [](json& p) { p["requested_instrumentation_features"] = 0x40000; },
         "entry is invalid", "requested_instrumentation_features"},
        {"a float", [](json& p) { p["topology"] = 1.0; }, "entry is invalid", "topology"},
        {"a bool as number", [](json& p) { p["cull_mode"] = true; }, "entry is invalid", "cull_mode"},
        {"a number as bool", [](json& p) { p["framebuffer_flipped"] = 1; }, "entry is invalid", "framebuffer_flipped"},
        {"17 bindings",
         [](json& p) {
             p["vertex_bindings"] = json::array();
             for (int i = 0; i < 17; ++i)
                 p["vertex_bindings"].push_back(p["vertex_attributes"][0]);
         },
         "entry is invalid", "vertex_bindings"},
        {"attribute format 4", [](json& p) { p["vertex_attributes"][0]["format"] = 4; }, "entry is invalid",
         "vertex_attributes[0].format"},
        {"blend factor 15", [](json& p) { p["blend"]["dest_alpha"] = 15; }, "entry is invalid", "blend.dest_alpha"},
        {"stencil missing a member", [](json& p) { p["stencil"].erase("pass"); }, "entry is invalid", "stencil.pass"},
        {"a required output flag missing", [](json& p) { p["shader_outputs"].erase("writes_ambient_guide"); },
         "entry is invalid", "shader_outputs.writes_ambient_guide"},
        {"source size 0", [](json& p) { p["vertex_source"]["source_size"] = 0; }, "entry is invalid",
         "vertex_source.source_size"},
        {"an element that is no object", [](json& p) { p = json::array(); }, "entry is invalid", "pipelines["},
        {"unknown members are ignored",
         [](json& p) {
             p["later_member"] = {1, 2};
         },
         "", ""},
        {"the same element twice", [](json&) {}, "", ""},
    };
    for (const auto& row : cases) {
        json document = written;
        row.edit(document["pipelines"][instrumented]);
        // The row's edit receives a single element and cannot repeat it, so the repeat is made
        // here on the whole document. The comparison uses the row's name, and both texts must
        // change together. The count is updated as well, since the header check would otherwise
        // refuse the document first.
        if (std::string(row.name) == "the same element twice") {
            document["pipelines"].push_back(document["pipelines"][instrumented]);
            document["pipeline_count"] = document["pipelines"].size();
        }
        PicaGraphicsPipelineManifest manifest;
        const std::string error = LoadDocument(document, manifest);
        if (row.error.empty()) {
            EXPECT_EQ(error, "") << row.name;
            // Also holds for the repeated element: four elements in the file, three entries after
            // the merge.
            EXPECT_EQ(manifest.Entries().size(), 3u) << row.name;
            continue;
        }
        EXPECT_EQ(error.rfind("PICA pipeline manifest " + row.error + ": ", 0), 0u) << row.name << ": " << error;
        EXPECT_NE(error.find(row.field), std::string::npos) << row.name << ": " << error;
        EXPECT_FALSE(manifest.Loaded()) << row.name;
    }
    // The repeated element was merged: its count doubled.
    json twice = written;
    twice["pipelines"].push_back(twice["pipelines"][instrumented]);
    twice["pipeline_count"] = 4;
    PicaGraphicsPipelineManifest manifest;
    ASSERT_EQ(LoadDocument(twice, manifest), "");
    bool found = false;
    for (const Entry& entry : manifest.Entries()) {
        if (entry.domain == 1) {
            // The element holds 5 observations and appears twice, so 5 + 5 = 10.
            EXPECT_EQ(entry.observation_count, 10u);
            found = true;
        }
    }
    // Without the flag the loop would pass silently if no entry of domain 1 had been loaded.
    EXPECT_TRUE(found);
}

// Every accepted spelling stands for 0xABC, so one expected set serves them all. The prefix is
// optional and may use either case of x. Leading zeros are fine up to 16 digits, but a seventeenth
// is refused even though the value stays the same. The number 2748 equals 0xABC and is still
// refused, because an id must be a string.
TEST_F(PicaGraphicsPipelineManifestTest, IdsAreHexadecimalStringsOfOneToSixteenDigits) {
    const json written = Testing::ReadJson(WriteSample());
    const struct {
        json id;
        bool accepted;
    } cases[] = {
        {"0xABC", true},
        {"0Xabc", true},
        {"abc", true},
        {"0x0000000000000ABC", true},
        {"0x00000000000000ABC", false},
        {"", false},
        {"0x", false},
        {"+abc", false},
        {" abc", false},
        {"abc ", false},
        {"0xg", false},
        {2748, false},
    };
    for (const auto& row : cases) {
        json document = written;
        // These ids are records outside the structural id, so replacing them leaves the element's
        // pipeline_id correct and only the spelling is tested.
        document["pipelines"][0]["canonical_pipeline_ids"] = json::array({row.id});
        PicaGraphicsPipelineManifest manifest;
        const std::string error = LoadDocument(document, manifest);
        EXPECT_EQ(error.empty(), row.accepted) << row.id.dump() << ": " << error;
        if (row.accepted) {
            // Entry 0 is the edited element because the writer and the manifest use the same
            // order.
            EXPECT_EQ(manifest.Entries()[0].canonical_pipeline_ids, (std::set<std::uint64_t>{0xABC})) << row.id.dump();
        } else {
            EXPECT_NE(error.find("canonical_pipeline_ids[0]"), std::string::npos) << error;
        }
    }
}

// Removes the optional members from a written document and loads it. The ids stay valid because a
// missing flag is read as cleared, and a cleared flag adds nothing to the id.
TEST_F(PicaGraphicsPipelineManifestTest, ADocumentWithoutTheOptionalMembersKeepsItsIds) {
    Entry plain = ValidPipelineEntry();
    // One of the four flags that remain is set, so the test also covers an entry whose outputs are
    // not all at their defaults.
    plain.shader_outputs.writes_ambient_guide = 1;
    const std::filesystem::path path = dir_.Path() / "old.json";
    std::string error;
    const std::vector<Entry> entries = {plain, ValidPipelineEntry(0x7777)};
    ASSERT_TRUE(WritePicaGraphicsPipelineManifest(path, 3, entries, &error)) << error;
    json document = Testing::ReadJson(path);
    // The stored pipeline_id is left alone, so the load succeeds only if the id computed without
    // the removed members is still the same.
    for (json& pipeline : document["pipelines"]) {
        pipeline.erase("outline_occlusion_only");
        for (const char* optional :
             {"scene_domain_transparent_depth_overlay", "writes_fog_guide", "writes_outline_geometry_guide",
              "writes_face_normal_guide", "writes_diffuse_albedo_guide", "scene_domain_albedo_overlay"}) {
            pipeline["shader_outputs"].erase(optional);
        }
        // Six of the ten output members are removed. The exact count makes the test fail here when
        // an output member is added without a decision on whether it is optional.
        ASSERT_EQ(pipeline["shader_outputs"].size(), 4u);
    }
    Testing::WriteJson(path, document);
    EXPECT_EQ(Testing::CheckDocumentWithPython(path), 0) << "the checker reads the old form alike";
    PicaGraphicsPipelineManifest manifest;
    ASSERT_TRUE(manifest.Load(path, &error)) << error;
    ASSERT_EQ(manifest.Entries().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // Pairs entries by position, which relies on the manifest keeping the order of the
        // document.
        EXPECT_EQ(FormatPicaAotShaderId(manifest.Entries()[i].StructuralId()),
                  document["pipelines"][i]["pipeline_id"].get<std::string>());
    }
}

TEST_F(PicaGraphicsPipelineManifestTest, LoadFailuresLeaveTheManifestEmpty) {
    PicaGraphicsPipelineManifest manifest;
    std::string error;
    // The manifest is filled first, so the failures that follow show that a load discards earlier
    // contents and does not merely leave an empty object empty.
    ASSERT_TRUE(manifest.Load(WriteSample(), &error)) << error;
    const std::filesystem::path missing = dir_.Unreachable("manifest.json");
    EXPECT_FALSE(manifest.Load(missing, &error));
    EXPECT_EQ(error, "could not open PICA pipeline manifest: " + missing.string());
    EXPECT_FALSE(manifest.Loaded());
    EXPECT_EQ(manifest.DescriptorSchemaVersion(), 0u);
    EXPECT_TRUE(manifest.Path().empty());

    const std::filesystem::path broken = dir_.Path() / "broken.json";
    // The text breaks off after the colon, so it fails in the parser before any rule of the header
    // is reached.
    Testing::WriteText(broken, "{\"format\": ");
    EXPECT_FALSE(manifest.Load(broken, &error));
    EXPECT_EQ(error.rfind("could not parse PICA pipeline manifest: ", 0), 0u) << error;
    EXPECT_NE(error.find("broken.json"), std::string::npos) << error;
    EXPECT_FALSE(manifest.Load(dir_.Path(), &error)) << "a folder is no manifest";

    // A document without pipelines loads, but a manifest without entries is not loaded.
    const json empty = {{"descriptor_schema_version", 3},
                        {"format", "wexor_pica_pipeline_manifest_v2"},
                        {"pipeline_count", 0},
                        {"pipelines", json::array()},
                        {"schema_version", 2}};
    EXPECT_EQ(LoadDocument(empty, manifest), "");
    // A successful Load is therefore not enough to know that there is something to use; Loaded
    // answers that, while the descriptor version is already taken over.
    EXPECT_FALSE(manifest.Loaded());
    EXPECT_EQ(manifest.DescriptorSchemaVersion(), 3u);
    // The entries are already empty at this point, so the version falling from 3 to 0 and the
    // emptied path are what show the effect of Clear.
    manifest.Clear();
    EXPECT_EQ(manifest.DescriptorSchemaVersion(), 0u);
    EXPECT_TRUE(manifest.Path().empty());
}

}  // namespace
}  // namespace Frelk::Wexor
