// The window session's appliers of what comes from outside the guest: the UI texture sources and the HD UI
// atlas, the scene presentation, the single-screen layout and configuration, the rain setting and the frame
// composition policy.

#include "app/window/frame/NativeSessionAppliers.h"

#include <cstdio>
#include <span>
#include <stdexcept>
#include <utility>

#include "game/timing/NativeFrameRatePolicy.h"
#include "app/launch/WexorNativeGameLaunch.h"
#include "game/timing/NativeWidescreenProjectionState.h"
#include "app/timing/PresentationPacingPolicy.h"
#include "app/window/frame/NativeA32WindowAppliers.h"
#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "game/hooks/dispatch/NativeCandidateDispatchState.h"
#include "game/topscreen/runtimes/TopScreenRuntimes.h"
#include "game/ui/render/NativeHdFontRuntime.h"
#include "game/ui/render/TopScreenTextureOverrideRuntime.h"
#include "runtime/guest/process/NativeA32Process.h"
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

// Needs physicalMemoryView bound, as it is dereferenced without a test. Calling it again destroys
// the provider made before and builds a new one, so the texture source and font resolver set on
// the old one go with it and are set again here.
void NativeSessionAppliers::InstallUiTextureSources() {
    uiTextureProvider_.reset();
    uiTextureProvider_.emplace(*objects_.physicalMemoryView, objects_.textureOverridePack);
    // Both steps that can fail leave null here: a session without an override pack, and a lookup
    // that finds no such texture. LoadHdUiAtlas is called in either case, with the launch path and
    // that null.
    const WexorNativeGame::TopScreenProfileTextureAsset* nativeAtlas =
        objects_.textureOverridePack != nullptr
            ? objects_.textureOverridePack->FindProfileTexture(kNativeUiAtlasTexture)
            : nullptr;
    // The custom source keeps the atlas it serves.
    uiTextureProvider_->SetCustomTextureSource(
        MakeCustomUiTextureSource(LoadHdUiAtlas(context_.launch.topScreenUiAtlasHdPath, nativeAtlas)));
    // The flag is a reference into the session but is read once, at this point: fonts loaded after
    // this call get no resolver until the method runs again.
    if (context_.hdFontsLoaded) {
        // The closure holds this, so the appliers must stay at the same address for as long as the
        // provider can call it.
        uiTextureProvider_->fontResolver = [this](const WexorNativeGame::WexorPicaPhysicalMemoryView& view,
                                                  const WexorNativeGame::WexorPicaTextureState& texture,
                                                  WexorNativeGame::WexorPicaResourceSnapshot& snapshot) {
            context_.hdFontRuntime.Resolve(view, texture, snapshot);
        };
    }
}

// The submission queue must be bound whenever the fonts are loaded or an override runtime exists.
// The hooks are set on the queue bound now; after a Bind that brings another queue they must be
// installed again.
void NativeSessionAppliers::InstallQueueTextureHooks() {
    if (context_.hdFontsLoaded) {
        objects_.submissionQueue->texture_snapshot_hook = [this](const WexorNativeGame::WexorPicaTextureState& texture,
                                                                 WexorNativeGame::WexorPicaResourceSnapshot& snapshot) {
            // The memory view is looked up through objects_ at each call, not when the hook is
            // made, so the hook follows a later Bind. UI textures and queued draws thus resolve
            // through the same font runtime.
            context_.hdFontRuntime.Resolve(*objects_.physicalMemoryView, texture, snapshot);
        };
    }
    // The transform reads the runtime from objects_ when it runs, so a later Bind must keep one as
    // long as this queue may call it.
    if (objects_.textureOverrideRuntime) {
        objects_.submissionQueue->SetTexturePayloadTransform(
            [this](const WexorNativeGame::WexorPicaTextureState& texture, std::span<std::uint8_t> baseLevel) {
                objects_.textureOverrideRuntime->Transform(texture, baseLevel);
            });
    }
}

