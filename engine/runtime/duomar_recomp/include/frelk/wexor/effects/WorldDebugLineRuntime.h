#pragma once
// World-space debug lines drawn over the scene before the UI: the line record, an immutable published set
// of them with its pixel width and the opacity of the parts hidden behind scene depth, the process-wide
// runtime through which tools publish the latest set, and the translation of a set into the GPU vertices
// the line pass draws (six per segment, already clipped at the near plane and turned into the native
// target's orientation). Standard library only; the runtime may be used from any thread.
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace Frelk::Wexor {

struct WorldDebugLine {
    std::array<float, 3> from{};
    std::array<float, 3> to{};
    std::array<float, 4> color{1.0f, 1.0f, 1.0f, 1.0f};  // RGBA, not premultiplied
};

struct WorldDebugLineSet {
    std::vector<WorldDebugLine> lines;
    float width = 2.0f;            // pixels of a 720-pixel-high target
    float hidden_opacity = 0.35f;  // factor of the parts behind scene depth; clamped to 0..1 when drawn
};

class WorldDebugLineRuntime {
public:
    static WorldDebugLineRuntime& Instance();

    // A set with lines becomes the latest; an empty set clears it.
    void Publish(WorldDebugLineSet set);
    void Clear();
    // The latest published set, or null. The set is immutable, so the caller reads it without the lock.
    std::shared_ptr<const WorldDebugLineSet> Latest() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const WorldDebugLineSet> latest_;
};

// One corner of a segment's screen-space quad; the vertex shader widens it to the line width.
struct WorldDebugLineVertex {
    std::array<float, 4> clip_from{};  // segment start, clip space in the target's orientation
    std::array<float, 4> clip_to{};
    std::array<float, 4> color{};
    std::array<float, 2> corner{};  // x: 0 start, 1 end; y: -1 or +1 for the two sides
    std::array<float, 2> padding{};
};
static_assert(sizeof(WorldDebugLineVertex) == 64, "the line pass's vertex stride is 64 bytes");
static_assert(offsetof(WorldDebugLineVertex, corner) == 48);

inline constexpr std::size_t kMaxWorldDebugLineSegments = 16384;

// Six vertices per drawn segment for at most the first kMaxWorldDebugLineSegments segments. world_to_clip is
// column-major; clip_offset is the temporal jitter in clip units (2 x jitter / target size), or zero.
// Segments with a non-finite clip position, wholly behind the near plane or with a clip w not above 0 after
// clipping are skipped.
std::vector<WorldDebugLineVertex> BuildWorldDebugLineVertices(const WorldDebugLineSet& set,
                                                              const std::array<float, 16>& world_to_clip,
                                                              const std::array<float, 2>& clip_offset);

}  // namespace Frelk::Wexor
