// The render interface benchmarks' shared helpers of NriBenchSupport.h.
#include "NriBenchSupport.h"

#include <cstdio>
#include <cstdlib>

namespace nri_bench {

// Ends a failed run with status 1, turns GLSL into SPIR-V words, and keeps one Vulkan command
// buffer open for recording. The RecordingDevice constructor builds instance, device, pool and
// buffer in that order and finishes in Begin, so callers can record at once. After a recording
// they call Recorded, which now and then goes through Restart and Begin to drop what has piled up.
// Bound state is lost at that point, so a recording has to bind everything it uses.
void Fail(const std::string& what) {
    std::fprintf(stderr, "nri_bench: %s\n", what.c_str());
    std::exit(1);
}

std::vector<std::uint32_t> CompileGlsl(const char* source, shaderc_shader_kind kind, const char* name,
                                       shaderc_env_version environment) {
    shaderc_compiler_t compiler = shaderc_compiler_initialize();
    shaderc_compile_options_t options = shaderc_compile_options_initialize();
    shaderc_compile_options_set_target_env(options, shaderc_target_env_vulkan, environment);
    shaderc_compilation_result_t result =
        shaderc_compile_into_spv(compiler, source, std::char_traits<char>::length(source), kind, name, "main", options);
    if (shaderc_result_get_compilation_status(result) != shaderc_compilation_status_success) {
        Fail(shaderc_result_get_error_message(result));
    }
    const auto* words = reinterpret_cast<const std::uint32_t*>(shaderc_result_get_bytes(result));
    // Shaderc reports the length in bytes, so 400 bytes become 100 words. The copy has to come
    // before the release below, which frees the memory that words points into.
    std::vector<std::uint32_t> spirv(words, words + shaderc_result_get_length(result) / 4);
    shaderc_result_release(result);
    shaderc_compile_options_release(options);
    shaderc_compiler_release(compiler);
    return spirv;
}

RecordingDevice::RecordingDevice(const char* name) {
    VkApplicationInfo application{VK_STRUCTURE_TYPE_APPLICATION_INFO, nullptr, name, 1, nullptr, 0, VK_API_VERSION_1_2};
    VkInstanceCreateInfo instanceInfo{
        VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO, nullptr, 0, &application, 0, nullptr, 0, nullptr};
    std::uint32_t count = 1;
    // The count goes in as 1, so on a machine with several devices the enumeration returns
    // VK_INCOMPLETE, a positive code. Testing for less than zero lets that pass and rejects just
    // real errors.
    if (vkCreateInstance(&instanceInfo, nullptr, &instance) != VK_SUCCESS ||
        vkEnumeratePhysicalDevices(instance, &count, &physicalDevice) < 0 || count == 0) {
        Fail("no Vulkan device");
    }
    // The two feature structs form one chain: the device info points to sync2, which points to
    // this one.
    VkPhysicalDeviceDynamicRenderingFeaturesKHR dynamicRendering{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DYNAMIC_RENDERING_FEATURES_KHR, nullptr, VK_TRUE};
    VkPhysicalDeviceSynchronization2FeaturesKHR sync2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SYNCHRONIZATION_2_FEATURES_KHR,
                                                      &dynamicRendering, VK_TRUE};
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO, nullptr, 0, 0, 1, &priority};
    const char* extensions[] = {"VK_KHR_synchronization2", "VK_KHR_dynamic_rendering"};
    VkDeviceCreateInfo deviceInfo{
        VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO, &sync2, 0, 1, &queue, 0, nullptr, 2, extensions, nullptr};
    if (vkCreateDevice(physicalDevice, &deviceInfo, nullptr, &device) != VK_SUCCESS) {
        Fail("the device lacks synchronization2 or dynamic rendering");
    }
    // The pool has no flag for resetting single buffers, which is why Restart resets the whole
    // pool before it begins the buffer again.
    VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO, nullptr, 0, 0};
    vkCreateCommandPool(device, &poolInfo, nullptr, &pool);
    VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO, nullptr, pool,
                                         VK_COMMAND_BUFFER_LEVEL_PRIMARY, 1};
    vkAllocateCommandBuffers(device, &allocate, &commandBuffer);
    Begin();
}

// Destroying the pool also frees its command buffer; the device must go before the instance it
// came from.
RecordingDevice::~RecordingDevice() {
    vkEndCommandBuffer(commandBuffer);
    vkDestroyCommandPool(device, pool, nullptr);
    vkDestroyDevice(device, nullptr);
    vkDestroyInstance(instance, nullptr);
}

void RecordingDevice::Begin() {
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO, nullptr,
                                   VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT, nullptr};
    vkBeginCommandBuffer(commandBuffer, &begin);
}

void RecordingDevice::Recorded() {
    if (++recordings_ % 1024 == 0) {
        Restart();
    }
}

void RecordingDevice::Restart() {
    vkEndCommandBuffer(commandBuffer);
    vkResetCommandPool(device, pool, 0);
    Begin();
}

}  // namespace nri_bench
