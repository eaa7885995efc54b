// Compute pipelines from SPIR-V, and the pipeline cache over a VkPipelineCache. Initial cache bytes are
// checked against this device's header first: bytes from another device, driver or a damaged file
// start an empty cache instead of being handed to the driver.
#include <cstring>
#include <new>

#include "platform/nri/NriObjects.h"

namespace nri {
namespace {

// Tests the size before reading, so a 20-byte blob is turned away without touching the 32-byte
// header. Vendor, device and cache UUID must all match the properties stored in the device.
bool CacheBytesFitDevice(const Device& device, const void* data, std::size_t size) {
    if (data == nullptr || size < sizeof(VkPipelineCacheHeaderVersionOne)) {
        return false;
    }
    // Copied into a local because the caller's bytes come as a plain pointer with no promised
    // alignment.
    VkPipelineCacheHeaderVersionOne header{};
    std::memcpy(&header, data, sizeof(header));
    // The header's stated size must cover the struct and stay inside the blob: with 32 bytes of
    // data, 32 passes and 40 fails.
    return header.headerSize >= sizeof(header) && header.headerSize <= size &&
           header.headerVersion == VK_PIPELINE_CACHE_HEADER_VERSION_ONE &&
           header.vendorID == device.properties.vendorID && header.deviceID == device.properties.deviceID &&
           std::memcmp(header.pipelineCacheUUID, device.properties.pipelineCacheUUID, VK_UUID_SIZE) == 0;
}

// The output is nulled first and set only on success, so every failure leaves the caller with
// null.
Result CreatePipelineCache(Device& device, const PipelineCacheDesc& desc, PipelineCache*& cache) {
    cache = nullptr;
    VkPipelineCacheCreateInfo info = VkStruct<VkPipelineCacheCreateInfo>(VK_STRUCTURE_TYPE_PIPELINE_CACHE_CREATE_INFO);
    // Unfit bytes are no error: the initial size stays zero and the driver makes an empty cache.
    if (CacheBytesFitDevice(device, desc.data, desc.size)) {
        info.initialDataSize = desc.size;
        info.pInitialData = desc.data;
    }
    // The wrapper is allocated before the Vulkan object, so running out of memory here leaves no
    // handle to destroy.
    auto* made = new (std::nothrow) PipelineCache{.device = &device};
    if (made == nullptr) {
        return Result::OUT_OF_MEMORY;
    }
    if (vkCreatePipelineCache(device.device, &info, nullptr, &made->cache) != VK_SUCCESS) {
        delete made;
        return Result::FAILURE;
    }
    cache = made;
    return Result::SUCCESS;
}

// With data null, `size` receives the size; otherwise up to `size` bytes are written and `size` receives
// the count written.
Result GetPipelineCacheData(const PipelineCache& cache, std::size_t& size, void* data) {
    if (data == nullptr) {
        size = 0;
    }
    const VkResult result = vkGetPipelineCacheData(cache.device->device, cache.cache, &size, data);
    // A buffer too small for the whole cache gives VK_INCOMPLETE, which is reported as FAILURE
    // even though bytes may have been written.
    return result == VK_SUCCESS ? Result::SUCCESS : Result::FAILURE;
}

void DestroyPipelineCache(PipelineCache* cache) {
    if (cache == nullptr) {
        return;
    }
    vkDestroyPipelineCache(cache->device->device, cache->cache, nullptr);
    delete cache;
}

Result CreateComputePipeline(Device& device, const ComputePipelineDesc& desc, Pipeline*& pipeline) {
    pipeline = nullptr;
    const ShaderDesc& shader = desc.shader;
    // SPIR-V is a stream of 32-bit words, so a size of 10 bytes is refused and 12 passes.
    if (desc.pipelineLayout == nullptr || shader.bytecode == nullptr || shader.size == 0 || shader.size % 4 != 0) {
        NRI_REFUSE(&device, "CreateComputePipeline: a layout and SPIR-V words are needed");
        return Result::INVALID_ARGUMENT;
    }
    const VkShaderModule module = CreateShaderModule(device.device, shader);
    if (module == VK_NULL_HANDLE) {
        return Result::FAILURE;
    }
    VkComputePipelineCreateInfo info =
        VkStruct<VkComputePipelineCreateInfo>(VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO);
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    info.stage.pName = shader.entryPointName != nullptr ? shader.entryPointName : "main";
    info.layout = desc.pipelineLayout->layout;
    const VkPipelineCache cache = desc.pipelineCache != nullptr ? desc.pipelineCache->cache : VK_NULL_HANDLE;
    auto* made =
        new (std::nothrow) Pipeline{.device = &device, .bindPoint = VK_PIPELINE_BIND_POINT_COMPUTE, .owned = true};
    // Starts as a failure so that a failed wrapper allocation skips the driver call yet still
    // reaches the module cleanup below.
    VkResult result = VK_ERROR_OUT_OF_HOST_MEMORY;
    if (made != nullptr) {
        result = vkCreateComputePipelines(device.device, cache, 1, &info, nullptr, &made->pipeline);
    }
    // The module is needed only while the pipeline is being created, so it is destroyed on success
    // and failure alike, before the result is examined.
    vkDestroyShaderModule(device.device, module, nullptr);
    if (result != VK_SUCCESS) {
        // May be null here, which delete accepts; a failed allocation is therefore also returned
        // as FAILURE.
        delete made;
        return Result::FAILURE;
    }
    pipeline = made;
    return Result::SUCCESS;
}

void DestroyPipeline(Pipeline* pipeline) {
    if (pipeline == nullptr) {
        return;
    }
    // A wrapped pipeline's handle belongs to the renderer, so only the wrapper is freed.
    if (pipeline->owned) {
        vkDestroyPipeline(pipeline->device->device, pipeline->pipeline, nullptr);
    }
    delete pipeline;
}

}  // namespace

// The code size is in bytes although the code pointer is to words. The caller owns the returned
// module and must destroy it.
VkShaderModule CreateShaderModule(VkDevice device, const ShaderDesc& shader) {
    VkShaderModuleCreateInfo info = VkStruct<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    info.codeSize = shader.size;
    info.pCode = static_cast<const std::uint32_t*>(shader.bytecode);
    VkShaderModule module = VK_NULL_HANDLE;
    return vkCreateShaderModule(device, &info, nullptr, &module) == VK_SUCCESS ? module : VK_NULL_HANDLE;
}

// Writes only these entries and leaves the rest of the table alone; the functions have internal
// linkage, so other sources reach them through these pointers.
void FillPipelineCalls(CoreInterface& core) {
    core.CreatePipelineCache = CreatePipelineCache;
    core.GetPipelineCacheData = GetPipelineCacheData;
    core.DestroyPipelineCache = DestroyPipelineCache;
    core.CreateComputePipeline = CreateComputePipeline;
    core.DestroyPipeline = DestroyPipeline;
}

}  // namespace nri
