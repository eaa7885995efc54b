// The window session's setup: turns the launch record into a running runtime, in a fixed order where each
// part finds the parts it needs already built. A headless session (no display) builds the engine context but
// no window, rendering API, program preparation, GUI or UI renderer, installs no renderer callbacks and keeps
// the render command stream inline, so everything else runs as it does behind a window.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "app/context/EngineHostContext.h"
#include "app/language/GameLanguageDetection.h"
#include "app/language/GameLanguageSettings.h"
#include "app/product/TitleGrassRuleDefaults.h"
#include "app/savesync/SaveSync.h"
#include "app/timing/NativeFrameRatePolicy.h"
#include "app/timing/NativePresentationScheduler.h"
#include "app/timing/NativeRealtimeRefreshPacer.h"
#include "game/hooks/policy/NativeA32BlockEntryHub.h"
#include "app/window/NativeA32WindowHookSites.h"
#include "app/launch/NativeGameWriteFolders.h"
#include "app/window/NativeA32WindowSession.h"
#include "app/window/NativeA32WindowSessionSetupRules.h"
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
#include "game/input/panel/NativeControlsSettingsPanel.h"
#include "game/environment/SceneEnvironmentRuntime.h"
#include "game/environment/SceneEnvironmentPanel.h"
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
#include "runtime/guest/module/TitleModuleLoader.h"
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

void NativeA32WindowSession::Setup() {
    SetupManifestAndScenario();
    SetupConsoleServices();
    SetupTimingAndGuest();
    SetupPicaPath();
    SetupEngineContextAndWindow();
    SetupSingleScreenRuntimes();
    SetupTracesAndDsp();
    SetupInitialState();
    SetupPacingAndStream();
}

// The renderer and screenshot checks, the configuration runtimes, the process-image manifest, the structural
// scenario, the HD fonts and the single-screen texture override pack.
void NativeA32WindowSession::SetupManifestAndScenario() {
    const WexorNativeGameLaunch& launch = launch_;

    // The title's grass rules are the graphics settings' defaults before anything reads them.
    Frelk::Wexor::InstallTitleGrassRuleDefaults(WexorTitleGrassRuleDefaults());

    if (!IsNativeRendererName(launch.renderer)) {
        throw std::runtime_error("the native process requires the OpenGL or NRI/Vulkan backend");
    }
    // A screenshot this build cannot take is refused before anything is loaded.
    RequireFramebufferScreenshotsAvailable({launch.screenshotPath});

    // Configuration runtimes, then the HUD configuration snapshot every later part starts from.
    topScreenConfigRuntime_ =
        std::make_shared<TopScreenUiConfigRuntime>(launch.topScreenConfigPath, launch.topScreenUi);
    controlConfigRuntime_ = std::make_shared<NativeControlConfigRuntime>(launch.controlsConfigPath, launch.controls);
    const TopScreenUiConfigSnapshot snapshot = topScreenConfigRuntime_->Snapshot();
    topScreenConfig_ = snapshot.config;
    topScreenConfigRevision_ = snapshot.revision;

    manifest_ = LoadNativeA32ProcessImageManifest(launch.processManifestPath, &error_);
    if (!manifest_) {
        throw std::runtime_error(error_);
    }

    // The structural scenario is checked before any font or pack is read.
    if (!launch.scenarioId.empty()) {
        const NativeScenarioCatalog catalog = LoadNativeScenarioCatalog(launch.scenarioCatalogPath);
        const NativeScenarioRecipe* recipe = FindNativeScenarioRecipe(catalog, launch.scenarioId);
        if (recipe == nullptr) {
            throw std::runtime_error("unknown structural scenario: " + launch.scenarioId);
        }
        scenarioBootstrap_.reset();
        scenarioBootstrap_.emplace(catalog.contract, *recipe);
        std::fprintf(stdout, "wexor_native_game: structural scenario %s selects %s entrance %u\n", recipe->id.c_str(),
                     recipe->scene_path.c_str(), static_cast<unsigned>(recipe->entrance_index));
    }

    LoadHdFonts();

    if (!launch.topScreenTextureOverridesPath.empty()) {
        if (!textureOverridePackStorage_.Load(launch.topScreenTextureOverridesPath, &error_)) {
            throw std::runtime_error("cannot load TopScreen texture overrides: " + error_);
        }
        textureOverridePack_ = &textureOverridePackStorage_;
    }
}

