#pragma once

// The lighting environment of the scene being played. Each host frame the window session reports the
// active scene, the game's time of day and the player's placement; the runtime keeps that scene's day and
// night profiles loaded from their files (a user root folder, written by the editing operations, and a
// read-only defaults folder), blends them by the night weight, resolves the result and hands the record to
// the publish callback whenever it differs from the last one handed over. It also holds the editor's two
// drafts, its snapshot and the placed-light gizmo.
//
// One mutex guards everything and every public operation holds it for its whole run, file access and the
// callback included. Lock order: this runtime, then the receiver (the graphics settings runtime) or the
// world debug-line runtime; the callback must not call back into this runtime.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "frelk/interfaces/PicaEnvironmentLighting.h"
#include "game/environment/SceneEnvironmentProfile.h"
#include "game/environment/SceneEnvironmentSnapshot.h"
#include "game/environment/SceneEnvironmentTime.h"
#include "game/environment/ScenePlayerPlacement.h"
#include "runtime/guest/memory/MemoryBus.h"

namespace WexorNativeGame {

// The night weight of a time of day: 1 at night, 0 by day, a ramp at dawn (10,924..16,383) and at dusk
// (49,153..54,613).
float SceneEnvironmentNightWeight(std::uint16_t timeOfDay);

class SceneEnvironmentRuntime {
public:
    using PublishCallback = std::function<void(const Frelk::RendererDuomar::PicaEnvironmentLighting&)>;
    // The value of an environment variable, or none when it is not set.
    using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
    using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;

    // One per slot: 0 day, 1 night.
    struct Draft {
        SceneEnvironmentProfile profile;       // edited by the editor and seen by the renderer
        SceneEnvironmentProfile savedProfile;  // as last loaded or written; dirty while `profile` differs
        std::string status;                    // the slot's last error or notice
        bool ownFile = false;                  // the scene's own file existed at the last load or was written
        bool present = false;                  // the slot has a profile of its own
        SceneEnvironmentSource source = SceneEnvironmentSource::Base;
        std::filesystem::path path;  // the file `profile` came from
    };

    // An empty callback means no receiver: records are remembered as published and nothing is called.
    SceneEnvironmentRuntime(std::filesystem::path root, PublishCallback publish, std::filesystem::path defaults);
    SceneEnvironmentRuntime(std::filesystem::path root, PublishCallback publish, std::filesystem::path defaults,
                            EnvironmentLookup environment, SteadyClock clock);

    // Once per host frame; with no scene after a savestate load, so the next frame selects afresh.
    void ObserveScene(std::optional<std::uint16_t> scene, SceneEnvironmentTime time,
                      std::optional<ScenePlayerPlacement> placement);
    // Profile files are not watched: outside changes apply at the next selection or reload.
    void PollProfileFiles();
    void PollProfileFiles(std::chrono::steady_clock::time_point now);
    void SetHotReload(bool enabled);

    SceneEnvironmentSnapshot Snapshot() const;
    // The folders given at construction; they never change, so no lock is needed.
    const std::filesystem::path& UserFolder() const { return rootDirectory; }
    const std::filesystem::path& ResourceFolder() const { return defaultsDirectory; }
    bool SelectTab(bool night);
    void SetPreviewMode(SceneEnvironmentPreview mode);
    void EndPreview();
    bool SetForcedNightWeight(std::optional<float> weight);

    void EditLightGizmo(std::uint32_t lightId, bool shown);
    void ShowLightGizmos(bool shown);
    void PublishLightGizmo(const std::optional<std::array<float, 3>>& eye, bool force);

    // The editor's operations on the selected tab's draft; each returns true when it did what was asked and
    // reports problems in the drafts' status texts.
    bool Preview(SceneEnvironmentProfile profile, std::optional<std::uint64_t> generation);
    bool Save();
    bool CreateNightProfile();
    bool CopyDayToNight();
    bool RemoveNightProfile();
    bool SaveAsGroupStandard();
    bool UseGroupStandard();
    bool Reload();

private:
    void SelectLocked(std::optional<std::uint16_t> scene);
    bool LoadSlotLocked(bool night);
    void AcknowledgeFilesLocked();
    void SyncSelectionLocked();
    void PublishLocked(bool previewEdit);
    std::filesystem::path ProfilePathLocked(bool night) const;
    std::filesystem::path GroupPathLocked(bool night) const;
    std::string FileStampLocked(bool night) const;

    void BumpRevisionLocked() { ++lightingRevision; }
    void NextGenerationLocked();
    void StampSlotLocked(bool night);
    Draft& SelectedDraftLocked() { return drafts[snapshot.nightTab ? 1 : 0]; }
    // Moves a target that exists but does not load out of the way of a write; false (status set) when it
    // could not be moved.
    // Creates the root folder, keeps an undecodable target aside and writes the text atomically; the draft's
    // status becomes the failure's text, or empty.
    bool WriteRootFileLocked(const std::filesystem::path& path, const std::string& text, bool night, bool group,
                             Draft& draft);
    bool KeepUndecodableTargetLocked(const std::filesystem::path& target, bool night, bool group, Draft& draft);

    std::filesystem::path rootDirectory;
    std::filesystem::path defaultsDirectory;
    PublishCallback publish;
    SteadyClock clock;
    mutable std::mutex mutex;
    SceneEnvironmentSnapshot snapshot;
    std::array<Draft, 2> drafts;
    SceneEnvironmentTime lastTime;  // all zero: set by the constructor
    std::optional<float> forcedNightWeight;
    std::optional<Frelk::RendererDuomar::PicaEnvironmentLighting> publishedLighting;
    std::uint64_t lightingRevision = 0;
    std::uint32_t gizmoLightId = 0;
    bool gizmosShown = true;
    std::chrono::steady_clock::time_point lastGizmoEdit{};
    bool gizmoPublished = false;
    std::array<std::string, 2> fileStamps;
    std::uint64_t selectionGeneration = 0;
};

}  // namespace WexorNativeGame
