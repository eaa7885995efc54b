#pragma once
// The nine compute pipelines of the diffuse GI pass with their six descriptor-set layouts and pipeline
// layouts: built once and shared read-only (as a shared pointer to const) by every pass instance.
//
// Create may run on a worker thread while passes already hold the kernels. It publishes `ready` (release)
// once every object exists, and `finished` (release) once `error` is final, success or not; a reader that
// has seen either (acquire) may read what the creating thread wrote before it. Destroy runs only when the
// last owner drops the kernels, after the GPU has finished the work recorded with them.
#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frelk/wexor/gi/kernels/DiffuseGiPassKernels.h"
#include "frelk/wexor/gi/pass/PassVulkanRecords.h"

namespace Frelk::Renderer {
class CachedPassShaderCompiler;
}

namespace Frelk::Renderer::DiffuseGi {

inline constexpr std::uint32_t kPassLayoutCount = 6;

// SPIR-V words per kernel, indexed by PassKernel.
using PassKernelSpirv = std::array<std::vector<std::uint32_t>, kPassKernelCount>;
using PassKernelCompiler = std::function<std::vector<std::uint32_t>(const PassKernelSource&)>;

struct DiffuseGiKernels {
    VkDevice device = VK_NULL_HANDLE;
    std::array<VkDescriptorSetLayout, kPassLayoutCount> setLayouts{};
    std::array<VkPipelineLayout, kPassLayoutCount> pipelineLayouts{};
    std::array<VkPipeline, kPassKernelCount> pipelines{};
    std::atomic<bool> ready{false};
    std::atomic<bool> finished{false};  // `error` is final
    std::string error = "not created";
    double createMs = 0.0;
    std::array<double, kPassKernelCount> kernelMs{};

    DiffuseGiKernels() = default;
    ~DiffuseGiKernels();
    DiffuseGiKernels(const DiffuseGiKernels&) = delete;
    DiffuseGiKernels& operator=(const DiffuseGiKernels&) = delete;

    // Every kernel of BuildDiffuseGiPassKernels through the callback, in list order. On failure `error` holds
    // "no SPIR-V for <file>" or what the callback threw, and every vector is empty.
    static PassKernelSpirv Resolve(const PassKernelCompiler& compile, std::string& error);
    // The same through the compiler, for the compute stage, each kernel's file name and no defines.
    static PassKernelSpirv Resolve(CachedPassShaderCompiler& compiler, std::string& error);

    // False with `error` set and no object left on failure.
    bool Create(const PassDevice& passDevice, const PassKernelSpirv& spirv);
    // Leaves `ready` and `finished` false and `error` "not created".
    void Destroy();

    // Kernels 0 to 3 share layout 0; kernel k of 4 to 8 uses layout k - 3.
    static std::uint32_t KernelLayout(PassKernel kernel);
};

}  // namespace Frelk::Renderer::DiffuseGi
