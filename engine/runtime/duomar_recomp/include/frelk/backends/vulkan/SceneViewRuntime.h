#pragma once
// The latest perspective camera the game published, shared between the game side, which publishes it
// once per frame, and the render thread, which reads a copy (the frame start says from it whether a
// valid perspective frustum is available). Publications that are not finite or whose frustum is
// degenerate are ignored silently; every call takes the runtime's own lock.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>

namespace Frelk::Wexor {

struct PicaPerspectiveCameraState {
    std::uint64_t sequence = 0;  // the publication counter's value
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float left = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float top = 0.0f;
    float nearPlane = 0.0f;
    float farPlane = 0.0f;
    std::array<float, 16> projection{};  // column-major; right-handed view space, depth 0 at near, 1 at far
    std::array<float, 3> eye{};
    std::array<float, 3> target{};
    std::array<float, 16> worldToClip{};  // column-major
    bool cameraValid = false;             // eye and target are known
};

// Equal publications: by sequence and camera flag when either was published, else every value.
bool SamePerspectiveState(const PicaPerspectiveCameraState& a, const PicaPerspectiveCameraState& b);

class SceneViewRuntime {
public:
    static SceneViewRuntime& Instance();

    void PublishPerspective(std::uint32_t width, std::uint32_t height, float left, float right, float bottom, float top,
                            float nearPlane, float farPlane);
    void PublishPerspectiveCamera(std::uint32_t width, std::uint32_t height, float left, float right, float bottom,
                                  float top, float nearPlane, float farPlane, const std::array<float, 3>& eye,
                                  const std::array<float, 3>& target);
    void PublishCamera(const std::array<float, 3>& eye, const std::array<float, 3>& target);
    std::optional<PicaPerspectiveCameraState> LatestPerspective() const;
    // Drops the camera; the publication counter keeps counting.
    void Reset();

private:
    mutable std::mutex mutex_;
    std::optional<PicaPerspectiveCameraState> latest_;
    std::uint64_t counter_ = 0;
};

}  // namespace Frelk::Wexor
