#pragma once

// The objects the window session's setup makes, as the components use them: none owned, each null until
// setup has made it and null where the session has none (no renderer, window or GUI headless, no
// single-screen runtimes without the integrated UI, no texture override runtime without a pack). A
// component keeps its own copy, handed to it by its Bind; setup binds the components as it makes the
// objects, so a component never looks through a slot filled after it was built, and whoever replaces one
// of these objects later binds the components again.

#include <memory>

namespace Frelk {
class GfxRenderingAPI;
class RastelWindow;
namespace Wexor {
class TitleRenderBackend;
}
}  // namespace Frelk

namespace Vuri {
class AudioPlayer;
}

namespace wexor::ui {
class OrbinUiRastelRenderer;
}

namespace WexorNativeGame {
class GameLanguageSettings;
class NativeA32DmrHostServices;
class NativeA32DspHle;
class NativeA32Process;
class NativeControlConfigRuntime;
class NativeFrameRatePolicy;
class NativePresentationScheduler;
class NativeRealtimeRefreshPacer;
class NativeScenarioBootstrap;
class ObjectBankExtension;
class SceneEnvironmentRuntime;
class TopScreenGameplayRuntime;
class TopScreenItemDescriptionRuntime;
class TopScreenPauseTransactionRuntime;
class TopScreenRainAdapter;
class TopScreenSystemPageRuntime;
class TopScreenTextureOverridePack;
class TopScreenTextureOverrideRuntime;
class TopScreenUiConfigRuntime;
class TopScreenVelloruTextRuntime;
class TopScreenWideItemsRuntime;
class WexorNativeA32UiTextureProvider;
class WexorNativePicaFrontend;
class WexorNativePicaSubmissionQueue;
class WexorNativeUiLifecycleBridge;
class WexorPicaPhysicalMemoryView;
class WexorPicaSemanticTraceWriter;
}  // namespace WexorNativeGame

namespace WexorA32Window {

struct NativeSessionObjects {
    // The configuration runtimes (shared with the settings panels) and the structural scenario.
    std::shared_ptr<WexorNativeGame::TopScreenUiConfigRuntime> topScreenConfigRuntime{};
    std::shared_ptr<WexorNativeGame::NativeControlConfigRuntime> controlConfigRuntime{};
    WexorNativeGame::NativeScenarioBootstrap* scenarioBootstrap = nullptr;
    WexorNativeGame::TopScreenTextureOverridePack* textureOverridePack = nullptr;
    // The PICA front end, the language, the console services and the frame-rate policy.
    WexorNativeGame::WexorNativePicaFrontend* picaFrontend = nullptr;
    std::shared_ptr<WexorNativeGame::GameLanguageSettings> languageSettings{};
    WexorNativeGame::NativeA32DmrHostServices* hostServices = nullptr;
    WexorNativeGame::NativeFrameRatePolicy* frameRatePolicy = nullptr;
    // The guest and the PICA capture path.
    WexorNativeGame::NativeA32Process* process = nullptr;
    WexorNativeGame::WexorNativeUiLifecycleBridge* uiBridge = nullptr;
    WexorNativeGame::WexorPicaPhysicalMemoryView* physicalMemoryView = nullptr;
    WexorNativeGame::TopScreenTextureOverrideRuntime* textureOverrideRuntime = nullptr;
    WexorNativeGame::WexorNativePicaSubmissionQueue* submissionQueue = nullptr;
    WexorNativeGame::WexorPicaSemanticTraceWriter* semanticTrace = nullptr;
    // The engine's window and renderers.
    Frelk::RastelWindow* window = nullptr;
    Frelk::GfxRenderingAPI* renderingApi = nullptr;
    WexorNativeGame::SceneEnvironmentRuntime* sceneEnvironment = nullptr;
    Frelk::Wexor::TitleRenderBackend* titleBackend = nullptr;
    WexorNativeGame::WexorNativeA32UiTextureProvider* uiTextureProvider = nullptr;
    // The single-screen runtimes, the object bank extension, the rain adapter and the UI renderer.
    WexorNativeGame::TopScreenVelloruTextRuntime* velloruTextRuntime = nullptr;
    WexorNativeGame::TopScreenPauseTransactionRuntime* pauseTransactionRuntime = nullptr;
    WexorNativeGame::TopScreenSystemPageRuntime* systemPageRuntime = nullptr;
    WexorNativeGame::TopScreenItemDescriptionRuntime* itemDescriptionRuntime = nullptr;
    WexorNativeGame::TopScreenWideItemsRuntime* wideItemsRuntime = nullptr;
    WexorNativeGame::TopScreenGameplayRuntime* gameplayRuntime = nullptr;
    WexorNativeGame::ObjectBankExtension* objectBank = nullptr;
    WexorNativeGame::TopScreenRainAdapter* rainAdapter = nullptr;
    wexor::ui::OrbinUiRastelRenderer* uiRenderer = nullptr;
    // The audio: the DSP and the engine context's player (none headless or without audio).
    WexorNativeGame::NativeA32DspHle* dspHle = nullptr;
    Vuri::AudioPlayer* audioPlayer = nullptr;
    // The host frame's clocks (the refresh pacer comes with the setup's pacing step, its last).
    WexorNativeGame::NativePresentationScheduler* presentationScheduler = nullptr;
    WexorNativeGame::NativeRealtimeRefreshPacer* refreshPacer = nullptr;
};

}  // namespace WexorA32Window
