#pragma once
// Phase 7 of a native PICA draw, kept by the draw recorder: the draw's geometry resolved through the
// registry and placed for the GPU, the index range checked against the vertex data, the UV seams of its PBR
// material resolved and reported, the uniform ranges copied into the frame slot's uniform arena (a surface
// lighting, vertex or fragment block equal to the slot's last one of its kind shared), and, for a draw
// recorded with plain Vulkan commands, the draw's descriptor set written in one update.
//
// The part works on the recorder's geometry entries (whose seam caches keep persistent geometry's seams),
// the surface lighting block each slot last received and the draw path's counters; the vertex, previous
// vertex and fragment blocks each slot last received are its own, so that a draw whose blocks equal them
// reads the earlier ranges instead of copying the same bytes again, and so is the outcome of the last write
// that copied nothing, which a draw repeating its blocks takes without searching. What belongs to the
// frame, the registry, the uniform arena's growth, the frame slot's descriptor sets and the fallback texture
// it asks of the backend through NativePicaDrawGeometryHost. Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "frelk/backends/vulkan/draw/NativePicaDrawGeometrySources.h"
#include "frelk/backends/vulkan/draw/NativePicaDrawUniformLayout.h"
#include "frelk/interfaces/PicaUniformBlockKey.h"
#include "frelk/wexor/scene/PicaGeometryRegistry.h"

namespace Frelk::RendererDuomar {
struct PicaDrawView;
}  // namespace Frelk::RendererDuomar

namespace Frelk {

namespace Wexor {
class NriPicaPipelineBridge;
struct GraphicsSettings;
}  // namespace Wexor

struct BufferAllocation;
struct NativePicaDrawContext;
struct NativePicaDrawCpuPhases;
struct NativePicaDrawSubmissionCounts;
struct NativePicaGeometryCacheEntry;
struct NativePicaGeometryPlacement;
struct SharedSurfaceLightingRange;
struct TextureRecord;

// The frame the phase works in: the device, the frame slot and number, the replacement generation a
// material's seams are reported for, the uniform alignment, the current slot's uniform arena with the bytes
// the frame used of it, whether the directional shadow lighting pass casts this frame (its casters read
// the packed geometry), and whether the device has geometry shaders (primitive ids for the seams).
struct NativePicaDrawGeometryFrame {
    VkDevice device = VK_NULL_HANDLE;
    std::uint32_t frameSlot = 0;
    std::uint32_t frameNumber = 0;
    std::uint64_t texturePackGeneration = 0;
    VkDeviceSize uniformAlignment = 16;
    BufferAllocation* uniformArena = nullptr;
    std::uint64_t* uniformBytesUsed = nullptr;
    bool directionalCasterPass = false;
    bool geometryShaders = false;
};

// What the phase asks of the renderer around it. The backend implements it.
class NativePicaDrawGeometryHost {
public:
    virtual ~NativePicaDrawGeometryHost() = default;
    virtual NativePicaDrawGeometryFrame DrawGeometryFrame() = 0;
    // The draw's geometry from the registry (geometries it evicts are retired on the way), and where it is
    // placed for the GPU in the current frame.
    virtual Wexor::PicaGeometryResolveResult ResolveNativePicaGeometry(const RendererDuomar::PicaDrawView& draw,
                                                                       const NativePicaDrawGeometrySources& sources,
                                                                       bool repackForNri) = 0;
    virtual NativePicaGeometryPlacement PlaceNativePicaGeometry(const Wexor::PicaGeometryResolveResult& result,
                                                                NativePicaDrawCpuPhases* timings) = 0;
    // The directional-shadow receiver binding, built once the geometry is placed (the lighting phase's).
    virtual void BuildNativePicaDrawShadowReceiverBinding(NativePicaDrawContext& context) = 0;
    // Grows the current slot's uniform arena so that `bytes` more fit at `alignment`.
    virtual void EnsureFrameUniformCapacity(VkDeviceSize bytes, VkDeviceSize alignment) = 0;
    // A draw set of the current frame slot, and the texture an unbound unit samples.
    virtual VkDescriptorSet AllocateNativePicaDescriptorSet() = 0;
    virtual const TextureRecord& FallbackTexture() const = 0;
};

class NativePicaDrawGeometryPhase {
public:
    // The recorder's geometry cache (whose entries keep the seam caches), the surface lighting block each
    // frame slot last received and the draw path's counters; all outlive the part.
    NativePicaDrawGeometryPhase(std::unordered_map<std::uint64_t, NativePicaGeometryCacheEntry>& geometryCache,
                                std::array<SharedSurfaceLightingRange, 2>& sharedSurfaceLighting,
                                NativePicaDrawSubmissionCounts& counts)
        : geometryCache_(geometryCache), sharedSurfaceLighting_(sharedSurfaceLighting), counts_(counts) {}
    NativePicaDrawGeometryPhase(const NativePicaDrawGeometryPhase&) = delete;
    NativePicaDrawGeometryPhase& operator=(const NativePicaDrawGeometryPhase&) = delete;

