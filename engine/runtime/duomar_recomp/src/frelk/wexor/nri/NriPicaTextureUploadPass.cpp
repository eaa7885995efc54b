/*
 * Uploads rows of four-byte texels from CPU memory into one mip level of a Vulkan image. Execute
 * checks the request, finds room in a mapped staging buffer, packs the rows there and publishes
 * them; Record then writes a barrier, the copy and a second barrier into the frame's command
 * buffer. Two frame slots each own a list of staging buffers, filled front to back and reused when
 * the frame serial changes. The last known state of each uploaded image and mip level is kept
 * between calls, so that the next barrier starts from the right one.
 */
#include "frelk/wexor/nri/NriPicaTextureUploadPass.h"

#include <algorithm>
#include <limits>
#include <span>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/nri/NriPicaSwitch.h"
#include "frelk/wexor/nri/PicaNriTextureUpload.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

namespace {

constexpr const char* kNotInitialized = "NRI PICA texture upload is not initialized";
constexpr const char* kBufferCreationFailed = "NRI PICA texture upload buffer creation failed";
constexpr std::uint64_t kBufferGranularity = 256;
// Leaves headroom for RoundUp, which adds 255 before dividing and would wrap around for larger
// values.
constexpr std::uint64_t kLargestBuffer = std::numeric_limits<std::uint64_t>::max() - kBufferGranularity;
constexpr std::uint32_t kTexelBytes = 4;

std::uint64_t RoundDown(std::uint64_t value) {
    return value / kBufferGranularity * kBufferGranularity;
}

// The caller keeps the value at or below kLargestBuffer.
std::uint64_t RoundUp(std::uint64_t value) {
    // Exact multiples stay put: 256 becomes 511 and rounds down to 256, while 257 becomes 512.
    return RoundDown(value + kBufferGranularity - 1);
}

std::uint64_t Id(VkImage image) {
    return reinterpret_cast<std::uint64_t>(image);
}

std::uint32_t RowsOf(const NriPicaTextureUploadDesc& desc) {
    // A row count of 0 stands for the full height, so Valid accepts it only together with a first
    // row of 0. With height 64 and first row 16, 48 rows remain and the implied 64 are refused.
    return desc.rowCount != 0 ? desc.rowCount : desc.height;
}

bool Valid(const NriPicaTextureUploadDesc& desc) {
    // Checking firstRow against height here keeps the subtraction below from wrapping. A first row
    // equal to the height passes this test but fails the next, as no rows remain.
    if (desc.image == VK_NULL_HANDLE || desc.format == VK_FORMAT_UNDEFINED || desc.width == 0 || desc.height == 0 ||
        desc.mipCount == 0 || desc.mipLevel >= desc.mipCount || desc.firstRow > desc.height || desc.data == nullptr) {
        return false;
    }
    const std::uint32_t rows = RowsOf(desc);
    if (rows > desc.height - desc.firstRow) {
        return false;
    }
    const std::uint64_t texels = std::uint64_t{desc.width} * rows;  // below 2^64: both factors below 2^32
    // The bound of 2^62 texels keeps the multiplication by four within 64 bits. The data must be
    // tightly packed and of the exact size: 16 by 8 texels need 512 bytes, no more and no less.
    return texels < (std::uint64_t{1} << 62) && desc.dataSize == texels * kTexelBytes;
}

// The size of the whole image from one level's size, or nothing when it does not fit 32 bits (the level
// number comes from the caller and a shift by 32 or more would be undefined).
std::optional<std::uint32_t> BaseExtent(std::uint32_t levelExtent, std::uint32_t level) {
    if (level == 0) {
        return levelExtent;
    }
    // Refuses any extent whose top bits the shift would push out. At level 1 an extent of
    // 0x80000000 has its highest bit set and gives nothing, while 64 at level 3 gives 512. Level 0
    // has returned already, so the right shift stays between 1 and 31.
    if (level >= 32 || (levelExtent >> (32 - level)) != 0) {
        return std::nullopt;
    }
    return levelExtent << level;
}

}  // namespace

NriPicaTextureUploadPass::NriPicaTextureUploadPass() : reason_(kNotInitialized) {}

NriPicaTextureUploadPass::~NriPicaTextureUploadPass() {
    Shutdown();
}

