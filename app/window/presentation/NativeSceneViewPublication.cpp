// The visual presentation's scene-view publication: the main thread copies the camera, the time of day
// and the player's placement from guest memory between drain passes; the render side hands them to the
// scene environment and, once per new view, to the title renderer.

#include "app/window/presentation/NativeVisualPresentation.h"

#include <array>
#include <optional>

#include "app/presentation/NativePlayerPlacement.h"
#include "app/presentation/SceneEnvironmentTimeCapture.h"
#include "app/session/NativeRenderCommandStream.h"
#include "frelk/interfaces/TitleRenderBackend.h"
#include "frelk/interfaces/TitleSceneViewSubmission.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "game/environment/probe/NativeA32LightingProbe.h"
#include "game/environment/rooms/NativeSunHeader.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace WexorA32Window {

void NativeVisualPresentation::PublishNativeSceneView() {
    if (!objects_.process) {
        return;
    }
    WexorNativeGame::NativeA32Memory& memory = objects_.process->Memory();
    SceneViewPublication publication;
    publication.capture = WexorNativeGame::ToNativeA32SceneViewCapture(context_.sceneViewProbe.Capture(memory));
    if (publication.capture.valid) {
        publication.time = WexorNativeGame::CaptureSceneEnvironmentTime(publication.capture.contextAddress, memory);
        if (publication.time) {
            publication.time->group = WexorNativeGame::CaptureNativeEnvironmentGroup(
                publication.capture.contextAddress, memory, &publication.time->groupKey);
        }
    }
    if (const std::uint32_t player = context_.playerTimingProbe.Stats().player_address; player != 0) {
        publication.placement = WexorNativeGame::ReadNativePlayerPlacement(memory, player);
    }
    context_.renderStream.Submit([this, publication] { PublishSceneViewOnRenderSide(publication); }, false);
}

void NativeVisualPresentation::PublishSceneViewOnRenderSide(const SceneViewPublication& publication) {
    const WexorNativeGame::NativeA32SceneViewCapture& capture = publication.capture;
    const std::optional<std::uint32_t> sceneId = capture.valid ? capture.sceneId : std::nullopt;
    if (objects_.sceneEnvironment) {
        // Environments are keyed by 16-bit scene ids: a wider value names no scene rather than another
        // scene's files and identities.
        std::optional<std::uint16_t> environmentScene;
        if (sceneId && *sceneId <= 0xFFFFu) {
            environmentScene = static_cast<std::uint16_t>(*sceneId);
        }
        objects_.sceneEnvironment->ObserveScene(environmentScene,
                                                publication.time.value_or(WexorNativeGame::SceneEnvironmentTime{}),
                                                publication.placement);
        objects_.sceneEnvironment->PollProfileFiles();
    }
    // Interiors cast their directional shadows from room shells only when shadows are on and the scene's
    // environment asks for shells.
    const Frelk::Wexor::VersionedGraphicsSettings rendering =
        Frelk::Wexor::GraphicsSettingsRuntime::Instance().SnapshotForRendering();
    context_.lightingProbe.SetRoomShadowShellsEnabled(
        rendering.environment.shadowCasterFaces == Frelk::RendererDuomar::ShadowCasterFaces::InteriorShells &&
        rendering.settings.Effects.DirectionalShadows.Mode == Frelk::Wexor::DirectionalShadowMode::VirtualShadowMaps);
    if (objects_.sceneEnvironment) {
        std::optional<std::array<float, 3>> gizmo;
        if (capture.valid && capture.positionValid) {
            gizmo = capture.position;
        }
        objects_.sceneEnvironment->PublishLightGizmo(gizmo, false);
    }
    // The title renderer keeps the view it was given; the same view is not sent again.
    if (!capture.valid || capture.identity == state_.lastPublishedSceneIdentity || objects_.titleBackend == nullptr) {
        return;
    }
    Frelk::Wexor::TitleSceneViewSubmission submission;
    submission.viewportWidth = capture.viewportWidth;
    submission.viewportHeight = capture.viewportHeight;
    submission.left = capture.left;
    submission.right = capture.right;
    submission.bottom = capture.bottom;
    submission.top = capture.top;
    submission.nearPlane = capture.nearPlane;
    submission.farPlane = capture.farPlane;
    submission.eye = capture.eye;
    submission.target = capture.target;
    submission.cameraValid = capture.cameraValid;
    submission.sceneIdentity = sceneId ? static_cast<std::uint64_t>(*sceneId) + 1 : 0;
    if (objects_.titleBackend->PublishSceneView(submission)) {
        state_.lastPublishedSceneIdentity = capture.identity;
        ++state_.visualCounters.published_scene_views;
    }
}

}  // namespace WexorA32Window
