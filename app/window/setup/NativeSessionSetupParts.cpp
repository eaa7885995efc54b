// The parts of the setup's steps: the hook sites and the candidate dispatch, the block-entry callback, the
// settings panels, the engine window, the HD fonts, the single-screen runtimes, the guest range watch, the
// state loaded at start and the presentation pacing.
//
// The window session's setup: turns the launch record into a running runtime, in a fixed order where each
// part finds the parts it needs already built. A headless session (no display) builds the engine context but
// no window, rendering API, program preparation, GUI or UI renderer, installs no renderer callbacks and keeps
// the render command stream inline, so everything else runs as it does behind a window.

#include "app/window/setup/NativeSessionSetup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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
#include "app/window/refresh/NativePicaDrain.h"
#include "app/window/refresh/NativeSingleScreenInput.h"
#include "app/window/savestate/NativeSessionSavestates.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/savestate/NativeA32SavestateFile.h"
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
#include "tools/automation/NativeA32InputTimeline.h"
#include "tools/automation/NativeScenarioBootstrap.h"
#include "game/timing/NativeA32SceneViewProbe.h"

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
#include "app/window/setup/NativeSettingsPanels.h"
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

// An empty path or a bare file name has an empty parent, so LoadHdFonts then joins the pack name
// to nothing and looks relative to the working directory.
fs::path ParentOf(const fs::path& path) {
    return path.parent_path();
}

}  // namespace

// Condenses the launch flags and what earlier steps built into one request, and keeps the answer
// in hookSitePlan. InstallCandidateDispatch and InstallBlockEntryCallback both read that plan, so
// it has to be assembled before either runs.
void NativeSessionSetup::AssembleHookSites(bool traceOrProfileBlocks) {
    NativeHookSiteRequest request;
    request.topScreen = context_.launch.uiProfile == WexorUiProfile::TopScreen;
    request.extendedDiagnostics = context_.launch.extendedDiagnostics;
    // Only the presence of the bridge at this moment counts: one attached to projectionState
    // afterwards does not change the plan until it is assembled again.
    request.playerTemporalBridge = context_.projectionState.temporalBridge != nullptr;
    // LoadHdFonts sets this flag, so the fonts must be tried before the plan is made, or the plan
    // is built as if there were none.
    request.hdFontsLoaded = context_.hdFontsLoaded;
    request.profileA32Runtime = context_.launch.profileA32Runtime;
    request.traceOrProfileBlocks = traceOrProfileBlocks;
    context_.hookSitePlan = AssembleNativeHookSitePlan(request);
}

// Fills the dispatch state from the plan, links it to the projection state and only then registers
// it with the process, so the callback never gets a half-filled state. The inputs carry raw
// pointers into the context, whose process and frame-rate policy are dereferenced without a null
// check and must therefore already exist.
void NativeSessionSetup::InstallCandidateDispatch(bool traceOrProfileBlocks) {
    (void)traceOrProfileBlocks;  // the plan carries it
    NativeCandidateDispatchInputs inputs;
    // This is the same function and user pointer that InstallBlockEntryCallback gives the process,
    // so both routes work on one projectionState. Changing one registration without the other
    // would split them.
    inputs.blockEntryCallback = ApplyNativeWidescreenProjectionPolicy;
    inputs.blockEntryUser = &context_.projectionState;
    inputs.memory = &context_.process->Memory();
    // Pairs the contract's native update rate, narrowed to float, with the address of the gameplay
    // clock's context. The clock belongs to frameRatePolicy, so replacing that policy later would
    // leave this address pointing at the old one.
    inputs.typedGameplayContext = {static_cast<float>(context_.frameRateContract.native_update_rate),
                                   &context_.frameRatePolicy->GameplayClock().Context()};
    inputs.disableTypedGameplay = context_.launch.disableTypedGameplay;
    inputs.profileA32Runtime = context_.launch.profileA32Runtime;
    inputs.topScreen = context_.launch.uiProfile == WexorUiProfile::TopScreen;
    inputs.extendedDiagnostics = context_.launch.extendedDiagnostics;
    // May be null: BuildTopScreenRuntimes also tests the bridge before using it.
    inputs.uiBridge = context_.uiBridge.get();
    inputs.singleScreenRouting = &context_.singleScreenInput.routing;
    inputs.topScreenConfig = &context_.topScreenConfig;
    FillNativeCandidateDispatchState(context_.candidateDispatch, context_.hookSitePlan, inputs);
    AttachCandidateDispatch(context_.projectionState, context_.candidateDispatch, context_.hookSitePlan);
    context_.process->SetTimingEnabled(context_.launch.profileA32Runtime);
    // The process gets the address of candidateDispatch itself, so that object must stay in place
    // for as long as guest code can run. BuildTopScreenRuntimes attaches its runtimes to this same
    // object, which lets them reach the callback without registering it again.
    context_.process->SetNativeBlockCallback(ExecuteProductTopScreenHook, &context_.candidateDispatch);
}

