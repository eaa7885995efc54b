/*
 * Holds the process-wide graphics settings behind a mutex and decides when they reach the
 * configuration file. Start-up layers stored values, environment overrides and the safe
 * presentation into one candidate. Later changes from Apply, RestorePreferences or a loaded preset
 * go through ApplyLocked, which stages and applies them in the service, raises the revision, opens
 * a display transaction when presentation values differ, and stores if asked. Rendering reads a
 * filtered copy from SnapshotForRendering, and the settings themselves stay as chosen. Methods
 * ending in Locked expect mMutex to be held; the constructor may call them without it.
 */
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <utility>

#include "frelk/wexor/settings/decoding/GraphicsSettingsConfig.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace Frelk::Wexor {

namespace {

using Frelk::RendererDuomar::PicaEnvironmentLighting;

constexpr uint32_t kPresentationConfirmationTimeoutMilliseconds = 15000;

uint64_t SteadyClockMilliseconds() {
    const auto nanoseconds =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    // Whole milliseconds, rounded down: 1999999 ns gives 1. A negative count becomes 0, since the
    // cast to unsigned would turn it into a huge time.
    return nanoseconds < 0 ? 0 : static_cast<uint64_t>(nanoseconds) / 1000000u;
}

bool HasModernSurfaceLighting(const GraphicsSettings& settings) {
    return settings.Effects.SurfaceLighting == SurfaceLightingMode::PerPixel ||
           settings.Effects.SurfaceLighting == SurfaceLightingMode::PerPixelPBR;
}

void PublishAdaptiveTextureMemory(const GraphicsSettings& settings) {
    // An atomic copy lets readers see the flag without taking mMutex; it has to be published again
    // whenever this setting may have changed.
    SolvaneFrontend::AndroidAdaptiveTextureMemory.store(settings.TexturePacks.Vavare.AdaptiveTextureMemory,
                                                        std::memory_order_release);
}

// The native look: no grass, toon, AO or reflections, native surface lighting.
void ApplyNativePresentation(GraphicsSettings& settings) {
    settings.Grass.Quality = GrassQuality::Off;
    settings.Effects.Toon.Mode = ToonMode::Off;
    settings.Effects.Toon.OutlineEnabled = false;
    settings.Effects.AO.Mode = AmbientOcclusionMode::Off;
    settings.Effects.Reflections.Mode = ReflectionMode::Off;
    settings.Effects.SurfaceLighting = SurfaceLightingMode::Native;
}

void FilterGlobalIllumination(EffectsSettings& effects, const GraphicsCapabilities& capabilities) {
    GlobalIlluminationMode& mode = effects.GlobalIllumination.Mode;
    // Only a choice the renderer cannot run is turned off. This edits the snapshot's copy, so the
    // user's choice returns once the capability is reported.
    if ((mode == GlobalIlluminationMode::BrixelizerGI && !capabilities.Has(GraphicsCapability::BrixelizerGi)) ||
        (mode == GlobalIlluminationMode::ScreenSpaceGI && !capabilities.Has(GraphicsCapability::ScreenSpaceGi))) {
        mode = GlobalIlluminationMode::Off;
    }
}

void FilterAmbientOcclusion(EffectsSettings& effects, const GraphicsCapabilities& capabilities) {
    AmbientOcclusionMode& mode = effects.AO.Mode;
    if ((mode == AmbientOcclusionMode::MXAO && !capabilities.Has(GraphicsCapability::Mxao)) ||
        (mode == AmbientOcclusionMode::CACAO && !capabilities.Has(GraphicsCapability::Cacao))) {
        mode = AmbientOcclusionMode::Off;
    }
}

// An enabled environment goes whole; a disabled one passes only which scene it belongs to, the scene's
// point-light gains and its shadow-caster faces.
PicaEnvironmentLighting EnvironmentForRendering(const PicaEnvironmentLighting& scene) {
    if (scene.enabled) {
        return scene;
    }
    PicaEnvironmentLighting environment;
    environment.scopeIdentity = scene.scopeIdentity;
    environment.pointLights = scene.pointLights;
    environment.shadowCasterFaces = scene.shadowCasterFaces;
    return environment;
}

void LogLoadIssues(const std::vector<GraphicsSettingsIssue>& issues) {
    for (const GraphicsSettingsIssue& issue : issues) {
        if (issue.Accepted) {
            spdlog::warn("WEXOR graphics config {}: {}", issue.Path, issue.Message);
        } else {
            spdlog::error("WEXOR graphics config {}: {}", issue.Path, issue.Message);
        }
    }
}

}  // namespace

