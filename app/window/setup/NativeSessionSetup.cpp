// The window session's setup: turns the launch record into a running runtime, in a fixed order where each
// part finds the parts it needs already built. A headless session (no display) builds the engine context but
// no window, rendering API, program preparation, GUI or UI renderer, installs no renderer callbacks and keeps
// the render command stream inline, so everything else runs as it does behind a window.

#include "app/window/setup/NativeSessionSetup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/launch/WexorNativeGameLaunch.h"
#include "app/session/NativePreparationScreen.h"
#include "app/session/ScopedA32BlockTraceWriter.h"
#include "game/timing/NativeA32PlayerTemporalBridge.h"
#include "app/timing/NativeVisualSampleCadence.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "app/window/frame/NativeHostFrame.h"
#include "app/window/frame/NativeSessionAppliers.h"
#include "app/window/presentation/NativeVisualPresentation.h"
#include "app/window/refresh/NativeGuestRefresh.h"
#include "app/window/refresh/NativeGuestRun.h"
#include "app/window/refresh/NativePicaDrain.h"
#include "app/window/refresh/NativeSingleScreenInput.h"
#include "app/window/savestate/NativeSessionSavestates.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/pause/TopScreenPauseRuntimes.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"
#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/OrbinUiRastelRenderer.h"
#include "game/ui/render/RastelUiRenderBackend.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "game/ui/render/WexorNativeA32UiTextureProvider.h"
#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/pica/recording/WexorPicaRawDrawRecorder.h"
#include "runtime/services/image/NativeA32ProcessImageManifest.h"
#include "runtime/services/kernel/NativeA32DmrHostConfig.h"
#include "tools/automation/GraphicsSettingsSchedule.h"
#include "tools/automation/NativeA32InputTimeline.h"
#include "tools/automation/NativeScenarioBootstrap.h"
#include "game/timing/NativeA32SceneViewProbe.h"
#include "vuri/utils/filesystemtools/ProcessTemporaries.h"

#include "app/context/EngineHostContext.h"
#include "game/language/GameLanguageDetection.h"
#include "game/language/GameLanguageSettings.h"
#include "app/product/TitleGrassRuleDefaults.h"
#include "app/savesync/SaveSync.h"
#include "game/timing/NativeFrameRatePolicy.h"
#include "game/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "game/hooks/policy/NativeA32BlockEntryHub.h"
#include "app/window/NativeA32WindowHookSites.h"
#include "app/launch/NativeGameWriteFolders.h"
#include "app/window/setup/NativeA32WindowSessionSetupRules.h"
#include "frelk/engine_window/RastelWindow.h"
#include "frelk/gui/RastelGui.h"
#include "frelk/interfaces/GfxRenderingAPI.h"
#include "frelk/interfaces/PicaProgramPreparationBackend.h"
#include "frelk/interfaces/PicaRenderBackend.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "frelk/wexor/settings/grass/TitleGrassRuleDefaults.h"
#include "frelk/wexor/settings_panel/GraphicsSettingsPanelTab.h"
#include "game/input/NativeControlConfigRuntime.h"
#include "app/input/NativeControlPollingState.h"
#include "tools/diagnostics/FramebufferScreenshot.h"
#include "game/ui/GameLanguagePanel.h"
#include "game/panels/input/NativeControlsSettingsPanel.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "game/environment/panel/SceneEnvironmentPanel.h"
#include "app/timing/PresentationPacingPolicy.h"
#include "vuri/config/Config.h"
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"
#include "game/topscreen/panel/TopScreenSettingsPanel.h"
#include "game/hooks/NativeGameplayHooks.h"
#include "game/hooks/dispatch/NativeBlockDispatch.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "game/savestate/SavestateLibrary.h"
#include "game/ui/frontend/SolvaneFrontendPanel.h"
#include "game/ui/frontend/SolvaneFrontendSettings.h"
#include "game/ui/frontend/SolvaneFrontendTextureAliases.h"
#include "game/ui/frontend/SolvaneFrontendTouchHud.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"
#include "runtime/pica/frontend/WexorNativePicaFrontend.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/plan/WexorPicaTitlePrograms.h"
#include "runtime/pica/presentation/WexorPicaPresentationScheduler.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "runtime/pica/trace/WexorPicaSemanticTraceWriter.h"
#include "runtime/services/dsp/NativeA32DspHle.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "vuri/Context.h"
#include "vuri/audio/Audio.h"
#include "vuri/window/Window.h"
#include "vuri/window/gui/FrontendTheme.h"
#include "vuri/window/gui/SolvaneFrontend.h"

