// The session's appliers of what comes from outside the guest: the UI texture sources and the HD UI atlas,
// the scene presentation, the single-screen layout and configuration, the rain setting and the frame
// composition policy.

#include <cstdio>
#include <span>
#include <stdexcept>
#include <utility>

#include "app/timing/NativeFrameRatePolicy.h"
#include "app/window/NativeA32WindowSession.h"
#include "frelk/engine_window/RastelWindow.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "game/topscreen/config/TopScreenUiConfigRuntime.h"
#include "game/topscreen/runtimes/TopScreenVerifiedContracts.h"
#include "game/ui/WexorNativeUiLifecycleBridge.h"
#include "runtime/pica/memory/WexorPicaPhysicalMemoryView.h"
#include "runtime/pica/submission/WexorNativePicaSubmissionQueue.h"
#include "vuri/window/gui/FrontendScreenProbe.h"

namespace WexorA32Window {

namespace {

// The pack's profile texture the HD UI atlas stands for.
constexpr const char* kNativeUiAtlasTexture = "wexor/topscreen/3.0/ui_atlas";

}  // namespace

// The provider is rebuilt from nothing, so a repeated call also drops the earlier custom source
// and font resolver, and both are installed again below. The physical memory view is dereferenced
// here and must already exist. hdFontsLoaded_ is tested now and not per texture, so fonts have to
// be loaded before this call.
void NativeA32WindowSession::InstallUiTextureSources() {
    uiTextureProvider_.reset();
    uiTextureProvider_.emplace(*physicalMemoryView_, textureOverridePack_);
    const WexorNativeGame::TopScreenProfileTextureAsset* nativeAtlas =
        textureOverridePack_ != nullptr ? textureOverridePack_->FindProfileTexture(kNativeUiAtlasTexture) : nullptr;
    // The atlas has to be loaded before the next line, which builds the custom source from
    // hdUiAtlas_. Without an override pack nativeAtlas is null and the loader has only the path to
    // go by.
    hdUiAtlas_ = LoadHdUiAtlas(launch_.topScreenUiAtlasHdPath, nativeAtlas);
    uiTextureProvider_->SetCustomTextureSource(MakeCustomUiTextureSource(hdUiAtlas_));
    if (hdFontsLoaded_) {
        // The resolver works on the view the provider passes in, but reaches the font runtime
        // through the session, so it must not be called after the session is gone.
        uiTextureProvider_->fontResolver = [this](const WexorNativeGame::WexorPicaPhysicalMemoryView& view,
                                                  const WexorNativeGame::WexorPicaTextureState& texture,
                                                  WexorNativeGame::WexorPicaResourceSnapshot& snapshot) {
            hdFontRuntime_.Resolve(view, texture, snapshot);
        };
    }
}

void NativeA32WindowSession::InstallQueueTextureHooks() {
    if (hdFontsLoaded_) {
        submissionQueue_->texture_snapshot_hook = [this](const WexorNativeGame::WexorPicaTextureState& texture,
                                                         WexorNativeGame::WexorPicaResourceSnapshot& snapshot) {
            // The view is looked up at each call, unlike in the provider's resolver, which is
            // handed one. Rebinding physicalMemoryView_ therefore needs no new hook, but it must
            // be set whenever the queue takes a texture snapshot.
            hdFontRuntime_.Resolve(*physicalMemoryView_, texture, snapshot);
        };
    }
    if (textureOverrideRuntime_) {
        // The runtime receives the base level as a writable span: it can change the texels in
        // place, but it cannot change the length the queue sees.
        submissionQueue_->SetTexturePayloadTransform(
            [this](const WexorNativeGame::WexorPicaTextureState& texture, std::span<std::uint8_t> baseLevel) {
                textureOverrideRuntime_->Transform(texture, baseLevel);
            });
    }
}

// Edits made in the wide items go to the configuration runtime and not straight into
// topScreenConfig_. The session takes them over in ApplyTopScreenConfigSnapshot once the runtime
// reports a different revision.
void NativeA32WindowSession::InstallWideItemsCallbacks() {
    if (!wideItemsRuntime_ || !topScreenConfigRuntime_) {
        return;
    }
    // The callbacks hold their own shared reference, so they keep the configuration runtime alive
    // and do not touch the session.
    std::shared_ptr<WexorNativeGame::TopScreenUiConfigRuntime> runtime = topScreenConfigRuntime_;
    wideItemsRuntime_->onShortcutOrderChanged = [runtime](const std::array<std::uint8_t, 4>& order) {
        // The edit starts from the runtime's current snapshot so that the other settings stay as
        // they are. Starting from topScreenConfig_ could publish the session's own minimap flag as
        // a setting.
        WexorNativeGame::TopScreenUiConfig config = runtime->Snapshot().config;
        config.items_shortcut_order = order;
        runtime->Preview(config);
    };
    wideItemsRuntime_->onDpadAssignmentChanged = [runtime](bool child,
                                                           const WexorNativeGame::TopScreenDpadAssignment& actions) {
        WexorNativeGame::TopScreenUiConfig config = runtime->Snapshot().config;
        (child ? config.dpad_child : config.dpad_adult) = actions;
        runtime->Preview(config);
    };
}

// This overload uses the window size without the GUI's framebuffer scale. StartFrameOutput calls
// the other overload with the scaled size: a 1280x720 window at scale 1.5 gives 1920x1080 there
// and 1280x720 here.
void NativeA32WindowSession::UpdateScenePresentation() {
    // The game view is the window (the launch size for a session without one), or the game screen of the
    // front end's screen-probe layout when the front end asks for one.
    std::uint32_t width = window_ != nullptr ? window_->GetWidth() : launch_.width;
    std::uint32_t height = window_ != nullptr ? window_->GetHeight() : launch_.height;
    if (SolvaneFrontend::ScreenProbeRequested()) {
        const SolvaneFrontend::ScreenProbeScreenLayout layout =
            SolvaneFrontend::ScreenProbeLayout(static_cast<float>(width), static_cast<float>(height));
        width = ScreenProbeExtent(layout.gameScreen.width);
        height = ScreenProbeExtent(layout.gameScreen.height);
    }
    const Frelk::Wexor::GraphicsSettings settings = Frelk::Wexor::GraphicsSettingsRuntime::Instance().Snapshot();
    UpdateScenePresentation(width, height, settings.Camera.FovMultiplier, settings.Camera.ExtendedDrawDistance);
}

void NativeA32WindowSession::UpdateScenePresentation(std::uint32_t width, std::uint32_t height, float fovMultiplier,
                                                     bool extendedDrawDistance) {
    NativeSceneProjectionState& scene = projectionState_.sceneProjection;
    // The aspect fields must be refreshed before they are copied into the actor visibility state
    // below, or actors would be tested against the previous output size.
    UpdateSceneAspect(scene, width, height);
    scene.fovMultiplier = fovMultiplier;
    scene.extendedDrawDistance = extendedDrawDistance;
    // The scene, the camera and the actor visibility each hold their own copy of the two camera
    // settings, so a change has to reach all three to keep them in agreement.
    projectionState_.camera.FovMultiplier = fovMultiplier;
    projectionState_.camera.ExtendedDrawDistance = extendedDrawDistance;
    WexorNativeGame::NativeActorVisibilityState& actors = projectionState_.actorVisibility;
    actors.nativeAspect = scene.nativeAspect;
    actors.outputAspect = scene.outputAspect;
    actors.horizontalExpansion = scene.horizontalExpansion;
    actors.verticalExpansion = scene.verticalExpansion;
    actors.aspectMode = scene.aspectMode;
    actors.aspectValid = scene.aspectValid;
    actors.fovMultiplier = fovMultiplier;
    actors.extended = extendedDrawDistance;
    // An object bank created after this call gets the setting from the next one.
    if (objectBank_) {
        objectBank_->SetExtendedDrawDistance(extendedDrawDistance);
    }
}

void NativeA32WindowSession::ApplySelectedUiProfile() {
    if (launch_.uiProfile != WexorNativeGame::WexorUiProfile::TopScreen) {
        return;
    }
    WexorNativeGame::NativeA32Memory& memory = process_->Memory();
    WexorNativeGame::TopScreenLayoutApplyStats layout;
    if (!WexorNativeGame::ApplyTopScreenVerifiedLayout(memory, &layout, &error_)) {
        throw std::runtime_error("TopScreen source-port layout rejected the process image: " + error_);
    }
    WexorNativeGame::TopScreenRuntimeGeometryApplyStats geometry;
    // Geometry is rebound only after the layout has changed words; with changed_words at 0 the
    // rebind is skipped.
    if (layout.changed_words != 0 &&
        !WexorNativeGame::RebindTopScreenVerifiedRuntimeGeometry(memory, &geometry, &error_)) {
        throw std::runtime_error("TopScreen source-port runtime geometry rejected the process image: " + error_);
    }
    std::printf(
        "TopScreen source-port layout: contracts=%u words=%u changed_words=%u rebound_streams=%u "
        "rebound_quads=%u\n",
        layout.contracts, layout.words, layout.changed_words, geometry.rebound_streams, geometry.rebound_quads);
    // Flushing makes the line appear at once even when standard output is a buffered pipe or file.
    std::fflush(stdout);
}

void NativeA32WindowSession::ApplyTopScreenConfigSnapshot() {
    if (!topScreenConfigRuntime_) {
        return;
    }
    const WexorNativeGame::TopScreenUiConfigSnapshot snapshot = topScreenConfigRuntime_->Snapshot();
    // Any different revision is adopted, not just a higher one. With revision 4 held, a snapshot
    // at 5 is applied, and the next host frame finds 5 equal to 5 and returns here.
    if (snapshot.revision == topScreenConfigRevision_) {
        return;
    }
    // The member is replaced first because everything below reads it, including
    // ApplyTopScreenRainConfig, which takes no argument.
    topScreenConfig_ = snapshot.config;
    topScreenConfigRevision_ = snapshot.revision;
    if (uiBridge_) {
        uiBridge_->SetTopScreenConfig(topScreenConfig_);
    }
    projectionState_.topScreenConfig = topScreenConfig_;
    if (gameplayRuntime_) {
        gameplayRuntime_->config = topScreenConfig_;
    }
    ApplyTopScreenRainConfig();
    if (wideItemsRuntime_) {
        wideItemsRuntime_->SetShortcutOrder(topScreenConfig_.items_shortcut_order);
        wideItemsRuntime_->SetDpadAssignments(topScreenConfig_.dpad_child, topScreenConfig_.dpad_adult);
    }
    WexorNativeGame::ApplyTopScreenFreeCameraConfig(candidateDispatch_.freeCameraState, topScreenConfig_);
    if (!topScreenConfig_.free_camera_enabled) {
        // Movement held for a free camera that is now off must not move it when it is switched on again.
        candidateDispatch_.freeCameraAxis.Reset();
    }
}

// The stored revision stays as it is, so the flag lasts until ApplyTopScreenConfigSnapshot adopts
// another revision and the configured value replaces it.
void NativeA32WindowSession::SetTopScreenSessionMinimapVisible(bool visible) {
    topScreenConfig_.minimap_visible = visible;
    if (uiBridge_) {
        uiBridge_->SetTopScreenConfig(topScreenConfig_);
    }
    projectionState_.topScreenConfig = topScreenConfig_;
}

// The packed value depends on the launch profile as well as the configuration, so the adapter is
// also written under the other profiles.
void NativeA32WindowSession::ApplyTopScreenRainConfig() {
    if (rainAdapter_) {
        rainAdapter_->packedRainSetting = PackedTopScreenRainSetting(
            launch_.uiProfile == WexorNativeGame::WexorUiProfile::TopScreen, topScreenConfig_);
    }
}

Frelk::RendererDuomar::PicaFrameCompositionPolicy NativeA32WindowSession::ResolveFrameCompositionPolicy(
    const Frelk::Wexor::PresentationPacingPolicy& policy) const {
    // UpdatePresentationPacing calls this only when the pacing policy changes and caches the
    // result, so frameRateContract_ has to be settled before the first host frame.
    return WexorNativeGame::ResolveNativeFrameCompositionPolicy(policy, frameRateContract_);
}

}  // namespace WexorA32Window