// Hands the process a list of block addresses to report. The list is copied from the plan, so a
// plan assembled later has no effect until this step is repeated.
void NativeSessionSetup::InstallBlockEntryCallback(bool traceOrProfileBlocks) {
    // Traced or profiled runs see every block entry; otherwise only the hook sites reach the hub.
    std::vector<std::uint32_t> pcs;
    // The traced case leaves the list empty, and an empty list stands for every block. A plan
    // without hook sites would therefore produce the same call as tracing does.
    if (!traceOrProfileBlocks) {
        pcs.assign(context_.hookSitePlan.hookSites.begin(), context_.hookSitePlan.hookSites.end());
    }
    context_.process->SetBlockEntryCallback(ApplyNativeWidescreenProjectionPolicy, &context_.projectionState,
                                            std::move(pcs));
}

// The runtimes, library and language settings named here have to be in the context before this
// step, since the call works from the context's entries as they are now.
void NativeSessionSetup::InstallSettingsPanels() {
    InstallNativeSettingsPanels({.profile = context_.launch.uiProfile,
                                 .sceneEnvironment = context_.sceneEnvironment,
                                 .controlConfigRuntime = context_.controlConfigRuntime,
                                 .topScreenConfigRuntime = context_.topScreenConfigRuntime,
                                 .savestateLibrary = context_.savestateLibrary,
                                 .languageSettings = context_.languageSettings});
}

// Takes the active window and its rendering API, then finds out by dynamic_cast which optional
// interfaces the API offers. A failed cast leaves null, which means the backend lacks that feature
// and is not an error; a missing GUI is one, and throws. Later steps use renderingApi being null
// as the sign of a headless session.
void NativeSessionSetup::AttachEngineWindow() {
    context_.window = &GetActiveRastelWindowForDemo();
    // A frameCount of 0 means a run with no set length, which ConfigurePresentationPacing treats
    // as realtime and times with its own refresh pacer. A run of, say, 600 frames outside the
    // benchmark keeps whatever target the window already has.
    if (context_.launch.frameCount == 0 || context_.launch.throughputBenchmark) {
        context_.window->SetTargetFps(0);
    }
    context_.renderingApi = &GetActiveRenderingApiForDemo(*context_.window);
    context_.picaBackend = dynamic_cast<Frelk::RendererDuomar::PicaRenderBackend*>(context_.renderingApi);

    // Program preparation, where the backend offers it.
    context_.preparationBackend =
        dynamic_cast<Frelk::RendererDuomar::PicaProgramPreparationBackend*>(context_.renderingApi);
    // Cleared first so that a backend without the preparation interface leaves a definite false
    // rather than the value of an earlier attach.
    alwaysAvailablePrograms_ = false;
    if (context_.preparationBackend != nullptr) {
        alwaysAvailablePrograms_ = context_.preparationBackend->UsesAlwaysAvailablePrograms();
        context_.preparationBackend->RegisterTitlePassPrograms(NativePicaTitlePassPrograms());
        // Preparing ahead costs start-up time, so only runs that would otherwise stall on first use do it.
        const auto family = NativePicaVertexProgramFamily();
        // The pass programs above are registered regardless of launch flags, while the family
        // needs a reason: with picaParametricTev off and alwaysAvailablePrograms_ false it is
        // skipped, and either one being true is enough. An empty family is skipped in both cases.
        if (!family.empty() && (context_.launch.picaParametricTev || alwaysAvailablePrograms_)) {
            context_.preparationBackend->PrepareNativePicaPrograms(family);
        }
    }
    // The clock is read after the preparation calls have returned, so the screen's starting time
    // does not include the time spent in them.
    context_.frame.preparationScreen = NativePreparationScreen(std::chrono::steady_clock::now());

    // The launch flag disables and the setter enables, hence the negation.
    context_.renderingApi->SetNativePicaGeometryCacheEnabled(!context_.launch.disableOpenGlPicaGeometryCache);
    context_.titleBackend = dynamic_cast<Frelk::Wexor::TitleRenderBackend*>(context_.renderingApi);

    std::shared_ptr<Vuri::Window> engineWindow = Vuri::Context::GetRawInstance()->GetWindow();
    // A missing window and a window without a GUI both end up as null here, so the single check
    // below covers the two cases.
    context_.engineGui = engineWindow != nullptr ? engineWindow->GetGui() : nullptr;
    if (context_.engineGui == nullptr) {
        throw std::runtime_error("native PICA host has no renderer GUI");
    }
    context_.window->SetTextureFilter(Frelk::FilteringMode::Linear);
}

