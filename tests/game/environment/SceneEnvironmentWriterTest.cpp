/*
 * Checks the JSON that scene environment profiles are turned into, first as a document tree and
 * then as formatted text. The early tests encode small profiles and look at member names, number
 * forms, enumeration names and the handling of values outside the tables. The last test sends
 * random profiles through encoding, formatting, a file and the loader, and expects an equal
 * profile back. An external Python script then judges the same files, so the written form is not
 * confirmed by the C++ reader alone.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/environment/SceneEnvironmentFile.h"
#include "game/environment/SceneEnvironmentWriter.h"
#include "tests/game/environment/support/JsonMemberNames.h"
#include "tests/game/environment/support/RandomSceneEnvironment.h"
#include "tests/game/environment/support/SceneEnvironmentDiagnosticPrinter.h"
#include "tests/vuri/support/TempDir.h"

namespace {

using WexorNativeGame::BaseSceneEnvironmentProfile;
using WexorNativeGame::EncodeGroupEnvironment;
using WexorNativeGame::EncodeSceneEnvironment;
using WexorNativeGame::FormatSceneEnvironment;
using WexorNativeGame::KeyLightDirection;
using WexorNativeGame::LoadSceneEnvironmentFile;
using WexorNativeGame::PlacedLight;
using WexorNativeGame::PlacedLightShape;
using WexorNativeGame::PlacedLightType;
using WexorNativeGame::RimLightScope;
using WexorNativeGame::RimLightSource;
using WexorNativeGame::SceneEnvironmentFile;
using WexorNativeGame::SceneEnvironmentGroup;
using WexorNativeGame::SceneEnvironmentProfile;
using WexorNativeGame::ShadowCasterFaces;
using Json = nlohmann::json;
using WexorNativeGame::Testing::JsonMemberNames;

// The values are picked for what they show in the output. Neither 0.96 nor 0.2 is exact in binary,
// so a careless widening to double would print extra digits. The name holds characters outside
// ASCII, and the single light makes the encoder write "placedLights".
SceneEnvironmentProfile ProfileWithOneLight() {
    SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
    profile.ambientIntensity = 0.96f;
    profile.fogStrength = 0.2f;
    PlacedLight light;
    light.id = 7;
    // A hexadecimal escape runs on for as long as hexadecimal digits follow. The letter t is not
    // one, so the escape before it ends where intended.
    light.name = "Lampe \xC3\xA9t\xC3\xA9";  // UTF-8 for the accented letters
    light.type = PlacedLightType::Spot;
    light.rotation = {45.0f, -30.0f, 0.0f};
    profile.placedLights.push_back(light);
    return profile;
}

// Runs the check script through the shell and reports whether it ended with status 0. The
// interpreter, the script path and the fixture folder used further down are macros, which the
// build has to define.
bool PassesPythonCheck(const std::vector<std::string>& arguments, bool quiet = false) {
    std::string command =
        std::string("\"") + WEXOR_ENVIRONMENT_PYTHON + "\" \"" + WEXOR_ENVIRONMENT_CHECK_SCRIPT + "\"";
    for (const std::string& argument : arguments) {
        // Single quotes keep the double quotes and spaces inside an argument intact, which the
        // JSON fragments passed below depend on. An argument must therefore not contain a single
        // quote itself.
        command += " '" + argument + "'";
    }
    if (quiet) {
        // Only standard output is dropped, so an error message from the interpreter still reaches
        // the test log.
        command += " >/dev/null";
    }
    return std::system(command.c_str()) == 0;
}

// The members each object holds, in the byte order of their names: the list of the top level as the file
// format states it (a night document with lights has all but "groupId").
TEST(SceneEnvironmentWriter, ObjectsHoldTheirMembersInNameOrder) {
    // The night flag and the placed light bring in the two optional members, so this document
    // shows the fullest scene form. The lists are compared whole, which makes an added member fail
    // just like a missing one.
    const Json document = EncodeSceneEnvironment(ProfileWithOneLight(), 82, true);
    EXPECT_EQ(JsonMemberNames(document), (std::vector<std::string>{"ambientColor",
                                                                   "ambientIntensity",
                                                                   "directionalLights",
                                                                   "enabled",
                                                                   "fogStrength",
                                                                   "keyLightAzimuthOffset",
                                                                   "keyLightDirection",
                                                                   "keyLightElevationOffset",
                                                                   "nativeAmbientStrength",
                                                                   "nativeDirectStrength",
                                                                   "nativeLocalStrength",
                                                                   "placedLights",
                                                                   "pointLights",
                                                                   "preserveSceneBrightness",
                                                                   "rimLight",
                                                                   "sceneId",
                                                                   "schema",
                                                                   "shadowCasterFaces",
                                                                   "timeOfDay",
                                                                   "version"}));
    EXPECT_EQ(JsonMemberNames(document.at("rimLight")),
              (std::vector<std::string>{"azimuth", "color", "coverage", "enabled", "intensity", "scope", "sharpness",
                                        "source"}));
    EXPECT_EQ(JsonMemberNames(document.at("placedLights").at(0)),
              (std::vector<std::string>{"beamAngle", "beamSoftness", "castShadows", "color", "height", "id",
                                        "intensity", "name", "position", "radius", "range", "rotation", "shape",
                                        "spread", "twoSided", "type", "visible", "width"}));
    EXPECT_EQ(document.at("pointLights").size(), 4u);
    EXPECT_EQ(JsonMemberNames(document.at("pointLights").at(3)),
              (std::vector<std::string>{"colorTint", "enabled", "intensity", "radiusScale"}));
    EXPECT_EQ(JsonMemberNames(document.at("directionalLights").at(1)),
              (std::vector<std::string>{"azimuth", "color", "elevation", "intensity"}));
    EXPECT_EQ(document.at("timeOfDay"), "night");

    // A day document has no "timeOfDay", and no lights write no "placedLights".
    const Json day = EncodeSceneEnvironment(BaseSceneEnvironmentProfile(), 82, false);
    EXPECT_FALSE(day.contains("timeOfDay"));
    EXPECT_FALSE(day.contains("placedLights"));
    // The setting is written as "shadowCasterFaces", so this other name must not turn up in the
    // output.
    EXPECT_FALSE(day.contains("shadowCasterCulling"));
}

// Integers where the format has them, every float in its shortest single-precision decimal, integral
// floats as floating-point numbers.
TEST(SceneEnvironmentWriter, NumbersKeepTheirShortestFloatForm) {
    const std::string text = FormatSceneEnvironment(EncodeSceneEnvironment(ProfileWithOneLight(), 82, false));
    // The punctuation after a value is part of the search. With its comma, "0.2," cannot match
    // 0.20000000298023224, which is what 0.2f becomes when printed as a double. The version is
    // followed by a line break and the closing brace, because it is the last member in name order
    // and takes no comma.
    for (const char* wanted : {"\"ambientIntensity\": 0.96,", "\"fogStrength\": 0.2,", "\"version\": 5\n}",
                               "\"sceneId\": 82,", "\"id\": 7,", "\"azimuth\": 45.0,", "\"beamSoftness\": 0.2,",
                               "\"spread\": 180.0,", "\"name\": \"Lampe \xC3\xA9t\xC3\xA9\","}) {
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted;
    }
    // These two checks fix the outer layout: an indent of two spaces and a line break after the
    // final brace.
    EXPECT_EQ(text.substr(0, 4), "{\n  ");
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
}

TEST(SceneEnvironmentWriter, EnumerationsAreWrittenByName) {
    struct Row {
        KeyLightDirection key;
        ShadowCasterFaces faces;
        RimLightSource source;
        RimLightScope scope;
        const char* keyName;
        const char* facesName;
        const char* sourceName;
        const char* scopeName;
    };
    // The first three rows cover the named values of all four enumerations. The two rim light
    // enumerations have only two values, so their first value appears twice. In the last row the
    // fallback for the faces is "interiorShells", the name from the third row, while the other
    // three fall back to the names in the first row.
    const std::vector<Row> rows = {
        {KeyLightDirection::Authored, ShadowCasterFaces::Native, RimLightSource::Independent, RimLightScope::Actors,
         "authored", "native", "independent", "actors"},
        {KeyLightDirection::SceneMain, ShadowCasterFaces::Both, RimLightSource::SceneLights,
         RimLightScope::ActorsAndWorld, "scene_main", "both", "sceneLights", "actorsAndWorld"},
        {KeyLightDirection::SceneAmbient, ShadowCasterFaces::InteriorShells, RimLightSource::Independent,
         RimLightScope::Actors, "scene_ambient", "interiorShells", "independent", "actors"},
        // Values outside the enumerations take the fallback names.
        {static_cast<KeyLightDirection>(7), static_cast<ShadowCasterFaces>(9), static_cast<RimLightSource>(5),
         static_cast<RimLightScope>(5), "authored", "interiorShells", "independent", "actors"},
    };
    for (const Row& row : rows) {
        SceneEnvironmentProfile profile;
        profile.keyLightDirection = row.key;
        profile.shadowCasterFaces = row.faces;
        profile.rimLight.source = row.source;
        profile.rimLight.scope = row.scope;
        const Json document = EncodeSceneEnvironment(profile, 1, false);
        EXPECT_EQ(document.at("keyLightDirection"), row.keyName);
        EXPECT_EQ(document.at("shadowCasterFaces"), row.facesName);
        EXPECT_EQ(document.at("rimLight").at("source"), row.sourceName);
        EXPECT_EQ(document.at("rimLight").at("scope"), row.scopeName);
    }
    // Placed light types are kept apart from the table above because they have no fallback name. A
    // value outside them throws, as the next test shows.
    const std::vector<std::pair<PlacedLightType, const char*>> types = {{PlacedLightType::Sun, "sun"},
                                                                        {PlacedLightType::Spot, "spot"},
                                                                        {PlacedLightType::Point, "point"},
                                                                        {PlacedLightType::Surface, "surface"},
                                                                        {PlacedLightType::Omni, "omni"}};
    for (const auto& [type, name] : types) {
        SceneEnvironmentProfile profile;
        // The profile starts without the light that is needed here, and resize adds one with
        // default members.
        profile.placedLights.resize(1);
        profile.placedLights[0].type = type;
        // Only the sun gets the disc, so a single loop covers both shapes. The expectation below
        // repeats the same choice.
        profile.placedLights[0].shape =
            type == PlacedLightType::Sun ? PlacedLightShape::Disc : PlacedLightShape::Rectangle;
        const Json light = EncodeSceneEnvironment(profile, 1, false).at("placedLights").at(0);
        EXPECT_EQ(light.at("type"), name);
        EXPECT_EQ(light.at("shape"), type == PlacedLightType::Sun ? "disc" : "rectangle");
    }
}

// A profile that did not pass validation, or a group outside the four, is refused by a bounds check.
TEST(SceneEnvironmentWriter, ValuesOutsideTheTablesThrowOutOfRange) {
    SceneEnvironmentProfile profile;
    profile.placedLights.resize(1);
    // There are five types, numbered 0 to 4, so 5 is the first value past the end.
    profile.placedLights[0].type = static_cast<PlacedLightType>(5);
    EXPECT_THROW(EncodeSceneEnvironment(profile, 1, false), std::out_of_range);
    // The type is made valid again before the shape is broken. Otherwise the second throw could
    // still come from the type and would prove nothing about the shape.
    profile.placedLights[0].type = PlacedLightType::Point;
    profile.placedLights[0].shape = static_cast<PlacedLightShape>(2);
    EXPECT_THROW(EncodeSceneEnvironment(profile, 1, false), std::out_of_range);
    EXPECT_THROW(EncodeGroupEnvironment(SceneEnvironmentProfile{}, static_cast<SceneEnvironmentGroup>(4), false),
                 std::out_of_range);
}

TEST(SceneEnvironmentWriter, GroupStandardsNameTheirGroupAndNoScene) {
    const Json document = EncodeGroupEnvironment(ProfileWithOneLight(), SceneEnvironmentGroup::OutdoorFixedTime, true);
    EXPECT_EQ(document.at("groupId"), "outdoor-fixed-time");
    // Group documents carry version 6, whereas the scene document above ends in version 5.
    EXPECT_EQ(document.at("version"), 6);
    // The JSON library treats 6 and 6.0 as equal, so the comparison before this cannot tell them
    // apart. This check makes sure that the number is stored as an integer.
    EXPECT_TRUE(document.at("version").is_number_integer());
    EXPECT_FALSE(document.contains("sceneId"));
    EXPECT_EQ(document.at("timeOfDay"), "night");
}

// A name cut inside a character cannot make a save throw: it is written with a replacement character.
TEST(SceneEnvironmentWriter, FormattingNeverThrowsForANameThatIsNotUtf8) {
    SceneEnvironmentProfile profile = ProfileWithOneLight();
    // The byte C3 opens a two-byte character whose second byte is absent, so the name ends in the
    // middle of a character.
    profile.placedLights[0].name = "Lampe \xC3";
    std::string text;
    EXPECT_NO_THROW(text = FormatSceneEnvironment(EncodeSceneEnvironment(profile, 82, false)));
    // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. The search includes the
    // closing quote, which shows that the cut character did not swallow it and that the rest of
    // the name survived.
    EXPECT_NE(text.find("\"name\": \"Lampe \xEF\xBF\xBD\""), std::string::npos);
}

// Random valid profiles written as scene and group files read back equal, and Python's reader finds the
// files in the promised form.
TEST(SceneEnvironmentWriter, WrittenFilesReadBackEqualAndPassThePythonCheck) {
    const vuri_test::TempDir folder;
    // A fixed seed gives the same sequence of numbers on each run, so a failing round can be
    // repeated.
    std::mt19937 random(229);
    std::vector<std::string> files;
    for (int round = 0; round < 60; ++round) {
        // The order of the draws matters: profile, night flag, scene id, group. Adding, removing
        // or moving a draw changes the data of the later rounds.
        const SceneEnvironmentProfile profile = WexorNativeGame::Testing::RandomValidSceneEnvironment(random);
        const bool night = random() % 2 == 0;
        // The remainder covers the full 16-bit range, 0 and 65535 included, so ids at both ends
        // can be drawn.
        const auto sceneId = static_cast<std::uint16_t>(random() % 65536);
        // Rounds 3, 7, 11 and so on up to 59 write group files, which makes 15 of the 60. The
        // group is drawn in scene rounds too, where it goes unused.
        const bool group = round % 4 == 3;
        const auto groupId = static_cast<SceneEnvironmentGroup>(random() % 4);
        const Json document =
            group ? EncodeGroupEnvironment(profile, groupId, night) : EncodeSceneEnvironment(profile, sceneId, night);
        const std::string path = folder.File("profile-" + std::to_string(round) + ".environment.json");
        vuri_test::WriteFile(path, FormatSceneEnvironment(document));
        files.push_back(path);

        // The loader is told which identity to expect. A scene file is loaded with its scene id
        // and no group, a group file with its group and no scene id, and both with the night flag
        // they were written with.
        const SceneEnvironmentFile loaded = group ? LoadSceneEnvironmentFile(path, std::nullopt, night, groupId)
                                                  : LoadSceneEnvironmentFile(path, sceneId, night, std::nullopt);
        // This has to stop the test, because the next line reads the profile out of the optional.
        // The loader's diagnostics are printed to explain a refusal.
        ASSERT_TRUE(loaded.profile.has_value()) << ::testing::PrintToString(loaded.diagnostics);
        // The floats must match exactly, with no tolerance. That works because the shortest
        // decimal of a float still identifies that one value when it is read back as a float.
        EXPECT_EQ(*loaded.profile, profile) << path;
    }
    // The paths were collected so that one interpreter run can check all sixty files, instead of
    // starting Python once per round.
    EXPECT_TRUE(PassesPythonCheck(files));

    const std::string fixed = folder.File("fixed.environment.json");
    // Random values cannot be searched for known text, so a profile with fixed numbers is written
    // for the two fragments below.
    vuri_test::WriteFile(fixed, FormatSceneEnvironment(EncodeSceneEnvironment(ProfileWithOneLight(), 82, false)));
    EXPECT_TRUE(
        PassesPythonCheck({"--contains", "\"ambientIntensity\": 0.96,", "--contains", "\"azimuth\": 45.0,", fixed}));
    // The check itself finds a file out of form: the fixtures are written in the order their authors chose.
    EXPECT_FALSE(PassesPythonCheck({std::string(WEXOR_ENVIRONMENT_FIXTURE_DIR) + "/scene-v5.json"}, true));
}

}  // namespace
