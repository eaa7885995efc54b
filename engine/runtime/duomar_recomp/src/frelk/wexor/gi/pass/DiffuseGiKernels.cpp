/*
 * Turns the compute kernels of the diffuse GI pass into SPIR-V and then into Vulkan pipelines.
 * Resolve works without a device: it runs a compiler over the kernel sources and hands back words
 * indexed by kernel, from which Create builds one pipeline per source on top of shared set and
 * pipeline layouts. Create starts with Destroy, so it can be called again, and a failure part way
 * releases what was built. The outcome is published through two atomic flags stored with release
 * order: finished says the attempt is over, ready that it succeeded. KernelLayout tells both
 * Create and the recording code which layout a kernel uses.
 */
#include "frelk/wexor/gi/pass/DiffuseGiKernels.h"

#include <chrono>
#include <exception>
#include <span>
#include <stdexcept>

#include "frelk/backends/vulkan/release/VulkanReleaseQueue.h"
#include "frelk/wexor/gi/DiffuseGiKernelLayouts.h"
#include "frelk/wexor/gi/pass/PassVulkanCheck.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kSpirvMagic = 0x07230203u;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// At least 17 bytes (five words) starting with the magic number.
bool LooksLikeSpirv(const std::vector<std::uint32_t>& words) {
    // Four words are 16 bytes and fail, five are 20 and pass. Testing the size first also keeps
    // words[0] from being read on an empty vector.
    return words.size() * sizeof(std::uint32_t) >= 17 && words[0] == kSpirvMagic;
}

// The index order is shared with KernelLayout and with the layout indices passed to WriteSet, so a
// table moved here must move there too. Index 5 falls to the default.
std::span<const VkDescriptorType> LayoutTypes(std::uint32_t index) {
    switch (index) {
        case 0:
            return kGatherTypes;
        case 1:
            return kPackTypes;
        case 2:
            return kTemporalTypes;
        case 3:
            return kFilterTypes;
        case 4:
            return kOutputTypes;
        default:
            return kUpsampleTypes;
    }
}

VkDescriptorSetLayout CreateSetLayout(VkDevice device, std::span<const VkDescriptorType> types) {
    std::vector<VkDescriptorSetLayoutBinding> bindings(types.size());
    for (std::uint32_t b = 0; b < bindings.size(); ++b) {
        // A type's position in the table is its binding number; WriteSet numbers its writes the
        // same way.
        bindings[b].binding = b;
        bindings[b].descriptorType = types[b];
        bindings[b].descriptorCount = 1;
        bindings[b].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
    }
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    CallChecked("diffuse GI set layout", [&] { return vkCreateDescriptorSetLayout(device, &info, nullptr, &layout); });
    return layout;
}

}  // namespace

DiffuseGiKernels::~DiffuseGiKernels() {
    Destroy();
}

PassKernelSpirv DiffuseGiKernels::Resolve(const PassKernelCompiler& compile, std::string& error) {
    error.clear();
    PassKernelSpirv result;
    try {
        for (const PassKernelSource& source : BuildDiffuseGiPassKernels()) {
            std::vector<std::uint32_t> words = compile(source);
            if (!LooksLikeSpirv(words)) {
                error = std::string("no SPIR-V for ") + source.fileName;
                break;
            }
            result[static_cast<std::size_t>(source.kernel)] = std::move(words);
        }
    } catch (const std::exception& exception) {
        error = exception.what();
    }
    // All or nothing: one missing kernel empties the whole result, including the kernels that
    // compiled before it.
    if (!error.empty()) {
        result = {};
    }
    return result;
}

PassKernelSpirv DiffuseGiKernels::Resolve(CachedPassShaderCompiler& compiler, std::string& error) {
    return Resolve(
        [&compiler](const PassKernelSource& source) {
            return compiler.Resolve(source.source, SpirvStage::Compute, source.fileName, {});
        },
        error);
}