// Edits made in the wide items runtime go to the configuration runtime, not to the session's own
// copy. That copy changes when ApplyTopScreenConfigSnapshot finds a revision it does not hold.
// With either runtime absent, no callback is set.
void NativeSessionAppliers::InstallWideItemsCallbacks() {
    if (!objects_.wideItemsRuntime || !objects_.topScreenConfigRuntime) {
        return;
    }
    // Both callbacks capture this shared pointer rather than this, so the configuration runtime
    // lives as long as they do, whatever Bind replaces.
    std::shared_ptr<WexorNativeGame::TopScreenUiConfigRuntime> runtime = objects_.topScreenConfigRuntime;
    objects_.wideItemsRuntime->onShortcutOrderChanged = [runtime](const std::array<std::uint8_t, 4>& order) {
        // Preview takes a whole configuration, so the edit starts from the latest snapshot and
        // changes one field. Starting from an older copy would undo settings changed in between.
        WexorNativeGame::TopScreenUiConfig config = runtime->Snapshot().config;
        config.items_shortcut_order = order;
        runtime->Preview(config);
    };
    objects_.wideItemsRuntime->onDpadAssignmentsChanged =
        [runtime](bool child, const WexorNativeGame::TopScreenDpadAssignment& actions) {
            WexorNativeGame::TopScreenUiConfig config = runtime->Snapshot().config;
            (child ? config.dpad_child : config.dpad_adult) = actions;
            runtime->Preview(config);
        };
}

void NativeSessionAppliers::UpdateScenePresentation() {
    // The game view is the window (the launch size for a session without one), or the game screen of the
    // front end's screen-probe layout when the front end asks for one.
    std::uint32_t width = objects_.window != nullptr ? objects_.window->GetWidth() : context_.launch.width;
    std::uint32_t height = objects_.window != nullptr ? objects_.window->GetHeight() : context_.launch.height;
    // With the probe layout the aspect must come from the game screen's rectangle and not from the
    // whole window, since the window then holds more than the game view.
    if (SolvaneFrontend::ScreenProbeRequested()) {
        const SolvaneFrontend::ScreenProbeScreenLayout layout =
            SolvaneFrontend::ScreenProbeLayout(static_cast<float>(width), static_cast<float>(height));
        width = ScreenProbeExtent(layout.gameScreen.width);
        height = ScreenProbeExtent(layout.gameScreen.height);
    }
    // One snapshot supplies both camera values, so a settings change in between cannot pair an old
    // field of view with a new draw distance.
    const Frelk::Wexor::GraphicsSettings settings = Frelk::Wexor::GraphicsSettingsRuntime::Instance().Snapshot();
    UpdateScenePresentation(width, height, settings.Camera.FovMultiplier, settings.Camera.ExtendedDrawDistance);
}

// The same field of view and draw distance go to the scene projection, the camera and the actor
// visibility state, and the draw distance to the object bank too. These are separate copies: a
// change to one holder alone leaves them disagreeing.
void NativeSessionAppliers::UpdateScenePresentation(std::uint32_t width, std::uint32_t height, float fovMultiplier,
                                                    bool extendedDrawDistance) {
    NativeSceneProjectionState& scene = context_.projectionState.sceneProjection;
    // This comes first because the actor visibility state below copies its aspect fields from the
    // scene; copied earlier, they would still describe the previous size.
    UpdateSceneAspect(scene, width, height);
    scene.fovMultiplier = fovMultiplier;
    scene.extendedDrawDistance = extendedDrawDistance;
    context_.projectionState.camera.FovMultiplier = fovMultiplier;
    context_.projectionState.camera.ExtendedDrawDistance = extendedDrawDistance;
    WexorNativeGame::NativeActorVisibilityState& actors = context_.projectionState.actorVisibility;
    actors.nativeAspect = scene.nativeAspect;
    actors.outputAspect = scene.outputAspect;
    actors.horizontalExpansion = scene.horizontalExpansion;
    actors.verticalExpansion = scene.verticalExpansion;
    actors.aspectMode = scene.aspectMode;
    actors.aspectValid = scene.aspectValid;
    actors.fovMultiplier = fovMultiplier;
    actors.extended = extendedDrawDistance;
    if (objects_.objectBank) {
        objects_.objectBank->SetExtendedDrawDistance(extendedDrawDistance);
    }
}