// The PICA front end, the game languages, the console host configuration, the save data, the savestate
// library and the console services.
void NativeA32WindowSession::SetupConsoleServices() {
    const WexorNativeGameLaunch& launch = launch_;
    const bool oxbrim = launch.uiProfile == WexorUiProfile::Oxbrim;
    const NativeA32ProcessImageManifest& manifest = *manifest_;

    picaFrontend_ = std::make_unique<WexorNativePicaFrontend>();
    picaFrontend_->SetDiagnosticHistoryEnabled(false);

    // The game's languages come from its RomFS image; the choice lives beside the engine configuration.
    languageSettings_ = std::make_shared<GameLanguageSettings>(
        ParentOf(launch.configPath) / "game_language.json",
        DetectGameLanguages(manifest.romfs_image_path, manifest.romfs_service_offset, manifest.romfs_service_size));

    // The front end's texture aliases come from the manifest it ships with; an invalid list ends the launch.
    if (oxbrim) {
        SolvaneFrontend::LoadTextureAliases(launch.processManifestPath);
    }

    // The console host configuration, member by member.
    hostConfig_ = NativeA32DmrHostConfig{};
    hostConfig_.open_frontend_settings = [] { Frelk::Wexor::RequestUnifiedSettings(); };
    hostConfig_.show_pause_tab_hints = [] {
        SolvaneFrontend::TabHintsUntil.store(SolvaneFrontend::SteadyMilliseconds() + 100, std::memory_order_release);
    };
    hostConfig_.oxbrim_frontend = oxbrim;
    hostConfig_.cfg_system_language = languageSettings_->SystemId();
    hostConfig_.resource_limit_values = manifest.resource_limit_values;
    hostConfig_.resource_limit_initial_values = manifest.resource_limit_initial_values;
    hostConfig_.linear_heap_base = manifest.linear_heap.base_address;
    hostConfig_.linear_heap_size = manifest.linear_heap.size;
    hostConfig_.heap_base = manifest.heap.base_address;
    hostConfig_.heap_size = manifest.heap.size;
    hostConfig_.romfs_image_path = manifest.romfs_image_path;
    hostConfig_.romfs_service_offset = manifest.romfs_service_offset;
    hostConfig_.romfs_service_size = manifest.romfs_service_size;
    hostConfig_.pica_frontend = picaFrontend_.get();

    // The same folder the launch locked before the session began.
    saveDataDirectory_ = NativeGameSaveDataDirectory(launch);
    hostConfig_.save_data_directory = saveDataDirectory_;
    SolvaneSaveSyncConfigure(saveDataDirectory_.string().c_str());
    hostConfig_.save_data_committed = [] { SolvaneSaveSyncCommitted(); };

    savestateLibrary_ = std::make_shared<SavestateLibrary>(
        ParentOf(launch.configPath) / "savestates.json",
        DefaultSavestateDirectory(false, Vuri::Context::GetAppBundlePath(), saveDataDirectory_), launch.quickStatePath);

    savestateCompatibility_ = {manifest.code_bin_sha256, manifest.process_name, NativeA32SourceSnapshotId()};
    hostConfig_.verbose_gsp_events = launch.extendedDiagnostics;
    hostConfig_.collect_service_profile = launch.profileA32Runtime;
    hostServices_.reset();
    hostServices_ = std::make_unique<NativeA32DmrHostServices>(hostConfig_);
}

