/*
 * These tests drive the environment runtime the way the game and the editor do: a scene and time
 * are observed, edits are previewed or saved, and the records handed to the receiver are compared
 * with independently resolved ones. The fixture supplies temporary folders, a settable clock and a
 * settable environment value, and creates the runtime on first use, so files must be written
 * before the first observation. Selection is tested first, then night weight and revisions, live
 * edits, file operations, and finally the gizmo and file access.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "frelk/wexor/effects/WorldDebugLineRuntime.h"
#include "game/environment/SceneEnvironmentResolution.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "game/environment/SceneEnvironmentValidation.h"
#include "game/environment/SceneEnvironmentWriter.h"
#include "tests/vuri/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Frelk::RendererDuomar::PicaEnvironmentLighting;
using WexorNativeGame::BaseSceneEnvironmentProfile;
using WexorNativeGame::PlacedLight;
using WexorNativeGame::SceneEnvironmentGroup;
using WexorNativeGame::SceneEnvironmentNightWeight;
using WexorNativeGame::SceneEnvironmentPreview;
using WexorNativeGame::SceneEnvironmentProfile;
using WexorNativeGame::SceneEnvironmentRuntime;
using WexorNativeGame::SceneEnvironmentSource;
using WexorNativeGame::SceneEnvironmentTime;

// File names carry the scene as four hexadecimal digits, so 0x51 must match the scene-0051 names
// below.
constexpr std::uint16_t kScene = 0x51;

// Differs from the base profile in ambient intensity alone. The value 0.5 is exact in binary, so
// it can be compared strictly after a trip through JSON.
SceneEnvironmentProfile DayProfile() {
    SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
    profile.ambientIntensity = 0.5f;
    return profile;
}

// Differs from both the base and the day profile, so a published record shows which of the three
// was applied.
SceneEnvironmentProfile NightProfile() {
    SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
    profile.ambientIntensity = 1.5f;
    profile.directionalLights[0].intensity = 0.25f;
    return profile;
}

void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // Binary mode writes the bytes unchanged on each platform, which the tests that read broken
    // files back depend on. The temporary stream closes at the end of the statement, so the file
    // is complete before a runtime reads it.
    std::ofstream(path, std::ios::binary) << text;
}

// These names are spelled out here and not taken from the runtime, so a change of the naming
// scheme on disk makes tests fail.
std::string SceneName(bool night) {
    return night ? "scene-0051.night.environment.json" : "scene-0051.environment.json";
}

std::string GroupName(bool night) {
    return night ? "group-outdoor-time-flows.night.environment.json" : "group-outdoor-time-flows.environment.json";
}

// The scene and the night flag go into the document as well as into the file name, and both come
// from the same arguments so that they agree.
void WriteScene(const fs::path& folder, bool night, const SceneEnvironmentProfile& profile) {
    WriteText(folder / SceneName(night),
              WexorNativeGame::FormatSceneEnvironment(WexorNativeGame::EncodeSceneEnvironment(profile, kScene, night)));
}

void WriteGroup(const fs::path& folder, bool night, const SceneEnvironmentProfile& profile) {
    WriteText(folder / GroupName(night),
              WexorNativeGame::FormatSceneEnvironment(
                  WexorNativeGame::EncodeGroupEnvironment(profile, SceneEnvironmentGroup::OutdoorTimeFlows, night)));
}

// The group stays unknown unless a test passes one; group files can take part in the selection
// only once it is known.
SceneEnvironmentTime Time(std::uint16_t timeOfDay, bool known = true,
                          std::optional<SceneEnvironmentGroup> group = std::nullopt) {
    SceneEnvironmentTime time;
    time.known = known;
    time.timeOfDay = timeOfDay;
    time.playState = 0x1000;
    time.group = group;
    return time;
}

// The night flag is false even when a night profile is resolved, and the revision stays 0. Callers
// therefore copy the published revision into the expected record before comparing.
PicaEnvironmentLighting Resolved(const SceneEnvironmentProfile& profile) {
    return WexorNativeGame::ResolveSceneEnvironment(profile, kScene, false);
}

// A runtime over a temporary root and defaults folder, publishing into a list, with the environment
// variable and the steady clock under the test's control.
class EnvironmentRig : public ::testing::Test {
public:
    // The debug line runtime is one instance for the whole process, so it is cleared before and
    // after each test to keep lines from leaking into the next.
    void SetUp() override { Frelk::Wexor::WorldDebugLineRuntime::Instance().Clear(); }
    void TearDown() override { Frelk::Wexor::WorldDebugLineRuntime::Instance().Clear(); }

    SceneEnvironmentRuntime& Runtime() {
        // Creation waits for the first call so that a test can still write files, change root or
        // set weightVariable. To use another root later, reset the pointer first.
        if (!runtime) {
            runtime = std::make_unique<SceneEnvironmentRuntime>(
                root, [this](const PicaEnvironmentLighting& record) { published.push_back(record); }, defaults,
                [this](const char*) { return weightVariable; }, [this] { return now; });
        }
        return *runtime;
    }
    void Observe(SceneEnvironmentTime time, std::optional<std::uint16_t> scene = kScene) {
        Runtime().ObserveScene(scene, time, std::nullopt);
    }
    // Gives 0 while nothing has been published, so it can be called before the first observation.
    std::uint64_t Revision() const { return published.empty() ? 0 : published.back().revision; }

    vuri_test::TempDir dir;
    // This initializer uses dir, which therefore has to be declared above it. Neither folder is
    // created here: the write helpers make them when needed, so a test can run without one.
    fs::path root = dir.Path() / "environments";
    fs::path defaults = dir.Path() / "shipped";
    std::vector<PicaEnvironmentLighting> published;
    std::optional<std::string> weightVariable;
    std::chrono::steady_clock::time_point now{std::chrono::seconds(100)};
    // Declared last so that it is destroyed first, while the list and values its callbacks refer
    // to still exist.
    std::unique_ptr<SceneEnvironmentRuntime> runtime;
};

// ---- selection ----

TEST_F(EnvironmentRig, FirstObservationWithoutASceneHandsOverTheDefaultRecordOnce) {
    Observe(Time(0x8000, false), std::nullopt);
    Observe(Time(0x8000, false), std::nullopt);
    // The receiver gets a record even before a scene exists, and the second, identical observation
    // adds nothing: an unchanged record is not handed over again.
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0], PicaEnvironmentLighting{});
}

TEST_F(EnvironmentRig, EmptyCallbackIsNoReceiver) {
    SceneEnvironmentRuntime quiet(root, nullptr, defaults);
    // Without a receiver the selection must still run; the snapshot proves that the scene was
    // taken up.
    EXPECT_NO_THROW(quiet.ObserveScene(kScene, Time(0x8000), std::nullopt));
    EXPECT_EQ(quiet.Snapshot().scene, kScene);
}

TEST_F(EnvironmentRig, SceneWithoutFilesUsesTheBaseProfileAtAnyTime) {
    // Midnight, a time on the morning ramp and noon. At 14000 the clock's night weight is (16384 -
    // 14000) / 5460, about 0.44, yet the record stays the base one because the night side takes
    // the day's result.
    for (const std::uint16_t t : {std::uint16_t{0}, std::uint16_t{14000}, std::uint16_t{0x8000}}) {
        Observe(Time(t));
        const auto snapshot = Runtime().Snapshot();
        EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::Base);
        EXPECT_EQ(snapshot.nightSource, SceneEnvironmentSource::DayResult);
        EXPECT_FALSE(snapshot.hasNight);
        EXPECT_EQ(snapshot.profile, BaseSceneEnvironmentProfile());
        PicaEnvironmentLighting expected = Resolved(BaseSceneEnvironmentProfile());
        expected.revision = published.back().revision;
        EXPECT_EQ(published.back(), expected) << t;
    }
}

TEST_F(EnvironmentRig, GroupNightStandardAppliesOnceTheGroupArrives) {
    WriteGroup(root, true, NightProfile());
    // The scene is known here but its group is not, so the night file on disk can't be chosen yet.
    Observe(Time(0));
    EXPECT_FALSE(Runtime().Snapshot().hasNight) << "no group standard before the group is known";
    const auto before = Runtime().Snapshot().generation;

    // Same scene and time, but the newly known group must trigger a new selection. The higher
    // generation tells an editor that what it was showing is out of date.
    Observe(Time(0, true, SceneEnvironmentGroup::OutdoorTimeFlows));
    const auto snapshot = Runtime().Snapshot();
    EXPECT_TRUE(snapshot.hasNight);
    EXPECT_EQ(snapshot.nightSource, SceneEnvironmentSource::GroupStandard);
    EXPECT_EQ(snapshot.nightPath, (root / GroupName(true)).string());
    EXPECT_GT(snapshot.generation, before);
    PicaEnvironmentLighting night = Resolved(NightProfile());
    night.revision = published.back().revision;
    EXPECT_EQ(published.back(), night) << "midnight applies the night profile";
}

// A file that exists but can't be decoded still claims its slot. Falling back to the group
// standard would hide the error behind a plausible picture, so the status names the file, the
// source reads Base and the published record is disabled.
TEST_F(EnvironmentRig, BrokenOwnDayFileIsNeverSkippedForTheGroupStandard) {
    WriteText(root / SceneName(false), "{");
    WriteGroup(root, false, DayProfile());
    Observe(Time(0x8000, true, SceneEnvironmentGroup::OutdoorTimeFlows));
    const auto snapshot = Runtime().Snapshot();
    EXPECT_EQ(snapshot.status.rfind("scene-0051.environment.json: ", 0), 0u) << snapshot.status;
    // The prefix alone is not enough: text describing the problem has to follow the file name.
    EXPECT_GT(snapshot.status.size(), std::string("scene-0051.environment.json: ").size());
    EXPECT_TRUE(snapshot.ownFile);
    EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::Base);
    EXPECT_FALSE(published.back().enabled) << "the environment is off";
}

TEST_F(EnvironmentRig, DefaultsFolderSuppliesWhatTheRootLacks) {
    WriteScene(defaults, false, DayProfile());
    WriteGroup(defaults, true, NightProfile());
    // Day and night are looked up separately, so one can come from a scene file and the other from
    // a group file. Files in the defaults folder do not count as the scene's own.
    Observe(Time(0x8000, true, SceneEnvironmentGroup::OutdoorTimeFlows));
    const auto snapshot = Runtime().Snapshot();
    EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::DefaultScene);
    EXPECT_EQ(snapshot.nightSource, SceneEnvironmentSource::DefaultGroup);
    EXPECT_EQ(snapshot.profile, DayProfile());
    EXPECT_FALSE(snapshot.ownFile);
}

TEST_F(EnvironmentRig, GroupValueTheGameNeverStoresIsUnknown) {
    WriteGroup(root, false, DayProfile());
    // An unlisted number is turned into no group at all, so the group file written above is not
    // consulted and the base profile stays.
    Observe(Time(0x8000, true, static_cast<SceneEnvironmentGroup>(7)));
    const auto snapshot = Runtime().Snapshot();
    EXPECT_EQ(snapshot.group, std::nullopt);
    EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::Base);
}

// ---- night weight and revisions ----

TEST(SceneEnvironmentNightWeight, FollowsTheDayRamps) {
    // Night weight falls from 1 at 10924 to 0 at 16384 as (16384 - t) / 5460, so 16383 gives
    // 1/5460. It rises again from 49153 to 54614 as 1 + (54614 - t) / -5461, so 54613 gives 1 -
    // 1/5461. The ramps differ in length by one, and the comparison is strict, so the order of
    // operations matters too.
    const struct {
        std::uint16_t t;
        float weight;
    } cases[] = {{10923, 1.0f}, {10924, 1.0f}, {16383, 1.0f / 5460.0f},         {16384, 0.0f},
                 {49152, 0.0f}, {49153, 0.0f}, {54613, 1.0f + 1.0f / -5461.0f}, {54614, 1.0f},
                 {0, 1.0f},     {65535, 1.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(SceneEnvironmentNightWeight(c.t), c.weight) << c.t;
    }
}

TEST_F(EnvironmentRig, ClockJumpsBumpTheRevisionSteadyProgressDoesNot) {
    Observe(Time(0x8000));
    const std::uint64_t start = Revision();
    const std::size_t count = published.size();
    // The largest step that still counts as steady is 1456. This scene has no night profile, so
    // the record itself stays the same and any publication would come from a revision bump.
    Observe(Time(0x8000 + 1456));
    EXPECT_EQ(published.size(), count) << "a jump of 1,456 is steady progress";

    Observe(Time(200));
    // 200 - 1456 is -1256, which wraps to 64280. This places the clock shortly before midnight for
    // the next step.
    Observe(Time(static_cast<std::uint16_t>(200 - 1456)));
    const std::uint64_t beforeMidnightJump = Revision();
    // From 64280 to 201 is 1457 forward once the 16-bit wrap is counted, just above the limit. The
    // distance has to be measured around the day, not as a plain difference.
    Observe(Time(static_cast<std::uint16_t>(200 - 1456 + 1457)));  // forward across midnight
    EXPECT_EQ(Revision(), beforeMidnightJump + 1);
    EXPECT_GT(beforeMidnightJump, start);
}

// The fixed-time group overrides the known clock passed in: the time is reported as unknown,
// forcing night is refused and the weight stays 0. A night file on disk is thus never shown for
// this group, even at midnight.
TEST_F(EnvironmentRig, FixedTimeGroupShowsTheDayProfileAtNoonAndMidnight) {
    WriteScene(root, false, DayProfile());
    WriteScene(root, true, NightProfile());
    for (const std::uint16_t t : {std::uint16_t{0x8000}, std::uint16_t{0}}) {
        Observe(Time(t, true, SceneEnvironmentGroup::OutdoorFixedTime));
        Runtime().SetPreviewMode(SceneEnvironmentPreview::ForceNight);
        const auto snapshot = Runtime().Snapshot();
        EXPECT_FALSE(snapshot.timeKnown);
        EXPECT_EQ(snapshot.preview, SceneEnvironmentPreview::Auto);
        EXPECT_EQ(snapshot.appliedNightWeight, 0.0f);
        PicaEnvironmentLighting day = Resolved(DayProfile());
        day.revision = published.back().revision;
        EXPECT_EQ(published.back(), day) << t;
    }
}

TEST_F(EnvironmentRig, ForceNightWithoutANightSlotStaysAutoAndPublishesNothing) {
    Observe(Time(0x8000));
    const std::size_t count = published.size();
    // With no night profile there is nothing to force, so the request is dropped and does not wait
    // for a night profile to appear.
    Runtime().SetPreviewMode(SceneEnvironmentPreview::ForceNight);
    EXPECT_EQ(Runtime().Snapshot().preview, SceneEnvironmentPreview::Auto);
    EXPECT_EQ(published.size(), count);
}

TEST_F(EnvironmentRig, PreviewModesOverrideTheClock) {
    WriteScene(root, false, DayProfile());
    WriteScene(root, true, NightProfile());
    Observe(Time(0x8000));
    // The clock gives weight 0 at 0x8000, so a weight of 1 can only come from the preview. Ending
    // the preview hands control back to the clock.
    Runtime().SetPreviewMode(SceneEnvironmentPreview::ForceNight);
    EXPECT_EQ(Runtime().Snapshot().appliedNightWeight, 1.0f);
    PicaEnvironmentLighting night = Resolved(NightProfile());
    night.revision = published.back().revision;
    EXPECT_EQ(published.back(), night);
    Runtime().EndPreview();
    EXPECT_EQ(Runtime().Snapshot().appliedNightWeight, 0.0f);
}

TEST_F(EnvironmentRig, ForcedNightWeightFromTheEnvironment) {
    WriteScene(root, false, DayProfile());
    WriteScene(root, true, NightProfile());
    // Set before the first observation, because that call creates the runtime. The clock alone
    // would give 1 at midnight and 0 at noon; the forced value must replace both.
    weightVariable = "0.5";
    for (const std::uint16_t t : {std::uint16_t{0}, std::uint16_t{0x8000}}) {
        Observe(Time(t));
        EXPECT_EQ(Runtime().Snapshot().appliedNightWeight, 0.5f);
        EXPECT_TRUE(Runtime().Snapshot().weightOverride);
    }
}

TEST_F(EnvironmentRig, MalformedForcedNightWeightIsReportedOnceAndIgnored) {
    WriteScene(root, true, NightProfile());
    // The list mixes numbers outside 0 to 1, text that is no number, a number with trailing
    // characters and a NaN, which must not pass a range check merely because its comparisons are
    // false.
    for (const char* text : {"1.5", "abc", "0.5x", "nan", "", "-0.25"}) {
        weightVariable = text;
        // Capture starts before construction, so the message is caught whether it is written by
        // the constructor or by the observation. Each text gets its own runtime, and the strict
        // comparison allows exactly one line from it.
        testing::internal::CaptureStderr();
        SceneEnvironmentRuntime refused(
            root, nullptr, defaults, [&](const char*) { return weightVariable; }, nullptr);
        refused.ObserveScene(kScene, Time(0x8000), std::nullopt);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "KESTROWE_ENVIRONMENT_SELECT invalid KESTROWE_ENVIRONMENT_NIGHT_WEIGHT (expected 0..1)\n")
            << '"' << text << '"';
        // After a refusal the clock decides again, and at 0x8000 it gives 0.
        EXPECT_EQ(refused.Snapshot().appliedNightWeight, 0.0f) << text;
        EXPECT_FALSE(refused.Snapshot().weightOverride) << text;
    }
}

TEST_F(EnvironmentRig, SetForcedNightWeightRefusesValuesOutsideTheRange) {
    Observe(Time(0x8000));
    EXPECT_FALSE(Runtime().SetForcedNightWeight(1.5f));
    EXPECT_FALSE(Runtime().SetForcedNightWeight(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_TRUE(Runtime().SetForcedNightWeight(0.25f));
    // No value means that the override is lifted, which counts as success and not as a bad
    // argument.
    EXPECT_TRUE(Runtime().SetForcedNightWeight(std::nullopt));
}

// ---- live edits ----

TEST_F(EnvironmentRig, OnlyMaterialLiveEditsBumpTheRevision) {
    Observe(Time(0x8000));
    SceneEnvironmentProfile profile = BaseSceneEnvironmentProfile();
    profile.rimLight.enabled = false;
    ASSERT_TRUE(Runtime().Preview(profile, std::nullopt));
    // The rim is switched off before this revision is taken, so that change can't be mistaken for
    // the effect of the colour edit below.
    const std::uint64_t revision = Revision();

    profile.rimLight.color = {0.2f, 0.3f, 0.4f};
    const std::size_t count = published.size();
    ASSERT_TRUE(Runtime().Preview(profile, std::nullopt));
    // Publication and revision are separate decisions: a differing record is handed over, but the
    // revision moves only for a change that matters to the picture. The key light's intensity
    // below does both.
    EXPECT_EQ(published.size(), count + 1) << "the record changed and is handed over";
    EXPECT_EQ(Revision(), revision) << "a disabled rim's colour is not material";

    profile.directionalLights[0].intensity = 2.0f;
    ASSERT_TRUE(Runtime().Preview(profile, std::nullopt));
    EXPECT_EQ(Revision(), revision + 1);
    EXPECT_TRUE(Runtime().Snapshot().dirty);
}

TEST_F(EnvironmentRig, StaleOrInvalidLiveEditsAreNotApplied) {
    // Selecting another scene first yields a real generation that is out of date by the time it is
    // used, as when an editor edit arrives after a scene change.
    Observe(Time(0x8000), 0x50);
    const std::uint64_t old = Runtime().Snapshot().generation;
    Observe(Time(0x8000));
    const std::size_t count = published.size();
    EXPECT_FALSE(Runtime().Preview(DayProfile(), old));
    EXPECT_EQ(Runtime().Snapshot().status,
              "The editor selection changed or the profile was reloaded; that stale edit was not applied.");
    EXPECT_EQ(published.size(), count);

    SceneEnvironmentProfile crowded = DayProfile();
    // Seventeen lights are one more than the record's sixteen slots. The ids are distinct, so the
    // count is what sets this profile apart. Refusal is total: the draft and the published records
    // stay as they were, and the status carries the validator's own text.
    for (std::uint32_t id = 1; id <= 17; ++id) {
        PlacedLight light;
        light.id = id;
        crowded.placedLights.push_back(light);
    }
    EXPECT_FALSE(Runtime().Preview(crowded, std::nullopt));
    EXPECT_EQ(Runtime().Snapshot().status,
              WexorNativeGame::DescribeSceneEnvironmentErrors(WexorNativeGame::ValidateSceneEnvironment(crowded)));
    EXPECT_EQ(Runtime().Snapshot().profile, BaseSceneEnvironmentProfile());
    EXPECT_EQ(published.size(), count);
}

// ---- editing ----

nlohmann::json ReadDocument(const fs::path& path) {
    // Parses the file without the game's own decoder, so an error shared by encoder and decoder
    // can't hide. Invalid JSON throws and fails the test.
    return nlohmann::json::parse(vuri_test::ReadFile(path));
}

TEST_F(EnvironmentRig, SaveOnTheNightTabWritesTheNightFile) {
    // The night profile comes from the defaults folder, but saving writes to the root. The source
    // then changes to the scene's own file and the default is no longer the one in use.
    WriteScene(defaults, true, NightProfile());
    Observe(Time(0));
    // The tab decides which draft Preview and Save work on, so it has to be selected before the
    // edit.
    ASSERT_TRUE(Runtime().SelectTab(true));
    SceneEnvironmentProfile edited = NightProfile();
    edited.fogStrength = 0.5f;
    ASSERT_TRUE(Runtime().Preview(edited, Runtime().Snapshot().generation));
    ASSERT_TRUE(Runtime().Save());
    const auto snapshot = Runtime().Snapshot();
    EXPECT_FALSE(snapshot.dirty);
    EXPECT_EQ(snapshot.nightSource, SceneEnvironmentSource::SceneOwn);
    const nlohmann::json document = ReadDocument(root / SceneName(true));
    EXPECT_EQ(document.at("timeOfDay"), "night");
    EXPECT_EQ(document.at("fogStrength"), 0.5);
}

TEST_F(EnvironmentRig, CreateNightProfileBesideABrokenNightFileRefuses) {
    WriteText(root / SceneName(true), "not json");
    Observe(Time(0));
    // The broken file leaves the night slot empty, so a check of the loaded state alone would
    // allow creation and overwrite it. The last line shows that its contents survive.
    EXPECT_FALSE(Runtime().CreateNightProfile());
    EXPECT_EQ(Runtime().Snapshot().status,
              "A night file already exists but could not be loaded. Fix that file before creating another.");
    EXPECT_EQ(vuri_test::ReadFile(root / SceneName(true)), "not json");
}

TEST_F(EnvironmentRig, CreateNightProfileCopiesTheDayDraft) {
    Observe(Time(0));
    // The day profile is only previewed here, not saved, so the new night file must come from the
    // draft and not from disk. Creation writes the file at once and moves the editor to the night
    // tab.
    ASSERT_TRUE(Runtime().Preview(DayProfile(), std::nullopt));
    ASSERT_TRUE(Runtime().CreateNightProfile());
    const auto snapshot = Runtime().Snapshot();
    EXPECT_TRUE(snapshot.hasNight);
    EXPECT_TRUE(snapshot.nightTab);
    EXPECT_EQ(snapshot.profile, DayProfile());
    EXPECT_EQ(ReadDocument(root / SceneName(true)).at("timeOfDay"), "night");
}

TEST_F(EnvironmentRig, CopyDayToNightThenReloadRestoresTheNightFile) {
    WriteScene(root, false, DayProfile());
    WriteScene(root, true, NightProfile());
    Observe(Time(0));
    // Copying changes the draft only and leaves it dirty; the night file keeps its old contents,
    // which is why a reload can bring them back.
    ASSERT_TRUE(Runtime().CopyDayToNight());
    EXPECT_EQ(Runtime().Snapshot().profile, DayProfile());
    EXPECT_TRUE(Runtime().Snapshot().dirty);
    ASSERT_TRUE(Runtime().Reload());
    EXPECT_EQ(Runtime().Snapshot().profile, NightProfile());
    EXPECT_FALSE(Runtime().Snapshot().dirty);
}

TEST_F(EnvironmentRig, RemoveNightProfileFallsBackToTheGroupNightStandard) {
    WriteScene(root, true, NightProfile());
    // The group's night standard holds the day profile to differ from the deleted file. After the
    // removal a night profile still applies, but the editor returns to the day tab.
    WriteGroup(root, true, DayProfile());
    Observe(Time(0, true, SceneEnvironmentGroup::OutdoorTimeFlows));
    ASSERT_TRUE(Runtime().SelectTab(true));
    ASSERT_TRUE(Runtime().RemoveNightProfile());
    const auto snapshot = Runtime().Snapshot();
    EXPECT_FALSE(fs::exists(root / SceneName(true)));
    EXPECT_TRUE(snapshot.hasNight);
    EXPECT_EQ(snapshot.nightSource, SceneEnvironmentSource::GroupStandard);
    EXPECT_FALSE(snapshot.nightTab);
}

TEST_F(EnvironmentRig, SaveAsGroupStandardAppliesOnlyWhereNoOwnFileDecides) {
    Observe(Time(0x8000, true, SceneEnvironmentGroup::OutdoorTimeFlows));
    ASSERT_TRUE(Runtime().Preview(DayProfile(), std::nullopt));
    // With no file of its own, the scene takes up the new standard at once, and the draft counts
    // as saved because it equals what is now in use.
    ASSERT_TRUE(Runtime().SaveAsGroupStandard());
    auto snapshot = Runtime().Snapshot();
    EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::GroupStandard);
    EXPECT_FALSE(snapshot.dirty);
    EXPECT_EQ(ReadDocument(root / GroupName(false)).at("groupId"), "outdoor-time-flows");

    // Saving gives the scene its own file, which from then on outranks the standard. The next
    // group save changes the standard for other scenes but neither the source nor the draft here.
    ASSERT_TRUE(Runtime().Save());
    SceneEnvironmentProfile other = DayProfile();
    other.fogStrength = 0.25f;
    ASSERT_TRUE(Runtime().Preview(other, std::nullopt));
    ASSERT_TRUE(Runtime().SaveAsGroupStandard());
    snapshot = Runtime().Snapshot();
    EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::SceneOwn);
    EXPECT_EQ(snapshot.profile, other) << "the draft is kept";
}

TEST_F(EnvironmentRig, UseGroupStandardWithNothingLeftGivesBaseOrTheDayResult) {
    WriteScene(root, false, DayProfile());
    WriteScene(root, true, NightProfile());
    Observe(Time(0, true, SceneEnvironmentGroup::OutdoorTimeFlows));
    ASSERT_TRUE(Runtime().SelectTab(true));
    // Acts on the selected tab only. With no group file to fall back to, the night slot disappears
    // and takes its tab along, so the second call works on the day side and ends at the base
    // profile.
    ASSERT_TRUE(Runtime().UseGroupStandard());
    auto snapshot = Runtime().Snapshot();
    EXPECT_FALSE(snapshot.hasNight);
    EXPECT_EQ(snapshot.nightSource, SceneEnvironmentSource::DayResult);
    ASSERT_TRUE(Runtime().UseGroupStandard());  // now on the day tab
    snapshot = Runtime().Snapshot();
    EXPECT_EQ(snapshot.daySource, SceneEnvironmentSource::Base);
    EXPECT_EQ(snapshot.profile, BaseSceneEnvironmentProfile());
    EXPECT_FALSE(fs::exists(root / SceneName(false)));
}

TEST_F(EnvironmentRig, FailedWritesReportTheSystemsTextAndChangeNothingElse) {
    struct Case {
        const char* name;
        std::function<void(EnvironmentRig&)> arrange;
        std::string statusPrefix;
    };
    // An empty prefix matches any status, since the wording depends on the system; the check that
    // the status is not empty covers this case. The second case puts a folder that is not empty
    // where the file should go.
    const Case cases[] = {
        {"uncreatable root", [](EnvironmentRig& rig) { rig.root = rig.dir.Unreachable("environments"); }, ""},
        {"target is a folder", [](EnvironmentRig& rig) { fs::create_directories(rig.root / SceneName(false) / "x"); },
         "unable to replace "},
    };
    for (const Case& c : cases) {
        // The runtime is dropped before root changes, because root is handed over only when the
        // next one is created.
        runtime.reset();
        published.clear();
        root = dir.Path() / c.name;
        c.arrange(*this);
        Observe(Time(0x8000));
        ASSERT_TRUE(Runtime().Preview(DayProfile(), std::nullopt)) << c.name;
        const auto before = Runtime().Snapshot();
        const std::size_t count = published.size();
        EXPECT_FALSE(Runtime().Save()) << c.name;
        const auto after = Runtime().Snapshot();
        EXPECT_FALSE(after.status.empty()) << c.name;
        EXPECT_EQ(after.status.rfind(c.statusPrefix, 0), 0u) << c.name << ": " << after.status;
        // A failed save keeps the draft dirty so that the edit can be saved again. The unchanged
        // generation means that edits made against the current selection are still accepted.
        EXPECT_TRUE(after.dirty) << c.name;
        EXPECT_EQ(after.generation, before.generation) << c.name;
        EXPECT_EQ(published.size(), count) << c.name;
    }
}

TEST_F(EnvironmentRig, SaveOverAnUndecodableFileKeepsItAside) {
    WriteText(root / SceneName(false), "{ broken");
    // This text is valid JSON but not an object, so the file counts as undecodable just like the
    // truncated one.
    WriteText(root / GroupName(false), "[]");
    Observe(Time(0x8000, true, SceneEnvironmentGroup::OutdoorTimeFlows));
    ASSERT_TRUE(Runtime().Preview(DayProfile(), std::nullopt));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Runtime().Save());
    ASSERT_TRUE(Runtime().SaveAsGroupStandard());
    const std::string log = testing::internal::GetCapturedStderr();
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".corrupt-") != std::string::npos) {
            kept.push_back(vuri_test::ReadFile(entry.path()));
        }
    }
    // Directory order is unspecified, so the contents are sorted; '[' sorts before '{'. Both
    // originals must survive byte for byte beside the new files.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"[]", "{ broken"}));
    EXPECT_EQ(ReadDocument(root / SceneName(false)).at("ambientIntensity"), 0.5);
    EXPECT_NE(log.find(SceneName(false)), std::string::npos) << log;
}

// ---- gizmo and file access ----

TEST_F(EnvironmentRig, GizmoLivesHalfASecondAfterTheLastEdit) {
    Observe(Time(0x8000));
    SceneEnvironmentProfile profile = DayProfile();
    profile.placedLights.push_back(PlacedLight{});
    ASSERT_TRUE(Runtime().Preview(profile, std::nullopt));
    auto& lines = Frelk::Wexor::WorldDebugLineRuntime::Instance();
    const std::array<float, 3> eye{0.0f, 50.0f, -200.0f};

    // The edit is stamped with the fixture's clock, so the test can step to the exact limit
    // without sleeping. At 499 ms the lines are still published, and at 500 ms they are gone, so
    // the limit itself is already too late.
    Runtime().EditLightGizmo(1, true);
    now += std::chrono::milliseconds(499);
    Runtime().PublishLightGizmo(eye, false);
    ASSERT_NE(lines.Latest(), nullptr);
    EXPECT_FALSE(lines.Latest()->lines.empty());

    now += std::chrono::milliseconds(1);
    Runtime().PublishLightGizmo(eye, false);
    EXPECT_EQ(lines.Latest(), nullptr) << "cleared at 0.5 s";

    // Stands in for another user of the shared line runtime. The gizmo clears its own lines once
    // when it expires; clearing on each later frame would wipe these.
    Frelk::Wexor::WorldDebugLineSet other;
    other.lines.resize(1);
    lines.Publish(other);
    Runtime().PublishLightGizmo(eye, false);
    EXPECT_NE(lines.Latest(), nullptr) << "cleared once, then left alone";

    Runtime().PublishLightGizmo(eye, true);
    EXPECT_NE(lines.Latest(), nullptr);
}

TEST_F(EnvironmentRig, FramesDoNotTouchTheFiles) {
    WriteScene(root, false, DayProfile());
    Observe(Time(0x8000));
    const auto selected = Runtime().Snapshot();
    // With the files gone, an unwanted read during the frames below would lose the profile. The
    // times advance by one unit, as in normal play, and polling must not drop the selection
    // either.
    fs::remove_all(root);
    for (int frame = 0; frame < 3; ++frame) {
        Observe(Time(static_cast<std::uint16_t>(0x8000 + frame)));
        Runtime().PollProfileFiles();
    }
    EXPECT_EQ(Runtime().Snapshot().profile, selected.profile);
    EXPECT_EQ(Runtime().Snapshot().daySource, SceneEnvironmentSource::SceneOwn);
    // Leaving the scene and returning forces a new selection, which reads the disk again and now
    // finds nothing.
    Observe(Time(0x8000), 0x52);
    Observe(Time(0x8000));
    EXPECT_EQ(Runtime().Snapshot().daySource, SceneEnvironmentSource::Base) << "the next selection reads again";
}

}  // namespace