// Looks for the coverage pack in two places and publishes the result through hdFontsLoaded and the
// frontend's dialogue font values. Neither a missing pack nor one that fails to load stops the
// session; only the second is reported.
void NativeSessionSetup::LoadHdFonts() {
    const WexorNativeGameLaunch& launch = context_.launch;
    // The folder depends on the profile: Oxbrim looks beside the process manifest, and every other
    // profile beside the texture override pack.
    const fs::path besidePack = launch.uiProfile == WexorUiProfile::Oxbrim
                                    ? ParentOf(launch.processManifestPath)
                                    : ParentOf(launch.topScreenTextureOverridesPath);
    const fs::path packCandidate = besidePack / "font_coverage.zip";
    const fs::path resourceCandidate = fs::path(launch.resourceRoot) / "font_coverage.zip";
    std::error_code error;
    // The neighbouring pack wins when both exist, and the one under resourceRoot is the fallback.
    // With the error_code overload a path that cannot be examined counts as absent instead of
    // throwing, so it too leads to the fallback. The check below then covers whichever path was
    // chosen.
    const fs::path chosen = fs::is_regular_file(packCandidate, error) ? packCandidate : resourceCandidate;
    if (!fs::is_regular_file(chosen, error)) {
        return;  // native fonts, silently
    }
    Vuri::Config config(launch.configPath);
    // The weight has to be resolved before Load, which receives its address. A configuration
    // without the key gives "bold".
    SolvaneFrontend::ActiveDialogueFontWeight =
        ResolveDialogueFontWeight(config.GetString("Interface.DialogueFontWeight", "bold"));
    context_.hdFontsLoaded =
        context_.hdFontRuntime.Load(chosen, &context_.sessionError, &SolvaneFrontend::ActiveDialogueFontWeight);
    if (context_.hdFontsLoaded) {
        SolvaneFrontend::DialogueFontChoicesAvailable = context_.hdFontRuntime.DialogueFontChoicesAvailable();
    } else {
        // The value lives outside the session context, so it is cleared explicitly; otherwise a
        // true from an earlier load could go on offering choices this session has no fonts for.
        SolvaneFrontend::DialogueFontChoicesAvailable = false;
        std::fprintf(stderr, "HD font coverage unavailable; re-run Anvren: %s\n", context_.sessionError.c_str());
    }
}