// The TopScreen profile needs a bound process. A rejected layout or geometry throws, with the
// reason also left in the session error text.
void NativeSessionAppliers::ApplySelectedUiProfile() {
    if (context_.launch.uiProfile != WexorNativeGame::WexorUiProfile::TopScreen) {
        return;
    }
    WexorNativeGame::NativeA32Memory& memory = objects_.process->Memory();
    WexorNativeGame::TopScreenLayoutApplyStats layout;
    if (!WexorNativeGame::ApplyTopScreenVerifiedLayout(memory, &layout, &context_.sessionError)) {
        throw std::runtime_error("TopScreen source-port layout rejected the process image: " + context_.sessionError);
    }
    WexorNativeGame::TopScreenRuntimeGeometryApplyStats geometry;
    // The test short-circuits: with changed_words at 0 the rebind is not called, and the line
    // printed below shows the geometry counts as they were declared.
    if (layout.changed_words != 0 &&
        !WexorNativeGame::RebindTopScreenVerifiedRuntimeGeometry(memory, &geometry, &context_.sessionError)) {
        throw std::runtime_error("TopScreen source-port runtime geometry rejected the process image: " +
                                 context_.sessionError);
    }
    std::printf(
        "TopScreen source-port layout: contracts=%u words=%u changed_words=%u rebound_streams=%u "
        "rebound_quads=%u\n",
        layout.contracts, layout.words, layout.changed_words, geometry.rebound_streams, geometry.rebound_quads);
    // Standard output may be buffered when it goes to a file or pipe; the flush makes the line
    // appear at once.
    std::fflush(stdout);
}

void NativeSessionAppliers::ApplyTopScreenConfigSnapshot() {
    if (!objects_.topScreenConfigRuntime) {
        return;
    }
    const WexorNativeGame::TopScreenUiConfigSnapshot snapshot = objects_.topScreenConfigRuntime->Snapshot();
    // The test is for equality, not order: holding 3, a snapshot of revision 3 is skipped, while
    // 4, or even 2, is adopted. The held revision starts at 0, so a first snapshot numbered 0
    // counts as already adopted unless setup stores another value.
    if (snapshot.revision == topScreenConfigRevision_) {
        return;
    }
    // The session's copy is replaced before anything is handed on, because every step below, the
    // rain setting included, reads this copy and not the snapshot.
    context_.topScreenConfig = snapshot.config;
    topScreenConfigRevision_ = snapshot.revision;
    if (objects_.uiBridge) {
        objects_.uiBridge->SetTopScreenConfig(context_.topScreenConfig);
    }
    context_.projectionState.topScreenConfig = context_.topScreenConfig;
    if (objects_.gameplayRuntime) {
        objects_.gameplayRuntime->config = context_.topScreenConfig;
    }
    ApplyTopScreenRainConfig();
    if (objects_.wideItemsRuntime) {
        objects_.wideItemsRuntime->SetShortcutOrder(context_.topScreenConfig.items_shortcut_order);
        objects_.wideItemsRuntime->SetDpadAssignments(context_.topScreenConfig.dpad_child,
                                                      context_.topScreenConfig.dpad_adult);
    }
    WexorNativeGame::ApplyTopScreenFreeCameraConfig(context_.candidateDispatch.freeCameraState,
                                                    context_.topScreenConfig);
    if (!context_.topScreenConfig.free_camera_enabled) {
        // Movement held for a free camera that is now off must not move it when it is switched on again.
        context_.candidateDispatch.freeCameraAxis.Reset();
    }
}

// The change lasts until ApplyTopScreenConfigSnapshot adopts another revision, which overwrites
// the whole copy, this flag included. The held revision is left alone, so the snapshot already
// adopted does not undo it.
void NativeSessionAppliers::SetTopScreenSessionMinimapVisible(bool visible) {
    context_.topScreenConfig.minimap_visible = visible;
    if (objects_.uiBridge) {
        objects_.uiBridge->SetTopScreenConfig(context_.topScreenConfig);
    }
    context_.projectionState.topScreenConfig = context_.topScreenConfig;
}

// Works from the session's copy of the configuration, so it can also run alone, without a new
// revision. The profile test is passed on as a flag: under another profile the adapter still gets
// a resolved value instead of keeping its old one.
void NativeSessionAppliers::ApplyTopScreenRainConfig() {
    if (objects_.rainAdapter) {
        objects_.rainAdapter->config = ResolveTopScreenRainConfig(
            context_.launch.uiProfile == WexorNativeGame::WexorUiProfile::TopScreen, context_.topScreenConfig);
    }
}

// Stores nothing. The frame-rate contract is held by reference, so each call uses its present
// value.
Frelk::RendererDuomar::PicaFrameCompositionPolicy NativeSessionAppliers::ResolveFrameCompositionPolicy(
    const Frelk::Wexor::PresentationPacingPolicy& policy) const {
    return WexorNativeGame::ResolveNativeFrameCompositionPolicy(policy, context_.frameRateContract);
}

}  // namespace WexorA32Window