bool NriPicaTextureUploadPass::Initialize(NriInteropContext& context, std::uint64_t stagingBytes) {
    Shutdown();
    // Both are stored ahead of the checks. After a failed Initialize they stay set, but the
    // non-empty reason keeps Available false.
    context_ = &context;
    stagingBytes_ = stagingBytes;
    if (NriPicaSwitchedOff("WEXOR_GRAPHICS_NRI_PICA_TEXTURE_UPLOADS")) {
        reason_ = "NRI PICA texture uploads disabled by environment";
        return false;
    }
    if (!context.Available()) {
        reason_ = context.UnavailableReason();
        return false;
    }
    if (stagingBytes == 0) {
        reason_ = "NRI PICA texture upload arena is empty";
        return false;
    }
    core_ = NriInteropAccess::Core(context);
    device_ = NriInteropAccess::Device(context);
    if (core_ == nullptr || device_ == nullptr) {
        reason_ = "NRI PICA texture upload device is unavailable";
        return false;
    }
    const nri::DeviceDesc& deviceDesc = core_->GetDeviceDesc(*device_);
    // A reported alignment of 0 becomes 1, which puts no constraint on the placement.
    rowPitchAlignment_ = std::max(deviceDesc.uploadBufferTextureRowAlignment, 1u);
    offsetAlignment_ = std::max(deviceDesc.uploadBufferTextureSliceAlignment, 1u);
    for (FrameUploads& frame : frames_) {
        StagingBuffer staging;
        // The size is compared with the limit before RoundUp runs, because RoundUp relies on it.
        if (stagingBytes > kLargestBuffer || !CreateStagingBuffer(RoundUp(stagingBytes), staging)) {
            // Frees the buffer that the other slot may already have. The reason is written
            // afterwards, since Shutdown replaces it.
            Shutdown();
            reason_ = kBufferCreationFailed;
            return false;
        }
        frame.buffers.push_back(staging);
    }
    reason_.clear();
    return true;
}

void NriPicaTextureUploadPass::Shutdown() {
    trackedStates_.clear();
    // Buffers are released through core_, so this must come before the pointers are cleared. A
    // null core_ means that Initialize stopped before making any buffer. The GPU has to be done
    // with the buffers by now, as nothing here waits for it.
    if (core_ != nullptr) {
        for (FrameUploads& frame : frames_) {
            for (StagingBuffer& staging : frame.buffers) {
                DestroyStagingBuffer(staging);
            }
        }
    }
    context_ = nullptr;
    stagingBytes_ = 0;
    rowPitchAlignment_ = 1;
    offsetAlignment_ = 1;
    lastUploadedBytes_ = 0;
    reason_ = kNotInitialized;
    core_ = nullptr;
    device_ = nullptr;
    frames_ = {};
}

bool NriPicaTextureUploadPass::Available() const {
    if (!reason_.empty() || context_ == nullptr || core_ == nullptr || device_ == nullptr || !context_->Available()) {
        return false;
    }
    // Each slot needs its first buffer, which Initialize creates and BeginFrame never drops.
    return std::all_of(frames_.begin(), frames_.end(), [](const FrameUploads& frame) {
        return !frame.buffers.empty() && frame.buffers.front().buffer != nullptr;
    });
}

// On success the buffer passes to the caller, which puts it in a slot's list; DestroyStagingBuffer
// is what later unmaps and frees it. On failure staging stays empty and nothing is left allocated.
bool NriPicaTextureUploadPass::CreateStagingBuffer(std::uint64_t capacity, StagingBuffer& staging) const {
    staging = {};
    nri::Buffer* buffer = nullptr;
    if (core_->CreateCommittedBuffer(*device_, nri::MemoryLocation::HOST_UPLOAD, {capacity, 0, nri::BufferUsage::NONE},
                                     buffer) != nri::Result::SUCCESS ||
        buffer == nullptr) {
        return false;
    }
    // Mapped once for the buffer's life: host memory of the render interface stays mapped.
    void* mapped = core_->MapBuffer(*buffer, 0, capacity);
    if (mapped == nullptr) {
        core_->DestroyBuffer(buffer);
        return false;
    }
    staging = {buffer, static_cast<std::uint8_t*>(mapped), capacity, 0};
    return true;
}

void NriPicaTextureUploadPass::DestroyStagingBuffer(StagingBuffer& staging) const {
    if (staging.buffer != nullptr) {
        core_->UnmapBuffer(*staging.buffer);
        core_->DestroyBuffer(staging.buffer);
    }
    staging = {};
}

// Keeps the slot's first buffer and its largest further one (the earliest of equals), both empty again.
void NriPicaTextureUploadPass::BeginFrame(FrameUploads& frame, std::uint64_t serial) const {
    frame.serial = serial;
    std::vector<StagingBuffer>& buffers = frame.buffers;
    if (buffers.size() > 2) {
        auto largest = buffers.begin() + 1;
        for (auto it = largest + 1; it != buffers.end(); ++it) {
            if (it->capacity > largest->capacity) {
                largest = it;
            }
        }
        // With capacities 4096, 8192, 16384 and 16384, the first 16384 moves to index 1 and the
        // other two later buffers are destroyed. A burst of uploads thus does not hold all of its
        // memory into later frames, yet one grown buffer is there for the next burst.
        std::iter_swap(buffers.begin() + 1, largest);
        for (auto it = buffers.begin() + 2; it != buffers.end(); ++it) {
            DestroyStagingBuffer(*it);
        }
        buffers.resize(2);
    }
    for (StagingBuffer& staging : buffers) {
        staging.used = 0;
    }
}

