#pragma once
// Records the GPU side of the console's display transfers and of derived texture copies through NRI on the
// frame slot's command buffer, between images the renderer owns (wrapped for NRI on demand):
//   - Execute: one display transfer, either a whole-image texture copy (raw mode) or the display-transfer
//     compute shader with an optional 2:1 integer average per axis;
//   - ExecuteRegion: one rectangle of a derived texture copy through the raw-copy derive shader, which
//     resamples a captured image by exact rational arithmetic and reproduces the guest format's
//     quantisation.
// Each call declares both images' current states from its description, moves them into the work's states
// and back (four barriers), and takes one descriptor set from a ring of 512 allocated at initialisation:
// half (frame slot & 1) of 256 sets, restarted when a new frame serial arrives for that half, so at most 256
// copies per frame slot and frame.
// Refuses (false, barrier count 0, nothing recorded): while unavailable, on a description the checks reject,
// without the slot's command buffer, when an image cannot be wrapped or lacks its view. An exhausted ring
// refuses after the first barrier batch, leaving the source in `ShaderRead` and the destination in
// `ComputeStorage`, as the tracker then says. Only the thread that records frames calls it.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frelk/wexor/nri/ResourceState.h"

namespace Frelk::Wexor {

class NriInteropContext;

struct NriPicaDisplayCopyDesc {
    std::uint32_t frameSlot = 0;
    std::uint64_t frameSerial = 0;
    VkImage source = VK_NULL_HANDLE;        // render-target colour image
    VkImage destination = VK_NULL_HANDLE;   // display image
    VkFormat format = VK_FORMAT_UNDEFINED;  // of both images
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    std::uint32_t destinationWidth = 0;
    std::uint32_t destinationHeight = 0;
    std::uint32_t sampleCountX = 1;  // source pixels per destination pixel, 1 or 2
    std::uint32_t sampleCountY = 1;
    bool sourceShaderRead = false;        // else the source is in the colour-attachment state
    bool destinationInitialized = false;  // defined contents in the shader-read state
    bool rawCopy = false;
};

struct NriPicaDisplayCopyRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct NriPicaDisplayCopyRegionDesc {
    std::uint32_t frameSlot = 0;
    std::uint64_t frameSerial = 0;
    VkImage source = VK_NULL_HANDLE;  // captured image that is resampled
    VkFormat sourceFormat = VK_FORMAT_UNDEFINED;
    std::uint32_t sourceWidth = 0;
    std::uint32_t sourceHeight = 0;
    VkImage destination = VK_NULL_HANDLE;  // derived texture image
    VkFormat destinationFormat = VK_FORMAT_UNDEFINED;
    std::uint32_t destinationWidth = 0;
    std::uint32_t destinationHeight = 0;
    bool destinationInitialized = false;
    NriPicaDisplayCopyRect rect;     // destination rectangle written by this call
    std::int32_t delta[2] = {0, 0};  // the rectangle's origin inside the capture, in guest pixels
    bool bottomUpRows = false;       // the capture's rows run bottom-up (a render-target attachment)
    std::uint32_t densityX = 1;      // destination texels per guest pixel
    std::uint32_t densityY = 1;
    std::uint32_t sourceNativeWidth = 0;  // the capture's extent in guest pixels
    std::uint32_t sourceNativeHeight = 0;
    std::uint8_t encodedFormat = 0;  // 0 RGBA8, 1 RGB8, 2 RGB565, 3 RGBA5551, 4 RGBA4444
};

// Accepts a region only when its images, formats, extents, densities and native extents are non-zero and
// distinct where they must be, the format code is at most 4, the rectangle lies in the destination, and the
// shader's signed 32-bit arithmetic cannot overflow (numerators and denominators below 2^31).
bool ValidateNriPicaDisplayCopyRegionDesc(const NriPicaDisplayCopyRegionDesc& desc);

// The raw-copy derive compute shader ("wexor_pica_texture_copy_derive.comp"), 8x8 groups. Bindings of set
// 0: 0 `SourceImage`, 1 the rgba8 `DestinationImage`, 2 `SourceSampler`; push constants `Derive` (`Rect`,
// `Delta`, `Layout`, `Extent`, four 16-byte vectors).
std::string BuildPicaRawCopyDeriveComputeShader();

class NriPicaDisplayCopyPass {
public:
    static constexpr std::uint32_t kDescriptorSetCount = 512;
    static constexpr std::uint32_t kSetsPerHalf = kDescriptorSetCount / 2;

    NriPicaDisplayCopyPass();
    ~NriPicaDisplayCopyPass();
    NriPicaDisplayCopyPass(const NriPicaDisplayCopyPass&) = delete;
    NriPicaDisplayCopyPass& operator=(const NriPicaDisplayCopyPass&) = delete;

    bool Initialize(NriInteropContext& context);
    void Shutdown();
    bool Available() const;
    const std::string& UnavailableReason() const;

    bool Execute(const NriPicaDisplayCopyDesc& desc);
    bool ExecuteRegion(const NriPicaDisplayCopyRegionDesc& desc);
    // Must be called before an image handle is destroyed, so a later image with that handle starts
    // untracked.
    void DropTexture(VkImage image);
    std::uint32_t LastBarrierCount() const;

    // The state the pass last recorded for an image, if it tracks it.
    std::optional<ResourceState> TrackedState(VkImage image) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