    // What the frame, geometry and descriptor sets are asked of, the bridge that tells whether a draw can
    // be NRI-owned and the settings the effect block is made from; all outlive the part. Every call needs
    // them.
    void Attach(NativePicaDrawGeometryHost& host, const Wexor::NriPicaPipelineBridge& pipelineBridge,
                const Wexor::GraphicsSettings& settings) {
        host_ = &host;
        pipelineBridge_ = &pipelineBridge;
        settings_ = &settings;
    }

    // The phase: the geometry resolved and placed, the receiver binding built over it, the uniforms
    // written. Raises PicaGuestStateRefusal for a geometry the guest laid out beyond the binding limits, the
    // registry cannot prepare, or whose indices reach past the vertex data.
    void PlaceNativePicaDrawGeometry(NativePicaDrawContext& context);
    // Copies the draw's uniform blocks into the slot's arena (padded with zeros to what the shaders declare)
    // and records their ranges; throws when the arena is exhausted or the program reads a PBR block the draw
    // lacks.
    void WriteNativePicaDrawUniforms(NativePicaDrawContext& context);
    // Writes the descriptor set of a draw recorded with plain Vulkan commands (the pass opens first).
    void WriteNativePicaDrawDescriptors(NativePicaDrawContext& context);

private:
    struct UniformWrite;
    void ResolveNativePicaDrawGeometry(NativePicaDrawContext& context, const NativePicaDrawGeometryFrame& frame);
    // The uniform write in a frame the caller already asked of the host.
    void WriteNativePicaDrawUniforms(NativePicaDrawContext& context, const NativePicaDrawGeometryFrame& frame);
    // The seam path of a draw whose PBR material wants UV seams, and the seam status its material's
    // override is reported with.
    void ResolveNativePicaDrawSeams(NativePicaDrawContext& context, const NativePicaDrawGeometrySources& sources);
    void ReportNativePicaDrawSeams(const NativePicaDrawContext& context, const NativePicaDrawGeometryFrame& frame);
    // The steps of the uniform write: the sizes of the blocks the draw's program reads, the ranges laid out
    // with the blocks the arena already holds shared, and the copies into the arena.
    void SizeNativePicaDrawUniforms(const NativePicaDrawContext& context, UniformWrite& write) const;
    // False when the write took the last write's ranges (see LastLayout): it has nothing to copy.
    bool LayOutNativePicaDrawUniformRanges(const NativePicaDrawContext& context, UniformWrite& write);
    void CopyNativePicaDrawUniforms(NativePicaDrawContext& context, UniformWrite& write);