GraphicsSettingsRuntime& GraphicsSettingsRuntime::Instance() {
    // Built on the first call and not again, so a port must be installed before that; one
    // installed later does not reach this runtime, which keeps the pointer it was given.
    static GraphicsSettingsRuntime runtime([](const char* name) -> const char* { return std::getenv(name); },
                                           SteadyClockMilliseconds, InstalledGraphicsSettingsPersistencePort());
    return runtime;
}

GraphicsSettingsRuntime::GraphicsSettingsRuntime(GraphicsEnvironmentLookup environment, MillisecondClock clock,
                                                 std::shared_ptr<GraphicsSettingsPersistencePort> port)
    : mService(GraphicsSettings{}),
      mPresentation(kPresentationConfirmationTimeoutMilliseconds),
      mPersistencePort(std::move(port)),
      mClock(std::move(clock)) {
    // Nothing else can see the object yet, so the mutex is not taken.
    GraphicsSettings candidate = GraphicsSettingsService::Preset(GraphicsPreset::Custom);
    GraphicsStartupDecision decision;
    // With the marker set, the stored file is neither read here nor written later, because
    // PersistCurrentLocked checks the same flag.
    mEnvironmentControlled = GraphicsEnvironmentMarkerSet(environment);
    if (!mEnvironmentControlled && mPersistencePort) {
        LoadStored(candidate, decision);
    }
    // The order gives precedence: overrides edit the candidate after the stored values and so win
    // over them, and the safe presentation step comes last.
    ApplyGraphicsEnvironmentOverrides(environment, candidate, decision);
    ApplySafePresentation(environment, candidate, decision);
    // Capabilities are unknown this early, so the candidate is adopted as it is; rendering snapshots
    // filter what the renderer cannot run.
    if (decision.adopt) {
        // Without adopt the candidate is dropped and the service keeps the default settings it was
        // built with. Replacing the whole service also makes the candidate the last known good,
        // with no display transaction opened.
        mService = GraphicsSettingsService(std::move(candidate));
    }
    PublishAdaptiveTextureMemory(mService.Current());
    if (decision.store && !mEnvironmentControlled) {
        PersistCurrentLocked();
    }
}

// A stored block of a newer schema is neither used nor written back at start; presets are read
// whatever the settings block held. An exception keeps what was decided before it.
void GraphicsSettingsRuntime::LoadStored(GraphicsSettings& candidate, GraphicsStartupDecision& decision) {
    try {
        nlohmann::json root;
        if (!mPersistencePort->LoadRoot(root)) {
            return;
        }
        GraphicsSettingsLoadResult result = LoadGraphicsSettingsConfig(root, mService.Current());
        LogLoadIssues(result.Issues);
        if (result.Loaded && !result.NewerSchemaPreserved) {
            candidate = std::move(result.Settings);
            decision.adopt = true;
            // Asks for a write-back only when loading changed the settings; an unchanged load by
            // itself asks for none.
            decision.store = result.Changed;
        }
        if (root.is_object() && root.contains("GraphicsPresets")) {
            std::vector<std::string> messages;
            mPresets = GraphicsPresetLibrary::Deserialize(root["GraphicsPresets"], &messages);
            for (const std::string& message : messages) {
                spdlog::warn("WEXOR graphics presets: {}", message);
            }
        }
    } catch (const std::exception& error) {
        spdlog::error("Unable to load WEXOR graphics settings: {}", error.what());
    }
}

GraphicsSettings GraphicsSettingsRuntime::Snapshot() {
    std::lock_guard lock(mMutex);
    return mService.Current();
}

VersionedGraphicsSettings GraphicsSettingsRuntime::SnapshotWithRevision() {
    std::lock_guard lock(mMutex);
    return {mService.Current(), mRevision, {}};
}

