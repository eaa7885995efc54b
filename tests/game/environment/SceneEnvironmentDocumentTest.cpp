/*
 * Tests the decoding of scene environment JSON into a profile plus scene id, time of day and
 * group, and two value reads of the reader. The document tests mostly take a fixture file, in some
 * cases edit the parsed JSON, and pass it through Decode together with what the caller expects of
 * the file. They then compare either the full list of reports, in order and word for word, or the
 * resulting profile. ExpectedVersion5 is the written-out reference from which the expected
 * profiles of the other format versions are derived. The reader tests at the end call Reader
 * directly, without a document around the value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/environment/SceneEnvironmentDocument.h"
#include "game/environment/SceneEnvironmentReader.h"
#include "tests/game/environment/support/SceneEnvironmentDiagnosticPrinter.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using WexorNativeGame::DecodeSceneEnvironment;
using WexorNativeGame::KeyLightDirection;
using WexorNativeGame::PlacedLight;
using WexorNativeGame::PlacedLightShape;
using WexorNativeGame::PlacedLightType;
using WexorNativeGame::RimLightScope;
using WexorNativeGame::RimLightSource;
using WexorNativeGame::SceneEnvironmentDiagnostic;
using WexorNativeGame::SceneEnvironmentDocument;
using WexorNativeGame::SceneEnvironmentGroup;
using WexorNativeGame::SceneEnvironmentProfile;
using WexorNativeGame::ShadowCasterFaces;
using WexorNativeGame::SceneEnvironmentJson::Reader;
using Json = nlohmann::json;
using Reports = std::vector<SceneEnvironmentDiagnostic>;

// Parsing throws on malformed JSON, so a fixture that should fail in the decoder still has to be
// well-formed JSON.
Json Fixture(const std::string& name) {
    return Json::parse(vuri_test::ReadFile(std::filesystem::path(WEXOR_ENVIRONMENT_FIXTURE_DIR) / name));
}

// What the caller knows from a file's name.
struct Expectation {
    // An empty field means that the caller has no claim to check, and the document's own value
    // stands: with all three empty, scene-id-42.0.json decodes as scene 42, while the caller of
    // scene 82 gets a report at /sceneId.
    std::optional<std::uint16_t> sceneId;
    std::optional<bool> night;
    std::optional<SceneEnvironmentGroup> group;
};
// A known scene id also rules out a group standard: group-standard.json gives a /groupId report
// under kSceneDay but decodes under kGroupDay and with no expectation at all.
constexpr Expectation kSceneDay{82, false, std::nullopt};
constexpr Expectation kSceneNight{82, true, std::nullopt};
constexpr Expectation kGroupDay{std::nullopt, false, SceneEnvironmentGroup::OutdoorTimeFlows};

SceneEnvironmentDocument Decode(const Json& document, const Expectation& expected) {
    return DecodeSceneEnvironment(document, expected.sceneId, expected.night, expected.group);
}

// Every fixture with the exact reports in order; a document has a profile exactly when it has none.
TEST(SceneEnvironmentDocument, FixturesGiveTheirReportsInOrder) {
    struct Row {
        const char* file;
        Expectation expected;
        Reports reports;
    };
    // Several fixtures appear more than once because the reports depend on the caller too.
    // scene-v5.json decodes for scene 82 by day, but gives /groupId for an Indoor group file and
    // /timeOfDay for a night file. An unusable timeOfDay still fails the night check, so
    // night-capitalised.json gives one report by day and two by night.
    const std::vector<Row> rows = {
        {"scene-v1.json", kSceneDay, {}},
        {"scene-v2.json", kSceneDay, {}},
        {"scene-v3.json", kSceneDay, {}},
        {"scene-v4.json", kSceneDay, {}},
        {"scene-v5.json", kSceneDay, {}},
        {"scene-v6.json", kSceneDay, {}},
        {"scene-night.json", kSceneNight, {}},
        {"group-standard.json", kGroupDay, {}},
        {"scene-id-42.0.json", {42, false, std::nullopt}, {}},
        {"point-lights-3.json", kSceneDay, {}},
        {"bad-schema.json", kSceneDay, {{"/schema", "must be \"kestrowe.scene-environment\""}}},
        {"version-7.json", kSceneDay, {{"/version", "must be a whole number within 1..6"}}},
        {"group-version-5.json", kGroupDay, {{"/version", "group profiles require version 6"}}},
        {"group-with-scene-id.json", kGroupDay, {{"/sceneId", "group profiles must not name a scene"}}},
        {"group-standard.json", kSceneDay, {{"/groupId", "a scene file cannot contain a group standard"}}},
        {"group-standard.json",
         {std::nullopt, false, SceneEnvironmentGroup::Indoor},
         {{"/groupId", "must match the group named by the file"}}},
        {"scene-v5.json",
         {std::nullopt, false, SceneEnvironmentGroup::Indoor},
         {{"/groupId", "must match the group named by the file"}}},
        {"scene-v5.json", kSceneNight, {{"/timeOfDay", "must be \"night\" in a night profile"}}},
        {"scene-night.json", kSceneDay, {{"/timeOfDay", "must be \"day\" (or absent) in a scene's own profile"}}},
        {"night-capitalised.json", kSceneDay, {{"/timeOfDay", "must be \"day\" or \"night\""}}},
        {"night-capitalised.json",
         kSceneNight,
         {{"/timeOfDay", "must be \"day\" or \"night\""}, {"/timeOfDay", "must be \"night\" in a night profile"}}},
        {"scene-id-42.0.json", kSceneDay, {{"/sceneId", "names scene 42; the file is scene 82's"}}},
        {"scene-id-42.5.json", kSceneDay, {{"/sceneId", "must be a whole number within 0..65535"}}},
        {"scene-id-70000.json", kSceneDay, {{"/sceneId", "must be a whole number within 0..65535"}}},
        {"point-lights-5.json",
         kSceneDay,
         {{"/pointLights", "must be an array of 2 or 4 point-light groups (Lumo, fairies, flames, architecture)"}}},
        {"rim-ambient-0.3.json", kSceneDay, {{"/rimLight/ambient", "is 0.3; must be a number within 0..0.25"}}},
        {"rim-strength.json", kSceneDay, {{"/rimLight/strength", "is unknown"}}},
        {"rim-without-scope.json", kSceneDay, {{"/rimLight/scope", "is required"}}},
        // The reader takes any angle; validation limits the pitch.
        {"light-pitch-120.json", kSceneDay, {{"/placedLights/0/rotation/1", "must be a number within -90..90"}}},
        // The reader's report at /placedLights/2 hides what validation says below it (the stand-in's id)
        // but neither the count nor light 20's pitch.
        {"light-2-reader-light-20-validation.json",
         kSceneDay,
         {{"/placedLights/2", "must be an object"},
          {"/placedLights", "has 21 lights; at most 16"},
          {"/placedLights/20/rotation/1", "must be a number within -90..90"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const SceneEnvironmentDocument decoded = Decode(Fixture(row.file), row.expected);
        // Vector equality covers order, path and wording, so a reworded message or a changed
        // reading order needs an edit in these rows.
        EXPECT_EQ(decoded.diagnostics, row.reports);
        EXPECT_EQ(decoded.profile.has_value(), row.reports.empty());
    }
}

// Edits of the version-5 fixture, one fault each, with every report it gives.
TEST(SceneEnvironmentDocument, EditedDocumentsGiveTheirReportsInOrder) {
    struct Row {
        const char* name;
        std::function<void(Json&)> edit;
        Reports reports;
    };
    // A member of the wrong type can give two reports, one for the type and one for the value;
    // this holds for the schema and the faces. The key light and the version give one in the same
    // case.
    const std::vector<Row> rows = {
        {"schema not a string",
         [](Json& d) { d["schema"] = 5; },
         {{"/schema", "must be a string"}, {"/schema", "must be \"kestrowe.scene-environment\""}}},
        {"version as text", [](Json& d) { d["version"] = "5"; }, {{"/version", "must be a whole number within 1..6"}}},
        {"version 5.0 reads as 5", [](Json& d) { d["version"] = 5.0; }, {}},
        {"group id not a group",
         [](Json& d) {
             // Group profiles need version 6 and must not name a scene, so both are put in order
             // first. Otherwise reports at /version and /sceneId could join the two that the group
             // id gives.
             d.erase("sceneId");
             d["version"] = 6;
             d["groupId"] = "cave";
         },
         {{"/groupId", "must name a supported environment group"},
          {"/groupId", "a scene file cannot contain a group standard"}}},
        {"faces not a string",
         [](Json& d) { d["shadowCasterFaces"] = 3; },
         {{"/shadowCasterFaces", "must be a string"},
          {"/shadowCasterFaces", "must be native, both or interiorShells"}}},
        {"faces unknown",
         [](Json& d) { d["shadowCasterFaces"] = "front"; },
         {{"/shadowCasterFaces", "must be native, both or interiorShells"}}},
        {"culling is not read beside faces", [](Json& d) { d["shadowCasterCulling"] = "yes"; }, {}},
        {"key light unknown",
         [](Json& d) { d["keyLightDirection"] = "sun"; },
         {{"/keyLightDirection", "is \"sun\"; must be one of \"authored\", \"scene_main\", \"scene_ambient\""}}},
        {"key light not a string",
         [](Json& d) { d["keyLightDirection"] = 1; },
         {{"/keyLightDirection", "must be a string"}}},
        {"rim source and scope unknown",
         [](Json& d) {
             d["rimLight"]["source"] = "sky";
             d["rimLight"]["scope"] = "";
         },
         {{"/rimLight/source", "is \"sky\"; must be one of \"independent\", \"sceneLights\""},
          {"/rimLight/scope", "is \"\"; must be one of \"actors\", \"actorsAndWorld\""}}},
        {"rim not an object", [](Json& d) { d["rimLight"] = true; }, {{"/rimLight", "must be an object"}}},
        {"unknown rim members in member order",
         [](Json& d) {
             // zeta is added first yet alpha is reported first: nlohmann::json keeps object
             // members sorted by key, so insertion order plays no part.
             d["rimLight"]["zeta"] = 1;
             d["rimLight"]["alpha"] = 1;
         },
         {{"/rimLight/alpha", "is unknown"}, {"/rimLight/zeta", "is unknown"}}},
        {"light type and shape unknown",
         [](Json& d) {
             d["placedLights"][0]["type"] = "laser";
             d["placedLights"][0]["shape"] = "star";
         },
         {{"/placedLights/0/type", "is \"laser\"; must be one of \"sun\", \"spot\", \"point\", \"surface\", \"omni\""},
          {"/placedLights/0/shape", "is \"star\"; must be one of \"rectangle\", \"disc\""}}},
        {"colour of two numbers",
         [](Json& d) {
             // The braces build a JSON array. A wrong length gives one report for the whole colour
             // and none for its elements.
             d["ambientColor"] = {1, 0};
         },
         {{"/ambientColor", "must be an array of three numbers within 0..1"}}},
        {"colour elements",
         [](Json& d) {
             // With the right length the elements are judged one by one: 0 passes, the string gets
             // the bare range message, and the number 2 is quoted in its report.
             d["ambientColor"] = {0, "x", 2};
         },
         {{"/ambientColor/1", "must be a number within 0..1"},
          {"/ambientColor/2", "is 2; must be a number within 0..1"}}},
        {"position beyond the float range",
         [](Json& d) { d["placedLights"][0]["position"][1] = 1e39; },
         {{"/placedLights/0/position/1", "is 1e+39; must be a number within -100000..100000"}}},
        {"group range in its words",
         [](Json& d) { d["pointLights"][1]["radiusScale"] = 0.05; },
         {{"/pointLights/1/radiusScale", "is 0.05; must be a number within 0.1..8"}}},
        {"three directional lights",
         [](Json& d) { d["directionalLights"].push_back(d["directionalLights"][0]); },
         {{"/directionalLights", "must be an array of two lights: the key light and the fill light"}}},
        {"a directional light not an object",
         [](Json& d) { d["directionalLights"][0] = 1; },
         {{"/directionalLights/0", "must be an object"}}},
        {"a point-light group not an object",
         [](Json& d) { d["pointLights"][1] = Json::array(); },
         {{"/pointLights/1", "must be an object"}}},
        {"placed lights not an array",
         [](Json& d) { d["placedLights"] = Json::object(); },
         {{"/placedLights", "must be an array"}}},
        {"light id 0",
         [](Json& d) { d["placedLights"][0]["id"] = 0; },
         {{"/placedLights/0/id", "must be a whole number within 1..4294967295"}}},
        {"light id above 32 bits",
         [](Json& d) { d["placedLights"][0]["id"] = 4294967296u; },
         {{"/placedLights/0/id", "must be a whole number within 1..4294967295"}}},
        {"light id at 32 bits", [](Json& d) { d["placedLights"][0]["id"] = 4294967295u; }, {}},
        {"flags not booleans",
         [](Json& d) {
             // A 1 does not count as true and "no" does not count as false. The report for the
             // top-level flag does not stop the reading of the one inside the light.
             d["enabled"] = 1;
             d["placedLights"][0]["castShadows"] = "no";
         },
         {{"/enabled", "must be true or false"}, {"/placedLights/0/castShadows", "must be true or false"}}},
        {"light without a name",
         [](Json& d) { d["placedLights"][0].erase("name"); },
         {{"/placedLights/0/name", "is required"}}},
        // A light whose id the reader could not use stands in with no id, so the valid light 7 after it is
        // not taken for a repeat of it.
        {"stand-in ids are never repeats",
         [](Json& d) {
             // The copy has to be taken before the id is overwritten, or the second light would
             // carry "seven" too and give a report of its own.
             Json second = d["placedLights"][0];
             d["placedLights"][0]["id"] = "seven";
             d["placedLights"].push_back(second);
         },
         {{"/placedLights/0/id", "must be a whole number within 1..4294967295"}}},
    };
    const Json base = Fixture("scene-v5.json");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy of the parsed fixture per row keeps an edit from reaching the rows after
        // it.
        Json document = base;
        row.edit(document);
        const SceneEnvironmentDocument decoded = Decode(document, kSceneDay);
        EXPECT_EQ(decoded.diagnostics, row.reports);
        EXPECT_EQ(decoded.profile.has_value(), row.reports.empty());
    }
}

// A value that is no object stops at once; an empty object reports every member that every version
// requires, in reading order, and none of the members an unusable version would add.
TEST(SceneEnvironmentDocument, NonObjectsAndEmptyObjects) {
    for (const Json& value : {Json::array(), Json(nullptr), Json("text"), Json(3)}) {
        const SceneEnvironmentDocument decoded = Decode(value, kSceneDay);
        EXPECT_EQ(decoded.diagnostics, (Reports{{"", "must be a JSON object"}})) << value.dump();
    }
    // Members that came with later versions, such as nativeLocalStrength, are not listed because
    // the version is missing too. timeOfDay is not listed either, since a scene document may leave
    // it out and then reads as day.
    const Reports required = {
        {"/schema", "is required"},
        {"/version", "is required"},
        {"/sceneId", "is required"},
        {"/enabled", "is required"},
        {"/nativeDirectStrength", "is required"},
        {"/nativeAmbientStrength", "is required"},
        {"/ambientColor", "is required"},
        {"/ambientIntensity", "is required"},
        {"/fogStrength", "is required"},
        {"/directionalLights", "is required"},
    };
    const SceneEnvironmentDocument decoded = Decode(Json::object(), {});
    EXPECT_EQ(decoded.diagnostics, required);
    EXPECT_FALSE(decoded.profile.has_value());
}

// Spells out by hand what scene-v5.json must decode to. The same profile also serves for
// scene-night.json, scene-id-42.0.json and group-standard.json, so a change to the values in one
// of these fixtures has to be made in the others and here.
SceneEnvironmentProfile ExpectedVersion5() {
    SceneEnvironmentProfile profile;
    profile.enabled = true;
    profile.preserveSceneBrightness = true;
    profile.nativeDirectStrength = 0.75f;
    // Its difference from the direct strength of 0.75 makes the fallback of older files visible:
    // before version 3 the result must be 0.75, not 1.25.
    profile.nativeLocalStrength = 1.25f;
    profile.nativeAmbientStrength = 0.5f;
    profile.ambientColor = {0.2f, 0.3f, 0.4f};
    profile.ambientIntensity = 0.96f;
    profile.fogStrength = 1.0f;
    // These lists are filled by position, so their order must follow the member order of the
    // structs. Swapping two float members there would still compile and silently change what the
    // numbers mean.
    profile.directionalLights[0] = {45.0f, 30.0f, {1.0f, 0.9f, 0.8f}, 1.5f};
    profile.directionalLights[1] = {-135.0f, 20.0f, {1.0f, 0.9f, 0.8f}, 0.25f};
    profile.keyLightDirection = KeyLightDirection::SceneAmbient;
    profile.keyLightAzimuthOffset = -12.5f;
    profile.keyLightElevationOffset = 8.0f;
    // Sets groups 0 and 1; the groups after them keep the defaults of a new profile, which the
    // decoded one must match.
    profile.pointLights[0] = {true, 2.0f, 1.5f, {1.0f, 0.5f, 0.25f}};
    profile.pointLights[1] = {false, 0.0f, 0.1f, {0.0f, 0.0f, 0.0f}};
    profile.rimLight = {
        true, 2.0f, 6.0f, RimLightSource::SceneLights, {0.5f, 0.6f, 0.7f}, 90.0f, 0.5f, RimLightScope::ActorsAndWorld};
    profile.shadowCasterFaces = ShadowCasterFaces::InteriorShells;
    PlacedLight light;
    light.id = 7;
    light.name = "Lantern";
    light.type = PlacedLightType::Spot;
    light.color = {1.0f, 0.8f, 0.6f};
    light.intensity = 3.0f;
    light.position = {100.0f, 50.0f, -20.0f};
    light.rotation = {90.0f, -45.0f, 0.0f};
    light.castShadows = true;
    light.radius = 600.0f;
    light.beamAngle = 60.0f;
    light.beamSoftness = 0.5f;
    light.range = 500.0f;
    profile.placedLights = {light};  // without "spread": 180
    return profile;
}

// Every version reads what it has and takes the defaults of what later versions added; members a version
// does not read are ignored even when present.
TEST(SceneEnvironmentDocument, OlderVersionsUpgradeInMemory) {
    // The expected profiles go down from version 5 to version 1 and then up again, each step
    // restoring what that version adds. A wrong value in an early step thus carries into the
    // versions built on it.
    const SceneEnvironmentProfile v5 = ExpectedVersion5();
    // The version-1 file: four default groups, local strength from the direct one, brightness not kept,
    // the authored key light, the older culling flag (false: both faces), the default rim and no lights.
    SceneEnvironmentProfile v1 = v5;
    v1.preserveSceneBrightness = false;
    v1.nativeLocalStrength = 0.75f;
    v1.keyLightDirection = KeyLightDirection::Authored;
    v1.keyLightAzimuthOffset = 0.0f;
    v1.keyLightElevationOffset = 0.0f;
    // Taken from a new profile rather than written out, so a change of the defaults needs no edit
    // here.
    v1.pointLights = SceneEnvironmentProfile{}.pointLights;
    v1.rimLight = SceneEnvironmentProfile{}.rimLight;
    v1.shadowCasterFaces = ShadowCasterFaces::Both;
    v1.placedLights.clear();
    // Version 2 adds the groups (its "nativeLocalStrength" is not read), 3 the local strength, 4 the kept
    // brightness (its "keyLightDirection" is not read).
    SceneEnvironmentProfile v2 = v1;
    v2.pointLights[0] = v5.pointLights[0];
    v2.pointLights[1] = v5.pointLights[1];
    SceneEnvironmentProfile v3 = v2;
    v3.nativeLocalStrength = 1.25f;
    SceneEnvironmentProfile v4 = v3;
    v4.preserveSceneBrightness = true;
    // Nothing restores the key light, the rim light, the face mode or the placed lights before
    // version 5, so v4 still has version 1's values for them. Version 6 differs from 5 in one
    // light: its type, shape and spread.
    SceneEnvironmentProfile v6 = v5;
    v6.placedLights[0].type = PlacedLightType::Surface;
    v6.placedLights[0].shape = PlacedLightShape::Disc;
    v6.placedLights[0].spread = 120.0f;
    SceneEnvironmentProfile three = v5;
    three.pointLights[2] = {true, 4.0f, 8.0f, {0.1f, 0.2f, 0.3f}};

    struct Row {
        const char* file;
        Expectation expected;
        SceneEnvironmentProfile profile;
        std::optional<std::uint16_t> sceneId;
        bool night;
        std::optional<SceneEnvironmentGroup> group;
    };
    // The last two rows pass no expectation, so the scene id 42 and the group can come from
    // nowhere but the file.
    const std::vector<Row> rows = {
        {"scene-v1.json", kSceneDay, v1, 82, false, std::nullopt},
        {"scene-v2.json", kSceneDay, v2, 82, false, std::nullopt},
        {"scene-v3.json", kSceneDay, v3, 82, false, std::nullopt},
        {"scene-v4.json", kSceneDay, v4, 82, false, std::nullopt},
        {"scene-v5.json", kSceneDay, v5, 82, false, std::nullopt},
        {"scene-v6.json", kSceneDay, v6, 82, false, std::nullopt},
        {"point-lights-3.json", kSceneDay, three, 82, false, std::nullopt},
        {"scene-night.json", kSceneNight, v5, 82, true, std::nullopt},
        {"scene-id-42.0.json", {}, v5, 42, false, std::nullopt},
        {"group-standard.json", {}, v5, std::nullopt, false, SceneEnvironmentGroup::OutdoorTimeFlows},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const SceneEnvironmentDocument decoded = Decode(Fixture(row.file), row.expected);
        // Ends the whole test if a profile is missing, since the comparison after it reads through
        // the optional.
        ASSERT_TRUE(decoded.profile.has_value());
        EXPECT_EQ(*decoded.profile, row.profile);
        EXPECT_EQ(decoded.sceneId, row.sceneId);
        EXPECT_EQ(decoded.night, row.night);
        EXPECT_EQ(decoded.group, row.group);
    }
}

// The version-1 fixture holds false, which gives Both in the test above. Here true gives Native,
// and a missing flag does the same, so absent counts as true.
TEST(SceneEnvironmentDocument, OlderCullingFlagGivesTheFaceMode) {
    Json document = Fixture("scene-v1.json");
    document["shadowCasterCulling"] = true;
    EXPECT_EQ(Decode(document, kSceneDay).profile->shadowCasterFaces, ShadowCasterFaces::Native);
    document.erase("shadowCasterCulling");
    EXPECT_EQ(Decode(document, kSceneDay).profile->shadowCasterFaces, ShadowCasterFaces::Native);
}

// The bounded number read: what counts as a number, the inclusive range and both messages.
TEST(SceneEnvironmentReader, NumberAcceptsOnlyFiniteNumbersWithinTheRange) {
    // The widest float range, for rows where the float type itself is the limit: 1e39 is beyond
    // about 3.4e38 and is refused, while the largest 64-bit unsigned integer, about 1.8e19, fits.
    constexpr float kMax = std::numeric_limits<float>::max();
    struct Row {
        Json value;
        float low;
        float high;
        float result;
        std::optional<std::string> message;
    };
    // A result of 9 is the fallback handed to Number, a value no accepted row gives. The range is
    // judged after rounding to float: 2.0000001 is nearer to 2 than to the next float, about
    // 2.0000002, and passes, while 2.001 is refused. A refused number is quoted with its own
    // value; strings, booleans, null, arrays and objects get the range alone.
    const std::vector<Row> rows = {
        {Json(2), 0.0f, 2.0f, 2.0f, std::nullopt},
        {Json(0.0), 0.0f, 2.0f, 0.0f, std::nullopt},
        {Json(-1), -1.0f, 1.0f, -1.0f, std::nullopt},
        {Json(3), 0.0f, 2.0f, 9.0f, "is 3; must be a number within 0..2"},
        {Json(2.0000001), 0.0f, 2.0f, 2.0f, std::nullopt},  // rounds to the bound as a float
        {Json(2.001), 0.0f, 2.0f, 9.0f, "is 2.001; must be a number within 0..2"},
        {Json("1"), 0.0f, 2.0f, 9.0f, "must be a number within 0..2"},
        {Json(true), 0.0f, 2.0f, 9.0f, "must be a number within 0..2"},
        {Json(nullptr), 0.0f, 2.0f, 9.0f, "must be a number within 0..2"},
        {Json::array({1}), 0.1f, 8.0f, 9.0f, "must be a number within 0.1..8"},
        {Json(-180.5), -180.0f, 180.0f, 9.0f, "is -180.5; must be a number within -180..180"},
        {Json(-180), -180.0f, 180.0f, -180.0f, std::nullopt},
        {Json::object(), 0.0f, 2.0f, 9.0f, "must be a number within 0..2"},
        // 2^24 + 1 has no float of its own: it reads as the nearest one, still inside the range.
        {Json(std::uint64_t{16777217u}), 0.0f, 16777216.0f, 16777216.0f, std::nullopt},
        {Json(1e39), -kMax, kMax, 9.0f, "is 1e+39; must be a number within -3.40282e+38..3.40282e+38"},
        {Json(std::uint64_t{18446744073709551615u}), -kMax, kMax, 18446744073709551615.0f, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value.dump());
        // Reports collect in the reader, so a new one per row keeps the lists apart.
        Reader reader;
        EXPECT_EQ(reader.Number(row.value, "/x", row.low, row.high, 9.0f), row.result);
        if (row.message) {
            EXPECT_EQ(reader.Diagnostics(), (Reports{{"/x", *row.message}}));
        } else {
            EXPECT_TRUE(reader.Diagnostics().empty());
        }
    }
}

TEST(SceneEnvironmentReader, WholeNumbersAreIntegersOrIntegralFloats) {
    struct Row {
        Json value;
        std::optional<std::uint64_t> result;
    };
    // A float counts as long as it has no fraction, so 42.0 reads as 42 and -0.0 as 0, whereas
    // false and "42" are not numbers at all. 65535 is the last accepted value. 1e300 fits no
    // 64-bit integer, so the range has to be checked before any conversion, as C++ leaves such a
    // cast undefined.
    const std::vector<Row> rows = {
        {Json(42), 42},
        {Json(42.0), 42},
        {Json(42.5), std::nullopt},
        {Json(-0.0), 0},
        {Json(-1), std::nullopt},
        {Json(65535u), 65535},
        {Json(65536), std::nullopt},
        {Json(65535.5), std::nullopt},
        {Json(1e300), std::nullopt},
        {Json("42"), std::nullopt},
        {Json(false), std::nullopt},
    };
    for (const Row& row : rows) {
        // Called on the class, with no reader to collect reports, so a refusal shows as an empty
        // result and the caller has to report it.
        EXPECT_EQ(Reader::WholeNumber(row.value, 0, 65535), row.result) << row.value.dump();
    }
}

}  // namespace
