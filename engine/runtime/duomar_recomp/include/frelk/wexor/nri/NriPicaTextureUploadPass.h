#pragma once
// Uploads rows of 4-byte texels of one mip level into an image through host-visible staging buffers that
// belong to a frame slot, recording the copy and its two barriers on the slot's wrapped command buffer.
// Each frame-slot parity (slot & 1) has its own list of persistently mapped buffers: the first of the
// staging size asked for at Initialize, and a further one whenever a frame needs more; the next frame on
// that parity keeps only the largest further buffer and starts every buffer empty again.
// Promises: a refused upload returns false with LastUploadedBytes 0, records nothing before its first
// barrier and never moves a buffer's cursor, so its packed bytes are overwritten by the next upload; an
// accepted one leaves the level in `ShaderRead`. Each (image, level) keeps the state the pass left it in;
// an untracked level starts from `Undefined` (its contents are discarded).
// Refuses: every Execute while unavailable ("NRI PICA texture upload is not initialized", "... uploads
// disabled by environment" for WEXOR_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS=0, "... upload arena is empty",
// "... upload device is unavailable", "... upload buffer creation failed", or the context's reason), and a
// description with a zero image, format, size or mip count, a level outside the image, rows outside the
// level or a byte count other than width x rows x 4.
// Only the thread that records frames calls it; a slot's buffers are reused only after its earlier work
// completed.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frelk/wexor/nri/ResourceState.h"

namespace nri {
struct Buffer;
struct CoreInterface;
struct Device;
}  // namespace nri

namespace Frelk::Wexor {

class NriInteropContext;

struct NriPicaTextureUploadDesc {
    std::uint32_t frameSlot = 0;  // its lowest bit selects the staging buffers and the command buffer
    std::uint64_t frameSerial = 0;
    VkImage image = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t width = 0;  // of the level written
    std::uint32_t height = 0;
    std::uint32_t mipLevel = 0;
    std::uint32_t mipCount = 0;          // levels of the image
    const std::uint8_t* data = nullptr;  // rows of 4-byte texels, tightly packed
    std::uint64_t dataSize = 0;
    std::uint32_t firstRow = 0;
    std::uint32_t rowCount = 0;  // 0: `height` rows
};

class NriPicaTextureUploadPass {
public:
    NriPicaTextureUploadPass();
    ~NriPicaTextureUploadPass();
    NriPicaTextureUploadPass(const NriPicaTextureUploadPass&) = delete;
    NriPicaTextureUploadPass& operator=(const NriPicaTextureUploadPass&) = delete;

    bool Initialize(NriInteropContext& context, std::uint64_t stagingBytes);
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const { return reason_; }

    bool Execute(const NriPicaTextureUploadDesc& desc);
    // Forgets the tracked states of every level of the image.
    void DropTexture(VkImage image);
    std::uint64_t LastUploadedBytes() const { return lastUploadedBytes_; }

    // For diagnostics and tests: the capacities of a slot parity's buffers in order, and the state the
    // pass left a level in.
    std::vector<std::uint64_t> StagingCapacities(std::uint32_t frameSlot) const;
    std::optional<ResourceState> TrackedState(VkImage image, std::uint32_t mipLevel) const;

private:
    struct StagingBuffer {
        nri::Buffer* buffer = nullptr;
        std::uint8_t* mapped = nullptr;
        std::uint64_t capacity = 0;  // a multiple of 256
        std::uint64_t used = 0;
    };
    struct FrameUploads {
        std::uint64_t serial = ~std::uint64_t{0};
        std::vector<StagingBuffer> buffers;
    };
    struct Placement {
        StagingBuffer* buffer = nullptr;
        std::uint64_t offset = 0;
        std::uint32_t rowPitch = 0;
        std::uint64_t end = 0;
    };

    bool CreateStagingBuffer(std::uint64_t capacity, StagingBuffer& staging) const;
    void DestroyStagingBuffer(StagingBuffer& staging) const;
    void BeginFrame(FrameUploads& frame, std::uint64_t serial) const;
    std::optional<Placement> Place(FrameUploads& frame, std::uint32_t width, std::uint32_t rows);
    bool Record(const NriPicaTextureUploadDesc& desc, std::uint32_t rows, const Placement& placement);

    NriInteropContext* context_ = nullptr;
    std::map<std::pair<std::uint64_t, std::uint32_t>, ResourceState> trackedStates_;  // by (image, level)
    std::uint64_t stagingBytes_ = 0;
    std::uint32_t rowPitchAlignment_ = 1;
    std::uint32_t offsetAlignment_ = 1;
    std::uint64_t lastUploadedBytes_ = 0;
    std::string reason_;
    const nri::CoreInterface* core_ = nullptr;
    nri::Device* device_ = nullptr;
    std::array<FrameUploads, 2> frames_;
};

}  // namespace Frelk::Wexor
