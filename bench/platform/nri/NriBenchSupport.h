#pragma once
// What the render interface benchmarks share: ending the run with a message, GLSL compiled to SPIR-V
// with shaderc (a compile error ends the run), and a Vulkan 1.2 device with synchronization2, dynamic
// rendering and one recording command buffer.
#include <shaderc/shaderc.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nri_bench {

[[noreturn]] void Fail(const std::string& what);

std::vector<std::uint32_t> CompileGlsl(const char* source, shaderc_shader_kind kind, const char* name,
                                       shaderc_env_version environment);

// The first Vulkan device, with synchronization2 and dynamic rendering, queue family 0 and a command buffer
// in the recording state. Command buffers are never submitted: Recorded() restarts it every 1024 recordings so that it
// does not grow without bound.
struct RecordingDevice {
    VkInstance instance = VK_NULL_HANDLE;
    VkPhysicalDevice physicalDevice = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;

    explicit RecordingDevice(const char* name);
    ~RecordingDevice();
    RecordingDevice(const RecordingDevice&) = delete;
    RecordingDevice& operator=(const RecordingDevice&) = delete;
    void Recorded();
    // Ends the command buffer, resets its pool and begins it again: for a benchmark whose recordings rewrite
    // sets that earlier recordings in the same buffer still use.
    void Restart();

private:
    void Begin();
    std::uint32_t recordings_ = 0;
};

}  // namespace nri_bench