// Takes the first buffer with enough room after its used part, and adds a new buffer when none
// has. The used mark is left alone here; Execute moves it.
auto NriPicaTextureUploadPass::Place(FrameUploads& frame, std::uint32_t width, std::uint32_t rows)
    -> std::optional<Placement> {
    const auto plan = [&](std::uint64_t cursor, std::uint64_t capacity) {
        return PlanPicaNriTextureUpload(cursor, capacity, width, rows, kTexelBytes, rowPitchAlignment_,
                                        offsetAlignment_);
    };
    for (StagingBuffer& staging : frame.buffers) {
        if (const auto layout = plan(staging.used, staging.capacity)) {
            return Placement{&staging, layout->offset, layout->rowPitch, layout->end};
        }
    }
    // Planning from offset 0 with unlimited capacity tells how large an empty buffer must be for
    // this upload.
    const auto needed = plan(0, std::numeric_limits<std::uint64_t>::max());
    if (!needed || needed->end > kLargestBuffer) {
        return std::nullopt;
    }
    StagingBuffer grown;
    // A grown buffer is never smaller than the configured arena size, so later small uploads can
    // share it. If the arena is 1024 bytes and the upload ends at 3000, the new buffer gets 3072.
    if (!CreateStagingBuffer(RoundUp(std::max(stagingBytes_, needed->end)), grown)) {
        return std::nullopt;
    }
    frame.buffers.push_back(grown);
    // The returned placement points into the vector, so it holds only until the list next grows or
    // BeginFrame trims it. Execute uses it up within the same call.
    StagingBuffer& staging = frame.buffers.back();
    const auto layout = plan(staging.used, staging.capacity);
    if (!layout) {
        return std::nullopt;
    }
    return Placement{&staging, layout->offset, layout->rowPitch, layout->end};
}

bool NriPicaTextureUploadPass::Execute(const NriPicaTextureUploadDesc& desc) {
    lastUploadedBytes_ = 0;
    // The render interface's regions hold 16-bit sizes and the wrapped image is 32 bits wide: a level
    // beyond either is refused before any staging is placed.
    constexpr std::uint32_t kRegionLimit = std::numeric_limits<std::uint16_t>::max();
    if (!Available() || !Valid(desc) || desc.width > kRegionLimit || desc.height > kRegionLimit ||
        !BaseExtent(desc.width, desc.mipLevel) || !BaseExtent(desc.height, desc.mipLevel)) {
        return false;
    }
    const std::uint32_t rows = RowsOf(desc);
    // Only the lowest bit of the slot counts, here and in Record, so slots 0 and 2 share staging
    // buffers and a command buffer.
    FrameUploads& frame = frames_[desc.frameSlot & 1u];
    // Any different serial, higher or lower, starts the slot anew: its buffers are filled again
    // from offset 0 and some may be freed. The caller must therefore have waited for the GPU to
    // finish the slot's earlier uploads before passing a new serial.
    if (frame.serial != desc.frameSerial) {
        BeginFrame(frame, desc.frameSerial);
    }
    const std::optional<Placement> placement = Place(frame, desc.width, rows);
    if (!placement) {
        return false;
    }
    StagingBuffer& staging = *placement->buffer;
    const PicaNriTextureUploadLayout layout{placement->offset, placement->rowPitch,
                                            static_cast<std::uint32_t>(placement->end - placement->offset),
                                            placement->end};
    if (!PackPicaNriTextureUpload({desc.data, static_cast<std::size_t>(desc.dataSize)}, desc.width, rows, kTexelBytes,
                                  layout, {staging.mapped, static_cast<std::size_t>(staging.capacity)})) {
        return false;
    }
    // Publishes the written range (whole 256-byte blocks) for the device.
    const std::uint64_t publishStart = RoundDown(placement->offset);
    // An upload from offset 700 to 1500 publishes 512 to 1536. The cap keeps the range inside the
    // buffer.
    const std::uint64_t publishEnd = std::min(RoundUp(placement->end), staging.capacity);
    // The returned pointer serves only as a success check; the texels were written through the
    // mapping made when the buffer was created.
    if (core_->MapBuffer(*staging.buffer, publishStart, publishEnd - publishStart) != nullptr) {
        core_->UnmapBuffer(*staging.buffer);
    }
    if (!Record(desc, rows, *placement)) {
        return false;
    }
    // The used mark and the byte count change only after Record has succeeded; on failure
    // lastUploadedBytes_ stays at 0.
    staging.used = placement->end;
    lastUploadedBytes_ = desc.dataSize;
    return true;
}

