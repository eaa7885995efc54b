/*
 * Feeds scene environment profiles to the validator and compares the whole returned list of path
 * and message pairs, so a missing, extra, reworded or misplaced finding fails a test. A table of
 * bad values drives two tests: one applies each row to a fresh profile, the other piles the rows
 * onto one profile to fix the order of the checks. Further tests cover values on the bounds, the
 * limit on placed lights, repeated ids and name encoding. The last test covers the helpers that
 * turn findings and ranges into text. Expected lists are built in the validator's own order, since
 * vector comparison is order-sensitive.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "game/environment/SceneEnvironmentValidation.h"

namespace {

using WexorNativeGame::BaseSceneEnvironmentProfile;
using WexorNativeGame::DescribeSceneEnvironmentErrors;
using WexorNativeGame::KeyLightDirection;
using WexorNativeGame::PlacedLight;
using WexorNativeGame::PlacedLightShape;
using WexorNativeGame::PlacedLightType;
using WexorNativeGame::RimLightScope;
using WexorNativeGame::RimLightSource;
using WexorNativeGame::SceneEnvironmentDiagnostic;
using WexorNativeGame::SceneEnvironmentProfile;
using WexorNativeGame::ShadowCasterFaces;
using WexorNativeGame::ValidateSceneEnvironment;

// NaN compares false with both ends of a range, so a check written as "below the minimum or above
// the maximum" would let it through. The rows that use it hold the validator to refusing it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

using Findings = std::vector<SceneEnvironmentDiagnostic>;

// One row pairs a change to a profile with the finding it must cause. The path is a
// slash-separated place in the document, with array positions as numbers: "/rimLight/color/2" is
// the third colour component. Both texts are plain pointers, which suits the string literals used
// here because those live for the whole run.
struct BadValue {
    const char* path;
    std::function<void(SceneEnvironmentProfile&)> apply;
    const char* message;
};

// One field of the base profile (with one placed light) made bad per row, in the order the checks run.
const std::vector<BadValue>& BadValues() {
    // Row order is part of the expectation, so a new row belongs where the validator reaches its
    // field, not at the end. Each row must write a field no other row writes and cause exactly one
    // finding, because the rows are also applied together. Several values sit just past a limit,
    // such as 1.01 against 0..1. The 120 for the middle rotation component would pass the
    // -180..180 of its neighbours and fails only because that component has the narrower -90..90.
    static const std::vector<BadValue> rows = {
        {"/nativeDirectStrength", [](auto& p) { p.nativeDirectStrength = 2.5f; }, "must be a number within 0..2"},
        {"/nativeLocalStrength", [](auto& p) { p.nativeLocalStrength = -0.1f; }, "must be a number within 0..2"},
        {"/nativeAmbientStrength", [](auto& p) { p.nativeAmbientStrength = kInfinity; },
         "must be a number within 0..2"},
        {"/ambientIntensity", [](auto& p) { p.ambientIntensity = kNaN; }, "must be a number within 0..2"},
        {"/fogStrength", [](auto& p) { p.fogStrength = 1.01f; }, "must be a number within 0..1"},
        {"/rimLight/intensity", [](auto& p) { p.rimLight.intensity = 9.0f; }, "must be a number within 0..8"},
        {"/rimLight/sharpness", [](auto& p) { p.rimLight.sharpness = 0.5f; }, "must be a number within 1..16"},
        {"/rimLight/azimuth", [](auto& p) { p.rimLight.azimuth = 181.0f; }, "must be a number within -180..180"},
        {"/rimLight/coverage", [](auto& p) { p.rimLight.coverage = -kInfinity; }, "must be a number within 0..1"},
        {"/rimLight/color/2", [](auto& p) { p.rimLight.color[2] = 1.5f; }, "must be a number within 0..1"},
        {"/rimLight/source", [](auto& p) { p.rimLight.source = static_cast<RimLightSource>(2); }, "is unknown"},
        {"/rimLight/scope", [](auto& p) { p.rimLight.scope = static_cast<RimLightScope>(255); }, "is unknown"},
        {"/ambientColor/1", [](auto& p) { p.ambientColor[1] = kNaN; }, "must be a number within 0..1"},
        {"/directionalLights/0/azimuth", [](auto& p) { p.directionalLights[0].azimuth = -181.0f; },
         "must be a number within -180..180"},
        {"/directionalLights/0/intensity", [](auto& p) { p.directionalLights[0].intensity = 4.5f; },
         "must be a number within 0..4"},
        {"/directionalLights/1/elevation", [](auto& p) { p.directionalLights[1].elevation = 91.0f; },
         "must be a number within -90..90"},
        {"/directionalLights/1/color/0", [](auto& p) { p.directionalLights[1].color[0] = -0.5f; },
         "must be a number within 0..1"},
        {"/keyLightAzimuthOffset", [](auto& p) { p.keyLightAzimuthOffset = 200.0f; },
         "must be a number within -180..180"},
        {"/keyLightElevationOffset", [](auto& p) { p.keyLightElevationOffset = -95.0f; },
         "must be a number within -90..90"},
        {"/keyLightDirection", [](auto& p) { p.keyLightDirection = static_cast<KeyLightDirection>(3); }, "is unknown"},
        {"/shadowCasterFaces", [](auto& p) { p.shadowCasterFaces = static_cast<ShadowCasterFaces>(3); }, "is unknown"},
        {"/pointLights/0/radiusScale", [](auto& p) { p.pointLights[0].radiusScale = 0.05f; },
         "must be a number within 0.1..8"},
        {"/pointLights/2/colorTint/1", [](auto& p) { p.pointLights[2].colorTint[1] = 2.0f; },
         "must be a number within 0..1"},
        {"/pointLights/3/intensity", [](auto& p) { p.pointLights[3].intensity = 8.5f; },
         "must be a number within 0..8"},
        {"/placedLights/0/id", [](auto& p) { p.placedLights[0].id = 0; },
         "must be a whole number within 1..4294967295"},
        {"/placedLights/0/name", [](auto& p) { p.placedLights[0].name = std::string(65, 'x'); },
         "is longer than 64 bytes"},
        {"/placedLights/0/type", [](auto& p) { p.placedLights[0].type = static_cast<PlacedLightType>(5); },
         "is unknown"},
        {"/placedLights/0/shape", [](auto& p) { p.placedLights[0].shape = static_cast<PlacedLightShape>(2); },
         "is unknown"},
        {"/placedLights/0/color/0", [](auto& p) { p.placedLights[0].color[0] = 1.0001f; },
         "must be a number within 0..1"},
        {"/placedLights/0/intensity", [](auto& p) { p.placedLights[0].intensity = 17.0f; },
         "must be a number within 0..16"},
        {"/placedLights/0/position/2", [](auto& p) { p.placedLights[0].position[2] = 100001.0f; },
         "must be a number within -100000..100000"},
        {"/placedLights/0/rotation/0", [](auto& p) { p.placedLights[0].rotation[0] = 181.0f; },
         "must be a number within -180..180"},
        {"/placedLights/0/rotation/1", [](auto& p) { p.placedLights[0].rotation[1] = 120.0f; },
         "must be a number within -90..90"},
        {"/placedLights/0/rotation/2", [](auto& p) { p.placedLights[0].rotation[2] = -181.0f; },
         "must be a number within -180..180"},
        {"/placedLights/0/radius", [](auto& p) { p.placedLights[0].radius = 0.5f; },
         "must be a number within 1..20000"},
        {"/placedLights/0/width", [](auto& p) { p.placedLights[0].width = 20001.0f; },
         "must be a number within 1..20000"},
        {"/placedLights/0/height", [](auto& p) { p.placedLights[0].height = 0.0f; },
         "must be a number within 1..20000"},
        {"/placedLights/0/range", [](auto& p) { p.placedLights[0].range = kNaN; }, "must be a number within 1..20000"},
        {"/placedLights/0/beamAngle", [](auto& p) { p.placedLights[0].beamAngle = 179.5f; },
         "must be a number within 1..179"},
        {"/placedLights/0/beamSoftness", [](auto& p) { p.placedLights[0].beamSoftness = 1.5f; },
         "must be a number within 0..1"},
        {"/placedLights/0/spread", [](auto& p) { p.placedLights[0].spread = 0.5f; }, "must be a number within 1..180"},
    };
    return rows;
}

// The light is appended with its default members, and the profile must still pass as it stands.
// Otherwise each table row would show a second finding beside its own. The rows for placed lights
// index element 0, so they need this light to exist.
SceneEnvironmentProfile BaseWithOneLight() {
    SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
    profile.placedLights.push_back(PlacedLight{});
    return profile;
}

// Numbers the ids from 1, because 0 is outside the permitted range, and keeps them distinct so
// that no repeat is reported. Lights(3) has ids 1, 2 and 3. Tests that want clashes or zeros
// overwrite the ids afterwards.
std::vector<PlacedLight> Lights(std::size_t count) {
    std::vector<PlacedLight> lights(count);
    for (std::size_t index = 0; index < count; ++index) {
        lights[index].id = static_cast<std::uint32_t>(index + 1);
    }
    return lights;
}

TEST(SceneEnvironmentValidationTest, EachBadValueGivesOneFindingAtItsPath) {
    for (const BadValue& row : BadValues()) {
        // A new profile per row keeps an earlier bad value from adding findings to a later row.
        SceneEnvironmentProfile profile = BaseWithOneLight();
        row.apply(profile);
        // Comparing with a list of one also proves that the bad value sets off no second check.
        // The streamed path tells which row failed, as the loop shares a single assertion.
        EXPECT_EQ(ValidateSceneEnvironment(profile), (Findings{{row.path, row.message}})) << row.path;
    }
}

// With every value bad at once the findings come in the order the checks run.
TEST(SceneEnvironmentValidationTest, FindingsComeInCheckOrder) {
    SceneEnvironmentProfile profile = BaseWithOneLight();
    Findings expected;
    for (const BadValue& row : BadValues()) {
        // The changes accumulate on one profile, unlike in the test above. The list grows in step,
        // so after the loop it holds one finding per row in table order.
        row.apply(profile);
        expected.push_back({row.path, row.message});
    }
    EXPECT_EQ(ValidateSceneEnvironment(profile), expected);
}

TEST(SceneEnvironmentValidationTest, BoundsAndFreshProfilesPass) {
    // A default-constructed profile and the base profile are tested separately, since both serve
    // as starting points and need not hold the same values.
    EXPECT_TRUE(ValidateSceneEnvironment(SceneEnvironmentProfile{}).empty());
    EXPECT_TRUE(ValidateSceneEnvironment(BaseSceneEnvironmentProfile()).empty());
    EXPECT_TRUE(ValidateSceneEnvironment(BaseWithOneLight()).empty());

    SceneEnvironmentProfile profile = BaseWithOneLight();
    profile.fogStrength = 1.0f;
    // Negative zero compares equal to zero, so it lies inside 0..2 even though its sign bit is
    // set.
    profile.nativeDirectStrength = -0.0f;
    profile.ambientIntensity = 2.0f;
    // 0.1 has no exact binary form. The nearest float, about 0.1000000015, must still count as
    // lying on the lower bound.
    profile.pointLights[1].radiusScale = 0.1f;
    profile.directionalLights[0].azimuth = -180.0f;
    profile.directionalLights[1].elevation = 90.0f;
    profile.placedLights[0].beamAngle = 179.0f;
    profile.placedLights[0].spread = 180.0f;
    // Each component sits on a limit of its own: 180 and -180 for the outer two, -90 for the
    // middle one.
    profile.placedLights[0].rotation = {180.0f, -90.0f, -180.0f};
    profile.placedLights[0].position = {-100000.0f, 100000.0f, 0.0f};
    // This is 2^32 - 1, the largest 32-bit unsigned value, so the upper end of the id range is
    // inclusive.
    profile.placedLights[0].id = 4294967295u;
    EXPECT_EQ(ValidateSceneEnvironment(profile), Findings{});
}

// The count finding does not stop the per-light checks: all seventeen lights are reported, whatever their
// type or visibility.
TEST(SceneEnvironmentValidationTest, SeventeenLightsGiveTheCountThenEveryLightsFindings) {
    SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
    // One more than the limit of 16. The ids are distinct, so only the count and the intensities
    // set below can cause findings.
    profile.placedLights = Lights(17);
    Findings expected{{"/placedLights", "has 17 lights; at most 16"}};
    for (std::size_t index = 0; index < 17; ++index) {
        PlacedLight& light = profile.placedLights[index];
        // The remainder runs through 0 to 4, the values below the 5 that the table above expects
        // to be unknown, so the type itself adds no finding.
        light.type = static_cast<PlacedLightType>(index % 5);
        // Lights 0, 3, 6, 9, 12 and 15 are hidden. Their intensity must be reported all the same,
        // which gives 1 + 17 = 18 findings in total.
        light.visible = index % 3 != 0;
        light.intensity = 20.0f;
        expected.push_back({"/placedLights/" + std::to_string(index) + "/intensity", "must be a number within 0..16"});
    }
    EXPECT_EQ(ValidateSceneEnvironment(profile), expected);

    // Exactly 16 lights is still allowed, which pins the limit from the other side.
    profile.placedLights = Lights(16);
    EXPECT_EQ(ValidateSceneEnvironment(profile), Findings{});
}

TEST(SceneEnvironmentValidationTest, RepeatedIdsNameEveryEarlierLight) {
    SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
    profile.placedLights = Lights(4);
    for (PlacedLight& light : profile.placedLights) {
        light.id = 5;
    }
    // The ids are now 5, 5, 6, 5. Light 1 clashes with light 0, light 2 with none, and light 3
    // with lights 0 and 1. The finding sits on the later light of a pair, and the earlier ones are
    // named in ascending order.
    profile.placedLights[2].id = 6;
    EXPECT_EQ(ValidateSceneEnvironment(profile),
              (Findings{{"/placedLights/1/id", "repeats the id of /placedLights/0"},
                        {"/placedLights/3/id", "repeats the id of /placedLights/0"},
                        {"/placedLights/3/id", "repeats the id of /placedLights/1"}}));

    // Three lights share the id 0, yet each gets only the range finding. An id outside the range
    // is not also compared for repeats.
    profile.placedLights = Lights(3);
    for (PlacedLight& light : profile.placedLights) {
        light.id = 0;
    }
    const Findings zero = ValidateSceneEnvironment(profile);
    // The assertion stops the test on a wrong size, because the loop below would otherwise index
    // past the end of the list.
    ASSERT_EQ(zero.size(), 3u);
    for (std::size_t index = 0; index < 3; ++index) {
        EXPECT_EQ(zero[index], (SceneEnvironmentDiagnostic{"/placedLights/" + std::to_string(index) + "/id",
                                                           "must be a whole number within 1..4294967295"}));
    }
}

// A light names at most as many earlier lights with its id as a profile may hold, so a long list of one id
// (thousands fit in a 64 KiB file) gives findings in proportion to its length, not to its square. Within
// the limit every earlier light is named.
TEST(SceneEnvironmentValidationTest, RepeatedIdsNameAtMostSixteenEarlierLights) {
    SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
    profile.placedLights = Lights(40);
    for (PlacedLight& light : profile.placedLights) {
        light.id = 5;
    }
    const Findings findings = ValidateSceneEnvironment(profile);
    Findings expected{{"/placedLights", "has 40 lights; at most 16"}};
    for (std::size_t index = 1; index < 40; ++index) {
        // The earlier lights named are the first ones in the list, not the nearest. Light 3 names
        // 0 to 2, light 16 names 0 to 15, and light 39 also names 0 to 15. The explicit template
        // argument is needed because the int literal and the std::size_t index would give std::min
        // two different types.
        for (std::size_t earlier = 0; earlier < std::min<std::size_t>(index, 16); ++earlier) {
            expected.push_back({"/placedLights/" + std::to_string(index) + "/id",
                                "repeats the id of /placedLights/" + std::to_string(earlier)});
        }
    }
    EXPECT_EQ(findings, expected);

    // Six thousand lights of one id: about a hundred thousand findings instead of eighteen million.
    profile.placedLights = Lights(6000);
    for (PlacedLight& light : profile.placedLights) {
        light.id = 9;
    }
    // One finding for the count, then 1 + 2 + ... + 15 = 120 for lights 1 to 15, then 16 for each
    // of the other 5984 lights: 1 + 120 + 95744 = 95865. Comparing only the size avoids building a
    // second list of that length.
    EXPECT_EQ(ValidateSceneEnvironment(profile).size(), 1u + 15u * 16u / 2u + (6000u - 16u) * 16u);
}

// Name limits count UTF-8 bytes; a name that is not UTF-8 (an editor field cut inside a character) is a
// finding of its own, because the JSON library would refuse to write it. The library is the oracle.
TEST(SceneEnvironmentValidationTest, NamesAreCheckedInUtf8Bytes) {
    // Thirty-two characters of two bytes make exactly 64 bytes. A limit that counted characters
    // would accept twice as much text as one that counts bytes.
    std::string twoByteChars;
    for (int index = 0; index < 32; ++index) {
        twoByteChars += "\xC3\xA9";  // é
    }
    // Only the length result is stated by hand. Whether the bytes are valid UTF-8 is left to the
    // library call below, so a row carries no expectation for it and the name serves only as the
    // failure label.
    struct Case {
        const char* name;
        std::string text;
        bool tooLong;
    };
    // The rows pair the length limit with cut characters and with malformed sequences of several
    // kinds: overlong forms, surrogates, values past the last code point. Valid characters of
    // three and four bytes stand beside them, so a validator that refused too much would fail as
    // well.
    const std::vector<Case> cases = {
        {"64 bytes of two-byte characters", twoByteChars, false},
        {"65 bytes", twoByteChars + "a", true},
        {"64 ASCII bytes", std::string(64, 'a'), false},
        {"a two-byte character cut", "Lamp \xC3", false},
        {"a three-byte character cut", "Lamp \xE2\x82", false},
        {"a 64-byte name cut inside its last character", twoByteChars.substr(0, 63), false},
        {"65 bytes cut inside the last character", twoByteChars + "a\xC3", true},
        {"a lone continuation byte", "\x80", false},
        {"an overlong slash", "\xC0\xAF", false},
        {"an overlong three-byte form", "\xE0\x80\xAF", false},
        {"a surrogate half", "\xED\xA0\x80", false},
        {"above U+10FFFF", "\xF4\x90\x80\x80", false},
        {"a byte never used", "\xFF", false},
        {"the euro sign", "\xE2\x82\xAC", false},
        {"an emoji", "\xF0\x9F\x98\x80", false},
        {"the last code point", "\xF4\x8F\xBF\xBF", false},
    };
    for (const Case& c : cases) {
        // By default dump() throws on a string that is not valid UTF-8. The exception is the
        // answer sought here, not a test failure, so it is caught and kept as a flag.
        bool libraryRefuses = false;
        try {
            (void)nlohmann::json(c.text).dump();
        } catch (const nlohmann::json::exception&) {
            libraryRefuses = true;
        }
        SceneEnvironmentProfile profile = BaseWithOneLight();
        profile.placedLights[0].name = c.text;
        Findings expected;
        // The two findings are independent, and a name can earn both. The length finding then
        // comes first, so these two blocks must keep their order.
        if (c.tooLong) {
            expected.push_back({"/placedLights/0/name", "is longer than 64 bytes"});
        }
        if (libraryRefuses) {
            expected.push_back({"/placedLights/0/name", "is not valid UTF-8"});
        }
        EXPECT_EQ(ValidateSceneEnvironment(profile), expected) << c.name;
    }
}

TEST(SceneEnvironmentValidationTest, DescriptionShowsTheFirstFindingAndHowManyMore) {
    // No findings give an empty text. An empty path means the document as a whole and is shown as
    // "document". The suffix counts the findings left out, so three findings end in "(and 2 more)"
    // and a single one has no suffix.
    EXPECT_EQ(DescribeSceneEnvironmentErrors({}), "");
    EXPECT_EQ(DescribeSceneEnvironmentErrors({{"", "does not exist"}}), "document: does not exist");
    EXPECT_EQ(DescribeSceneEnvironmentErrors({{"/fogStrength", "must be a number within 0..1"},
                                              {"/placedLights/0/id", "is required"},
                                              {"", "is not an object"}}),
              "/fogStrength: must be a number within 0..1 (and 2 more)");
    // Whole numbers appear without a decimal point or exponent, and 0.1f as 0.1 rather than the
    // longer decimal of its stored value. The text lacks the "must be" that the validator's
    // messages start with.
    EXPECT_EQ(WexorNativeGame::SceneEnvironmentRangeText(0.1f, 8.0f), "a number within 0.1..8");
    EXPECT_EQ(WexorNativeGame::SceneEnvironmentRangeText(-100000.0f, 100000.0f), "a number within -100000..100000");
}

}  // namespace