// The frame-rate contract and policy, the block-entry policy state with its block trace, the hook sites,
// the guest process, the UI bridge, the candidate dispatch and the mounted process image.
void NativeA32WindowSession::SetupTimingAndGuest() {
    const WexorNativeGameLaunch& launch = launch_;
    const NativeA32ProcessImageManifest& manifest = *manifest_;
    const bool traceOrProfileBlocks = TracesOrProfilesBlocks(launch);

    frameRateContract_ = ResolveNativeFrameRateContract(launch.gameplayTiming, launch.presentationRate);
    frameRatePolicy_ = std::make_unique<NativeFrameRatePolicy>(frameRateContract_);
    savestateCompatibility_.timing_mode = frameRateContract_.mode;
    savestateCompatibility_.check_timing_mode = true;

    // The block-entry policy state and the block trace that reads it.
    projectionState_.hdFonts = hdFontsLoaded_ ? &hdFontRuntime_ : nullptr;
    projectionState_.frameRatePolicy = frameRatePolicy_.get();
    projectionState_.sceneViewProbe = &sceneViewProbe_;
    projectionState_.playerTimingProbe = &playerTimingProbe_;
    projectionState_.compositionTracker = &compositionTracker_;
    // Only the enhanced 60 Hz mode changes the player's timers, so only it needs the bridge's corrections.
    projectionState_.temporalBridge =
        frameRateContract_.mode == GameplayTimingMode::Enhanced60 ? &playerTemporalBridge_ : nullptr;
    projectionState_.extendedDiagnostics = launch.extendedDiagnostics;
    projectionState_.blockProfileEnabled = launch.profileA32Blocks;
    projectionState_.blockTraceEnabled = !launch.a32BlockTracePath.empty();
    blockTraceWriter_.reset();
    blockTraceWriter_.emplace(launch.a32BlockTracePath, &projectionState_);

    // The touch HUD learns its guest addresses afresh for this process image.
    SolvaneFrontend::NativeTouchHud.Reset();

    AssembleHookSites(traceOrProfileBlocks);

    // The guest process over the console services.
    process_.reset();
    process_ = std::make_unique<NativeA32Process>(WexorNativeA32Registry(), *hostServices_);
    NativeA32Memory& memory = process_->Memory();
    memory.EnableWriteTraceFingerprint(!launch.a32BlockTracePath.empty());
    projectionState_.memory = &memory;
    projectionState_.actorVisibility.memory = &memory;

    uiBridge_.reset();
    uiBridge_ = std::make_unique<WexorNativeUiLifecycleBridge>(memory);
    uiBridge_->SetTopScreenConfig(topScreenConfig_);
    projectionState_.uiBridge = uiBridge_.get();
    projectionState_.topScreenConfig = topScreenConfig_;

    InstallCandidateDispatch(traceOrProfileBlocks);

    if (!MountNativeA32ProcessImage(*process_, manifest, fs::path(), &error_)) {
        throw std::runtime_error(error_);
    }
}

// The GPU's physical-memory view, the submission queue with its write observation and texture hooks, and the
// front end's packet sink.
void NativeA32WindowSession::SetupPicaPath() {
    const WexorNativeGameLaunch& launch = launch_;
    const NativeA32ProcessImageManifest& manifest = *manifest_;
    NativeA32Memory& memory = process_->Memory();

    // The GPU's view of physical memory: the linear heap, and the VRAM the manifest maps, if any.
    submissionQueue_.reset();
    physicalMemoryView_.reset();
    physicalMemoryView_ =
        std::make_unique<WexorPicaPhysicalMemoryView>(memory, BuildNativePicaPhysicalRegions(manifest));
    submissionQueue_ = std::make_unique<WexorNativePicaSubmissionQueue>(*physicalMemoryView_, true);
    InstallGuestWriteObservation(WexorWholeAotPluginObservesMemoryWrites());
    // The override pack rewrites texture payloads in the queue, so it must exist before the queue's hooks.
    textureOverrideRuntime_.reset();
    if (textureOverridePack_ != nullptr) {
        textureOverrideRuntime_.emplace(*textureOverridePack_, *physicalMemoryView_);
    }
    InstallQueueTextureHooks();
    submissionQueue_->SetRuntimeProfilingEnabled(launch.profileA32Runtime);
    picaFrontend_->SetPacketSink(submissionQueue_.get());
}

