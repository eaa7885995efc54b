#pragma once
// A render target's reflection environment: what the frame's draws tell about the light the reflections
// and global illumination should take from the scene. Each draw of the target is observed with its frame
// serial, fragment program and uniforms. The profile reading of the programs is not part of the renderer
// yet, so the accumulator keeps nothing and every frame resolves to no profile; a test may watch the
// observations through the hook below. Render thread only.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace Frelk::Wexor {

// One observed draw, valid only during the call that hands it over.
struct PicaReflectionEnvironmentObservation {
    std::uint64_t frameSerial = 0;
    std::string_view fragmentSource;
    std::span<const std::uint8_t> fragmentUniforms;
    bool opaqueWrite = false;  // an opaque scene draw that writes depth and colour
    std::uint64_t fragmentKey = 0;
};

class PicaReflectionEnvironmentAccumulator {
public:
    void Observe(std::uint64_t frameSerial, std::string_view fragmentSource,
                 std::span<const std::uint8_t> fragmentUniforms, bool opaqueWrite, std::uint64_t fragmentKey);
};

// Test hook: every observation of any accumulator goes to `observer` while it is set (empty: none).
void SetPicaReflectionEnvironmentObserverForTesting(
    std::function<void(const PicaReflectionEnvironmentObservation&)> observer);

}  // namespace Frelk::Wexor
