/*
 * Builds a valid scenario catalog as JSON, writes it to a temporary directory and loads it back
 * from disk. The failing documents are mostly small edits of that valid one, so an error can be
 * traced to its edit. The fixture writes to one fixed file name, so a new document replaces the
 * last and must be loaded before the next write. The cases cover the kept values and the exact id
 * lookup, the message for each fault and which of several faults is reported, and files that
 * cannot be opened or parsed.
 */
#include "tools/automation/NativeScenarioCatalog.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/vuri/support/TempDir.h"

namespace {

using nlohmann::json;
using WexorNativeGame::LoadNativeScenarioCatalog;
using WexorNativeGame::NativeScenarioCatalog;

// Only the id and the scene vary between recipes. The coverage counts run from 1 to 11, each used
// once, so a loader that stored one count under another's name would give a wrong number. 65535
// and 4294967295 are the largest 16-bit and 32-bit unsigned values and must come through
// unchanged.
json Recipe(const std::string& id, unsigned scene) {
    return json{{"id", id},
                {"category", "dungeon"},
                {"entrance_index", 0x1A4},
                {"scene_id", scene},
                {"local_entrance_index", 2},
                {"field", 65535},
                {"scene_path", "scenes/forest.bin"},
                {"scene_source_basename", "forest"},
                {"scene_index_symbol", "SCENE_FOREST"},
                {"semantic_scene", "forest"},
                {"validation_status", "validated"},
                {"reference_kinds", "entrance"},
                {"reference_use_count", 4294967295u},
                {"coverage",
                 {{"setup_count", 1},
                  {"gameplay_setup_count", 2},
                  {"cutscene_setup_count", 3},
                  {"spawn_count", 4},
                  {"transition_actor_count", 5},
                  {"light_setting_count", 6},
                  {"cutscene_reference_count", 7},
                  {"actor_placement_count", 8},
                  {"decoded_light_record_count", 9},
                  {"cutscene_source_count", 10},
                  {"unresolved_command_count", 11}}},
                {"execution", {{"settle_frames", 30}, {"capture_frames", 60}, {"ready_timeout_guest_frames", 600}}}};
}

// The summary has to agree with the recipes: three of them, over scenes 85, 85 and 86, give
// recipe_count 3 and unique_scene_count 2. An edit that adds, drops or moves a recipe must change
// the summary too, or the load ends in a summary mismatch. Two ids differ only in case and still
// count as distinct. The braced recipes become a JSON array because they are objects, not key and
// value pairs.
json Catalog() {
    return json{{"format", "wexor_structural_scenario_catalog_v2"},
                {"source_policy", "developer"},
                {"runtime_contract",
                 {{"request_transition_function", 0x00100000},
                  {"prepare_transition_effect_function", 0x00100020},
                  {"direct_call_return_address", 0x60000000},
                  {"current_entrance_address", 0x00200000},
                  {"play_scene_id_offset", 0xA4},
                  {"pending_entrance_offset", 0},
                  {"pending_trigger_offset", 0},
                  {"transition_effect_offset", 0},
                  {"transition_trigger", 20},
                  {"accepted_transition_identity", "requested_entrance_observed_before_target_scene"},
                  {"native_departure_completion", "complete_after_settle"}}},
                {"summary", {{"recipe_count", 3}, {"unique_scene_count", 2}}},
                {"recipes", {Recipe("forest-a", 85), Recipe("forest-b", 85), Recipe("Forest-A", 86)}}};
}

class NativeScenarioCatalogTest : public ::testing::Test {
protected:
    // The stream is a temporary, destroyed at the end of its statement, so the text is flushed and
    // the file closed before the path is returned to a caller that loads it at once. Binary mode
    // keeps the bytes as given, without newline translation.
    std::filesystem::path Write(const std::string& text) {
        const std::filesystem::path path = dir_.Path() / "catalog.json";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    // gtest builds a new fixture object for each test, so the directory is not shared between
    // cases.
    vuri_test::TempDir dir_;
};

TEST_F(NativeScenarioCatalogTest, AValidCatalogKeepsEveryFieldInFileOrder) {
    const std::filesystem::path path = Write(Catalog().dump());
    // Loaded through a path with a detour: the catalog keeps it absolute and lexically normal.
    const std::filesystem::path detour = dir_.Path() / "." / "sub" / ".." / "catalog.json";
    // The directory must exist before the load: a POSIX system resolves "sub/.." step by step when
    // opening the file, and would fail on a missing "sub" even though the two parts cancel out in
    // the text.
    std::filesystem::create_directory(dir_.Path() / "sub");
    const NativeScenarioCatalog catalog = LoadNativeScenarioCatalog(detour);
    EXPECT_EQ(catalog.path, std::filesystem::absolute(path).lexically_normal().string());
    EXPECT_EQ(catalog.source_policy, "developer");
    EXPECT_EQ(catalog.runtime_contract.request_transition_function, 0x00100000u);
    EXPECT_EQ(catalog.runtime_contract.prepare_transition_effect_function, 0x00100020u);
    EXPECT_EQ(catalog.runtime_contract.direct_call_return_address, 0x60000000u);
    EXPECT_EQ(catalog.runtime_contract.current_entrance_address, 0x00200000u);
    EXPECT_EQ(catalog.runtime_contract.play_scene_id_offset, 0xA4u);
    EXPECT_EQ(catalog.runtime_contract.transition_trigger, 20u);
    EXPECT_EQ(catalog.recipe_count, 3u);
    EXPECT_EQ(catalog.unique_scene_count, 2u);
    // Fatal on a wrong size, because the checks below index elements 0 to 2.
    ASSERT_EQ(catalog.recipes.size(), 3u);
    const auto& r = catalog.recipes[0];
    EXPECT_EQ(r.id, "forest-a");
    EXPECT_EQ(r.entrance_index, 0x1A4u);
    EXPECT_EQ(r.scene_id, 85u);
    EXPECT_EQ(r.local_entrance_index, 2u);
    EXPECT_EQ(r.field, 65535u);
    EXPECT_EQ(r.scene_path, "scenes/forest.bin");
    EXPECT_EQ(r.reference_use_count, 4294967295u);
    EXPECT_EQ(r.setup_count, 1u);
    // 10 and 11 are the last two coverage counts in the document, so swapping these neighbours
    // would show here.
    EXPECT_EQ(r.cutscene_source_count, 10u);
    EXPECT_EQ(r.unresolved_command_count, 11u);
    EXPECT_EQ(r.settle_frames, 30u);
    EXPECT_EQ(r.capture_frames, 60u);
    EXPECT_EQ(r.ready_timeout_guest_frames, 600u);
    // Shows that file order is kept: sorting by id would put "Forest-A" first, as an upper-case F
    // orders before a lower-case one.
    EXPECT_EQ(catalog.recipes[2].id, "Forest-A");

    // The lookup is exact: a case variant is another scenario or none.
    EXPECT_EQ(WexorNativeGame::FindNativeScenarioRecipe(catalog, "forest-b"), &catalog.recipes[1]);
    // The pointers are compared, not the contents: the lookup returns the address of the element
    // inside the catalog's own vector. Such a result is valid only while the catalog lives and its
    // recipes are not reallocated.
    EXPECT_EQ(WexorNativeGame::FindNativeScenarioRecipe(catalog, "Forest-A"), &catalog.recipes[2]);
    EXPECT_EQ(WexorNativeGame::FindNativeScenarioRecipe(catalog, "FOREST-B"), nullptr);
    // The trailing space is part of the id and is not trimmed.
    EXPECT_EQ(WexorNativeGame::FindNativeScenarioRecipe(catalog, "forest-b "), nullptr);

    // A catalog without recipes is accepted, provided that the array is present and both summary
    // counts are 0.
    json empty = Catalog();
    empty["recipes"] = json::array();
    empty["summary"] = {{"recipe_count", 0}, {"unique_scene_count", 0}};
    EXPECT_TRUE(LoadNativeScenarioCatalog(Write(empty.dump())).recipes.empty());
}

// Each row edits a fresh valid catalog, writes it, loads it and compares the outcome. Rows with
// one fault pin its message; the last two carry several and pin which one is reported.
TEST_F(NativeScenarioCatalogTest, EveryFaultGivesItsMessageAndTheFirstFaultSpeaks) {
    using Edit = std::function<void(json&)>;
    // A message holds either the full text of the loader's own error or, for a section that is
    // absent altogether, just the key, which is then searched for in quotes within the JSON
    // library's text.
    struct Row {
        const char* what;
        Edit edit;
        std::string message;  // empty: the catalog loads
    };
    // Needed before any file is written, since the first row's message contains it. It has to name
    // the same file as Write does.
    const std::string path = (dir_.Path() / "catalog.json").string();
    // The explicit reference return type matters: without it the lambda would return a copy, and
    // the edits would never reach the document.
    const auto recipe0 = [](json& c) -> json& { return c["recipes"][0]; };
    // The range rows go one past the limit: 4294967296 for 32 bits, 65536 for 16, 256 for 8, with
    // 65535 as the accepted neighbour. A negative, fractional or quoted number is reported as
    // missing, not as too large, and so is an empty string. Rows that use recipe0 capture it by
    // reference, which holds because it outlives the table.
    const std::vector<Row> rows = {
        {"wrong format names the path", [](json& c) { c["format"] = "wexor_structural_scenario_catalog_v1"; },
         "unsupported structural scenario catalog: " + path},
        {"format missing", [](json& c) { c.erase("format"); }, "scenario catalog field is missing: format"},
        {"format a number", [](json& c) { c["format"] = 2; }, "scenario catalog field is missing: format"},
        {"no contract", [](json& c) { c.erase("runtime_contract"); }, "runtime_contract"},
        {"no summary", [](json& c) { c.erase("summary"); }, "summary"},
        {"source policy empty", [](json& c) { c["source_policy"] = ""; },
         "scenario catalog field is missing: source_policy"},
        {"contract not an object", [](json& c) { c["runtime_contract"] = json::array(); },
         "scenario catalog field is missing: request_transition_function"},
        {"address above 32 bits", [](json& c) { c["runtime_contract"]["current_entrance_address"] = 4294967296u; },
         "scenario catalog field is too large: current_entrance_address"},
        {"trigger above 8 bits", [](json& c) { c["runtime_contract"]["transition_trigger"] = 256; },
         "scenario catalog field is too large: transition_trigger"},
        {"offset negative", [](json& c) { c["runtime_contract"]["pending_trigger_offset"] = -1; },
         "scenario catalog field is missing: pending_trigger_offset"},
        {"offset a float", [](json& c) { c["runtime_contract"]["pending_trigger_offset"] = 3.0; },
         "scenario catalog field is missing: pending_trigger_offset"},
        {"offset a string", [](json& c) { c["runtime_contract"]["pending_trigger_offset"] = "3"; },
         "scenario catalog field is missing: pending_trigger_offset"},
        {"identity missing", [](json& c) { c["runtime_contract"].erase("accepted_transition_identity"); },
         "scenario catalog field is missing: accepted_transition_identity"},
        {"summary count missing", [](json& c) { c["summary"].erase("unique_scene_count"); },
         "scenario catalog field is missing: unique_scene_count"},
        {"no recipes", [](json& c) { c.erase("recipes"); }, "recipes"},
        {"recipes an object", [](json& c) { c["recipes"] = json::object(); },
         "scenario catalog recipes are not an array"},
        {"a recipe a string", [](json& c) { c["recipes"][1] = "forest"; }, "scenario recipe is not an object"},
        {"no coverage", [&](json& c) { recipe0(c).erase("coverage"); }, "coverage"},
        {"no execution", [&](json& c) { recipe0(c).erase("execution"); }, "execution"},
        {"empty id", [&](json& c) { recipe0(c)["id"] = ""; }, "scenario catalog field is missing: id"},
        {"scene 256", [&](json& c) { recipe0(c)["scene_id"] = 256; }, "scenario catalog field is too large: scene_id"},
        {"entrance 65536", [&](json& c) { recipe0(c)["entrance_index"] = 65536; },
         "scenario catalog field is too large: entrance_index"},
        {"entrance 65535", [&](json& c) { recipe0(c)["entrance_index"] = 65535; }, ""},
        {"coverage count missing", [&](json& c) { recipe0(c)["coverage"].erase("unresolved_command_count"); },
         "scenario catalog field is missing: unresolved_command_count"},
        {"zero settle budget", [&](json& c) { recipe0(c)["execution"]["settle_frames"] = 0; },
         "scenario recipe has a zero frame budget"},
        {"zero timeout", [&](json& c) { recipe0(c)["execution"]["ready_timeout_guest_frames"] = 0; },
         "scenario recipe has a zero frame budget"},
        {"duplicate id", [](json& c) { c["recipes"][1]["id"] = "forest-a"; },
         "duplicate structural scenario: forest-a"},
        {"recipe count off", [](json& c) { c["summary"]["recipe_count"] = 2; },
         "structural scenario catalog summary mismatch"},
        {"scene count off", [](json& c) { c["summary"]["unique_scene_count"] = 3; },
         "structural scenario catalog summary mismatch"},
        {"pending and effect offsets 0 are fine",
         [](json& c) {
             // Zero is a legal offset for these two fields, whereas the next row shows it refused
             // for play_scene_id_offset.
             c["runtime_contract"]["pending_entrance_offset"] = 0;
             c["runtime_contract"]["transition_effect_offset"] = 0;
         },
         ""},
        {"scene offset 0", [](json& c) { c["runtime_contract"]["play_scene_id_offset"] = 0; },
         "structural scenario runtime contract is incomplete"},
        {"trigger 0", [](json& c) { c["runtime_contract"]["transition_trigger"] = 0; },
         "structural scenario runtime contract is incomplete"},
        {"return address 0", [](json& c) { c["runtime_contract"]["direct_call_return_address"] = 0; },
         "structural scenario runtime contract is incomplete"},
        {"other identity policy",
         [](json& c) { c["runtime_contract"]["accepted_transition_identity"] = "exact_entrance_and_scene"; },
         "unsupported structural scenario transition policy"},
        {"other departure policy", [](json& c) { c["runtime_contract"]["native_departure_completion"] = "fail"; },
         "unsupported structural scenario transition policy"},
        {"a mismatch before an incomplete contract before a policy",
         [](json& c) {
             // Three faults at once: 9 does not match the three recipes, the trigger is 0 and the
             // policy is unknown. The summary is reported, so it is checked ahead of the other
             // two.
             c["summary"]["recipe_count"] = 9;
             c["runtime_contract"]["transition_trigger"] = 0;
             c["runtime_contract"]["native_departure_completion"] = "fail";
         },
         "structural scenario catalog summary mismatch"},
        {"an incomplete contract before a policy",
         [](json& c) {
             // With the summary correct again, the zero trigger is reported ahead of the policy.
             c["runtime_contract"]["transition_trigger"] = 0;
             c["runtime_contract"]["native_departure_completion"] = "fail";
         },
         "structural scenario runtime contract is incomplete"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new document for each row keeps edits from adding up.
        json document = Catalog();
        row.edit(document);
        Write(document.dump());
        if (row.message.empty()) {
            EXPECT_NO_THROW(LoadNativeScenarioCatalog(path));
            continue;
        }
        // json::out_of_range does not derive from std::runtime_error, so the two handlers cannot
        // take each other's errors. Another JSON error, such as a type_error, matches neither and
        // leaves the test body.
        try {
            (void)LoadNativeScenarioCatalog(path);
            // Reached only when a faulty document loads; the failure is recorded and the remaining
            // rows still run.
            ADD_FAILURE() << "loaded";
        } catch (const json::out_of_range& error) {
            // A missing section is the JSON library's own error, which names the key.
            EXPECT_NE(std::string(error.what()).find("'" + row.message + "'"), std::string::npos) << error.what();
        } catch (const std::runtime_error& error) {
            // A std::string on one side makes this a comparison of text, over the whole message
            // and not just a part.
            EXPECT_EQ(error.what(), row.message);
        }
    }
}

TEST_F(NativeScenarioCatalogTest, AnUnreadableFileOrBrokenJsonEndsTheLoad) {
    // Nothing is written under this name, so opening it fails before any parsing.
    const std::filesystem::path missing = dir_.Path() / "missing.json";
    try {
        (void)LoadNativeScenarioCatalog(missing);
        ADD_FAILURE() << "loaded";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "cannot open structural scenario catalog: " + missing.string());
    }
    // The library writes keys in alphabetical order, so the text starts with the format entry. Its
    // value begins after 11 characters and is 36 long, so a cut at 40 ends inside an open string.
    EXPECT_THROW(LoadNativeScenarioCatalog(Write(Catalog().dump().substr(0, 40))), json::parse_error);
    // The parser accepts comments only when told to, so this error shows that the loader keeps to
    // strict JSON.
    EXPECT_THROW(LoadNativeScenarioCatalog(Write("// a comment\n" + Catalog().dump())), json::parse_error);
}

}  // namespace