// Rebuilds every runtime that works on guest memory, then hands the new objects to those that use
// them: first the dispatch state, then the block-entry side, then the bound components. It can run
// again on a live context because each slot is emptied before it is filled.
void NativeSessionSetup::BuildTopScreenRuntimes() {
    NativeA32Memory& memory = context_.process->Memory();
    // The UI renderer draws with the song-text runtime's textures, which wrap the UI texture provider, so
    // the renderer goes first and is made last.
    context_.uiRenderer.reset();
    // The renderer was constructed on this backend, so the backend may only go once the renderer
    // is gone. Creation at the end of the method runs the other way round.
    context_.uiRenderBackend.reset();
    context_.velloruTextRuntime.reset();
    context_.velloruTextRuntime.emplace(memory, context_.appliers.UiTextureProvider());
    context_.pauseTransactionRuntime.reset();
    context_.pauseTransactionRuntime.emplace(memory);
    context_.systemPageRuntime.reset();
    context_.systemPageRuntime.emplace(memory);
    context_.itemDescriptionRuntime.reset();
    context_.itemDescriptionRuntime.emplace(memory);
    context_.wideItemsRuntime.reset();
    context_.wideItemsRuntime.emplace(memory);
    // A newly made runtime knows nothing of the user's choices, so the shortcut order and both
    // D-pad sets are applied again after every rebuild.
    context_.wideItemsRuntime->SetShortcutOrder(context_.topScreenConfig.items_shortcut_order);
    context_.wideItemsRuntime->SetDpadAssignments(context_.topScreenConfig.dpad_child,
                                                  context_.topScreenConfig.dpad_adult);
    // The bridge's capture watches the D-pad picker page and its reset returns the picker to idle.
    if (context_.uiBridge) {
        // The bridge keeps a raw pointer into the optional, so it has to be set again whenever the
        // runtime is replaced.
        context_.uiBridge->wide_items = &*context_.wideItemsRuntime;
    }
    context_.gameplayRuntime.reset();
    context_.gameplayRuntime.emplace(memory, context_.launch.topScreenTavikAnimationsPath);
    context_.gameplayRuntime->config = context_.topScreenConfig;
    context_.objectBank.reset();
    context_.objectBank.emplace(memory);
    context_.rainAdapter.reset();
    context_.rainAdapter.emplace(memory);
    // All eight slots must be filled by now, because taking the address through an empty optional
    // is undefined. A runtime added to this list needs its emplace above this point.
    AttachDispatchRuntimes(context_.candidateDispatch, {.pauseTransaction = &*context_.pauseTransactionRuntime,
                                                        .systemPage = &*context_.systemPageRuntime,
                                                        .itemDescription = &*context_.itemDescriptionRuntime,
                                                        .wideItems = &*context_.wideItemsRuntime,
                                                        .gameplay = &*context_.gameplayRuntime,
                                                        .objectBank = &*context_.objectBank,
                                                        .rainAdapter = &*context_.rainAdapter,
                                                        .velloruTextRuntime = &*context_.velloruTextRuntime});
    AttachNativeBlockEntryRuntimes(context_.projectionState, context_.candidateDispatch);
    // The components hold plain pointers collected by SessionObjectsOf, so this must follow the
    // emplace calls. The two applier calls after it depend on the wide-items and rain objects
    // handed over here.
    BindComponents();
    context_.appliers.InstallWideItemsCallbacks();
    context_.appliers.ApplyTopScreenRainConfig();
    if (context_.renderingApi != nullptr) {  // headless sessions draw no UI
        context_.uiRenderBackend.emplace(*context_.renderingApi);
        // The renderer takes both the backend and the song-text runtime, so it can only be made
        // once those two exist.
        context_.uiRenderer.emplace(*context_.uiRenderBackend, &*context_.velloruTextRuntime);
    }
}

