/*
 * Flattens the camera, the effect settings and an optional temporal history into the plain record
 * handed to the module's execute, and turns a module's bounded text buffer into a string. Both
 * functions are stateless.
 */
#include "frelk/wexor/passes/MxaoHostRecords.h"

#include <algorithm>
#include <cstring>

#include "frelk/backends/vulkan/SceneViewRuntime.h"
#include "frelk/backends/vulkan/TemporalHistoryManager.h"
#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk::Wexor {

MxaoExecuteDesc MxaoExecuteDescFor(std::uint32_t frameSlot, std::uint64_t frameSerial,
                                   const PicaPerspectiveCameraState& camera, bool flag, const EffectsSettings& settings,
                                   PicaSurfaceCoordinates coordinates, const TemporalViewHistory* temporal) {
    MxaoExecuteDesc desc{};
    desc.frameSlot = frameSlot;
    desc.frameSerial = frameSerial;
    std::copy(camera.projection.begin(), camera.projection.end(), desc.projection);
    desc.nearPlane = camera.nearPlane;
    desc.farPlane = camera.farPlane;
    desc.flag = flag ? 1u : 0u;
    // Only the horizontal signs depend on mirroring. Mirrored coordinates give 1, -1, 1, 1, -1, -1
    // and the others give -1, -1, -1, 1, 1, -1.
    const float s = PicaSurfaceMirrored(coordinates) ? 1.0f : -1.0f;
    const float signs[6] = {s, -1.0f, s, 1.0f, -s, -1.0f};
    std::copy(std::begin(signs), std::end(signs), desc.orientationSigns);
    const MxaoSettings& mxao = settings.AO.Mxao;
    desc.method = static_cast<std::uint32_t>(mxao.Method);
    desc.quality = mxao.Quality;
    desc.shadingRate = mxao.ShadingRate;
    desc.normals = static_cast<std::uint32_t>(mxao.Normals);
    desc.filter = mxao.Filter;
    desc.debugView = settings.MxaoDebugView;
    desc.increaseRadiusWithDistance = mxao.IncreaseRadiusWithDistance ? 1u : 0u;
    desc.originalFade = mxao.OriginalFade ? 1u : 0u;
    desc.textureRelief = static_cast<std::uint32_t>(settings.AO.TextureRelief);
    desc.radius = settings.AO.Radius;
    desc.strength = settings.AO.Strength;
    desc.fadeOutFrom = settings.AO.FadeOutFrom;
    desc.fadeOutTo = settings.AO.FadeOutTo;
    desc.screenRadius = mxao.ScreenRadius;
    desc.fadeDistance = mxao.FadeDistance;
    // Without a history, temporalPresent and the matrices keep the values from the record's
    // initialization, so a reader has to check temporalPresent first.
    if (temporal != nullptr) {
        desc.temporalPresent = 1;
        desc.temporalEpoch = temporal->epoch;
        desc.temporalHistoryValid = temporal->historyValid;
        desc.temporalReset = temporal->reset;
        std::copy(temporal->currentClip.begin(), temporal->currentClip.end(), desc.currentClip);
        std::copy(temporal->previousClip.begin(), temporal->previousClip.end(), desc.previousClip);
    }
    return desc;
}

// Reads at most capacity - 1 bytes, so text without a terminator is cut instead of overrun: "abc"
// with capacity 3 gives "ab". A null pointer or a capacity of 0 gives an empty string.
std::string MxaoModuleText(const char* text, std::size_t capacity) {
    if (text == nullptr || capacity == 0) {
        return {};
    }
    const void* end = std::memchr(text, 0, capacity - 1);
    const std::size_t length =
        end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : capacity - 1;
    return std::string(text, length);
}

}  // namespace Frelk::Wexor