VersionedGraphicsSettings GraphicsSettingsRuntime::SnapshotForRendering() {
    std::lock_guard lock(mMutex);
    VersionedGraphicsSettings snapshot{mService.Current(), mRevision, {}};
    GraphicsSettings& settings = snapshot.settings;
    EffectsSettings& effects = settings.Effects;
    // The override comes first because it sets surface lighting to Native, and the check below
    // then turns off shadows and global illumination as well. Without the override, PerPixelPBR
    // with ScreenSpaceGI but no such capability leaves as PerPixelPBR with global illumination
    // Off.
    if (mNativePresentationOverride) {
        ApplyNativePresentation(settings);
    } else if (HasModernSurfaceLighting(settings)) {
        FilterGlobalIllumination(effects, mCapabilities);
    }
    if (!HasModernSurfaceLighting(settings)) {
        effects.DirectionalShadows.Mode = DirectionalShadowMode::Off;
        effects.PointShadows.Mode = PointShadowMode::Off;
        effects.GlobalIllumination.Mode = GlobalIlluminationMode::Off;
    }
    FilterAmbientOcclusion(effects, mCapabilities);
    // In all other cases the environment stays default-constructed, without even the scene
    // identity that a disabled scene would pass on.
    if (!mNativePresentationOverride && settings.Preset != GraphicsPreset::Authentic &&
        HasModernSurfaceLighting(settings)) {
        snapshot.environment = EnvironmentForRendering(mSceneEnvironment);
    }
    if (!snapshot.environment.rimLight.enabled) {
        snapshot.environment.rimLight = {};
    }
    return snapshot;
}

GraphicsSettingsValidation GraphicsSettingsRuntime::Apply(GraphicsSettings settings, bool persistNow) {
    std::lock_guard lock(mMutex);
    return ApplyLocked(std::move(settings), mCapabilities, persistNow);
}

GraphicsSettingsValidation GraphicsSettingsRuntime::RestorePreferences(GraphicsSettings settings, bool persistNow) {
    std::lock_guard lock(mMutex);
    // The Vavare texture pack settings are not part of a restore; the current ones replace
    // whatever came in.
    settings.TexturePacks.Vavare = mService.Current().TexturePacks.Vavare;
    // Validates against the full capability set instead of the reported one, so a preference is
    // judged independently of what this renderer offers. SnapshotForRendering still filters AO and
    // global illumination by what was reported.
    return ApplyLocked(std::move(settings), AllAvailableGraphicsCapabilities(), persistNow);
}

GraphicsSettingsValidation GraphicsSettingsRuntime::ApplyLocked(GraphicsSettings settings,
                                                                const GraphicsCapabilities& capabilities,
                                                                bool persistNow) {
    const PresentationSettingsValue previousPresentation = GetPresentationSettings(mService.Current());
    const bool previousAdaptive = mService.Current().TexturePacks.Vavare.AdaptiveTextureMemory;
    GraphicsSettingsValidation validation = mService.Stage(std::move(settings), capabilities);
    // A rejected candidate leaves nothing pending, so the revision, save state and display
    // transaction stay as they were, and the caller gets the validation that refused it.
    if (!mService.ApplyPending()) {
        return validation;
    }
    ++mRevision;
    const PresentationSettingsValue presentation = GetPresentationSettings(mService.Current());
    // Opened before PersistCurrentLocked below, which sees the open change and holds the store
    // back.
    if (presentation != previousPresentation) {
        mPresentation.Begin(previousPresentation, presentation);
    }
    // Display values have their own last known good value in the transaction.
    mService.ConfirmCurrent();
    PublishAdaptiveTextureMemory(mService.Current());
    // Reload runs only when the flag flips, after the new value is published, and with mMutex
    // still held.
    if (mService.Current().TexturePacks.Vavare.AdaptiveTextureMemory != previousAdaptive) {
        ::Wexor::Renderer::VavareTexturePackRuntime::Instance().Reload();
    }
    // Set first so that it stands when persistNow is false; otherwise PersistCurrentLocked
    // replaces it with the outcome.
    mSaveState = GraphicsSettingsSaveState::Unsaved;
    if (persistNow) {
        PersistCurrentLocked();
    }
    return validation;
}

// A display change that is still open holds the store back: confirming or reverting it stores later.
bool GraphicsSettingsRuntime::PersistCurrentLocked() {
    // True means that nothing failed, not that something was written: session-only and held-back
    // saves return true as well. A refused store or a caught exception gives false.
    if (mEnvironmentControlled || !mPersistencePort) {
        mSaveState = GraphicsSettingsSaveState::SessionOnly;
        return true;
    }
    if (mPresentation.Status(mClock()).state != PresentationTransactionState::Idle) {
        mSaveState = GraphicsSettingsSaveState::AwaitingDisplayConfirmation;
        return true;
    }
    try {
        const bool stored = mPersistencePort->StoreGraphics(SerializeGraphicsSettings(mService.Current()));
        mSaveState = stored ? GraphicsSettingsSaveState::Saved : GraphicsSettingsSaveState::Failed;
        return stored;
    } catch (const std::exception& error) {
        mSaveState = GraphicsSettingsSaveState::Failed;
        spdlog::error("Unable to persist WEXOR graphics settings: {}", error.what());
        return false;
    }
}