// Parses one watch request, refuses it if unusable, and otherwise adds it to the ranges already
// watched. Calling it twice with valid text leaves two ranges active.
void NativeSessionSetup::WatchGuestRange(const std::string& raw) {
    const NativeGuestRangeWatch parsed = ParseNativeGuestRangeWatch(raw);
    // Printed before any check, so a rejected request still shows how its text was read. The
    // numbers are widened to match the %llX format.
    std::fprintf(stderr, "KESTROWE_WATCH_GUEST_RANGE raw='%s' parsed=%d start=0x%llX size=0x%llX\n", raw.c_str(),
                 parsed.fields, static_cast<unsigned long long>(parsed.start),
                 static_cast<unsigned long long>(parsed.size));
    if (parsed.fields != 2 || parsed.size == 0) {
        return;
    }
    // The end is cast to 32 bits below, so a range running past the guest space would wrap. A
    // start of 0xFFFFFFF0 with size 0x20 sums to 0x100000010, which would be stored as 0x10, an
    // end below its own start.
    if (!parsed.fitsGuestSpace) {
        std::fprintf(stderr, "KESTROWE_WATCH_GUEST_RANGE refused: the range passes the end of the guest space\n");
        return;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& watchedRanges = context_.refresh.State().watchedRanges;
    watchedRanges.emplace_back(static_cast<std::uint32_t>(parsed.start),
                               static_cast<std::uint32_t>(parsed.start + parsed.size));
    NativeA32Memory& memory = context_.process->Memory();
    // The whole list is passed, not just the new range, so the ranges added earlier are part of
    // the call too.
    memory.SetRangeWatch(watchedRanges);
    std::fprintf(stderr, "KESTROWE_WATCH_GUEST_RANGE active=%d ranges=%zu\n", memory.WatchActive() ? 1 : 0,
                 watchedRanges.size());
}

// Loads the savestate straight into the process, services, frontend, queue and sound objects, all
// of which must have been built. Failure throws, because the load works on live objects and the
// session should not start from a partial state.
void NativeSessionSetup::LoadInitialState() {
    NativeA32SavestateRuntimeState state;
    NativeA32SavestateIoResult io;
    if (!LoadNativeA32State(context_.launch.loadStatePath, context_.savestateCompatibility, state, *context_.process,
                            *context_.hostServices, *context_.picaFrontend, *context_.submissionQueue, *context_.dspHle,
                            &io, &context_.sessionError)) {
        throw std::runtime_error(SavestateFailureMessage("native savestate load failed", context_.launch.loadStatePath,
                                                         context_.sessionError));
    }
    // The load has already filled the live objects; what it returned in state is handed to the
    // savestates component, together with the launch's choice about restoring settings.
    context_.savestates.RestoreLoadedState(state, context_.launch.loadStateWithSettings, true);

    ChargeSavestateLoad(context_.savestates.State().savestateStats, io);
    // Measured from sessionStart_, so the figure covers the setup done before this point as well
    // as the load. If setup took 3 seconds and the load 0.2, about 3.2 is added.
    context_.savestates.State().savestateStats.load_seconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - sessionStart_).count();
    std::fprintf(stdout, "wexor_native_game: loaded initial state at frame %u from %s\n", state.frame_count,
                 context_.launch.loadStatePath.string().c_str());
}

namespace {

// Turns an empty slot into null, where dereferencing it would be undefined. It takes a non-const
// slot although SessionObjectsOf has a const context, which compiles only because the context
// holds its slots by reference.
template <typename T>
T* OptionalObject(std::optional<T>& slot) {
    return slot ? &*slot : nullptr;
}

}  // namespace

// Collects plain, non-owning pointers as they stand at the time of the call, with null for
// whatever is not built. The result does not follow later changes, so it has to be taken again
// after an object is created or replaced.
NativeSessionObjects SessionObjectsOf(const NativeSessionSetupContext& context) {
    // Designated initializers must follow the order in which the struct declares its members, so a
    // new entry has to go in the matching place.
    return NativeSessionObjects{.topScreenConfigRuntime = context.topScreenConfigRuntime,
                                .controlConfigRuntime = context.controlConfigRuntime,
                                .scenarioBootstrap = OptionalObject(context.scenarioBootstrap),
                                .textureOverridePack = context.textureOverridePack,
                                .picaFrontend = context.picaFrontend.get(),
                                .languageSettings = context.languageSettings,
                                .hostServices = context.hostServices.get(),
                                .frameRatePolicy = context.frameRatePolicy.get(),
                                .process = context.process.get(),
                                .uiBridge = context.uiBridge.get(),
                                .physicalMemoryView = context.physicalMemoryView.get(),
                                .textureOverrideRuntime = OptionalObject(context.textureOverrideRuntime),
                                .submissionQueue = context.submissionQueue.get(),
                                .semanticTrace = context.semanticTrace.get(),
                                .window = context.window,
                                .renderingApi = context.renderingApi,
                                .sceneEnvironment = context.sceneEnvironment.get(),
                                .titleBackend = context.titleBackend,
                                .uiTextureProvider = context.appliers.UiTextureProvider(),
                                .velloruTextRuntime = OptionalObject(context.velloruTextRuntime),
                                .pauseTransactionRuntime = OptionalObject(context.pauseTransactionRuntime),
                                .systemPageRuntime = OptionalObject(context.systemPageRuntime),
                                .itemDescriptionRuntime = OptionalObject(context.itemDescriptionRuntime),
                                .wideItemsRuntime = OptionalObject(context.wideItemsRuntime),
                                .gameplayRuntime = OptionalObject(context.gameplayRuntime),
                                .objectBank = OptionalObject(context.objectBank),
                                .rainAdapter = OptionalObject(context.rainAdapter),
                                .uiRenderer = OptionalObject(context.uiRenderer),
                                .dspHle = context.dspHle.get(),
                                .audioPlayer = context.audioPlayer,
                                .presentationScheduler = context.presentationScheduler.get(),
                                .refreshPacer = context.refreshPacer.get()};
}