namespace WexorA32Window {

namespace {

namespace fs = std::filesystem;
using namespace WexorNativeGame;

std::string EnvironmentValue(const char* name, bool* set = nullptr) {
    const char* value = std::getenv(name);
    if (set != nullptr) {
        *set = value != nullptr;
    }
    return value != nullptr ? std::string(value) : std::string();
}

fs::path ParentOf(const fs::path& path) {
    return path.parent_path();
}

// Every block then reaches the block-entry callback, not only the hook sites.
bool TracesOrProfilesBlocks(const WexorNativeGameLaunch& launch) {
    return launch.profileA32Blocks || !launch.a32BlockTracePath.empty();
}

}  // namespace

void NativeSessionSetup::RunGuestAndPicaPath() {
    SetupManifestAndScenario();
    SetupConsoleServices();
    SetupTimingAndGuest();
    SetupPicaPath();
}

void NativeSessionSetup::RunRest() {
    SetupEngineContextAndWindow();
    SetupSingleScreenRuntimes();
    SetupTracesAndDsp();
    SetupInitialState();
    ConfigurePresentationPacing();
    BindComponents();
}

// The renderer and screenshot checks, the configuration runtimes, the process-image manifest, the structural
// scenario, the HD fonts and the single-screen texture override pack.
void NativeSessionSetup::SetupManifestAndScenario() {
    const WexorNativeGameLaunch& launch = context_.launch;

    // The title's grass rules are the graphics settings' defaults before anything reads them.
    Frelk::Wexor::InstallTitleGrassRuleDefaults(WexorTitleGrassRuleDefaults());

    if (!IsNativeRendererName(launch.renderer)) {
        throw std::runtime_error("the native process requires the OpenGL or NRI/Vulkan backend");
    }
    // Configuration runtimes, then the HUD configuration snapshot every later part starts from.
    context_.topScreenConfigRuntime =
        std::make_shared<TopScreenUiConfigRuntime>(launch.topScreenConfigPath, launch.topScreenUi);
    context_.controlConfigRuntime =
        std::make_shared<NativeControlConfigRuntime>(launch.controlsConfigPath, launch.controls);
    const TopScreenUiConfigSnapshot snapshot = context_.topScreenConfigRuntime->Snapshot();
    context_.topScreenConfig = snapshot.config;
    context_.topScreenConfigRevision = snapshot.revision;

    context_.manifest = LoadNativeA32ProcessImageManifest(launch.processManifestPath, &context_.sessionError);
    if (!context_.manifest) {
        throw std::runtime_error(context_.sessionError);
    }

    // The structural scenario is checked before any font or pack is read. The bootstrap keeps its own copy of
    // the catalog's runtime contract and of the recipe, so the catalog goes with this step.
    if (!launch.scenarioId.empty()) {
        const NativeScenarioCatalog catalog = LoadNativeScenarioCatalog(launch.scenarioCatalogPath);
        const NativeScenarioRecipe* recipe = FindNativeScenarioRecipe(catalog, launch.scenarioId);
        if (recipe == nullptr) {
            throw std::runtime_error("unknown structural scenario: " + launch.scenarioId);
        }
        context_.scenarioBootstrap.reset();
        context_.scenarioBootstrap.emplace(catalog.runtime_contract, *recipe);
        std::fprintf(stdout, "wexor_native_game: structural scenario %s selects %s entrance %u\n", recipe->id.c_str(),
                     recipe->scene_path.c_str(), static_cast<unsigned>(recipe->entrance_index));
    }

    LoadHdFonts();

    if (!launch.topScreenTextureOverridesPath.empty()) {
        if (!context_.textureOverridePackStorage.Load(launch.topScreenTextureOverridesPath, &context_.sessionError)) {
            throw std::runtime_error("cannot load TopScreen texture overrides: " + context_.sessionError);
        }
        context_.textureOverridePack = &context_.textureOverridePackStorage;
    }
}

// The PICA front end, the game languages, the console host configuration, the save data, the savestate
// library and the console services.
void NativeSessionSetup::SetupConsoleServices() {
    const WexorNativeGameLaunch& launch = context_.launch;
    const bool oxbrim = launch.uiProfile == WexorUiProfile::Oxbrim;
    const NativeA32ProcessImageManifest& manifest = *context_.manifest;

    context_.picaFrontend = std::make_unique<WexorNativePicaFrontend>();
    context_.picaFrontend->SetDiagnosticHistoryEnabled(false);

    // The game's languages come from its RomFS image; the choice lives beside the engine configuration.
    context_.languageSettings = std::make_shared<GameLanguageSettings>(
        ParentOf(launch.configPath) / "game_language.json",
        DetectGameLanguages(manifest.romfs_image_path, manifest.romfs_service_offset, manifest.romfs_service_size));

    // The front end's texture aliases come from the manifest it ships with; an invalid list ends the launch.
    if (oxbrim) {
        SolvaneFrontend::LoadTextureAliases(launch.processManifestPath);
    }

    // The console host configuration, member by member.
    NativeA32DmrHostConfig hostConfig;
    hostConfig.open_frontend_settings = [] { Frelk::Wexor::RequestUnifiedSettings(); };
    hostConfig.show_pause_tab_hints = [] {
        SolvaneFrontend::TabHintsUntil.store(SolvaneFrontend::SteadyMilliseconds() + 100, std::memory_order_release);
    };
    hostConfig.oxbrim_frontend = oxbrim;
    hostConfig.cfg_system_language = context_.languageSettings->SystemId();
    hostConfig.resource_limit_values = manifest.resource_limit_values;
    hostConfig.resource_limit_initial_values = manifest.resource_limit_initial_values;
    hostConfig.linear_heap_base = manifest.linear_heap.base_address;
    hostConfig.linear_heap_size = manifest.linear_heap.size;
    hostConfig.heap_base = manifest.heap.base_address;
    hostConfig.heap_size = manifest.heap.size;
    hostConfig.romfs_image_path = manifest.romfs_image_path;
    hostConfig.romfs_service_offset = manifest.romfs_service_offset;
    hostConfig.romfs_service_size = manifest.romfs_service_size;
    hostConfig.pica_frontend = context_.picaFrontend.get();

    // The same folder the launch locked before the session began.
    const fs::path saveDataDirectory = NativeGameSaveDataDirectory(launch);
    hostConfig.save_data_directory = saveDataDirectory;
    SolvaneSaveSyncConfigure(saveDataDirectory.string().c_str());
    hostConfig.save_data_committed = [] { SolvaneSaveSyncCommitted(); };

    context_.savestateLibrary = std::make_shared<SavestateLibrary>(
        ParentOf(launch.configPath) / "savestates.json",
        DefaultSavestateDirectory(false, Vuri::Context::GetAppBundlePath(), saveDataDirectory), launch.quickStatePath);
    // What state writers killed mid-save left: temporaries of the folder's states, and of the quick-state
    // file beside it, whose writers are gone.
    const fs::path quickState = launch.quickStatePath;
    Vuri::RemoveStaleProcessTemporaries(context_.savestateLibrary->Directory(),
                                        [](std::string_view target) { return target.ends_with(kSavestateExtension); });
    if (!quickState.empty()) {
        const std::string quickName = quickState.filename().string();
        Vuri::RemoveStaleProcessTemporaries(quickState.parent_path(),
                                            [&quickName](std::string_view target) { return target == quickName; });
    }

    context_.savestateCompatibility = {manifest.code_bin_sha256, manifest.process_name, NativeA32SourceSnapshotId()};
    hostConfig.verbose_gsp_events = launch.extendedDiagnostics;
    hostConfig.collect_service_profile = launch.profileA32Runtime;
    context_.hostServices.reset();
    context_.hostServices = std::make_unique<NativeA32DmrHostServices>(std::move(hostConfig));
}

// The frame-rate contract and policy, the block-entry policy state with its block trace, the hook sites,
// the guest process, the UI bridge, the candidate dispatch and the mounted process image.
void NativeSessionSetup::SetupTimingAndGuest() {
    const WexorNativeGameLaunch& launch = context_.launch;
    const NativeA32ProcessImageManifest& manifest = *context_.manifest;
    const bool traceOrProfileBlocks = TracesOrProfilesBlocks(launch);

    context_.frameRateContract = ResolveNativeFrameRateContract(launch.gameplayTiming, launch.presentationRate);
    context_.frameRatePolicy = std::make_unique<NativeFrameRatePolicy>(context_.frameRateContract);
    context_.savestateCompatibility.timing_mode = context_.frameRateContract.mode;
    context_.savestateCompatibility.check_timing_mode = true;

    // The block-entry policy state and the block trace that reads it.
    context_.projectionState.hdFonts = context_.hdFontsLoaded ? &context_.hdFontRuntime : nullptr;
    context_.projectionState.frameRatePolicy = context_.frameRatePolicy.get();
    context_.projectionState.sceneViewProbe = &context_.sceneViewProbe;
    context_.projectionState.playerTimingProbe = &context_.playerTimingProbe;
    context_.projectionState.compositionTracker = &context_.compositionTracker;
    // Only the enhanced 60 Hz mode changes the player's timers, so only it needs the bridge's corrections.
    context_.projectionState.temporalBridge =
        context_.frameRateContract.mode == GameplayTimingMode::Enhanced60 ? &context_.playerTemporalBridge : nullptr;
    context_.projectionState.extendedDiagnostics = launch.extendedDiagnostics;
    context_.projectionState.blockProfileEnabled = launch.profileA32Blocks;
    context_.projectionState.blockTraceEnabled = !launch.a32BlockTracePath.empty();
    context_.blockTraceWriter.reset();
    context_.blockTraceWriter.emplace(launch.a32BlockTracePath, &context_.projectionState);

    // The touch HUD learns its guest addresses afresh for this process image.
    SolvaneFrontend::NativeTouchHud.Reset();

    AssembleHookSites(traceOrProfileBlocks);

    // The guest process over the console services.
    context_.process.reset();
    context_.process = std::make_unique<NativeA32Process>(WexorNativeA32Registry(), *context_.hostServices);
    NativeA32Memory& memory = context_.process->Memory();
    memory.EnableWriteTraceFingerprint(!launch.a32BlockTracePath.empty());
    context_.projectionState.memory = &memory;
    context_.projectionState.actorVisibility.memory = &memory;

    context_.uiBridge.reset();
    context_.uiBridge = std::make_unique<WexorNativeUiLifecycleBridge>(memory);
    context_.uiBridge->SetTopScreenConfig(context_.topScreenConfig);
    context_.projectionState.uiBridge = context_.uiBridge.get();
    context_.projectionState.topScreenConfig = context_.topScreenConfig;

    InstallCandidateDispatch(traceOrProfileBlocks);

    if (!MountNativeA32ProcessImage(*context_.process, manifest, fs::path(), &context_.sessionError)) {
        throw std::runtime_error(context_.sessionError);
    }
}

// The GPU's physical-memory view, the submission queue with its write observation and texture hooks, and the
// front end's packet sink.
void NativeSessionSetup::SetupPicaPath() {
    const WexorNativeGameLaunch& launch = context_.launch;
    const NativeA32ProcessImageManifest& manifest = *context_.manifest;
    NativeA32Memory& memory = context_.process->Memory();

    // The GPU's view of physical memory: the linear heap, and the VRAM the manifest maps, if any.
    context_.submissionQueue.reset();
    context_.physicalMemoryView.reset();
    context_.physicalMemoryView =
        std::make_unique<WexorPicaPhysicalMemoryView>(memory, BuildNativePicaPhysicalRegions(manifest));
    context_.submissionQueue = std::make_unique<WexorNativePicaSubmissionQueue>(*context_.physicalMemoryView, true);
    // The override pack rewrites texture payloads in the queue, so it must exist before the queue's hooks.
    context_.textureOverrideRuntime.reset();
    if (context_.textureOverridePack != nullptr) {
        context_.textureOverrideRuntime.emplace(*context_.textureOverridePack, *context_.physicalMemoryView);
    }
    BindComponents();
    context_.appliers.InstallQueueTextureHooks();
    context_.submissionQueue->SetRuntimeProfilingEnabled(launch.profileA32Runtime);
    context_.picaFrontend->SetPacketSink(context_.submissionQueue.get());
}

// The engine arguments, the scene environments, the settings panels, the engine context and, with a
// display, the window.
void NativeSessionSetup::SetupEngineContextAndWindow() {
    const WexorNativeGameLaunch& launch = context_.launch;
    const bool headless = launch.headless;

    // The engine arguments with the console DSP's audio format; the engine context takes what it keeps of
    // them, its audio player the format.
    Args args = static_cast<const Args&>(launch);
    args.audio = WithConsoleDspAudioFormat(args.audio);

    // Scene environments: the user's profiles beside the configuration, the shipped ones in the resources.
    context_.sceneEnvironment = std::make_shared<SceneEnvironmentRuntime>(
        ParentOf(launch.configPath) / "environments",
        [](const Frelk::RendererDuomar::PicaEnvironmentLighting& lighting) {
            Frelk::Wexor::GraphicsSettingsRuntime::Instance().PublishSceneEnvironment(lighting);
        },
        launch.resourceRoot.empty() ? fs::path() : fs::path(launch.resourceRoot) / "environments");

    InstallSettingsPanels();

    // The engine context always; the window, its rendering API and the GUI only with a display.
    InitContextForDemo(args);
    if (!headless) {
        AttachEngineWindow();
    }
}

// The UI texture sources, the single-screen runtimes, the input timeline, the settings schedule, the scene
// presentation and the block-entry callback.
void NativeSessionSetup::SetupSingleScreenRuntimes() {
    const WexorNativeGameLaunch& launch = context_.launch;
    const bool traceOrProfileBlocks = TracesOrProfilesBlocks(launch);

    BindComponents();
    context_.appliers.InstallUiTextureSources();
    BuildTopScreenRuntimes();

    context_.inputTimeline = NativeA32InputTimeline::LoadFile(launch.inputTimelinePath);
    *context_.frame.settingsSchedule = GraphicsSettingsSchedule::LoadFile(launch.graphicsSettingsSchedulePath);
    BindComponents();
    context_.appliers.UpdateScenePresentation();

    // Block-entry callback: the hook sites, or every block while blocks are traced or profiled.
    InstallBlockEntryCallback(traceOrProfileBlocks);
}

// The raw draw recorder, the semantic trace, the DSP, the Oxbrim front end and the audio player.
void NativeSessionSetup::SetupTracesAndDsp() {
    const WexorNativeGameLaunch& launch = context_.launch;
    const bool oxbrim = launch.uiProfile == WexorUiProfile::Oxbrim;
    const NativeA32ProcessImageManifest& manifest = *context_.manifest;

    // Plans are built with the combiner form and the uber programs the renderer was chosen with.
    context_.drainState.shaderSourceCache.tevMode = launch.picaParametricTev ? 1 : 0;
    context_.drainState.shaderSourceCache.parametricUber = alwaysAvailablePrograms_;
    bool rawDrawsSet = false;
    const std::string rawDraws = EnvironmentValue("WEXOR_PICA_RAW_DRAWS", &rawDrawsSet);
    if (rawDrawsSet && !rawDraws.empty()) {
        std::string error;
        if (!context_.rawDrawRecorder.Configure(rawDraws, launch.picaParametricTev, alwaysAvailablePrograms_, &error)) {
            throw std::runtime_error(error);
        }
    }

    context_.semanticTrace.reset();
    context_.semanticTrace = std::make_unique<WexorPicaSemanticTraceWriter>(launch.picaSemanticTracePath);
    context_.semanticTrace->BeginSession(launch.renderer, GameplayTimingModeName(context_.frameRateContract.mode),
                                         WexorUiProfileName(launch.uiProfile));

    context_.dspHle.reset();
    context_.dspHle = std::make_unique<NativeA32DspHle>(BuildNativeA32DspPhysicalRegions(manifest));

    if (oxbrim) {
        SolvaneFrontend::Current().Initialize(launch.processManifestPath);
        SolvaneFrontend::NativeFrontendEnabled.store(true, std::memory_order_release);
        SolvaneFrontend::StartupVisible = launch.loadStatePath.empty();
        SolvaneFrontend::InitializeTouch();
        SolvaneFrontend::NativeScreenProbe.Initialize(launch.processManifestPath);
        SolvaneFrontend::GameFilesReady = true;
    }

    // The audio player of the engine context, when it has one.
    context_.audioPlayer = nullptr;
    if (Vuri::Context* context = Vuri::Context::GetRawInstance()) {
        if (const std::shared_ptr<Vuri::Audio> audio = context->GetAudio()) {
            context_.audioPlayer = audio->GetAudioPlayer().get();
        }
    }
}

// The presentation scheduler, the guest range watch, and the initial state: the state named by --load-state,
// or the guest's boot run until it first waits.
void NativeSessionSetup::SetupInitialState() {
    const WexorNativeGameLaunch& launch = context_.launch;

    sessionStart_ = std::chrono::steady_clock::now();
    const NativePresentationSchedulerChoice schedulerChoice =
        ChooseNativePresentationScheduler(launch.uiProfile, context_.frameRateContract.mode);
    context_.presentationScheduler.reset();
    context_.presentationScheduler = std::make_unique<NativePresentationScheduler>(
        context_.frameRateContract.simulation_hz, schedulerChoice.policy, schedulerChoice.batchLimit);
    // Everything the boot run, the start-up restore and the layout reach exists from here on.
    BindComponents();

    bool watchSet = false;
    const std::string watch = EnvironmentValue("KESTROWE_WATCH_GUEST_RANGE", &watchSet);
    if (watchSet) {
        WatchGuestRange(watch);
    }

    if (!launch.loadStatePath.empty()) {
        LoadInitialState();
    } else {
        context_.appliers.ApplySelectedUiProfile();
        std::optional<NativeA32ProcessRunResult>& bootRun = context_.refresh.State().lastGuestRun;
        bootRun = RunNativeA32GuestUntilWait(*context_.process, launch.wholeAotBlockBudget,
                                             NativeA32GuestWaitLimit(context_.guestWaitLimit));
        RequireRunnableNativeA32Guest(*bootRun);
    }
}

}  // namespace WexorA32Window
