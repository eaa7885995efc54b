/*
 * Holds a day draft and a night draft of the selected scene's lighting profile, loads them from
 * files, takes edits and publishes one blended record. ObserveScene feeds in the scene and the
 * clock, reselects when they call for it, and publishes; the editing methods mostly work on the
 * draft of the selected tab. Methods that touch shared state take the mutex and then call the
 * helpers ending in Locked, which rely on it being held. After a draft changes,
 * SyncSelectionLocked has to run before PublishLocked, because it can reset the preview mode that
 * PublishLocked reads.
 */
#include "game/environment/SceneEnvironmentRuntime.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "frelk/wexor/effects/WorldDebugLineRuntime.h"
#include "game/environment/PlacedLightGizmo.h"
#include "game/environment/SceneEnvironmentBlend.h"
#include "game/environment/SceneEnvironmentFile.h"
#include "game/environment/SceneEnvironmentResolution.h"
#include "game/environment/SceneEnvironmentValidation.h"
#include "game/environment/SceneEnvironmentWriter.h"
#include "vuri/config/ConfigFileWriter.h"
#include "vuri/utils/filesystemtools/CorruptFile.h"

namespace WexorNativeGame {
namespace {

namespace fs = std::filesystem;
using Frelk::RendererDuomar::PicaEnvironmentLighting;

constexpr const char* kNightWeightVariable = "KESTROWE_ENVIRONMENT_NIGHT_WEIGHT";
constexpr const char* kNightWeightRefused =
    "KESTROWE_ENVIRONMENT_SELECT invalid KESTROWE_ENVIRONMENT_NIGHT_WEIGHT (expected 0..1)\n";
constexpr const char* kStaleEdit =
    "The editor selection changed or the profile was reloaded; that stale edit was not "
    "applied.";
constexpr const char* kNightFileUnloadable =
    "A night file already exists but could not be loaded. Fix that file before creating another.";
// A jump of the clock by this many units either way round the day (about 32 game minutes) is a discontinuity.
constexpr std::uint16_t kTimeJump = 1457;
// Half a second after the last EditLightGizmo call, an unforced PublishLightGizmo call takes the
// lines down.
constexpr auto kGizmoLifetime = std::chrono::nanoseconds(500'000'000);

// The whole value as a finite number within 0..1, else none.
std::optional<float> ParseNightWeight(const std::string& text) {
    float value = 0.0f;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // ptr must reach the end, so "0.5x" is refused although its start parses. The finite test is
    // needed for "nan", which passes both range comparisons.
    if (error != std::errc() || ptr != end || !std::isfinite(value) || value < 0.0f || value > 1.0f) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> ReadProcessEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Guards the use of the enum as an index into kEnvironmentGroupIds.
bool KnownGroup(SceneEnvironmentGroup group) {
    return static_cast<std::size_t>(group) < kEnvironmentGroupIds.size();
}

// An empty result means there is nothing to look for, and LoadSlotLocked skips such a candidate.
fs::path DefaultsCounterpart(const fs::path& defaults, const fs::path& path) {
    return defaults.empty() || path.empty() ? fs::path() : defaults / path.filename();
}

// A readable file gives "size:ticks", with 0 ticks if only the time cannot be read. "-" means
// there is no file, and "unreadable" means the size could not be had although the path was not
// reported missing.
std::string PathStamp(const fs::path& path) {
    if (path.empty()) {
        return "-";
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (!error) {
        std::error_code timeError;
        const auto written = fs::last_write_time(path, timeError);
        const std::int64_t ticks = timeError ? 0 : static_cast<std::int64_t>(written.time_since_epoch().count());
        return std::to_string(size) + ":" + std::to_string(ticks);
    }
    std::error_code statusError;
    const fs::file_status status = fs::status(path, statusError);
    if (status.type() == fs::file_type::not_found || (!statusError && status.type() == fs::file_type::none)) {
        return "-";
    }
    return "unreadable";
}

// What of a record matters to the image: a disabled rim light's settings do not, and nothing but the point
// lights and the face mode applies while the environment is off.
PicaEnvironmentLighting MaterialForm(const PicaEnvironmentLighting& record) {
    PicaEnvironmentLighting form;
    if (record.enabled) {
        form = record;
        if (!form.rimLight.enabled) {
            form.rimLight = Frelk::RendererDuomar::PicaRimLightSettings{};
        }
    } else {
        form.pointLights = record.pointLights;
        form.shadowCasterFaces = record.shadowCasterFaces;
    }
    form.scopeIdentity = record.scopeIdentity;
    // A published record carries a revision while a freshly resolved one does not yet, so leaving
    // it in would make the two forms differ without any visible change. The scope identity is
    // kept, so a change of scene still counts.
    form.revision = 0;
    return form;
}

// The shorter distance between two times round the 65,536-unit day.
std::uint16_t DayDistance(std::uint16_t a, std::uint16_t b) {
    // The casts bring the int difference back to 16 bits so that it wraps round the day. For 65000
    // and 500 the differences are 64500 and 1036, and 1036 is returned.
    const std::uint16_t forward = static_cast<std::uint16_t>(a - b);
    const std::uint16_t backward = static_cast<std::uint16_t>(b - a);
    return forward < backward ? forward : backward;
}

}  // namespace

// Night is 1 at both ends of the day and day is 0 in the middle, with a linear ramp on each side.
// At 13654 the morning ramp gives 2730 / 5460 = 0.5. The evening ramp starts at 49153 with 1 -
// 5461 / 5461 = 0, so it joins the daytime stretch without a step.
float SceneEnvironmentNightWeight(std::uint16_t t) {
    if (t <= 10923 || t >= 54614) {
        return 1.0f;
    }
    if (t <= 16383) {
        return static_cast<float>(16384 - t) / 5460.0f;
    }
    if (t <= 49152) {
        return 0.0f;
    }
    return 1.0f + static_cast<float>(54614 - static_cast<int>(t)) / -5461.0f;
}

SceneEnvironmentRuntime::SceneEnvironmentRuntime(fs::path root, PublishCallback publishCallback, fs::path defaults)
    : SceneEnvironmentRuntime(std::move(root), std::move(publishCallback), std::move(defaults), ReadProcessEnvironment,
                              [] { return std::chrono::steady_clock::now(); }) {}

SceneEnvironmentRuntime::SceneEnvironmentRuntime(fs::path root, PublishCallback publishCallback, fs::path defaults,
                                                 EnvironmentLookup environment, SteadyClock steadyClock)
    : rootDirectory(std::move(root)),
      defaultsDirectory(std::move(defaults)),
      publish(std::move(publishCallback)),
      clock(std::move(steadyClock)) {
    lastTime.timeOfDay = 0;
    if (!clock) {
        clock = [] { return std::chrono::steady_clock::now(); };
    }
    // The variable is read once, here. Text that does not parse leaves the weight unforced, so the
    // observed time decides, and a notice goes to stderr.
    const std::optional<std::string> text = environment ? environment(kNightWeightVariable) : std::nullopt;
    if (text) {
        forcedNightWeight = ParseNightWeight(*text);
        if (!forcedNightWeight) {
            std::fputs(kNightWeightRefused, stderr);
        }
    }
}

// ---- paths and stamps ----

fs::path SceneEnvironmentRuntime::ProfilePathLocked(bool night) const {
    // Scene 0x51 gives "scene-0051.environment.json" by day and
    // "scene-0051.night.environment.json" at night. Without a scene the name would be that of
    // scene 0, so callers check snapshot.scene first.
    char name[48];
    std::snprintf(name, sizeof(name), night ? "scene-%04X.night.environment.json" : "scene-%04X.environment.json",
                  static_cast<unsigned>(snapshot.scene.value_or(0)));
    return rootDirectory / name;
}

fs::path SceneEnvironmentRuntime::GroupPathLocked(bool night) const {
    if (!snapshot.group || !KnownGroup(*snapshot.group)) {
        return {};
    }
    return rootDirectory / ("group-" + std::string(kEnvironmentGroupIds[static_cast<std::size_t>(*snapshot.group)]) +
                            (night ? ".night.environment.json" : ".environment.json"));
}

// The scene file hides the group file, as it does when loading. The prefix keeps the stamps apart
// even if both files have the same size and time. The defaults directory is not looked at.
std::string SceneEnvironmentRuntime::FileStampLocked(bool night) const {
    if (!snapshot.scene) {
        return "-";
    }
    const std::string scene = PathStamp(ProfilePathLocked(night));
    if (scene != "-") {
        return "scene:" + scene;
    }
    return snapshot.group ? "group:" + PathStamp(GroupPathLocked(night)) : "-";
}

void SceneEnvironmentRuntime::AcknowledgeFilesLocked() {
    // Slot 0 is day and slot 1 is night, as in drafts.
    fileStamps[0] = FileStampLocked(false);
    fileStamps[1] = FileStampLocked(true);
}

void SceneEnvironmentRuntime::StampSlotLocked(bool night) {
    fileStamps[night ? 1 : 0] = FileStampLocked(night);
}

// Preview compares the generation handed to it with this counter, so raising it makes edits based
// on an earlier selection stale. The counter lives outside the snapshot and so survives the reset
// in SelectLocked.
void SceneEnvironmentRuntime::NextGenerationLocked() {
    ++selectionGeneration;
    snapshot.generation = selectionGeneration;
}

// ---- selection and loading ----

bool SceneEnvironmentRuntime::LoadSlotLocked(bool night) {
    // Search order is the scene file in the root, the scene file in the defaults, the group file
    // in the root, then the group file in the defaults. If none exists, day takes the base profile
    // and night copies the day draft, unsaved edits included, so day has to be loaded before
    // night.
    if (!snapshot.scene) {
        return false;
    }
    const std::uint16_t scene = *snapshot.scene;
    fs::path path = ProfilePathLocked(night);
    SceneEnvironmentFile file = LoadSceneEnvironmentFile(path, scene, night, std::nullopt);
    // Taken before the other candidates can replace file, so it stands for the scene's own file in
    // the root, even one that does not decode.
    const bool ownFile = file.exists;
    SceneEnvironmentSource source = ownFile ? SceneEnvironmentSource::SceneOwn : SceneEnvironmentSource::Base;

    // A file that exists decides the slot, whether it decoded or not: a broken file is never skipped.
    const auto tryCandidate = [&](const fs::path& candidate, std::optional<std::uint16_t> id,
                                  std::optional<SceneEnvironmentGroup> group, SceneEnvironmentSource from) {
        if (file.exists || candidate.empty()) {
            return;
        }
        SceneEnvironmentFile loaded = LoadSceneEnvironmentFile(candidate, id, night, group);
        if (loaded.exists) {
            file = std::move(loaded);
            path = candidate;
            source = from;
        }
    };
    tryCandidate(DefaultsCounterpart(defaultsDirectory, path), scene, std::nullopt,
                 SceneEnvironmentSource::DefaultScene);
    if (snapshot.group && KnownGroup(*snapshot.group)) {
        const fs::path group = GroupPathLocked(night);
        tryCandidate(group, std::nullopt, snapshot.group, SceneEnvironmentSource::GroupStandard);
        tryCandidate(DefaultsCounterpart(defaultsDirectory, group), std::nullopt, snapshot.group,
                     SceneEnvironmentSource::DefaultGroup);
    }

    Draft& draft = drafts[night ? 1 : 0];
    // On a file that does not decode, the draft keeps its profile, saved copy and source; just the
    // status and ownFile change, and the caller learns of it from the false result.
    if (file.exists && !file.profile) {
        draft.status = path.filename().string() + ": " + DescribeSceneEnvironmentErrors(file.diagnostics);
        draft.ownFile = ownFile;
        return false;
    }
    SceneEnvironmentProfile chosen = file.exists ? std::move(*file.profile)
                                     : night     ? drafts[0].profile
                                                 : BaseSceneEnvironmentProfile();
    Draft fresh;
    fresh.savedProfile = chosen;
    fresh.profile = std::move(chosen);
    fresh.ownFile = ownFile;
    // Day always counts as present, because the base profile can stand in for a file. Night is
    // present only when a file supplied it, and PublishLocked blends only then.
    fresh.present = file.exists || !night;
    fresh.source = fresh.present ? source : SceneEnvironmentSource::DayResult;
    fresh.path = file.exists ? path : fs::path();
    draft = std::move(fresh);
    return true;
}

// Throws away both drafts with any unsaved edits, and resets the tab and preview mode. The group
// is read from lastTime, so ObserveScene stores the new time before calling this.
void SceneEnvironmentRuntime::SelectLocked(std::optional<std::uint16_t> scene) {
    snapshot = SceneEnvironmentSnapshot{};
    drafts = {};
    snapshot.scene = scene;
    snapshot.group = scene ? lastTime.group : std::nullopt;
    NextGenerationLocked();
    if (scene) {
        LoadSlotLocked(false);
        LoadSlotLocked(true);
    }
    AcknowledgeFilesLocked();
}

void SceneEnvironmentRuntime::SyncSelectionLocked() {
    const Draft& day = drafts[0];
    const Draft& night = drafts[1];
    snapshot.hasNight = night.present;
    snapshot.nightStatus = night.status;
    // Without a night draft, the night tab and the forced night preview have nothing to show, so
    // both fall back here, whichever caller removed the draft.
    if (!snapshot.hasNight) {
        snapshot.nightTab = false;
        if (snapshot.preview == SceneEnvironmentPreview::ForceNight) {
            snapshot.preview = SceneEnvironmentPreview::Auto;
        }
    }
    snapshot.dayDirty = !(day.profile == day.savedProfile);
    snapshot.nightDirty = !(night.profile == night.savedProfile);
    snapshot.daySource = day.source;
    snapshot.dayPath = day.path.string();
    snapshot.nightSource = snapshot.hasNight ? night.source : SceneEnvironmentSource::DayResult;
    snapshot.nightPath = snapshot.hasNight ? night.path.string() : day.path.string();
    const Draft& selected = drafts[snapshot.nightTab ? 1 : 0];
    snapshot.profile = selected.profile;
    snapshot.ownFile = selected.ownFile;
    snapshot.status = selected.status;
    snapshot.dirty = snapshot.nightTab ? snapshot.nightDirty : snapshot.dayDirty;
    // This is where Save would write, not where the profile came from. If scene 0x51 runs on a
    // group file, dayPath names the group file while this names scene-0051.environment.json.
    snapshot.profilePath = snapshot.scene ? ProfilePathLocked(snapshot.nightTab).string() : std::string();
}

// Blending needs a scene, a known time and a night draft; otherwise the day profile applies with
// weight 0 and a forced weight is ignored. A forced preview beats forcedNightWeight, which in turn
// beats the observed weight, and weightOverride is set only when the forced weight is the one
// used.
void SceneEnvironmentRuntime::PublishLocked(bool previewEdit) {
    SceneEnvironmentProfile profile;
    float weight = 0.0f;
    snapshot.weightOverride = false;
    if (snapshot.scene && snapshot.timeKnown && drafts[1].present) {
        switch (snapshot.preview) {
            case SceneEnvironmentPreview::ForceDay:
                weight = 0.0f;
                break;
            case SceneEnvironmentPreview::ForceNight:
                weight = 1.0f;
                break;
            default:
                weight = forcedNightWeight.value_or(snapshot.observedNightWeight);
                snapshot.weightOverride = forcedNightWeight.has_value();
                break;
        }
        profile = BlendSceneEnvironmentProfiles(drafts[0].profile, drafts[1].profile, weight);
    } else {
        profile = drafts[0].profile;
    }
    snapshot.appliedNightWeight = weight;

    // The night flag is always false here, so the identities stay the same while the weight moves
    // between day and night.
    PicaEnvironmentLighting record =
        snapshot.scene ? ResolveSceneEnvironment(profile, *snapshot.scene, false) : PicaEnvironmentLighting{};
    // Only Preview passes true; other callers raise the revision themselves where needed. Changing
    // the colour of a disabled rim light, for example, leaves the revision alone, though the
    // record still differs and is published.
    if (previewEdit && publishedLighting && !(MaterialForm(*publishedLighting) == MaterialForm(record))) {
        BumpRevisionLocked();
    }
    if (snapshot.scene) {
        record.revision = lightingRevision;
    }
    // ObserveScene comes through here on every call, so an unchanged record stops at this point. A
    // raised revision alone is enough to publish again while a scene is selected.
    if (publishedLighting && *publishedLighting == record) {
        return;
    }
    publishedLighting = record;
    // The callback runs with the mutex held, so calls from other threads wait until it returns.
    if (publish) {
        publish(*publishedLighting);
    }
}

// ---- observation ----

void SceneEnvironmentRuntime::ObserveScene(std::optional<std::uint16_t> scene, SceneEnvironmentTime time,
                                           std::optional<ScenePlayerPlacement> placement) {
    std::lock_guard lock(mutex);
    if (time.group && !KnownGroup(*time.group)) {
        time.group.reset();  // a value the game never stores: no group standard applies
    }
    const bool sceneChanged = scene != snapshot.scene;
    // Zero stands for unknown in playState and groupKey: a change counts only when both the old
    // and the new value are nonzero. Any of these three changes reselects the scene and drops
    // unsaved edits.
    const bool playStateChanged =
        time.playState != 0 && lastTime.playState != 0 && time.playState != lastTime.playState;
    const bool groupKeyChanged = time.groupKey != 0 && lastTime.groupKey != 0 && time.groupKey != lastTime.groupKey;
    if (sceneChanged || playStateChanged || groupKeyChanged) {
        BumpRevisionLocked();
        lastTime = time;
        SelectLocked(scene);
    } else {
        // Keeps the last known key through a gap, so a sequence of 5, 0, 7 is still seen as a
        // change from 5 to 7.
        if (time.groupKey == 0) {
            time.groupKey = lastTime.groupKey;
        }
        // The drafts stay as they are on a jump; only the revision moves.
        if (time.playState != lastTime.playState || time.known != lastTime.known ||
            DayDistance(time.timeOfDay, lastTime.timeOfDay) >= kTimeJump) {
            BumpRevisionLocked();
        }
        lastTime = time;
        // The scene was selected before its group was known, so the search can now reach the group
        // files. A draft with unsaved edits is left alone, and day goes first because night may
        // copy it. Once set, the group stays until the next selection.
        if (snapshot.scene && !snapshot.group && time.group) {
            snapshot.group = time.group;
            if (drafts[0].profile == drafts[0].savedProfile) {
                LoadSlotLocked(false);
            }
            if (drafts[1].profile == drafts[1].savedProfile) {
                LoadSlotLocked(true);
            }
            NextGenerationLocked();
            BumpRevisionLocked();
            AcknowledgeFilesLocked();
        }
    }
    // A fixed-time group shows its day profile whatever the clock says.
    const bool known = time.known && snapshot.group != SceneEnvironmentGroup::OutdoorFixedTime;
    snapshot.playerPlacement = scene ? placement : std::nullopt;
    snapshot.timeKnown = known;
    if (known) {
        snapshot.observedNightWeight = SceneEnvironmentNightWeight(time.timeOfDay);
    } else {
        snapshot.observedNightWeight = 0.0f;
        // The night tab cannot be used while the time is unknown. Leaving it changes which draft
        // is edited, so pending edits must become stale.
        if (snapshot.nightTab) {
            snapshot.nightTab = false;
            NextGenerationLocked();
        }
        snapshot.preview = SceneEnvironmentPreview::Auto;
    }
    SyncSelectionLocked();
    PublishLocked(false);
}

void SceneEnvironmentRuntime::PollProfileFiles() {
    std::lock_guard lock(mutex);
    (void)clock();
}

void SceneEnvironmentRuntime::PollProfileFiles(std::chrono::steady_clock::time_point) {}

void SceneEnvironmentRuntime::SetHotReload(bool) {}

SceneEnvironmentSnapshot SceneEnvironmentRuntime::Snapshot() const {
    std::lock_guard lock(mutex);
    return snapshot;
}

bool SceneEnvironmentRuntime::SelectTab(bool night) {
    std::lock_guard lock(mutex);
    // The night tab needs a known time and a night draft; the day tab needs just a scene.
    if (!snapshot.scene || (night && (!snapshot.timeKnown || !drafts[1].present))) {
        return false;
    }
    // Choosing the current tab again keeps the generation, so edits under way stay valid. Nothing
    // is published, because the tab decides what is edited and not what is shown.
    if (snapshot.nightTab != night) {
        snapshot.nightTab = night;
        NextGenerationLocked();
    }
    SyncSelectionLocked();
    return true;
}

void SceneEnvironmentRuntime::SetPreviewMode(SceneEnvironmentPreview mode) {
    std::lock_guard lock(mutex);
    // A number outside the enum, an unknown time or a forced night without a night draft turns
    // into Auto instead of failing.
    if (static_cast<std::uint8_t>(mode) > 2 || !snapshot.timeKnown ||
        (mode == SceneEnvironmentPreview::ForceNight && !drafts[1].present)) {
        mode = SceneEnvironmentPreview::Auto;
    }
    if (mode != snapshot.preview) {
        snapshot.preview = mode;
        BumpRevisionLocked();
        PublishLocked(false);
    }
}

void SceneEnvironmentRuntime::EndPreview() {
    std::lock_guard lock(mutex);
    if (snapshot.preview != SceneEnvironmentPreview::Auto) {
        snapshot.preview = SceneEnvironmentPreview::Auto;
        BumpRevisionLocked();
        PublishLocked(false);
    }
}

bool SceneEnvironmentRuntime::SetForcedNightWeight(std::optional<float> weight) {
    // The negated finite test catches NaN, which the range comparisons would let through. An empty
    // weight is valid and hands control back to the observed time.
    if (weight && (!std::isfinite(*weight) || *weight < 0.0f || *weight > 1.0f)) {
        return false;
    }
    std::lock_guard lock(mutex);
    if (weight != forcedNightWeight) {
        forcedNightWeight = weight;
        BumpRevisionLocked();
        PublishLocked(false);
    }
    return true;
}

// ---- placed-light gizmo ----

void SceneEnvironmentRuntime::EditLightGizmo(std::uint32_t lightId, bool shown) {
    std::lock_guard lock(mutex);
    gizmoLightId = lightId;
    gizmosShown = shown;
    lastGizmoEdit = clock();
}

void SceneEnvironmentRuntime::ShowLightGizmos(bool shown) {
    std::lock_guard lock(mutex);
    // The edit time is left alone, so showing gizmos again after the half second has passed draws
    // nothing until the next edit or a forced call.
    gizmosShown = shown;
}

void SceneEnvironmentRuntime::PublishLightGizmo(const std::optional<std::array<float, 3>>& eye, bool force) {
    std::lock_guard lock(mutex);
    const bool active = gizmosShown && (force || clock() - lastGizmoEdit < kGizmoLifetime);
    // The lines follow the selected tab's profile, not the blended one. gizmoPublished makes Clear
    // run once on the change from shown to hidden, rather than on every idle call to the shared
    // line runtime.
    if (active && snapshot.scene && eye && !snapshot.profile.placedLights.empty()) {
        Frelk::Wexor::WorldDebugLineRuntime::Instance().Publish(
            BuildPlacedLightGizmo(snapshot.profile.placedLights, gizmoLightId, *eye));
        gizmoPublished = true;
    } else if (gizmoPublished) {
        Frelk::Wexor::WorldDebugLineRuntime::Instance().Clear();
        gizmoPublished = false;
    }
}

// ---- editing ----

bool SceneEnvironmentRuntime::Preview(SceneEnvironmentProfile profile, std::optional<std::uint64_t> generation) {
    std::lock_guard lock(mutex);
    if (!snapshot.scene) {
        return false;
    }
    Draft& draft = SelectedDraftLocked();
    // A caller that passes no generation skips this test. A refused edit, stale or invalid, leaves
    // the draft's profile as it was and changes only the status.
    if (generation && *generation != selectionGeneration) {
        draft.status = kStaleEdit;
        SyncSelectionLocked();
        return false;
    }
    if (const auto findings = ValidateSceneEnvironment(profile); !findings.empty()) {
        draft.status = DescribeSceneEnvironmentErrors(findings);
        SyncSelectionLocked();
        return false;
    }
    draft.profile = std::move(profile);
    draft.status.clear();
    SyncSelectionLocked();
    // Passing true lets PublishLocked raise the revision only if the edit matters to the image.
    PublishLocked(true);
    return true;
}

// Returns whether the write may go ahead. A target that exists but does not decode is moved aside
// first, so that saving over it does not destroy what the user wrote. A target that decodes is
// simply overwritten.
bool SceneEnvironmentRuntime::KeepUndecodableTargetLocked(const fs::path& target, bool night, bool group,
                                                          Draft& draft) {
    const SceneEnvironmentFile existing = group ? LoadSceneEnvironmentFile(target, std::nullopt, night, snapshot.group)
                                                : LoadSceneEnvironmentFile(target, snapshot.scene, night, std::nullopt);
    std::error_code kind;
    if (!existing.exists || existing.profile || !fs::is_regular_file(target, kind)) {
        return true;  // only a user's file is kept; anything else in the way fails the write itself
    }
    std::error_code error;
    const fs::path aside = Vuri::MoveCorruptFileAside(target, error);
    // The file vanished between loading and moving, so there is nothing left to keep.
    if (error == std::errc::no_such_file_or_directory) {
        return true;
    }
    if (error) {
        draft.status = "unable to move " + target.string() + " aside: " + error.message();
        std::fprintf(stderr, "Scene environment file %s cannot be used and could not be moved aside (%s); not saved\n",
                     target.string().c_str(), error.message().c_str());
        return false;
    }
    std::fprintf(stderr, "Scene environment file %s cannot be used (%s); it was kept as %s\n", target.string().c_str(),
                 DescribeSceneEnvironmentErrors(existing.diagnostics).c_str(), aside.string().c_str());
    return true;
}

// The directory has to exist before the write, and the old file has to be out of the way. On
// failure draft.status says why; on success it takes the writer's message, replacing any earlier
// notice.
bool SceneEnvironmentRuntime::WriteRootFileLocked(const fs::path& path, const std::string& text, bool night, bool group,
                                                  Draft& draft) {
    std::error_code error;
    fs::create_directories(rootDirectory, error);
    if (error) {
        draft.status = error.message();
        return false;
    }
    if (!KeepUndecodableTargetLocked(path, night, group, draft)) {
        return false;
    }
    const Vuri::ConfigWriteResult written = Vuri::WriteConfigFileAtomically(path, text);
    draft.status = written.message;
    return written.success;
}

bool SceneEnvironmentRuntime::Save() {
    std::lock_guard lock(mutex);
    if (!snapshot.scene) {
        return false;
    }
    const bool night = snapshot.nightTab;
    Draft& draft = SelectedDraftLocked();
    const fs::path path = ProfilePathLocked(night);
    const bool written =
        WriteRootFileLocked(path, FormatSceneEnvironment(EncodeSceneEnvironment(draft.profile, *snapshot.scene, night)),
                            night, false, draft);
    // From now on the scene has its own file, even if the profile came from a group or the
    // defaults. On failure savedProfile is untouched, so the draft stays dirty. The lighting and
    // the generation do not change, so nothing is published and open edits stay valid.
    if (written) {
        draft.savedProfile = draft.profile;
        draft.ownFile = true;
        draft.present = true;
        draft.source = SceneEnvironmentSource::SceneOwn;
        draft.path = path;
        StampSlotLocked(night);
    }
    SyncSelectionLocked();
    return written;
}

bool SceneEnvironmentRuntime::CreateNightProfile() {
    std::lock_guard lock(mutex);
    if (!snapshot.scene || !snapshot.timeKnown || drafts[1].present) {
        return false;
    }
    // There is no night draft to carry a message yet, so failures are reported on the day draft.
    Draft& day = drafts[0];
    const fs::path path = ProfilePathLocked(true);
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Refuses if something is at the path or if that cannot be determined. A missing file may also
    // come with an error code, which is why that one code is let through.
    if (fs::exists(status) || (error && error != std::errc::no_such_file_or_directory) ||
        status.type() == fs::file_type::unknown) {
        day.status = kNightFileUnloadable;
        SyncSelectionLocked();
        return false;
    }
    std::string dayStatus = day.status;  // a successful write leaves the day's notice as it was
    // The night file starts from the day draft as it stands, unsaved edits included; the day draft
    // itself stays dirty.
    if (!WriteRootFileLocked(path, FormatSceneEnvironment(EncodeSceneEnvironment(day.profile, *snapshot.scene, true)),
                             true, false, day)) {
        SyncSelectionLocked();
        return false;
    }
    day.status = std::move(dayStatus);
    Draft night;
    night.profile = day.profile;
    night.savedProfile = day.profile;
    night.ownFile = true;
    night.present = true;
    night.source = SceneEnvironmentSource::SceneOwn;
    night.path = path;
    drafts[1] = std::move(night);
    snapshot.nightTab = true;
    NextGenerationLocked();
    StampSlotLocked(true);
    BumpRevisionLocked();
    SyncSelectionLocked();
    PublishLocked(false);
    return true;
}

bool SceneEnvironmentRuntime::CopyDayToNight() {
    std::lock_guard lock(mutex);
    if (!snapshot.timeKnown || !drafts[1].present) {
        return false;
    }
    // Only the draft changes. savedProfile and the file keep the old night, so the slot shows as
    // dirty, if the two differ, until Save.
    drafts[1].profile = drafts[0].profile;
    drafts[1].status.clear();
    snapshot.nightTab = true;
    NextGenerationLocked();
    BumpRevisionLocked();
    SyncSelectionLocked();
    PublishLocked(false);
    return true;
}

bool SceneEnvironmentRuntime::RemoveNightProfile() {
    std::lock_guard lock(mutex);
    if (!snapshot.scene || !snapshot.timeKnown || !drafts[1].present) {
        return false;
    }
    std::error_code error;
    // Only the scene's own night file goes. It may be absent because the night came from a group
    // or the defaults, which is not an error.
    fs::remove(ProfilePathLocked(true), error);
    if (error && error != std::errc::no_such_file_or_directory) {
        drafts[1].status = error.message();
        SyncSelectionLocked();
        return false;
    }
    // Cleared before loading because LoadSlotLocked keeps the old draft when a file does not
    // decode, and the removed night would live on. A group or default file may still supply a
    // night afterwards.
    drafts[1] = Draft{};
    LoadSlotLocked(true);
    snapshot.nightTab = false;
    snapshot.preview = SceneEnvironmentPreview::Auto;
    NextGenerationLocked();
    StampSlotLocked(true);
    BumpRevisionLocked();
    SyncSelectionLocked();
    PublishLocked(false);
    return true;
}

bool SceneEnvironmentRuntime::SaveAsGroupStandard() {
    std::lock_guard lock(mutex);
    if (!snapshot.scene || !snapshot.group) {
        return false;
    }
    const bool night = snapshot.nightTab;
    Draft& draft = SelectedDraftLocked();
    if (!WriteRootFileLocked(GroupPathLocked(night),
                             FormatSceneEnvironment(EncodeGroupEnvironment(draft.profile, *snapshot.group, night)),
                             night, true, draft)) {
        SyncSelectionLocked();
        return false;
    }
    // A scene with its own file keeps its draft, since that file still comes first. Otherwise the
    // full search runs again, and a scene file in the defaults still comes before the group file.
    if (!draft.ownFile) {
        LoadSlotLocked(night);  // the scene now falls back to the new standard
    }
    NextGenerationLocked();
    BumpRevisionLocked();
    StampSlotLocked(night);
    SyncSelectionLocked();
    PublishLocked(false);
    return true;
}

bool SceneEnvironmentRuntime::UseGroupStandard() {
    std::lock_guard lock(mutex);
    if (!snapshot.scene || !snapshot.group) {
        return false;
    }
    const bool night = snapshot.nightTab;
    std::error_code error;
    fs::remove(ProfilePathLocked(night), error);
    if (error && error != std::errc::no_such_file_or_directory) {
        SelectedDraftLocked().status = error.message();
        SyncSelectionLocked();
        return false;
    }
    // False means the file that now decides the slot does not decode; the old draft then stays in
    // use. If no night file is left at all, SyncSelectionLocked moves the tab back to day.
    const bool loaded = LoadSlotLocked(night);
    NextGenerationLocked();
    BumpRevisionLocked();
    StampSlotLocked(night);
    SyncSelectionLocked();
    PublishLocked(false);
    return loaded;
}

bool SceneEnvironmentRuntime::Reload() {
    std::lock_guard lock(mutex);
    if (!snapshot.scene) {
        return false;
    }
    const bool night = snapshot.nightTab;
    // Drops unsaved edits on the selected tab only. If the load fails, the draft and the
    // generation stay, so the user can go on editing.
    const bool loaded = LoadSlotLocked(night);
    if (loaded) {
        NextGenerationLocked();
        BumpRevisionLocked();
        StampSlotLocked(night);
    }
    // Runs in both cases, so that the status of a failed load reaches the snapshot.
    SyncSelectionLocked();
    if (loaded) {
        PublishLocked(false);
    }
    return loaded;
}

}  // namespace WexorNativeGame