// The engine arguments, the scene environments, the settings panels, the engine context and, with a
// display, the window.
void NativeA32WindowSession::SetupEngineContextAndWindow() {
    const WexorNativeGameLaunch& launch = launch_;
    const bool headless = launch.headless;

    // The engine arguments with the console DSP's audio format.
    args_ = static_cast<const Args&>(launch);
    args_.audio = WithConsoleDspAudioFormat(args_.audio);

    // Scene environments: the user's profiles beside the configuration, the shipped ones in the resources.
    sceneEnvironment_ = std::make_shared<SceneEnvironmentRuntime>(
        ParentOf(launch.configPath) / "environments",
        [](const Frelk::RendererDuomar::PicaEnvironmentLighting& lighting) {
            Frelk::Wexor::GraphicsSettingsRuntime::Instance().PublishSceneEnvironment(lighting);
        },
        launch.resourceRoot.empty() ? fs::path() : fs::path(launch.resourceRoot) / "environments");

    InstallSettingsPanels();

    // The engine context always; the window, its rendering API and the GUI only with a display.
    InitContextForDemo(args_);
    if (!headless) {
        AttachEngineWindow();
    }
}

// The UI texture sources, the single-screen runtimes, the input timeline, the settings schedule, the scene
// presentation and the block-entry callback.
void NativeA32WindowSession::SetupSingleScreenRuntimes() {
    const WexorNativeGameLaunch& launch = launch_;
    const bool traceOrProfileBlocks = TracesOrProfilesBlocks(launch);

    InstallUiTextureSources();
    BuildTopScreenRuntimes();

    inputTimeline_ = NativeA32InputTimeline::LoadFile(launch.inputTimelinePath);
    settingsSchedule_ = GraphicsSettingsSchedule::LoadFile(launch.graphicsSettingsSchedulePath);
    UpdateScenePresentation();

    // Block-entry callback: the hook sites, or every block while blocks are traced or profiled.
    InstallBlockEntryCallback(traceOrProfileBlocks);
}

// The raw draw recorder, the semantic trace, the DSP, the Oxbrim front end and the audio player.
void NativeA32WindowSession::SetupTracesAndDsp() {
    const WexorNativeGameLaunch& launch = launch_;
    const bool oxbrim = launch.uiProfile == WexorUiProfile::Oxbrim;
    const NativeA32ProcessImageManifest& manifest = *manifest_;

    picaParametricTev_ = launch.picaParametricTev;
    // Plans are built with the combiner form and the uber programs the renderer was chosen with.
    drainState_.shaderSourceCache.tevMode = picaParametricTev_ ? 1 : 0;
    drainState_.shaderSourceCache.parametricUber = alwaysAvailablePrograms_;
    bool rawDrawsSet = false;
    const std::string rawDraws = EnvironmentValue("WEXOR_PICA_RAW_DRAWS", &rawDrawsSet);
    if (rawDrawsSet && !rawDraws.empty()) {
        std::string error;
        if (!rawDrawRecorder_.Configure(rawDraws, picaParametricTev_, alwaysAvailablePrograms_, &error)) {
            throw std::runtime_error(error);
        }
    }

    semanticTrace_.reset();
    semanticTrace_ = std::make_unique<WexorPicaSemanticTraceWriter>(launch.picaSemanticTracePath);
    semanticTrace_->BeginSession(launch.renderer, GameplayTimingModeName(frameRateContract_.mode),
                                 WexorUiProfileName(launch.uiProfile));

    dspHle_.reset();
    dspHle_ = std::make_unique<NativeA32DspHle>(BuildNativeA32DspPhysicalRegions(manifest));

    if (oxbrim) {
        SolvaneFrontend::Current().Initialize(launch.processManifestPath);
        SolvaneFrontend::NativeFrontendEnabled.store(true, std::memory_order_release);
        SolvaneFrontend::StartupVisible = launch.loadStatePath.empty();
        SolvaneFrontend::InitializeTouch();
        SolvaneFrontend::NativeScreenProbe.Initialize(launch.processManifestPath);
        SolvaneFrontend::GameFilesReady = true;
    }

    // The audio player of the engine context, when it has one.
    audioPlayer_ = nullptr;
    if (Vuri::Context* context = Vuri::Context::GetRawInstance()) {
        if (const std::shared_ptr<Vuri::Audio> audio = context->GetAudio()) {
            audioPlayer_ = audio->GetAudioPlayer().get();
        }
    }
}

