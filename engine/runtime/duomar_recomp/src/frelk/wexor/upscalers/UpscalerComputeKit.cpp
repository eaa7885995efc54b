/*
 * Supplies the steps a compute pass of the upscalers takes through NRI, keeping no state between
 * calls. A pass checks MissingPrerequisite, creates its layout, pipeline and sampler, and fills a
 * descriptor set with WriteSet. In a frame it moves its images with TransitionOwn and then calls
 * Record, which issues no barriers itself. Created objects are handed to the caller, and nothing
 * here destroys them.
 */
#include "frelk/wexor/upscalers/UpscalerComputeKit.h"

#include <array>
#include <exception>
#include <vector>

#include "frelk/wexor/nri/NriComputePipelineLayout.h"
#include "frelk/wexor/upscalers/UpscalerShaders.h"

namespace Frelk::Wexor::UpscalerComputeKit {

bool FormatsSupported(VkPhysicalDevice physicalDevice) {
    constexpr VkFormatFeatureFlags kNeeded = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
    for (const VkFormat format : {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R16G16B16A16_SFLOAT, VK_FORMAT_R16_SFLOAT}) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &properties);
        // Both bits must survive the mask; a format that can be sampled but not used for storage
        // fails the whole check.
        if ((properties.optimalTilingFeatures & kNeeded) != kNeeded) {
            return false;
        }
    }
    return true;
}

std::string MissingPrerequisite(NriInteropContext& context, VkPhysicalDevice physicalDevice, const char* formatsMissing,
                                const char* deviceMissing) {
    // The context comes first, so its own reason is reported in preference to the pass's general
    // texts.
    if (!context.Available()) {
        return context.UnavailableReason();
    }
    if (!FormatsSupported(physicalDevice)) {
        return formatsMissing;
    }
    if (NriInteropAccess::Core(context) == nullptr || NriInteropAccess::Device(context) == nullptr) {
        return deviceMissing;
    }
    return {};
}

nri::PipelineLayout* CreateLayout(const nri::CoreInterface& core, nri::Device& device, std::uint32_t textures,
                                  std::uint32_t storageTextures) {
    // The constant size here and the one in Record are the same name and must stay equal, or the
    // upload would not match the layout.
    return CreateNriComputePipelineLayout(core, device, textures, storageTextures, kUpscalerPushConstantBytes);
}

nri::Pipeline* CreatePipeline(NriInteropContext& context, const nri::PipelineLayout& layout, const std::string& source,
                              const char* name) {
    std::vector<std::uint32_t> spirv;
    // An exception from the shader compiler becomes null, so callers have one kind of failure to
    // handle.
    try {
        spirv = context.passShaderCompiler.Resolve(source, Renderer::SpirvStage::Compute, name, {});
    } catch (const std::exception&) {
        return nullptr;
    }
    const nri::CoreInterface* core = NriInteropAccess::Core(context);
    nri::Device* device = NriInteropAccess::Device(context);
    if (spirv.empty() || core == nullptr || device == nullptr) {
        return nullptr;
    }
    nri::ComputePipelineDesc desc;
    desc.pipelineLayout = &layout;
    desc.shader.bytecode = spirv.data();
    // The size is in bytes: 100 SPIR-V words give 400. The descriptor points into spirv, which
    // therefore has to live until the pipeline is created.
    desc.shader.size = spirv.size() * sizeof(std::uint32_t);
    desc.pipelineCache = NriInteropAccess::PipelineCache(context);
    nri::Pipeline* pipeline = nullptr;
    return core->CreateComputePipeline(*device, desc, pipeline) == nri::Result::SUCCESS ? pipeline : nullptr;
}

// Nearest filtering returns stored texels unblended, and clamping makes coordinates past the
// border read the edge texel.
nri::Descriptor* CreatePointSampler(const nri::CoreInterface& core, nri::Device& device) {
    nri::SamplerDesc desc;
    desc.minification = nri::Filter::NEAREST;
    desc.magnification = nri::Filter::NEAREST;
    desc.mip = nri::Filter::NEAREST;
    desc.u = nri::AddressMode::CLAMP_TO_EDGE;
    desc.v = nri::AddressMode::CLAMP_TO_EDGE;
    desc.w = nri::AddressMode::CLAMP_TO_EDGE;
    nri::Descriptor* sampler = nullptr;
    return core.CreateSampler(device, desc, sampler) == nri::Result::SUCCESS ? sampler : nullptr;
}

bool WriteSet(const nri::CoreInterface& core, nri::DescriptorSet& set, std::span<const nri::Descriptor* const> textures,
              std::span<const nri::Descriptor* const> storageTextures, const nri::Descriptor& sampler) {
    // All views are checked before the update, so a false result leaves the set untouched.
    for (const auto* views : {&textures, &storageTextures}) {
        for (const nri::Descriptor* view : *views) {
            if (view == nullptr) {
                return false;
            }
        }
    }
    // The order has to match the layout's ranges, one descriptor in each. Four textures and one
    // storage texture take ranges 0 to 3 and 4, and the sampler takes 5.
    std::vector<const nri::Descriptor*> views(textures.begin(), textures.end());
    views.insert(views.end(), storageTextures.begin(), storageTextures.end());
    views.push_back(&sampler);
    std::vector<nri::DescriptorRangeUpdateDesc> updates;
    // Bound by reference because the update keeps the address of the pointer. A copy would be gone
    // after the iteration, and views must not grow from here on.
    for (const nri::Descriptor* const& view : views) {
        updates.push_back({&view, 1, 0});
    }
    core.UpdateDescriptorRanges(set, 0, static_cast<std::uint32_t>(updates.size()), updates.data());
    return true;
}

void Record(const nri::CoreInterface& core, nri::CommandBuffer& commandBuffer, const Dispatch& dispatch) {
    core.CmdSetDescriptorPool(commandBuffer, *dispatch.pool);
    core.CmdSetPipelineLayout(commandBuffer, nri::BindPoint::COMPUTE, *dispatch.layout);
    core.CmdSetPipeline(commandBuffer, *dispatch.pipeline);
    core.CmdSetDescriptorSet(commandBuffer, 0, *dispatch.set);
    core.CmdSetRootConstants(commandBuffer, 0, dispatch.pushConstants, kUpscalerPushConstantBytes);
    // Rounding up covers a partial group at the edge: 240 texels give 30 groups and 241 give 31,
    // so the last group can reach past the image.
    core.CmdDispatch(commandBuffer, {(dispatch.width + 7) / 8, (dispatch.height + 7) / 8, 1});
}

bool TransitionOwn(NriInteropContext& context, std::uint32_t frameSlot, ResourceStateTracker& tracker, VkImage image,
                   ResourceAccess after, EffectPassBarrierExecution& execution) {
    // A failed barrier leaves both the tracker and the count as they were, so a later attempt
    // plans from the same state.
    const ResourceTransition transition = tracker.PlanTransition(TrackerKey(image), {after, 0});
    if (!NriInteropAccess::CmdTextureBarrier(context, frameSlot, image, transition)) {
        return false;
    }
    tracker.Commit(transition);
    execution.RecordPrivateTransition(transition);
    return true;
}

}  // namespace Frelk::Wexor::UpscalerComputeKit
