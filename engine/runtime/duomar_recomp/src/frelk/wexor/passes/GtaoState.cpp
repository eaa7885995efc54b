/*
 * Packs camera, depth and ambient occlusion settings into the four-component rows of a GtaoState.
 * It is a pure calculation: no state is kept, and the projection scales p[0] and p[5] must not be
 * zero because they are divisors.
 */
#include "frelk/wexor/passes/GtaoState.h"

namespace Frelk::Wexor {

// Gives the step between neighbouring stored normal components. Eight bits stretched over -1 to 1
// step by 2/255, about 0.0078; half floats step by at most 1/1024 up to 2. Other formats give 0,
// which also zeroes the squared term in edge_filter.
float NormalGuideQuantisation(VkFormat format) {
    switch (format) {
        case VK_FORMAT_R8G8B8A8_UNORM:
        case VK_FORMAT_B8G8R8A8_UNORM:
            return 2.0f / 255.0f;
        case VK_FORMAT_R16G16B16A16_SFLOAT:
            return 1.0f / 1024.0f;
        default:
            return 0.0f;
    }
}

GtaoState BuildGtaoState(std::uint32_t width, std::uint32_t height, const PicaPerspectiveCameraState& camera,
                         bool linearDepth, const AmbientOcclusionSettings& settings, PicaSurfaceCoordinates coordinates,
                         VkFormat normalFormat) {
    const auto& p = camera.projection;
    const float s = PicaSurfaceMirrored(coordinates) ? -1.0f : 1.0f;
    const float nearPlane = camera.nearPlane;
    const float farPlane = camera.farPlane;
    const float q = NormalGuideQuantisation(normalFormat);
    GtaoState state;
    state.extent[0] = width;
    state.extent[1] = height;
    state.quality = settings.Quality;
    // Slope and offset sit in different components for x and y, so x follows the second screen
    // coordinate and y the first. With p[0] = 1 and p[8] = 0, x runs from -1 to 1, or from 1 to -1
    // when mirrored.
    const float viewX[4] = {0.0f, s * 2.0f / p[0], (p[8] - s) / p[0], 0.0f};
    const float viewY[4] = {2.0f / p[5], 0.0f, (p[9] - 1.0f) / p[5], 0.0f};
    // The fourth value tells the two forms apart. For near 1 and far 100, the projected form 100 /
    // (100 - 99d) gives 1 at d = 0 and 100 at d = 1.
    const float depthLinear[4] = {nearPlane, farPlane, farPlane - nearPlane, 1.0f};
    const float depthProjected[4] = {nearPlane * farPlane, farPlane, farPlane - nearPlane, 0.0f};
    const float radiusFade[4] = {settings.DetailRadius, settings.Radius, settings.FadeOutFrom, settings.FadeOutTo};
    const float response[4] = {settings.DetailStrength, settings.Strength, settings.ShadowPower, settings.ShadowClamp};
    const float edgeFilter[4] = {settings.Sharpness, q * q, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        state.view_x[i] = viewX[i];
        state.view_y[i] = viewY[i];
        state.depth[i] = linearDepth ? depthLinear[i] : depthProjected[i];
        state.radius_fade[i] = radiusFade[i];
        state.response[i] = response[i];
        state.edge_filter[i] = edgeFilter[i];
    }
    return state;
}

}  // namespace Frelk::Wexor