// The presentation scheduler, the guest range watch, and the initial state: the state named by --load-state,
// or the guest's boot run until it first waits.
void NativeA32WindowSession::SetupInitialState() {
    const WexorNativeGameLaunch& launch = launch_;

    sessionStart_ = std::chrono::steady_clock::now();
    const NativePresentationSchedulerChoice schedulerChoice =
        ChooseNativePresentationScheduler(launch.uiProfile, frameRateContract_.mode);
    presentationScheduler_.reset();
    presentationScheduler_ = std::make_unique<NativePresentationScheduler>(
        frameRateContract_.simulation_hz, schedulerChoice.policy, schedulerChoice.batchLimit);

    bool watchSet = false;
    const std::string watch = EnvironmentValue("KESTROWE_WATCH_GUEST_RANGE", &watchSet);
    if (watchSet) {
        WatchGuestRange(watch);
    }

    if (!launch.loadStatePath.empty()) {
        LoadInitialState();
    } else {
        ApplySelectedUiProfile();
        lastGuestRun_ = RunUntilGuestWait(*process_, launch.wholeAotBlockBudget);
        bootSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - sessionStart_).count();
        RequireRunnableGuest(*lastGuestRun_);
    }
}

// The presentation pacing, the renderer's guest-memory access and the render command stream.
void NativeA32WindowSession::SetupPacingAndStream() {
    ConfigurePresentationPacing();

    if (picaBackend_ != nullptr) {
        InstallPhysicalMemoryAccess(*picaBackend_);
    }

    ConfigureRenderCommandStream();
}

void NativeA32WindowSession::AssembleHookSites(bool traceOrProfileBlocks) {
    NativeHookSiteRequest request;
    request.topScreen = launch_.uiProfile == WexorUiProfile::TopScreen;
    request.extendedDiagnostics = launch_.extendedDiagnostics;
    request.playerTemporalBridge = projectionState_.temporalBridge != nullptr;
    request.hdFontsLoaded = hdFontsLoaded_;
    request.profileA32Runtime = launch_.profileA32Runtime;
    request.traceOrProfileBlocks = traceOrProfileBlocks;
    hookSitePlan_ = AssembleNativeHookSitePlan(request);
}

void NativeA32WindowSession::InstallCandidateDispatch(bool traceOrProfileBlocks) {
    (void)traceOrProfileBlocks;  // the plan carries it
    NativeCandidateDispatchInputs inputs;
    inputs.blockEntryCallback = ApplyNativeWidescreenProjectionPolicy;
    inputs.blockEntryUser = &projectionState_;
    inputs.memory = &process_->Memory();
    inputs.typedGameplayContext = {static_cast<float>(frameRateContract_.native_update_rate),
                                   &frameRatePolicy_->GameplayClock().Context()};
    inputs.disableTypedGameplay = launch_.disableTypedGameplay;
    inputs.profileA32Runtime = launch_.profileA32Runtime;
    inputs.topScreen = launch_.uiProfile == WexorUiProfile::TopScreen;
    inputs.extendedDiagnostics = launch_.extendedDiagnostics;
    inputs.uiBridge = uiBridge_.get();
    inputs.singleScreenRouting = &singleScreenInput_.routing;
    inputs.topScreenConfig = &topScreenConfig_;
    FillNativeCandidateDispatchState(candidateDispatch_, hookSitePlan_, inputs);
    AttachCandidateDispatch(projectionState_, candidateDispatch_, hookSitePlan_);
    process_->SetTimingEnabled(launch_.profileA32Runtime);
    process_->SetNativeBlockCallback(ExecuteProductTopScreenHook, &candidateDispatch_);
}

void NativeA32WindowSession::InstallBlockEntryCallback(bool traceOrProfileBlocks) {
    // Traced or profiled runs see every block entry; otherwise only the hook sites reach the hub.
    std::vector<std::uint32_t> pcs;
    if (!traceOrProfileBlocks) {
        pcs.assign(hookSitePlan_.hookSites.begin(), hookSitePlan_.hookSites.end());
    }
    process_->SetBlockEntryCallback(ApplyNativeWidescreenProjectionPolicy, &projectionState_, std::move(pcs));
}

