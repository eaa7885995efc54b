#pragma once
// Surface emission: static emitters of a scene (torches, lamps) are tied to the textures of the surfaces
// that show them, so that a surface drawn dark dims its light. The render side estimates how strongly each
// draw showing a followed texture emits; the scene side reads the estimates back and scales the emitters.
// Keys are base-level texture content identities; 0 is never a key.
#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "frelk/interfaces/GfxRenderingTypes.h"
#include "runtime/pica/shaders/PicaTevProgram.h"

namespace Frelk::RendererDuomar {

// The process-wide exchange between the scene side (main thread: Follow, Strength) and the render thread
// (BeginFrame, Follows, Observe). The mutex guards what both sides touch (the pending follow set and the
// strength table) and the whole frame exchange; Follows and Observe take no lock because the published
// follow set and the observations belong to the render thread alone.
class PicaSurfaceEmissionRegistry {
public:
    static PicaSurfaceEmissionRegistry& Instance();

    // Replaces the keys to follow from the next frame on; zero keys are dropped.
    void Follow(std::span<const std::uint64_t> keys);
    // The strength published for the key at the last frame start; 1.0 when it has none.
    float Strength(std::uint64_t key) const;
    // Publishes the last frame's observations and the pending follow set; once per frame, render thread.
    void BeginFrame();

    // Render thread only, outside BeginFrame.
    bool Follows(std::uint64_t key) const;
    // Whether any key is followed this frame: without one, no draw has a unit to observe. Inline, so that a
    // draw in a frame that follows nothing asks no key at all.
    bool FollowsAny() const { return !followed_.empty(); }
    void Observe(std::uint64_t key, float strength);

private:
    mutable std::mutex mutex_;
    std::unordered_set<std::uint64_t> pending_;
    std::unordered_map<std::uint64_t, float> strengths_;
    std::unordered_set<std::uint64_t> followed_;
    std::unordered_map<std::uint64_t, float> observations_;
};

// 0..1: how strongly a draw that samples white everywhere emits, from its TEV program evaluated with
// every colour input at 1.0, its six combiner constants and buffer colour, times the blend state's source
// factor, clamped per channel (NaN as 0); the largest channel.
float PicaUnitSurfaceEmission(const PicaTevProgram& program, const std::array<std::array<float, 4>, 6>& constants,
                              const std::array<float, 4>& bufferColor, const NativeBlendState& blend);

}  // namespace Frelk::RendererDuomar
