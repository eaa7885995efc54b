// The runtime's side of the user presets: listing, matching, and saving, loading and deleting them,
// each change of the library written at once and put back when that fails.
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <exception>
#include <string>
#include <utility>

#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

namespace Frelk::Wexor {

namespace {

std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

UserPresetResult NoPresetNamed(std::string_view name) {
    return {false, "No user preset is named " + Quoted(name)};
}

}  // namespace

std::vector<std::string> GraphicsSettingsRuntime::UserPresetNames() {
    std::lock_guard lock(mMutex);
    std::vector<std::string> names;
    names.reserve(mPresets.presets.size());
    for (const UserGraphicsPreset& preset : mPresets.presets) {
        names.push_back(preset.name);
    }
    return names;
}

bool GraphicsSettingsRuntime::HasUserPreset(std::string_view name) {
    std::lock_guard lock(mMutex);
    return mPresets.Find(name) != nullptr;
}

// Asked every frame by the preset selector, so the match is computed only after a change.
std::string GraphicsSettingsRuntime::ActiveUserPreset() {
    std::lock_guard lock(mMutex);
    // Two counters are compared because either side can change the match: applying settings moves
    // mRevision, and saving or deleting a preset moves mPresetsRevision. When nothing matches, the
    // empty name is cached as well.
    if (mActivePresetSettingsRevision != mRevision || mActivePresetPresetsRevision != mPresetsRevision) {
        const UserGraphicsPreset* match = mPresets.Match(mService.Current());
        mActivePresetName = match ? match->name : std::string();
        mActivePresetSettingsRevision = mRevision;
        mActivePresetPresetsRevision = mPresetsRevision;
    }
    return mActivePresetName;
}

std::string GraphicsSettingsRuntime::UserPresetsReadOnlyReason() {
    std::lock_guard lock(mMutex);
    return mPresets.readOnlyReason;
}

UserPresetResult GraphicsSettingsRuntime::SaveUserPreset(std::string_view name) {
    std::lock_guard lock(mMutex);
    // The reason doubles as the flag: a non-empty text blocks saving and deleting and is returned
    // as the message.
    if (!mPresets.readOnlyReason.empty()) {
        return {false, mPresets.readOnlyReason};
    }
    const GraphicsPresetNameError error = GraphicsPresetLibrary::ValidateName(name);
    if (error != GraphicsPresetNameError::None) {
        return {false, GraphicsPresetLibrary::DescribeNameError(error)};
    }
    // The library is copied whole before the change, so a failed store can bring back a replaced
    // preset too.
    GraphicsPresetLibrary previous = mPresets;
    const bool replacing = mPresets.Find(name) != nullptr;
    mPresets.Save(name, mService.Current());
    ++mPresetsRevision;
    // Quotes the normalized name, which may differ from the text passed in.
    const std::string quoted = Quoted(GraphicsPresetLibrary::NormalizeName(name));
    return PersistUserPresetsLocked(std::move(previous), (replacing ? "Replaced preset " : "Saved preset ") + quoted);
}

UserPresetResult GraphicsSettingsRuntime::LoadUserPreset(std::string_view name) {
    std::lock_guard lock(mMutex);
    const UserGraphicsPreset* preset = mPresets.Find(name);
    if (!preset) {
        return NoPresetNamed(name);
    }
    // Window, output, VSync, texture pack and the other host-owned values come from the current
    // settings, so a preset saved with another VSync value does not switch it on loading.
    GraphicsSettings candidate = GraphicsSettingsService::KeepHostOwnedSettings(preset->settings, mService.Current());
    candidate.Preset = GraphicsPreset::Custom;
    const std::string quoted = Quoted(preset->name);
    // Persists at once, by the same path as Apply. A store failure shows in SaveState and not in
    // this result, which reports only the validation.
    const GraphicsSettingsValidation validation = ApplyLocked(std::move(candidate), mCapabilities, true);
    UserPresetResult result{validation.Accepted(), {}};
    // Validation never refuses a preset's settings today; the wording is there for when it does.
    result.message = (result.ok ? "Loaded preset " : "Rejected preset ") + quoted;
    // Issues are added even when the load succeeds, each on its own line.
    for (const GraphicsSettingsIssue& issue : validation.Issues) {
        result.message += '\n' + issue.Path + ": " + issue.Message;
    }
    return result;
}

UserPresetResult GraphicsSettingsRuntime::DeleteUserPreset(std::string_view name) {
    std::lock_guard lock(mMutex);
    if (!mPresets.readOnlyReason.empty()) {
        return {false, mPresets.readOnlyReason};
    }
    const UserGraphicsPreset* preset = mPresets.Find(name);
    if (!preset) {
        return NoPresetNamed(name);
    }
    // Copied before Remove, because preset points at the entry that is about to go.
    const std::string quoted = Quoted(preset->name);
    GraphicsPresetLibrary previous = mPresets;
    mPresets.Remove(name);
    ++mPresetsRevision;
    return PersistUserPresetsLocked(std::move(previous), "Deleted preset " + quoted);
}

UserPresetResult GraphicsSettingsRuntime::PersistUserPresetsLocked(GraphicsPresetLibrary previous,
                                                                   std::string message) {
    // Expects mPresets already changed and its revision raised. With nowhere to store, the change
    // stays in memory and counts as success: saving Night then answers that the preset was saved
    // for this session only.
    if (mEnvironmentControlled || !mPersistencePort) {
        return {true, std::move(message) + " for this session only (settings are not being saved)."};
    }
    std::string error;
    try {
        if (mPersistencePort->StoreGraphicsPresets(mPresets.Serialize())) {
            return {true, std::move(message) + "."};
        }
        // A refused store and a caught exception both end in the rollback below.
        error = "the configuration file could not be written";
    } catch (const std::exception& exception) {
        error = exception.what();
    }
    spdlog::error("Unable to persist WEXOR graphics presets: {}", error);
    mPresets = std::move(previous);
    // Raised again and not set back: a failed save takes 4 to 5 and then to 6, so 5 is not used
    // again for another library.
    ++mPresetsRevision;
    return {false, "Not saved: " + error + ". The presets are unchanged."};
}

}  // namespace Frelk::Wexor