void NativeA32WindowSession::InstallSettingsPanels() {
    const bool topScreen = launch_.uiProfile == WexorUiProfile::TopScreen;
    Frelk::Wexor::GraphicsSettingsPanelTabs tabs;
    // The front end's own tabs come first.
    if (launch_.uiProfile == WexorUiProfile::Oxbrim) {
        for (const char* label : {"Camera", "Oxbrim controls", "HUD", "Quality of life"}) {
            tabs.push_back(SolvaneFrontend::MakePanel(label));
        }
    }
    tabs.push_back(CreateSceneEnvironmentPanel(sceneEnvironment_));
    tabs.push_back(
        CreateNativeControlsSettingsPanel(controlConfigRuntime_, topScreen ? topScreenConfigRuntime_ : nullptr));
    if (topScreen) {
        tabs.push_back(CreateTopScreenSettingsPanel(topScreenConfigRuntime_));
    }
    tabs.push_back(CreateSavestatePanel(savestateLibrary_));
    tabs.push_back(CreateGameLanguagePanel(languageSettings_));
    Frelk::Wexor::InstallGraphicsSettingsPanelTabs(std::move(tabs));
}

void NativeA32WindowSession::AttachEngineWindow() {
    window_ = &GetActiveRastelWindowForDemo();
    if (launch_.frameCount == 0 || launch_.throughputBenchmark) {
        window_->SetTargetFps(0);
    }
    renderingApi_ = &GetActiveRenderingApiForDemo(*window_);
    picaBackend_ = dynamic_cast<Frelk::RendererDuomar::PicaRenderBackend*>(renderingApi_);

    // Program preparation, where the backend offers it.
    preparationBackend_ = dynamic_cast<Frelk::RendererDuomar::PicaProgramPreparationBackend*>(renderingApi_);
    alwaysAvailablePrograms_ = false;
    if (preparationBackend_ != nullptr) {
        alwaysAvailablePrograms_ = preparationBackend_->UsesAlwaysAvailablePrograms();
        preparationBackend_->RegisterTitlePassPrograms(NativePicaTitlePassPrograms());
        // Preparing ahead costs start-up time, so only runs that would otherwise stall on first use do it.
        const auto family = NativePicaVertexProgramFamily();
        if (!family.empty() && (launch_.picaParametricTev || alwaysAvailablePrograms_)) {
            preparationBackend_->PrepareNativePicaPrograms(family);
        }
    }
    preparationScreen_ = NativePreparationScreen(std::chrono::steady_clock::now());

    renderingApi_->SetNativePicaGeometryCacheEnabled(!launch_.disableOpenGlPicaGeometryCache);
    titleBackend_ = dynamic_cast<Frelk::Wexor::TitleRenderBackend*>(renderingApi_);

    std::shared_ptr<Vuri::Window> engineWindow = Vuri::Context::GetRawInstance()->GetWindow();
    engineGui_ = engineWindow != nullptr ? engineWindow->GetGui() : nullptr;
    if (engineGui_ == nullptr) {
        throw std::runtime_error("native PICA host has no renderer GUI");
    }
    window_->SetTextureFilter(Frelk::FilteringMode::Linear);
}

void NativeA32WindowSession::LoadHdFonts() {
    const WexorNativeGameLaunch& launch = launch_;
    const fs::path besidePack = launch.uiProfile == WexorUiProfile::Oxbrim
                                    ? ParentOf(launch.processManifestPath)
                                    : ParentOf(launch.topScreenTextureOverridesPath);
    const fs::path packCandidate = besidePack / "font_coverage.zip";
    const fs::path resourceCandidate = fs::path(launch.resourceRoot) / "font_coverage.zip";
    std::error_code error;
    const fs::path chosen = fs::is_regular_file(packCandidate, error) ? packCandidate : resourceCandidate;
    if (!fs::is_regular_file(chosen, error)) {
        return;  // native fonts, silently
    }
    Vuri::Config config(launch.configPath);
    SolvaneFrontend::ActiveDialogueFontWeight =
        ResolveDialogueFontWeight(config.GetString("Interface.DialogueFontWeight", "bold"));
    hdFontsLoaded_ = hdFontRuntime_.Load(chosen, &error_, &SolvaneFrontend::ActiveDialogueFontWeight);
    if (hdFontsLoaded_) {
        SolvaneFrontend::DialogueFontChoicesAvailable = hdFontRuntime_.DialogueFontChoicesAvailable();
    } else {
        SolvaneFrontend::DialogueFontChoicesAvailable = false;
        std::fprintf(stderr, "HD font coverage unavailable; re-run Anvren: %s\n", error_.c_str());
    }
}