bool NriPicaTextureUploadPass::Record(const NriPicaTextureUploadDesc& desc, std::uint32_t rows,
                                      const Placement& placement) {
    NriInteropContext& context = *context_;
    nri::CommandBuffer* commandBuffer = NriInteropAccess::CommandBuffer(context, desc.frameSlot & 1u);
    const std::optional<std::uint32_t> baseWidth = BaseExtent(desc.width, desc.mipLevel);
    const std::optional<std::uint32_t> baseHeight = BaseExtent(desc.height, desc.mipLevel);
    if (commandBuffer == nullptr || !baseWidth || !baseHeight) {
        return false;
    }
    // The image is wrapped with the size of its mip 0, not that of the uploaded level: 64 by 32 at
    // level 2 is wrapped as 256 by 128.
    if (!context.WrapTexture(desc.image, desc.format, VK_IMAGE_TYPE_2D,
                             VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, *baseWidth, *baseHeight,
                             desc.mipCount, 1, VK_SAMPLE_COUNT_1_BIT)) {
        return false;
    }
    const nri::Texture* texture = NriInteropAccess::Texture(context, desc.image);
    if (texture == nullptr) {
        return false;
    }
    const std::uint32_t slot = desc.frameSlot & 1u;
    const std::pair<std::uint64_t, std::uint32_t> key{Id(desc.image), desc.mipLevel};
    const auto tracked = trackedStates_.find(key);
    // A level with no entry starts from a default ResourceState, so the first barrier carries no
    // knowledge of earlier use outside this pass.
    const ResourceState before = tracked != trackedStates_.end() ? tracked->second : ResourceState{};
    const ResourceTransition toCopy{key.first, before, {ResourceAccess::CopyDestination, 0}};
    if (!NriInteropAccess::CmdTextureBarrier(context, slot, desc.image, toCopy, desc.mipLevel, 1)) {
        return false;
    }
    // The entry is made only once the first barrier is recorded, and is updated step by step. If a
    // later step fails, the map still matches the last barrier in the command buffer.
    ResourceState& state = trackedStates_[key];
    state = toCopy.after;

    nri::TextureRegionDesc region;
    region.x = 0;
    // The casts to 16 bits lose nothing: Execute limits width and height to 65535, Valid keeps the
    // rows within the height, and BaseExtent refuses levels of 32 and above.
    region.y = static_cast<std::uint16_t>(desc.firstRow);
    region.z = 0;
    region.width = static_cast<std::uint16_t>(desc.width);
    region.height = static_cast<std::uint16_t>(rows);
    region.depth = 1;
    region.mipOffset = static_cast<std::uint16_t>(desc.mipLevel);
    region.layerOffset = 0;
    const nri::TextureDataLayoutDesc source{placement.offset, placement.rowPitch, placement.rowPitch * rows};
    core_->CmdUploadBufferToTexture(*commandBuffer, *texture, region, *placement.buffer->buffer, source);

    // Leaves the level readable by shaders, which is also the state that the next upload to it
    // starts from.
    const ResourceTransition toRead{key.first, state, {ResourceAccess::ShaderRead, 0}};
    if (!NriInteropAccess::CmdTextureBarrier(context, slot, desc.image, toRead, desc.mipLevel, 1)) {
        return false;
    }
    state = toRead.after;
    return true;
}

// Forgets every level of one image. This is needed before a destroyed image's handle can come back
// for a new one, which would otherwise inherit the old states and get wrong barriers.
void NriPicaTextureUploadPass::DropTexture(VkImage image) {
    if (image == VK_NULL_HANDLE) {
        return;
    }
    // The map is ordered by image first and mip level second, so the levels of one image lie side
    // by side between these two keys.
    const auto first = trackedStates_.lower_bound({Id(image), 0});
    const auto last = trackedStates_.upper_bound({Id(image), std::numeric_limits<std::uint32_t>::max()});
    trackedStates_.erase(first, last);
}

std::vector<std::uint64_t> NriPicaTextureUploadPass::StagingCapacities(std::uint32_t frameSlot) const {
    std::vector<std::uint64_t> capacities;
    for (const StagingBuffer& staging : frames_[frameSlot & 1u].buffers) {
        capacities.push_back(staging.capacity);
    }
    return capacities;
}

// An empty result means that no barrier has been recorded for this level since the last Shutdown
// or DropTexture.
std::optional<ResourceState> NriPicaTextureUploadPass::TrackedState(VkImage image, std::uint32_t mipLevel) const {
    const auto found = trackedStates_.find({Id(image), mipLevel});
    if (found == trackedStates_.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace Frelk::Wexor
