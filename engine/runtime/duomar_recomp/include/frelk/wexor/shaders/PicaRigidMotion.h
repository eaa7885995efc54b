#pragma once
// Motion of rigid objects, estimated from one point: the clip position of the object's origin decoded from
// a draw's vertex uniforms (the common vertex-uniform layout: boolean bits at byte 0, float uniforms f[0..95]
// from byte 80; projection rows f[0..3], view rows f[4..6], model rows f[20..22]), a per-draw tracker that
// turns consecutive frames' origins into a screen motion, and a fragment variant that writes the rigid
// motion guide (location 3) from the push-constant motion or from the two clip positions of the temporal
// vertex variant. Every read of the uniform bytes is bounded by the span; non-finite values give false.
// The decoder and the builder are pure; the tracker is not synchronised and has one owner.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Frelk::Wexor {

inline constexpr std::uint64_t kPicaRigidMotionKeyTag = 0x52494749444d4f55;  // "RIGIDMOU"

// The origin's clip position (x, y flipped when `flip_y`, z negated, w) into `clip`; false when the bytes
// do not hold f[0..22], the draw is skinned (boolean bit 2), a matrix entry is not finite, or the origin
// lies on the camera plane.
bool DecodeCommonRigidOriginClip(std::span<const std::byte> uniform_bytes, bool flip_y, std::array<float, 4>& clip);

class PicaRigidMotionTracker {
public:
    struct Record {
        std::uint64_t frame = 0;
        std::array<float, 2> position{};  // screen position, 0..1 inside the view
        bool valid = false;
    };
    struct Motion {
        std::array<float, 2> motion{};  // last frame's position minus this frame's
        bool valid = false;
    };

    // Records this frame's origin of `draw_key`; the motion is valid when the draw was tracked, validly, in
    // the frame right before and moved by at most the screen's extent on each axis.
    Motion Track(std::uint64_t draw_key, std::uint64_t frame, const std::array<float, 4>& clip,
                 const std::array<float, 2>& offset);
    void Reset();
    void PruneBeforeFrame(std::uint64_t frame);
    std::size_t Size() const { return records_.size(); }

private:
    std::unordered_map<std::uint64_t, Record> records_;
};

struct PicaRigidMotionShaderVariant {
    std::string source;  // empty when not applied
    std::uint64_t key = 0;
    bool applied = false;
};

PicaRigidMotionShaderVariant BuildPicaRigidMotionShaderVariant(std::string_view source, std::uint64_t source_key);

}  // namespace Frelk::Wexor