// One snapshot serves all five components, so they agree on which objects are current. A step that
// replaces a bound object needs another call here before the components use it.
void NativeSessionSetup::BindComponents() {
    const NativeSessionObjects objects = SessionObjectsOf(context_);
    context_.visualPresentation.Bind(objects);
    context_.appliers.Bind(objects);
    context_.hostFrame.Bind(objects);
    context_.refresh.Bind(objects);
    context_.savestates.Bind(objects);
}

// Works down a chain: the frame-rate setting gives the pacing policy, that gives the composition
// policy, and the cadence, pacer and interpolation follow from the two. The order matters because
// each stage reads the result of the one before. The appliers must be ready, as they resolve the
// composition policy.
void NativeSessionSetup::ConfigurePresentationPacing() {
    ResetWindowDemoTiming(context_.frame.windowTiming, WindowDemoNow());
    const Frelk::Wexor::GraphicsSettings settings = Frelk::Wexor::GraphicsSettingsRuntime::Instance().Snapshot();
    context_.frame.pacingPolicy =
        Frelk::Wexor::ResolvePresentationPacingPolicy(static_cast<std::uint8_t>(settings.FrameRate.Mode));
    context_.presentation.activeCompositionPolicy =
        context_.appliers.ResolveFrameCompositionPolicy(context_.frame.pacingPolicy);
    const std::uint8_t mode = context_.presentation.activeCompositionPolicy.policyMode;
    // Only modes 1 and 2 pass their multiplier on: mode 2 with a multiplier of 3 configures 3,
    // while mode 0 or 3 configures 0 whatever the multiplier says.
    context_.visualSampleCadence.Configure(
        mode == 1 || mode == 2 ? context_.presentation.activeCompositionPolicy.multiplier : 0);
    // The old pacer is destroyed before the new one is made, so the two never exist together.
    // SessionObjectsOf hands out this pointer, so one taken before this step no longer refers to a
    // live pacer.
    context_.refreshPacer.reset();
    const bool realtime = context_.launch.frameCount == 0 && !context_.launch.throughputBenchmark;
    context_.refreshPacer =
        std::make_unique<NativeRealtimeRefreshPacer>(realtime, context_.frame.pacingPolicy.presentationRate);
    // Pacing is decided separately from realtime. A 600-frame run under a paced policy gets a
    // pacer built as not realtime but still configured as paced, whereas the throughput benchmark
    // turns both off.
    context_.refreshPacer->Configure(context_.frame.pacingPolicy.paced && !context_.launch.throughputBenchmark,
                                     context_.frame.pacingPolicy.presentationRate);
    // The test here is wider than the one for the cadence: any mode other than 0 asks for
    // interpolation, and the frame-rate contract has its say as well.
    context_.presentation.visualInterpolation =
        ShouldUseNativeVisualInterpolation(context_.frameRateContract, mode != 0);
    // Copied once both presentation values are final, so the frame state starts out in agreement
    // with them. Copying earlier would cache the values of the previous configuration.
    context_.frame.cachedCompositionPolicy = context_.presentation.activeCompositionPolicy;
    context_.frame.cachedVisualInterpolation = context_.presentation.visualInterpolation;
    // Timing in this scheduler follows extendedDiagnostics, while timing in the guest process
    // follows profileA32Runtime, so either can be on without the other.
    context_.presentation.picaScheduler.SetTimingEnabled(context_.launch.extendedDiagnostics);
}

}  // namespace WexorA32Window