bool DiffuseGiKernels::Create(const PassDevice& passDevice, const PassKernelSpirv& spirv) {
    Destroy();
    device = passDevice.device;
    if (device == VK_NULL_HANDLE) {
        error = "no Vulkan device";
        // Set on failure too, so that a poller stops waiting; ready stays false and error holds
        // the text.
        finished.store(true, std::memory_order_release);
        return false;
    }
    try {
        const Clock::time_point start = Clock::now();
        for (std::uint32_t i = 0; i < kPassLayoutCount; ++i) {
            setLayouts[i] = CreateSetLayout(device, LayoutTypes(i));
        }
        for (std::uint32_t i = 0; i < kPassLayoutCount; ++i) {
            VkPipelineLayoutCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
            info.setLayoutCount = 1;
            info.pSetLayouts = &setLayouts[i];
            CallChecked("diffuse GI pipeline layout",
                        [&] { return vkCreatePipelineLayout(device, &info, nullptr, &pipelineLayouts[i]); });
        }
        for (const PassKernelSource& source : BuildDiffuseGiPassKernels()) {
            const auto index = static_cast<std::size_t>(source.kernel);
            const std::vector<std::uint32_t>& words = spirv[index];
            if (!LooksLikeSpirv(words)) {
                throw std::runtime_error(std::string("no SPIR-V for ") + source.fileName);
            }
            const Clock::time_point kernelStart = Clock::now();
            VkShaderModuleCreateInfo moduleInfo{};
            moduleInfo.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            moduleInfo.codeSize = words.size() * sizeof(std::uint32_t);
            moduleInfo.pCode = words.data();
            VkShaderModule module = VK_NULL_HANDLE;
            CallChecked("diffuse GI shader module",
                        [&] { return vkCreateShaderModule(device, &moduleInfo, nullptr, &module); });
            VkComputePipelineCreateInfo info{};
            info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
            info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
            info.stage.module = module;
            info.stage.pName = "main";
            info.layout = pipelineLayouts[KernelLayout(source.kernel)];
            VkPipeline pipeline = VK_NULL_HANDLE;
            const VkResult result = PassVulkanResult([&] {
                return vkCreateComputePipelines(device, passDevice.pipelineCache, 1, &info, nullptr, &pipeline);
            });
            // A shader module may go once pipeline creation has returned. The result is checked
            // only afterwards, so a failed kernel does not leave its module behind.
            VulkanReleaseQueue::DestroyNow(device, module);
            if (result != VK_SUCCESS) {
                VulkanReleaseQueue::DestroyNow(device, pipeline);
            }
            CheckPassVulkan(source.fileName, result);
            pipelines[index] = pipeline;
            kernelMs[index] = MillisecondsSince(kernelStart);
        }
        createMs = MillisecondsSince(start);
    } catch (const std::exception& exception) {
        // Destroy clears the device and sets its own error text, so the device is put back and the
        // real message stored after it.
        const VkDevice keep = device;
        Destroy();
        device = keep;
        error = exception.what();
        finished.store(true, std::memory_order_release);
        return false;
    }
    error.clear();
    // Stored after the handles and the empty error, so a thread that reads ready with acquire
    // order sees them complete.
    ready.store(true, std::memory_order_release);
    finished.store(true, std::memory_order_release);
    return true;
}

// Also cleans up a half finished Create, where later entries are still null. The flags drop before
// any handle is released, and the device is cleared after the releases because they need it.
void DiffuseGiKernels::Destroy() {
    ready.store(false, std::memory_order_release);
    finished.store(false, std::memory_order_release);
    for (VkPipeline& pipeline : pipelines) {
        VulkanReleaseQueue::DestroyNow(device, pipeline);
        pipeline = VK_NULL_HANDLE;
    }
    for (VkPipelineLayout& layout : pipelineLayouts) {
        VulkanReleaseQueue::DestroyNow(device, layout);
        layout = VK_NULL_HANDLE;
    }
    for (VkDescriptorSetLayout& layout : setLayouts) {
        VulkanReleaseQueue::DestroyNow(device, layout);
        layout = VK_NULL_HANDLE;
    }
    device = VK_NULL_HANDLE;
    error = "not created";
    createMs = 0.0;
    kernelMs = {};
}

std::uint32_t DiffuseGiKernels::KernelLayout(PassKernel kernel) {
    const auto k = static_cast<std::uint32_t>(kernel);
    // Kernels 0 to 3 share layout 0, and 4 to 8 map to 1 to 5, so kernel 6 gives 6 - 3 = 3, the
    // filter table. A value above 8 falls back to 0, which keeps the result a valid index.
    if (k <= 3) {
        return 0;
    }
    return k <= 8 ? k - 3 : 0;
}

}  // namespace Frelk::Renderer::DiffuseGi