void NativeA32WindowSession::BuildTopScreenRuntimes() {
    NativeA32Memory& memory = process_->Memory();
    // The UI renderer draws with the song-text runtime's textures, which wrap the UI texture provider, so
    // the renderer goes first and is made last.
    uiRenderer_.reset();
    uiRenderBackend_.reset();
    velloruTextRuntime_.reset();
    velloruTextRuntime_.emplace(memory, uiTextureProvider_ ? &*uiTextureProvider_ : nullptr);
    pauseTransactionRuntime_.reset();
    pauseTransactionRuntime_.emplace(memory);
    systemPageRuntime_.reset();
    systemPageRuntime_.emplace(memory);
    itemDescriptionRuntime_.reset();
    itemDescriptionRuntime_.emplace(memory);
    wideItemsRuntime_.reset();
    wideItemsRuntime_.emplace(memory);
    wideItemsRuntime_->SetShortcutOrder(topScreenConfig_.items_shortcut_order);
    wideItemsRuntime_->SetDpadAssignments(topScreenConfig_.dpad_child, topScreenConfig_.dpad_adult);
    gameplayRuntime_.reset();
    gameplayRuntime_.emplace(memory, launch_.topScreenTavikAnimationsPath);
    gameplayRuntime_->config = topScreenConfig_;
    objectBank_.reset();
    objectBank_.emplace(memory);
    rainAdapter_.reset();
    rainAdapter_.emplace(memory);
    AttachDispatchRuntimes(candidateDispatch_, {.pauseTransaction = &*pauseTransactionRuntime_,
                                                .systemPage = &*systemPageRuntime_,
                                                .itemDescription = &*itemDescriptionRuntime_,
                                                .wideItems = &*wideItemsRuntime_,
                                                .gameplay = &*gameplayRuntime_,
                                                .objectBank = &*objectBank_,
                                                .rainAdapter = &*rainAdapter_,
                                                .velloruTextRuntime = &*velloruTextRuntime_});
    AttachNativeBlockEntryRuntimes(projectionState_, candidateDispatch_);
    InstallWideItemsCallbacks();
    ApplyTopScreenRainConfig();
    if (renderingApi_ != nullptr) {  // headless sessions draw no UI
        uiRenderBackend_.emplace(*renderingApi_);
        uiRenderer_.emplace(*uiRenderBackend_, &*velloruTextRuntime_);
    }
}

void NativeA32WindowSession::WatchGuestRange(const std::string& raw) {
    const NativeGuestRangeWatch parsed = ParseNativeGuestRangeWatch(raw);
    std::fprintf(stderr, "KESTROWE_WATCH_GUEST_RANGE raw='%s' parsed=%d start=0x%llX size=0x%llX\n", raw.c_str(),
                 parsed.fields, static_cast<unsigned long long>(parsed.start),
                 static_cast<unsigned long long>(parsed.size));
    if (parsed.fields != 2 || parsed.size == 0) {
        return;
    }
    if (!parsed.fitsGuestSpace) {
        std::fprintf(stderr, "KESTROWE_WATCH_GUEST_RANGE refused: the range passes the end of the guest space\n");
        return;
    }
    watchedRanges_.emplace_back(static_cast<std::uint32_t>(parsed.start),
                                static_cast<std::uint32_t>(parsed.start + parsed.size));
    NativeA32Memory& memory = process_->Memory();
    memory.SetRangeWatch(watchedRanges_);
    std::fprintf(stderr, "KESTROWE_WATCH_GUEST_RANGE active=%d ranges=%zu\n", memory.WatchActive() ? 1 : 0,
                 watchedRanges_.size());
}

void NativeA32WindowSession::LoadInitialState() {
    NativeA32SavestateRuntimeState state;
    NativeA32SavestateIoResult io;
    if (!LoadNativeA32State(launch_.loadStatePath, savestateCompatibility_, state, *process_, *hostServices_,
                            *picaFrontend_, *submissionQueue_, dspHle_.get(), &io, &error_)) {
        throw std::runtime_error("native savestate load failed: " + error_);
    }
    RestoreLoadedState(state, launch_.loadStateWithSettings, true);

    ++savestateStats_.loads;
    savestateStats_.loaded_bytes += io.file_bytes;
    savestateStats_.load_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sessionStart_).count();
    std::fprintf(stdout, "wexor_native_game: loaded initial state at frame %u from %s\n", state.guest_frame_count,
                 launch_.loadStatePath.string().c_str());
}

