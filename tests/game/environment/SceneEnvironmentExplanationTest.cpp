/*
 * Builds scene environment profiles in memory, passes them to ExplainSceneEnvironment with a scene
 * number and a night flag, and checks the JSON document that comes back. The document holds the
 * authored profile as the writer encodes it, the same settings as the renderer receives them, the
 * settings that depend on the running scene, and plain-text notes. Member lists and sentences are
 * compared in full, so a renamed member or a reworded note fails here. The tests share only the
 * three closing notes and the Light helper; each builds its own profile.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/environment/SceneEnvironmentExplanation.h"
#include "game/environment/SceneEnvironmentWriter.h"
#include "tests/game/environment/support/JsonMemberNames.h"

namespace {

using WexorNativeGame::ExplainSceneEnvironment;
using WexorNativeGame::KeyLightDirection;
using WexorNativeGame::PlacedLight;
using WexorNativeGame::PlacedLightShape;
using WexorNativeGame::PlacedLightType;
using WexorNativeGame::SceneEnvironmentProfile;
using Json = nlohmann::json;
using WexorNativeGame::Testing::JsonMemberNames;

// Every complete notes list compared below ends with these three sentences in this order, after
// the notes that depend on the profile.
const std::string kClosingOffline =
    "not resolved offline: the graphics mode and the device's capabilities decide which of these apply (the Native "
    "surface lighting mode uses none of them)";
const std::string kClosingScene = "placed lights apply to the whole scene (all rooms), 16 at most";
const std::string kClosingUnits =
    "units: world units (Tavik is about 50 tall), linear RGB 0..1, angles in degrees; yaw 0 faces +Z, 90 faces +X; "
    "pitch positive up; directional lights give the direction toward their source";

// Only the members that the notes and the shadow count turn on are set here; shape, colour, size
// and reach keep their defaults until a test sets them.
PlacedLight Light(std::uint32_t id, PlacedLightType type, bool visible, bool castShadows) {
    PlacedLight light;
    light.id = id;
    light.name = "Light " + std::to_string(id);
    light.type = type;
    light.visible = visible;
    light.castShadows = castShadows;
    return light;
}

TEST(SceneEnvironmentExplanation, DisabledProfileWithoutLights) {
    SceneEnvironmentProfile profile;
    // The default is true, which would add an entry to dependsOnScene; switching it off lets the
    // test expect an empty array there.
    profile.preserveSceneBrightness = false;
    const Json document = ExplainSceneEnvironment(profile, 3, false);
    EXPECT_EQ(JsonMemberNames(document), (std::vector<std::string>{"authored", "dependsOnScene", "notes", "renderer",
                                                                   "sceneId", "schema", "timeOfDay", "version"}));
    EXPECT_EQ(document.at("schema"), "kestrowe.scene-environment-explain");
    EXPECT_EQ(document.at("version"), 1);
    EXPECT_EQ(document.at("timeOfDay"), "day");
    // The authored part must equal the writer's own output for the same profile, scene and night
    // flag, so the two cannot drift apart.
    EXPECT_EQ(document.at("authored"), WexorNativeGame::EncodeSceneEnvironment(profile, 3, false));
    EXPECT_EQ(document.at("dependsOnScene"), Json::array());
    // A disabled profile still gets the three closing notes; the sentence about being disabled
    // comes before them.
    EXPECT_EQ(document.at("notes"),
              (Json{"environment disabled: no key, fill, ambient or placed light applies; the scene point-light "
                    "groups still apply in the per-pixel lighting modes",
                    kClosingOffline, kClosingScene, kClosingUnits}));

    const Json& renderer = document.at("renderer");
    EXPECT_EQ(JsonMemberNames(renderer),
              (std::vector<std::string>{"ambient", "enabled", "fillLight", "fogStrength", "keyLight", "nativeStrengths",
                                        "placedLights", "preserveSceneBrightness", "rimLight", "scenePointLightGroups",
                                        "scopeIdentity", "shadowCasterFaces"}));
    EXPECT_EQ(renderer.at("enabled"), false);
    EXPECT_EQ(renderer.at("placedLights"), Json::array());
    EXPECT_EQ(renderer.at("rimLight"), document.at("authored").at("rimLight"));
    // The scope is text, not a number. Scene 3 by day gives 4, one more than the scene number, so
    // scene 0 would not share the value 0 that an empty renderer record holds.
    EXPECT_EQ(renderer.at("scopeIdentity"), "4");
    // The profile stores 0.2f, which widens to about 0.200000003 as a double and would not equal
    // 0.2. The comparison holds only if the document carries the short decimal.
    EXPECT_EQ(renderer.at("ambient"), (Json{{"color", {1.0, 1.0, 1.0}}, {"intensity", 0.2}}));
    EXPECT_EQ(renderer.at("nativeStrengths"), (Json{{"ambient", 0.0}, {"direct", 0.0}, {"local", 0.0}}));
    std::vector<std::string> labels;
    for (const Json& group : renderer.at("scenePointLightGroups")) {
        labels.push_back(group.at("group"));
        EXPECT_EQ(JsonMemberNames(group),
                  (std::vector<std::string>{"colorTint", "enabled", "group", "intensity", "radiusScale"}));
    }
    // The fourth group (architecture) has no label of its own.
    EXPECT_EQ(labels, (std::vector<std::string>{"lumo", "fairies", "flames", "group"}));
}

// Night documents show the night identities and scope; each kind of light has its own members.
TEST(SceneEnvironmentExplanation, PlacedLightsInRendererTerms) {
    SceneEnvironmentProfile profile;
    profile.enabled = true;
    PlacedLight spot = Light(7, PlacedLightType::Spot, true, true);
    spot.beamAngle = 60.0f;
    spot.beamSoftness = 0.5f;
    spot.color = {1.0f, 0.5f, 0.25f};
    spot.intensity = 2.0f;
    spot.radius = 800.0f;
    PlacedLight point = Light(8, PlacedLightType::Point, true, true);
    PlacedLight rectangle = Light(9, PlacedLightType::Surface, true, true);
    rectangle.width = 300.0f;
    rectangle.height = 40.0f;
    rectangle.spread = 90.0f;
    rectangle.twoSided = true;
    rectangle.range = 250.0f;
    // The copy keeps the rectangle's type, its width of 300 and its height of 40, so the disc's
    // extents below show that those two are ignored once the shape is Disc.
    PlacedLight disc = rectangle;
    disc.id = 10;
    disc.shape = PlacedLightShape::Disc;
    disc.radius = 60.0f;
    profile.placedLights = {spot, point, rectangle, disc};

    // The scene number is written in hexadecimal because its digits reappear in the light
    // identities; the document itself shows it as decimal 82.
    const Json document = ExplainSceneEnvironment(profile, 0x0052, true);
    EXPECT_EQ(document.at("sceneId"), 82);
    EXPECT_EQ(document.at("timeOfDay"), "night");
    EXPECT_EQ(document.at("authored").at("timeOfDay"), "night");
    const Json& renderer = document.at("renderer");
    // Scene 82 plus one is 83, and night adds 65536, which makes 65619. Day and night of one scene
    // therefore never share a scope.
    EXPECT_EQ(renderer.at("scopeIdentity"), "65619");
    const Json& lights = renderer.at("placedLights");
    // This must stop the test on a mismatch: indexing a const JSON array past its end, as the
    // lines below would, is undefined.
    ASSERT_EQ(lights.size(), 4u);

    const Json& spotEntry = lights[0];
    EXPECT_EQ(spotEntry.at("id"), 7);
    // The low 32 bits hold the light's id, here 7, and the 16 bits above them hold the scene,
    // 0052. The disc with id 10 ends in 0000000A for the same reason.
    EXPECT_EQ(spotEntry.at("identity"), "0xD1A1005200000007");
    EXPECT_EQ(spotEntry.at("kind"), "spot");
    // Each channel is multiplied by the intensity of 2: 1.0, 0.5 and 0.25 become 2.0, 1.0 and 0.5.
    EXPECT_EQ(spotEntry.at("linearColorTimesIntensity"), (Json{2.0, 1.0, 0.5}));
    EXPECT_EQ(spotEntry.at("reach"), 800.0);
    EXPECT_EQ(spotEntry.at("castShadows"), true);
    // The authored beam angle is the full cone, so 60 degrees becomes a half angle of 30. A
    // softness of 0.5 leaves half of that as the core, 15 degrees.
    EXPECT_NEAR(spotEntry.at("beamHalfAngleDegrees").get<double>(), 30.0, 1e-3);
    EXPECT_NEAR(spotEntry.at("coreHalfAngleDegrees").get<double>(), 15.0, 1e-3);
    EXPECT_EQ(
        JsonMemberNames(spotEntry),
        (std::vector<std::string>{"beamHalfAngleDegrees", "castShadows", "coreHalfAngleDegrees", "emissionAxisWorld",
                                  "id", "identity", "kind", "linearColorTimesIntensity", "positionWorld", "reach"}));

    // A point light has neither beam nor surface members.
    EXPECT_EQ(lights[1].at("kind"), "point");
    // The emission axis is listed for a point light too; what sets a spot apart is the pair of
    // half angles.
    EXPECT_EQ(JsonMemberNames(lights[1]),
              (std::vector<std::string>{"castShadows", "emissionAxisWorld", "id", "identity", "kind",
                                        "linearColorTimesIntensity", "positionWorld", "reach"}));

    EXPECT_EQ(lights[2].at("kind"), "rectangle");
    // Width 300 and height 40 are halved. The reach on the next line comes from the surface's
    // range, whereas the spot's reach came from its radius.
    EXPECT_EQ(lights[2].at("halfExtents"), (Json{150.0, 20.0}));
    EXPECT_EQ(lights[2].at("reach"), 250.0);
    EXPECT_EQ(lights[2].at("twoSided"), true);
    EXPECT_EQ(lights[2].at("spreadDegrees"), 90.0);
    EXPECT_TRUE(lights[2].contains("widthAxisWorld"));
    EXPECT_FALSE(lights[2].contains("beamHalfAngleDegrees"));
    EXPECT_EQ(lights[3].at("kind"), "disc");
    // A disc reports its radius of 60 on both axes and does not halve it, since a radius is
    // already half an extent.
    EXPECT_EQ(lights[3].at("halfExtents"), (Json{60.0, 60.0}));
    EXPECT_EQ(lights[3].at("identity"), "0xD1A100520000000A");
}

// The notes on shadowless, hidden and sun lights, the shadow casters' count, and the light limit:
// hidden lights take no slot in the renderer.
TEST(SceneEnvironmentExplanation, NotesOnPlacedLights) {
    SceneEnvironmentProfile profile;
    // An enabled profile leaves out the note about being disabled, so the notes on lights start at
    // index 0.
    profile.enabled = true;
    profile.preserveSceneBrightness = false;
    PlacedLight desk = Light(3, PlacedLightType::Point, true, false);
    desk.name = "Desk";
    // Four combinations: a point light without shadows, a sun marked to cast them, a spot that
    // casts them, and a sun without them. The last one must produce no note.
    profile.placedLights = {desk, Light(4, PlacedLightType::Sun, true, true),
                            Light(5, PlacedLightType::Spot, true, true), Light(6, PlacedLightType::Sun, true, false)};
    Json document = ExplainSceneEnvironment(profile, 1, false);
    // Only the spot is counted as competing for a cube map: light 3 casts no shadows and suns
    // never do. The light's name appears only in the note on missing shadows.
    EXPECT_EQ(document.at("notes"),
              (Json{"placed light 3 (Desk) casts no shadows: it lights through walls within its reach",
                    "placed light 4 is a sun: suns never cast shadows",
                    "1 placed light(s) compete for 8 point-shadow cube maps shared with Lumo and the fairies; a large "
                    "surface's shadow is approximated from its centre",
                    kClosingOffline, kClosingScene, kClosingUnits}));
    // The sun that was marked to cast shadows reaches the renderer without them.
    EXPECT_EQ(document.at("renderer").at("placedLights").at(1).at("castShadows"), false);

    // Hiding the desk light also removes its note about shadows, so the sun's note moves up to
    // index 0 and the count of hidden lights follows it.
    profile.placedLights[0].visible = false;
    document = ExplainSceneEnvironment(profile, 1, false);
    EXPECT_EQ(document.at("notes").at(0), "placed light 4 is a sun: suns never cast shadows");
    EXPECT_EQ(document.at("notes").at(1), "1 placed light(s) hidden: not sent to the renderer");

    // Sixteen lights, two of them hidden: fourteen reach the renderer.
    profile.placedLights.clear();
    for (std::uint32_t id = 1; id <= 16; ++id) {
        // All sixteen cast shadows and none is a sun, so the only notes ahead of the closing ones
        // are the hidden count and the shadow count.
        profile.placedLights.push_back(Light(id, PlacedLightType::Omni, id != 4 && id != 11, true));
    }
    document = ExplainSceneEnvironment(profile, 1, false);
    EXPECT_EQ(document.at("renderer").at("placedLights").size(), 14u);
    // Hidden light 4 leaves no gap: the entries run 1, 2, 3, 5, which puts id 5 at index 3.
    EXPECT_EQ(document.at("renderer").at("placedLights").at(3).at("id"), 5);
    EXPECT_EQ(document.at("notes").at(0), "2 placed light(s) hidden: not sent to the renderer");
    // A result of 0 from rfind with position 0 means the note starts with this text. The count of
    // 14 is not capped at the 8 cube maps.
    EXPECT_EQ(document.at("notes").at(1).get<std::string>().rfind("14 placed light(s) compete for 8", 0), 0u);
}

// Where the key light follows the scene, its authored direction is named as the fallback; the offsets
// are shown in degrees as authored.
TEST(SceneEnvironmentExplanation, KeyLightModesAndSceneDependentSettings) {
    // One row per key light mode. The direction's member name is part of the row because it
    // changes with the mode.
    struct Row {
        KeyLightDirection mode;
        bool preserve;
        const char* follows;
        const char* directionName;
        std::vector<std::string> dependsOnScene;
    };
    const std::string main =
        "keyLight: direction, colour and brightness follow the scene's main directional light at run time (turned "
        "by the offsets; the authored colour tints it); the authored direction applies only while the scene has none";
    const std::string ambient =
        "keyLight: direction follows the axis of the scene's other directional light at run time; colour and "
        "brightness follow the scene's main light";
    const std::string preserve =
        "preserveSceneBrightness: the native low-frequency brightness of each draw is kept as a reference "
        "independently of the gains above";
    // When both entries apply, the one on the key light comes before the one on brightness, as the
    // last row expects.
    const std::vector<Row> rows = {
        {KeyLightDirection::Authored, false, "authored", "directionTowardSource", {}},
        {KeyLightDirection::Authored, true, "authored", "directionTowardSource", {preserve}},
        {KeyLightDirection::SceneMain, false, "scene_main", "fallbackDirectionTowardSource", {main}},
        {KeyLightDirection::SceneAmbient, true, "scene_ambient", "fallbackDirectionTowardSource", {ambient, preserve}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.follows);
        SceneEnvironmentProfile profile;
        profile.keyLightDirection = row.mode;
        profile.preserveSceneBrightness = row.preserve;
        // Non-zero offsets prove that they are only reported. Had they turned the direction, its X
        // component checked below would no longer be 1.
        profile.keyLightAzimuthOffset = 12.5f;
        profile.keyLightElevationOffset = -45.0f;
        profile.directionalLights[0].azimuth = 90.0f;
        profile.directionalLights[0].elevation = 0.0f;
        profile.directionalLights[0].intensity = 0.96f;
        const Json document = ExplainSceneEnvironment(profile, 1, false);
        // The parentheses matter: they convert the vector itself, so an empty one becomes an empty
        // array, while braces would wrap it in another array.
        EXPECT_EQ(document.at("dependsOnScene"), Json(row.dependsOnScene));
        const Json& key = document.at("renderer").at("keyLight");
        // Both possible direction names sort between "color" and "follows", so one alphabetical
        // list serves every row.
        EXPECT_EQ(JsonMemberNames(key),
                  (std::vector<std::string>{"color", row.directionName, "follows", "intensity", "offsetDegrees"}));
        EXPECT_EQ(key.at("follows"), row.follows);
        EXPECT_EQ(key.at("offsetDegrees"), (Json{12.5, -45.0}));
        EXPECT_EQ(key.at("intensity"), 0.96);
        // Azimuth 90 faces +X.
        const Json& direction = key.at(row.directionName);
        // The tolerance is needed because the cosine of 90 degrees computed from a rounded pi is
        // not exactly zero.
        EXPECT_NEAR(direction[0].get<double>(), 1.0, 1e-6);
        EXPECT_NEAR(direction[1].get<double>(), 0.0, 1e-6);
        EXPECT_NEAR(direction[2].get<double>(), 0.0, 1e-6);
        // The fill light keeps the plain direction name in every mode: it has neither a scene mode
        // nor offsets.
        EXPECT_EQ(JsonMemberNames(document.at("renderer").at("fillLight")),
                  (std::vector<std::string>{"color", "directionTowardSource", "intensity"}));
    }
}

}  // namespace