    // A vertex, previous vertex or fragment block the slot's arena received: the arena (its buffer and
    // mapping), the frame, its range and the bytes copied there, zeros following up to the range's size.
    // The bytes are kept here because the arena's memory may be slow to read back; the key the producer
    // gave them (see PicaUniformBlockKey) spares comparing them again with a block of the same key.
    struct WrittenBlock {
        VkBuffer buffer = VK_NULL_HANDLE;
        const void* mapped = nullptr;
        std::uint32_t frameNumber = 0;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::vector<std::uint8_t> bytes;
        RendererDuomar::PicaUniformBlockKey key;
    };
    static constexpr std::size_t kWrittenBlockKinds = 3;  // vertex, previous vertex, fragment
    // What the steps of one uniform write hand on: the frame, the previous vertex block (the current one
    // without history), the sizes of the blocks the program reads, their ranges, whether the surface lighting
    // block is the slot's last one, and which of the vertex, previous vertex and fragment blocks read a range
    // the arena already holds. The spans are the draw's, left behind when its write ends.
    struct UniformWrite {
        NativePicaDrawGeometryFrame frame;
        std::span<const std::uint8_t> previous;
        // The vertex, previous vertex and fragment blocks' bytes, by written-block kind.
        std::array<std::span<const std::uint8_t>, kWrittenBlockKinds> reusableBytes{};
        // Their keys: the view's, and none for a previous block the history supplied.
        std::array<RendererDuomar::PicaUniformBlockKey, kWrittenBlockKinds> reusableKeys{};
        NativePicaDrawUniformSizes sizes{};
        NativePicaDrawUniformRanges ranges{};
        bool lightingShared = false;
        bool seamData = false;
        std::array<bool, kWrittenBlockKinds> reused{};
    };
    // The block of the slot's arena already holding `bytes` padded to `size` this frame, among those of the
    // kinds `kind` shares its contents with (the two vertex kinds, or the fragment kind); null when none does.
    // Bytes of a block whose key vouches for the same bytes as `key` are not compared again.
    const WrittenBlock* FindWrittenBlock(const UniformWrite& write, std::size_t kind,
                                         std::span<const std::uint8_t> bytes, std::uint64_t size,
                                         const RendererDuomar::PicaUniformBlockKey& key) const;
    // Whether the block lies in the slot's current arena and frame with the range size and byte count asked
    // for, so that only its bytes remain to be compared.
    static bool WrittenBlockFits(const WrittenBlock& block, const UniformWrite& write,
                                 std::span<const std::uint8_t> bytes, std::uint64_t size);
    // The previous vertex block's answer when it reads the very bytes of the vertex block and the slot's two
    // vertex blocks hold equal bytes: each candidate then compares as it did for the vertex block, so its
    // search is decided by the vertex block's answer `vertexFound` without comparing the bytes again.
    const WrittenBlock* FindWrittenPreviousLikeVertex(const UniformWrite& write, const WrittenBlock* vertexFound) const;

    std::unordered_map<std::uint64_t, NativePicaGeometryCacheEntry>& geometryCache_;
    std::array<SharedSurfaceLightingRange, 2>& sharedSurfaceLighting_;
    NativePicaDrawSubmissionCounts& counts_;
    std::array<std::array<WrittenBlock, kWrittenBlockKinds>, 2> writtenBlocks_{};
    // The last write, when it copied nothing: its vertex, previous vertex and fragment blocks all read
    // ranges the slot's arena held, and it had no other block. Nothing the searches read has changed since
    // (only a copy changes the slot's blocks), so a write in the same frame, slot and arena, without other
    // blocks, whose three keys vouch for the bytes the last write's keys vouched for, finds the same blocks:
    // it takes the ranges without searching, and copies nothing either. Where the arena's use stands does
    // not matter to a write that copies nothing. A write that searches drops the record first, so that one
    // which throws leaves none behind.
    struct LastLayout {
        bool held = false;
        std::uint32_t frameSlot = 0;
        std::uint32_t frameNumber = 0;
        VkDeviceSize alignment = 0;
        VkBuffer buffer = VK_NULL_HANDLE;
        const void* mapped = nullptr;
        std::uint64_t bytes = 0;  // what the capacity was ensured for
        // The three blocks' keys, by written-block kind, and the write's ranges (the write had no other
        // block, so the others are absent).
        std::array<RendererDuomar::PicaUniformBlockKey, kWrittenBlockKinds> keys{};
        NativePicaDrawUniformRanges ranges{};
    };
    // Whether `write`, sized, may take the last layout (before the capacity is ensured).
    bool RepeatsLastLayout(const UniformWrite& write) const;
    LastLayout lastLayout_;
    // Per slot: its vertex and previous vertex blocks hold equal bytes (both were copied by one draw from
    // the same bytes, and neither was copied since).
    std::array<bool, 2> vertexBlocksEqual_{};
    // The draw's vertex sources as the registry takes them, described again for every draw: kept here so
    // that a draw does not build and clear a fresh record of every binding and attribute first, and a draw
    // reading the attributes of the draw before it finds their entries written.
    NativePicaDrawGeometrySources sources_;
    // The record the steps of every uniform write hand on, kept here so that a draw does not zero a fresh
    // one first (see WriteNativePicaDrawUniforms).
    UniformWrite uniformWrite_;
    NativePicaDrawGeometryHost* host_ = nullptr;
    const Wexor::NriPicaPipelineBridge* pipelineBridge_ = nullptr;
    const Wexor::GraphicsSettings* settings_ = nullptr;
};

}  // namespace Frelk
