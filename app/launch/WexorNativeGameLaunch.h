#pragma once

// The launch record: everything a run is started with. Its first part, `Args`, is what the engine context
// needs; the rest are the game runtime's options. `ParseWexorNativeGameArgs` fills it once at start-up;
// nothing changes it afterwards. Every field starts at the value a run has when no option names it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/launch/ProductIdentity.h"
#include "game/timing/NativeFrameRateContract.h"
#include "game/input/NativeControlConfig.h"
#include "game/topscreen/config/TopScreenUiConfig.h"
#include "game/topscreen/WexorUiProfile.h"
#include "vuri/audio/AudioSettings.h"

// Window backend ids of the engine window.
inline constexpr int32_t kWindowBackendOpenGl = 2;
inline constexpr int32_t kWindowBackendVulkan = 4;

struct Args {
    std::string applicationName = WexorNativeGame::kProductApplicationName;
    std::string applicationId = WexorNativeGame::kProductApplicationId;
    std::string configPath = "wexor_native_game.json";  // relative to the working folder until "--config"
    std::string resourceRoot;
    std::vector<std::string> archivePaths;
    std::filesystem::path outputPath;
    std::filesystem::path screenshotPath;
    bool screenshotSequence = false;
    uint32_t screenshotStartFrame = 0;
    uint32_t screenshotInterval = 1;
    uint32_t frameCount = 0;  // 0: no limit
    uint32_t benchmarkWarmupFrames = 0;
    bool throughputBenchmark = false;
    double maxSeconds = 0.0;         // 0: no limit
    double fixedDeltaSeconds = 0.0;  // 0: real time
    std::filesystem::path inputTimelinePath;
    std::filesystem::path graphicsSettingsSchedulePath;
    uint32_t width = 1280;
    uint32_t height = 720;
    Vuri::AudioSettings audio;
    int32_t windowBackendId = kWindowBackendOpenGl;
    std::string renderer = "nri";
    // No option sets it: the process entry does when no display exists. The engine context then opens no
    // window, and the window session skips its window steps.
    bool headless = false;
};

struct WexorNativeGameLaunch : Args {
    // One scripted savestate step: at `frame`, save or load `path` (empty: the default state file).
    struct ScriptedSavestateAction {
        uint32_t frame = 0;
        bool load = false;
        bool withSettings = false;
        std::filesystem::path path;
    };

    std::string processManifestPath;
    std::string topScreenTextureOverridesPath;
    std::string topScreenTavikAnimationsPath;
    std::string topScreenUiAtlasHdPath;
    std::string topScreenConfigPath;
    std::filesystem::path controlsConfigPath;
    std::string saveDataDirectory;
    std::filesystem::path audioPcmDumpPath;
    std::filesystem::path a32BlockTracePath;
    std::filesystem::path picaSemanticTracePath;
    std::filesystem::path picaAotShaderPackPath;
    std::filesystem::path rendererCacheDirectory;
    std::filesystem::path waterTextureCatalogPath;
    std::filesystem::path sceneLightCatalogPath;
    std::filesystem::path picaEffectiveShaderInventoryPath;
    std::filesystem::path picaPipelineInventoryPath;
    std::filesystem::path picaPipelineManifestPath;
    std::filesystem::path scenarioCatalogPath;
    std::filesystem::path loadStatePath;
    std::filesystem::path quickStatePath;
    std::filesystem::path saveStatePath;
    std::filesystem::path convertStatePath;
    bool loadStateWithSettings = false;
    bool saveStateWithSettings = false;
    std::string scenarioId;
    WexorNativeGame::WexorUiProfile uiProfile = WexorNativeGame::WexorUiProfile::Wexor;
    WexorNativeGame::TopScreenUiConfig topScreenUi;
    WexorNativeGame::NativeControlConfig controls = WexorNativeGame::NativeControlDefaults();
    bool extendedDiagnostics = false;
    bool parallelPresentation = true;
    WexorNativeGame::GameplayTimingMode gameplayTiming = WexorNativeGame::GameplayTimingMode::Native30Interpolated;
    bool visualInterpolationDisabled = false;
    uint32_t simulationRate = 30;
    uint32_t presentationRate = 60;  // 0: free
    bool profileA32Blocks = false;
    bool profileA32Runtime = false;
    bool picaAotShaderStrict = false;
    bool picaParametricTev = false;
    bool picaPipelinePrewarm = false;
    bool scenarioStrict = false;
    bool scenarioAutoExit = false;
    bool disableCompiledFunctions = false;
    bool disableTypedGameplay = false;
    bool disableManualCompiledFunctions = false;
    bool disableTrueAotBlocks = false;
    bool disableWholeAot = false;
    bool disableOpenGlPicaGeometryCache = false;
    uint32_t wholeAotBlockBudget = 1'000'000;
    bool disableMassAot = true;
    bool disableAudio = false;
    uint32_t saveStateFrame = 0;
    bool hasSaveStateFrame = false;
    std::vector<ScriptedSavestateAction> savestateActions;
};
