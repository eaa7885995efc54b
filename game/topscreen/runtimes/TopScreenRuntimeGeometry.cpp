/*
 * Rebuilds vertex positions and texture coordinates in guest memory from the pages' layout values,
 * and resets the gear page's filter words. The work runs in two phases that share one queue of
 * address and word pairs: the first reads and validates while filling the queue, the second writes
 * the queue out. A failed check therefore ends the call with guest memory unchanged. Streams whose
 * binding word is zero are counted and passed over, and the counters reach the caller after the
 * last write succeeds.
 */
#include "game/topscreen/runtimes/TopScreenRuntimeGeometry.h"

#include <bit>
#include <cmath>
#include <utility>
#include <vector>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/memory/NativeA32Memory.h"

namespace WexorNativeGame {
namespace {

// The three words whose stages the gear page samples its textures through.
constexpr std::array<std::uint32_t, 3> kGearTextureStageOwners = {0x0050446C, 0x005044C4, 0x005044C8};
constexpr std::uint32_t kTextureStageSize = 440;
constexpr std::uint32_t kMagnificationFilter = 316;
constexpr std::uint32_t kMinificationFilter = 320;

constexpr std::uint32_t kPositionBlock = 48;  // four vertices of x, y, z
constexpr std::uint32_t kUvBlock = 32;        // four vertices of u, v

using WriteQueue = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct FloatPair {
    float first = 0.0f;
    float second = 0.0f;
};

// Fails for an unmapped word and for NaN or infinity, so a bad layout value stops the rebuild
// before it can reach a vertex. The pair may already be filled when this returns false.
bool ReadFinitePair(NativeA32Memory& memory, std::uint32_t address, FloatPair* pair) {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    if (!memory.Read32(address, &first) || !memory.Read32(address + 4, &second)) {
        return false;
    }
    pair->first = std::bit_cast<float>(first);
    pair->second = std::bit_cast<float>(second);
    return std::isfinite(pair->first) && std::isfinite(pair->second);
}

// Stores the float's bit pattern, so 1.0 is queued as 0x3F800000 and no conversion is left for
// write time.
void Queue(WriteQueue& queue, std::uint32_t address, float value) {
    queue.emplace_back(address, std::bit_cast<std::uint32_t>(value));
}

struct Binding {
    float width = 0.0f;
    float height = 0.0f;
    std::uint32_t positions = 0;
    std::uint32_t uvs = 0;
};

// The quad count stored in the binding must equal the stream's, and both dimensions must be
// positive because QueueQuads divides by them.
bool ReadBinding(NativeA32Memory& memory, std::uint32_t address, const TopScreenRuntimeQuadStream& stream,
                 Binding* binding) {
    // A binding at the top of the address space would wrap into unrelated words.
    if (address > 0xFFFFFFFFu - 24) {
        return false;
    }
    std::uint32_t count = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!memory.Read32(address, &count) || !memory.Read32(address + 4, &width) ||
        !memory.Read32(address + 8, &height) || !memory.Read32(address + 12, &binding->positions) ||
        !memory.Read32(address + 20, &binding->uvs)) {
        return false;
    }
    binding->width = std::bit_cast<float>(width);
    binding->height = std::bit_cast<float>(height);
    // NaN fails both comparisons, infinity the finiteness check.
    if (count != stream.quad_count || !std::isfinite(binding->width) || !std::isfinite(binding->height) ||
        !(binding->width > 0.0f) || !(binding->height > 0.0f)) {
        return false;
    }
    // Both destination ranges must be mapped in full: 37 quads need 1776 bytes of positions and
    // 1184 bytes of uvs.
    return binding->positions != 0 && binding->uvs != 0 &&
           memory.IsMapped(binding->positions, std::size_t{stream.quad_count} * kPositionBlock) &&
           memory.IsMapped(binding->uvs, std::size_t{stream.quad_count} * kUvBlock);
}

// Queues the rebuilt position and uv blocks of every quad of one bound stream.
bool QueueQuads(NativeA32Memory& memory, const TopScreenRuntimeQuadStream& stream, const Binding& binding,
                WriteQueue& queue) {
    const float W = binding.width;
    const float H = binding.height;
    for (std::uint32_t q = 0; q < stream.quad_count; ++q) {
        FloatPair position;
        FloatPair size;
        FloatPair uv;
        FloatPair uvSize;
        // The four source arrays have a stride of 8 bytes, so quad 2 of items_main takes its
        // position from owner + 0x0C0 + 16.
        if (!ReadFinitePair(memory, stream.owner + stream.position_offset + 8 * q, &position) ||
            !ReadFinitePair(memory, stream.owner + stream.size_offset + 8 * q, &size) ||
            !ReadFinitePair(memory, stream.owner + stream.uv_origin_offset + 8 * q, &uv) ||
            !ReadFinitePair(memory, stream.owner + stream.uv_size_offset + 8 * q, &uvSize)) {
            return false;
        }
        const float x = position.first;
        const float y = position.second;
        const float right = x + size.first;
        const float bottom = y + size.second;
        const std::uint32_t P = binding.positions + kPositionBlock * q;
        // Vertices run top-left, top-right, bottom-left, bottom-right at a 12-byte stride. Offsets
        // 8, 20, 32 and 44 hold z and are left out of the queue, which keeps their values.
        Queue(queue, P, x);
        Queue(queue, P + 4, y);
        Queue(queue, P + 12, right);
        Queue(queue, P + 16, y);
        Queue(queue, P + 24, x);
        Queue(queue, P + 28, bottom);
        Queue(queue, P + 36, right);
        Queue(queue, P + 40, bottom);

        const float left = uv.first / W;
        const float uvRight = (uv.first + uvSize.first) / W;
        // V is flipped against the texel rows: with H 256, an origin of 64 and a height of 32, top
        // becomes 0.75 and uvBottom 0.625.
        const float top = (H - uv.second) / H;
        const float uvBottom = (H - (uv.second + uvSize.second)) / H;
        const std::uint32_t T = binding.uvs + kUvBlock * q;
        Queue(queue, T, left);
        Queue(queue, T + 4, top);
        Queue(queue, T + 8, uvRight);
        Queue(queue, T + 12, top);
        Queue(queue, T + 16, left);
        Queue(queue, T + 20, uvBottom);
        Queue(queue, T + 24, uvRight);
        Queue(queue, T + 28, uvBottom);
    }
    return true;
}

// Takes the streams in table order. Two of them share an owner and differ in binding offset, so
// one can be bound while the other is not.
bool QueueStreams(NativeA32Memory& memory, TopScreenRuntimeGeometryApplyStats& stats, WriteQueue& queue,
                  std::string* error) {
    for (const TopScreenRuntimeQuadStream& stream : kTopScreenVerifiedRuntimeQuadStreams) {
        std::uint32_t bindingAddress = 0;
        if (!memory.Read32(stream.owner + stream.binding_offset, &bindingAddress)) {
            return Fail(error, "TopScreen runtime geometry owner is unmapped: " + std::string(stream.name));
        }
        // Not an error: the stream contributes no writes, whereas a non-zero binding that fails
        // its checks aborts the whole call.
        if (bindingAddress == 0) {
            ++stats.unbound_streams;
            continue;
        }
        Binding binding;
        if (!ReadBinding(memory, bindingAddress, stream, &binding)) {
            return Fail(error, "TopScreen runtime geometry binding is incompatible: " + std::string(stream.name));
        }
        if (!QueueQuads(memory, stream, binding, queue)) {
            return Fail(error, "TopScreen runtime geometry source is incompatible: " + std::string(stream.name));
        }
        ++stats.rebound_streams;
        stats.rebound_quads += stream.quad_count;
    }
    return true;
}

// Nearest filtering for the gear page's stages, matching the two texture filter rows of the layout.
bool QueueGearTextureStages(NativeA32Memory& memory, WriteQueue& queue, std::string* error) {
    for (const std::uint32_t owner : kGearTextureStageOwners) {
        std::uint32_t stage = 0;
        if (!memory.Read32(owner, &stage)) {
            return Fail(error, "TopScreen Gear texture-stage owner is unmapped");
        }
        // A zero stage pointer is skipped like an unbound stream, but without a counter.
        if (stage == 0) {
            continue;
        }
        std::uint32_t magnification = 0;
        std::uint32_t minification = 0;
        // The stage must be word-aligned and fully mapped, with a magnification filter of 0 or 1
        // and a minification filter of 0 or 3. Zero is accepted in both, so stages reset by an
        // earlier run pass again.
        if ((stage & 3) != 0 || !memory.IsMapped(stage, kTextureStageSize) ||
            !memory.Read32(stage + kMagnificationFilter, &magnification) ||
            !memory.Read32(stage + kMinificationFilter, &minification) || magnification > 1 ||
            (minification != 0 && minification != 3)) {
            return Fail(error, "TopScreen Gear texture-stage filters are incompatible");
        }
        queue.emplace_back(stage + kMagnificationFilter, 0u);
        queue.emplace_back(stage + kMinificationFilter, 0u);
    }
    return true;
}

}  // namespace

