#pragma once
// The plain records the diffuse GI pass exchanges with its caller on Vulkan: the device it runs on, the
// output images it writes, their states before and after, the barriers one recording made and the pass's
// counters and GPU timings.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>

#include "frelk/wexor/gi/kernels/DiffuseGiPassKernels.h"

namespace Frelk::Renderer::DiffuseGi {

struct PassDevice {
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkPipelineCache pipelineCache = VK_NULL_HANDLE;  // read only while the kernels are created
};

// The caller's output images; a null accessibility image means only J is wanted.
struct PassOutputs {
    VkImage illuminationImage = VK_NULL_HANDLE;
    VkImageView illuminationView = VK_NULL_HANDLE;
    VkFormat illuminationFormat = VK_FORMAT_UNDEFINED;
    std::uint32_t illuminationWidth = 0;
    std::uint32_t illuminationHeight = 0;
    VkImage accessibilityImage = VK_NULL_HANDLE;
    VkImageView accessibilityView = VK_NULL_HANDLE;
    VkFormat accessibilityFormat = VK_FORMAT_UNDEFINED;
    std::uint32_t accessibilityWidth = 0;
    std::uint32_t accessibilityHeight = 0;
};

// One output image's current state: kept by the caller, updated by the recording calls.
struct PassImageState {
    std::uint32_t layout = VK_IMAGE_LAYOUT_UNDEFINED;
    std::uint32_t stage = 0;
    std::uint32_t access = 0;
};

// The states the caller wants the outputs in afterwards. With callerTransitions the pass records no barrier
// on them: the caller has put them into the general layout and moves them on itself.
struct PassOutputAccess {
    std::uint32_t illuminationLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    std::uint32_t illuminationStage = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    std::uint32_t illuminationAccess = VK_ACCESS_SHADER_READ_BIT;
    std::uint32_t accessibilityLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    std::uint32_t accessibilityStage = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    std::uint32_t accessibilityAccess = VK_ACCESS_SHADER_READ_BIT;
    bool callerTransitions = false;
};

// What one recording call recorded; reset at its start.
struct PassBarrierRecord {
    std::uint32_t outputTransitions = 0;      // 2 per output image handled
    std::uint32_t outputBarriers = 0;         // barriers recorded on the output images
    std::uint32_t outputBarriersSkipped = 0;  // release barriers left out: the image was already as wanted
    std::uint32_t passBarriers = 0;           // memory barriers and the placeholder's first transition
    std::uint32_t dispatches = 0;
};

struct PassStats {
    std::uint64_t configures = 0;
    std::uint64_t rebuilds = 0;  // configurations that replaced buffers
    std::uint64_t frames = 0;
    std::uint64_t republishes = 0;
    std::uint64_t clears = 0;
    std::uint64_t failures = 0;                   // failed Configure, Execute, RepublishOutputs and ClearOutputs calls
    std::uint64_t resetFrames = 0;                // frames whose plan had reset reasons
    std::array<std::uint64_t, 8> resetReasons{};  // one per reason bit 1, 2, 4, ..., 128
    std::uint64_t historyResets = 0;
    std::uint64_t screenInvalidations = 0;
    std::uint32_t lastReasons = 0;
    std::uint64_t bytes = 0;           // the 27 buffer sizes
    std::uint64_t allocatedBytes = 0;  // their memory allocations
    std::uint32_t readyKernels = 0;    // 9 when the kernels were ready, else 0
    std::uint32_t variants = 0;        // output variants in use
};

// GPU milliseconds of one measured frame: every reduce level adds into kernel 2, every filter level into 6.
struct PassKernelTimings {
    std::array<double, kPassKernelCount> kernelMs{};
    double totalMs = 0.0;
    std::uint64_t frames = 0;
    bool valid = false;
};

}  // namespace Frelk::Renderer::DiffuseGi