GraphicsCapabilities GraphicsSettingsRuntime::Capabilities() {
    std::lock_guard lock(mMutex);
    return mCapabilities;
}

void GraphicsSettingsRuntime::SetCapability(GraphicsCapability capability, bool available, std::string reason) {
    std::lock_guard lock(mMutex);
    // Neither the settings nor the revision change here; the new value takes effect in the next
    // rendering snapshot and the next validation that uses mCapabilities.
    mCapabilities.Set(capability, available, std::move(reason));
}

GraphicsDisplayMetrics GraphicsSettingsRuntime::DisplayMetrics() {
    std::lock_guard lock(mMutex);
    return mDisplayMetrics;
}

void GraphicsSettingsRuntime::PublishDisplayMetrics(GraphicsDisplayMetrics metrics) {
    std::lock_guard lock(mMutex);
    // Metrics for the same output keep the scene size already recorded: 1920 by 1080 at scale 1,
    // sent again, does not wipe a 1280 by 720 scene. A change of output size or scale takes the
    // scene size that came with the new metrics.
    if (metrics.outputWidth == mDisplayMetrics.outputWidth && metrics.outputHeight == mDisplayMetrics.outputHeight &&
        metrics.renderScale == mDisplayMetrics.renderScale) {
        metrics.sceneWidth = mDisplayMetrics.sceneWidth;
        metrics.sceneHeight = mDisplayMetrics.sceneHeight;
    }
    mDisplayMetrics = metrics;
}

void GraphicsSettingsRuntime::PublishSceneExtent(uint32_t width, uint32_t height) {
    std::lock_guard lock(mMutex);
    mDisplayMetrics.sceneWidth = width;
    mDisplayMetrics.sceneHeight = height;
}

GlobalIlluminationProviderStatus GraphicsSettingsRuntime::GlobalIlluminationStatus() {
    std::lock_guard lock(mMutex);
    return mGlobalIlluminationStatus;
}

void GraphicsSettingsRuntime::PublishGlobalIlluminationStatus(GlobalIlluminationProviderStatus status) {
    std::lock_guard lock(mMutex);
    mGlobalIlluminationStatus = std::move(status);
}

void GraphicsSettingsRuntime::PublishSceneEnvironment(const PicaEnvironmentLighting& environment) {
    std::lock_guard lock(mMutex);
    mSceneEnvironment = environment;
}

bool GraphicsSettingsRuntime::NativePresentationOverrideActive() {
    std::lock_guard lock(mMutex);
    return mNativePresentationOverride;
}

void GraphicsSettingsRuntime::ToggleNativePresentationOverride() {
    std::lock_guard lock(mMutex);
    mNativePresentationOverride = !mNativePresentationOverride;
    // The settings are untouched, but rendering snapshots now differ, so the revision has to move
    // for readers that compare it.
    ++mRevision;
    spdlog::info("F2 native presentation override: {}", mNativePresentationOverride ? "on" : "off");
}

GraphicsSettingsSaveState GraphicsSettingsRuntime::SaveState() {
    std::lock_guard lock(mMutex);
    // mSaveState alone is not enough: ApplyLocked can leave it Unsaved even when there is nowhere
    // to save.
    return mEnvironmentControlled || !mPersistencePort ? GraphicsSettingsSaveState::SessionOnly : mSaveState;
}

void GraphicsSettingsRuntime::SavePending() {
    std::lock_guard lock(mMutex);
    // Leaves the other states alone: a failed save waits for RetrySave, and one held back by a
    // display change is made when that change ends.
    if (mSaveState == GraphicsSettingsSaveState::Unsaved) {
        PersistCurrentLocked();
    }
}

bool GraphicsSettingsRuntime::RetrySave() {
    std::lock_guard lock(mMutex);
    return PersistCurrentLocked();
}

}  // namespace Frelk::Wexor