std::span<const TopScreenRuntimeQuadStream> TopScreenVerifiedRuntimeQuadStreams() {
    return kTopScreenVerifiedRuntimeQuadStreams;
}

// Counts into a local copy, so the caller's stats stay untouched on failure; stats may be null.
bool RebindTopScreenVerifiedRuntimeGeometry(NativeA32Memory& memory, TopScreenRuntimeGeometryApplyStats* stats,
                                            std::string* error) {
    TopScreenRuntimeGeometryApplyStats counted;
    counted.streams = static_cast<std::uint32_t>(kTopScreenVerifiedRuntimeQuadStreams.size());
    WriteQueue queue;
    if (!QueueStreams(memory, counted, queue, error) || !QueueGearTextureStages(memory, queue, error)) {
        return false;
    }
    for (const auto& [address, word] : queue) {
        // The word is split low byte first: 0x3F800000 goes out as 00 00 80 3F.
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                                       static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
        if (!memory.WriteHostBytes(address, bytes)) {
            return Fail(error, "TopScreen runtime geometry write failed");
        }
    }
    // Each bound quad adds 16 words and each present gear stage two: with all 236 quads and three
    // stages the total is 3782.
    counted.written_words = static_cast<std::uint32_t>(queue.size());
    if (stats != nullptr) {
        *stats = counted;
    }
    return true;
}

}  // namespace WexorNativeGame
