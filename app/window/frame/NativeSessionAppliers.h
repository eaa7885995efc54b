#pragma once

// The window session's appliers of what comes from outside the guest: the UI texture sources and the HD UI
// atlas, the scene presentation, the single-screen layout and configuration, the rain setting and the frame
// composition policy. Setup installs the texture sources; the host frame adopts the HUD configuration and
// the scene presentation every frame; the refresh and the restore after a load apply the rest. The pure
// rules behind them are in NativeA32WindowAppliers.h. The appliers keep the UI texture provider they make
// and the revision of the HUD configuration snapshot last adopted: what they apply lives in the session's
// groups.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/window/NativeSessionObjects.h"
#include "frelk/interfaces/PicaRenderTypes.h"
#include "game/ui/render/WexorNativeA32UiTextureProvider.h"

namespace Frelk {
class RastelWindow;
namespace Wexor {
struct PresentationPacingPolicy;
}
}  // namespace Frelk

namespace WexorNativeGame {
class NativeA32Process;
class NativeHdFontRuntime;
class ObjectBankExtension;
class TopScreenGameplayRuntime;
class TopScreenRainAdapter;
class TopScreenTextureOverridePack;
class TopScreenTextureOverrideRuntime;
class TopScreenUiConfigRuntime;
class TopScreenWideItemsRuntime;
class WexorNativePicaSubmissionQueue;
class WexorNativeUiLifecycleBridge;
class WexorPicaPhysicalMemoryView;
struct NativeFrameRateContract;
struct TopScreenUiConfig;
}  // namespace WexorNativeGame

struct WexorNativeGameLaunch;

namespace WexorA32Window {

struct NativeCandidateDispatchState;
struct NativeWidescreenProjectionState;

// What the appliers reach for the whole session; none of it is owned. The objects setup makes come through
// Bind.
struct NativeSessionAppliersContext {
    const WexorNativeGameLaunch& launch;
    // The session's HUD configuration snapshot and the session error text.
    WexorNativeGame::TopScreenUiConfig& topScreenConfig;
    std::string& sessionError;
    WexorNativeGame::NativeHdFontRuntime& hdFontRuntime;
    const bool& hdFontsLoaded;
    const WexorNativeGame::NativeFrameRateContract& frameRateContract;
    NativeWidescreenProjectionState& projectionState;
    NativeCandidateDispatchState& candidateDispatch;
};

class NativeSessionAppliers {
public:
    explicit NativeSessionAppliers(const NativeSessionAppliersContext& context) : context_(context) {}

    // The objects setup made, replacing those given before (all null until the first Bind).
    void Bind(const NativeSessionObjects& objects) { objects_ = objects; }

    // The scene presentation from the game view's size and the camera settings.
    void UpdateScenePresentation(std::uint32_t width, std::uint32_t height, float fovMultiplier,
                                 bool extendedDrawDistance);
    // The same from the window's size (the launch size without a window) and the graphics settings.
    void UpdateScenePresentation();
    // Sets the minimap flag of the session's HUD snapshot and hands the snapshot to the UI bridge and the
    // block-entry policy state; the configuration runtime is not changed.
    void SetTopScreenSessionMinimapVisible(bool visible);
    // The single-screen profile's verified layout (and, when it changed words, the runtime geometry) applied
    // to guest memory, with one line on standard output; nothing for the other profiles.
    void ApplySelectedUiProfile();
    // Adopts the HUD configuration runtime's snapshot once per revision.
    void ApplyTopScreenConfigSnapshot();
    // The revision of the snapshot the session holds; setup sets it when it takes the first snapshot.
    std::uint64_t& TopScreenConfigRevision() { return topScreenConfigRevision_; }
    // Stores the packed rain setting into the rain adapter, when there is one.
    void ApplyTopScreenRainConfig();
    Frelk::RendererDuomar::PicaFrameCompositionPolicy ResolveFrameCompositionPolicy(
        const Frelk::Wexor::PresentationPacingPolicy& policy) const;
    // Setup's texture sources: the UI texture provider with the HD UI atlas and the custom texture source
    // (and the HD font resolver); the submission queue's HD font hook; the wide items runtime's callbacks.
    void InstallUiTextureSources();
    void InstallQueueTextureHooks();
    void InstallWideItemsCallbacks();
    // The UI texture provider InstallUiTextureSources made; null before it (and in a session that stopped
    // early). Setup hands it to the song-text runtime and to the others through the session's objects.
    WexorNativeGame::WexorNativeA32UiTextureProvider* UiTextureProvider() {
        return uiTextureProvider_ ? &*uiTextureProvider_ : nullptr;
    }

private:
    NativeSessionAppliersContext context_;
    NativeSessionObjects objects_;
    std::uint64_t topScreenConfigRevision_ = 0;
    std::optional<WexorNativeGame::WexorNativeA32UiTextureProvider> uiTextureProvider_;
};

}  // namespace WexorA32Window