void NativeA32WindowSession::ConfigurePresentationPacing() {
    ResetWindowDemoTiming(windowTiming_, WindowDemoNow());
    const Frelk::Wexor::GraphicsSettings settings = Frelk::Wexor::GraphicsSettingsRuntime::Instance().Snapshot();
    pacingPolicy_ = Frelk::Wexor::ResolvePresentationPacingPolicy(static_cast<std::uint8_t>(settings.FrameRate.Mode));
    activeCompositionPolicy_ = ResolveFrameCompositionPolicy(pacingPolicy_);
    const std::uint8_t mode = activeCompositionPolicy_.policyMode;
    visualSampleCadence_.Configure(mode == 1 || mode == 2 ? activeCompositionPolicy_.multiplier : 0);
    refreshPacer_.reset();
    const bool realtime = launch_.frameCount == 0 && !launch_.throughputBenchmark;
    refreshPacer_ = std::make_unique<NativeRealtimeRefreshPacer>(realtime, pacingPolicy_.presentationRate);
    refreshPacer_->Configure(pacingPolicy_.paced && !launch_.throughputBenchmark, pacingPolicy_.presentationRate);
    visualInterpolation_ = ShouldUseNativeVisualInterpolation(frameRateContract_, mode != 0);
    cachedCompositionPolicy_ = activeCompositionPolicy_;
    cachedVisualInterpolation_ = visualInterpolation_;
    picaScheduler_.SetTimingEnabled(launch_.extendedDiagnostics);
}

void NativeA32WindowSession::ConfigureRenderCommandStream() {
    if (streamModeGuard_.engaged) {
        streamModeGuard_.Release();
    }
    streamModeGuard_.stream = &renderStream_;
    presentationAnchor_ = std::chrono::steady_clock::now();
    presentationFrameAnchor_ = presentationAnchor_;
    // The guest frame number is the guest's, not a frame-time statistic: a state loaded at start set it.
    const std::uint32_t guestFrame = hostFrameStats_.guest_refreshes_run;
    hostFrameStats_ = NativeHostFrameStats{};
    hostFrameStats_.guest_refreshes_run = guestFrame;
    benchmarkStats_ = NativeBenchmarkWindowStats{};

    bool pacingTraceSet = false;
    pacingTraceRaw_ = EnvironmentValue("KESTROWE_PACING_TRACE", &pacingTraceSet);
    pacingTrace_ = pacingTraceSet && pacingTraceRaw_ == "1";
    if (launch_.throughputBenchmark || pacingTrace_) {
        benchmarkStats_.frame_time_distribution = std::make_unique<Frelk::Renderer::FrameTimeDistribution>();
    }
    cpuLedgerRaw_ = EnvironmentValue("KESTROWE_PROFILE_CPU_LEDGER");

    bool parallelSet = false;
    const std::string parallel = EnvironmentValue("KESTROWE_PARALLEL_PRESENTATION", &parallelSet);
    parallelPresentation_ =
        ResolveParallelPresentation(parallelSet ? &parallel : nullptr, launch_.parallelPresentation);

    if (guiRoutingInstalled_ && gui_ != nullptr) {
        gui_->SetRendererRouting({});
        guiRoutingInstalled_ = false;
        gui_ = nullptr;
    }
    Frelk::RastelGui* rastelGui = dynamic_cast<Frelk::RastelGui*>(engineGui_.get());
    renderChargedStats_ = &hostFrameStats_;
    if (parallelPresentation_ && !launch_.headless) {
        renderChargedStats_ = &renderSideStats_;
        renderStream_.SetMode(NativeRenderCommandStream::Mode::Worker);
        streamModeGuard_.engaged = true;
        if (rastelGui != nullptr) {
            InstallRendererRouting(*rastelGui);
        }
    }
}

}  // namespace WexorA32Window
