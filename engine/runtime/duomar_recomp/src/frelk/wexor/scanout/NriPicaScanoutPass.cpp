// The NRI scanout pass's lifecycle: the layout, sampler and descriptor rings made at initialisation, and the
// pipelines built per target format.
#include "frelk/wexor/scanout/NriPicaScanoutPass.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/scanout/NriPicaScanoutPassImpl.h"

namespace Frelk::Wexor {
namespace {

// The match is exact and an unset variable matches nothing, so "01" does not count as "1".
bool EnvironmentIs(const char* variable, const char* value) {
    const char* set = std::getenv(variable);
    return set != nullptr && std::strcmp(set, value) == 0;
}

// The SPIR-V of a scanout shader through the renderer's pass-shader compiler; empty when it cannot be had,
// which fails the pipeline that needs it.
std::vector<std::uint32_t> Resolve(NriInteropContext& context, const std::string& source, Renderer::SpirvStage stage,
                                   const char* name) {
    try {
        return context.passShaderCompiler.Resolve(source, stage, name, {});
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// Range i covers binding i, so a binding number also serves as a range index: CreateRings relies
// on this for the sampler, and Execute for writing the inputs as one run from range 0. Changing
// the order here means changing both.
bool NriPicaScanoutPass::Impl::CreateLayout(nri::Device& nriDevice) {
    std::array<nri::DescriptorRangeDesc, kPicaScanoutInputCount + 1> ranges{};
    for (std::uint32_t i = 0; i < ranges.size(); ++i) {
        const bool samplerRange = i == kPicaScanoutSamplerBinding;
        ranges[i] = {i, 1, samplerRange ? nri::DescriptorType::SAMPLER : nri::DescriptorType::TEXTURE,
                     nri::Stage::FRAGMENT_SHADER};
    }
    const nri::DescriptorSetDesc set{0, ranges.data(), static_cast<std::uint32_t>(ranges.size())};
    const nri::RootConstantDesc constants{0, kScanoutStateBytes, nri::Stage::FRAGMENT_SHADER};
    nri::PipelineLayoutDesc desc;
    desc.rootConstants = &constants;
    desc.rootConstantNum = 1;
    desc.descriptorSets = &set;
    desc.descriptorSetNum = 1;
    desc.shaderStages = nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER;
    // The shaders' binding numbers are taken as written, without the offsets NRI can add for a
    // whole device.
    desc.ignoreGlobalSPIRVOffsets = true;
    return core->CreatePipelineLayout(nriDevice, desc, layout) == nri::Result::SUCCESS && layout != nullptr;
}

bool NriPicaScanoutPass::Impl::CreateSampler(nri::Device& nriDevice) {
    nri::SamplerDesc desc;
    desc.minification = nri::Filter::LINEAR;
    desc.magnification = nri::Filter::LINEAR;
    desc.mip = nri::Filter::NEAREST;
    // Clamping keeps linear filtering at an edge from blending in texels of the opposite edge.
    desc.u = nri::AddressMode::CLAMP_TO_EDGE;
    desc.v = nri::AddressMode::CLAMP_TO_EDGE;
    desc.w = nri::AddressMode::CLAMP_TO_EDGE;
    return core->CreateSampler(nriDevice, desc, sampler) == nri::Result::SUCCESS && sampler != nullptr;
}

// Needs the layout and the sampler first, since the sets are allocated from one and filled with
// the other. The pool is sized for full use: each set takes one sampler and one texture per input.
// What a failure leaves behind is freed by Shutdown.
bool NriPicaScanoutPass::Impl::CreateRings(nri::Device& nriDevice) {
    for (Ring& ring : rings) {
        nri::DescriptorPoolDesc desc;
        desc.descriptorSetMaxNum = kNriScanoutSetsPerSlot;
        desc.samplerMaxNum = kNriScanoutSetsPerSlot;
        desc.textureMaxNum = kNriScanoutSetsPerSlot * kPicaScanoutInputCount;
        if (core->CreateDescriptorPool(nriDevice, desc, ring.pool) != nri::Result::SUCCESS || ring.pool == nullptr) {
            ring.pool = nullptr;
            return Fail("NRI scanout descriptor pool creation failed");
        }
        if (core->AllocateDescriptorSets(*ring.pool, *layout, 0, ring.sets.data(), kNriScanoutSetsPerSlot) !=
            nri::Result::SUCCESS) {
            ring.sets = {};
            return Fail("NRI scanout descriptor allocation failed");
        }
        // The sampler never changes: each set holds it from the start.
        const nri::Descriptor* const samplers[] = {sampler};
        const nri::DescriptorRangeUpdateDesc update{samplers, 1, 0};
        for (nri::DescriptorSet* set : ring.sets) {
            if (set == nullptr) {
                return Fail("NRI scanout descriptor allocation failed");
            }
            core->UpdateDescriptorRanges(*set, kPicaScanoutSamplerBinding, 1, &update);
        }
    }
    return true;
}

// Null stands for any failure, including empty SPIR-V from Resolve. The descriptions hold pointers
// to locals and to the caller's vectors, which have to live until the create call returns.
nri::Pipeline* NriPicaScanoutPass::Impl::CreatePipeline(nri::Format format, const std::vector<std::uint32_t>& vertex,
                                                        const std::vector<std::uint32_t>& fragment, bool blend) {
    nri::Device* nriDevice = NriInteropAccess::Device(*context);
    if (vertex.empty() || fragment.empty() || nriDevice == nullptr) {
        return nullptr;
    }
    const std::array<nri::ShaderDesc, 2> shaders = {{
        {nri::Stage::VERTEX_SHADER, vertex.data(), vertex.size() * sizeof(std::uint32_t), "main"},
        {nri::Stage::FRAGMENT_SHADER, fragment.data(), fragment.size() * sizeof(std::uint32_t), "main"},
    }};
    nri::ColorAttachmentDesc color;
    color.format = format;
    color.colorWriteMask = nri::ColorWrite::RGBA;
    color.blendEnabled = blend;
    // Colour is weighted by source alpha, but alpha itself is added whole. Source alpha 0.5 over
    // an opaque target gives 0.5 + 1 * 0.5 = 1, so the target stays opaque; weighting it as well
    // would give 0.75.
    if (blend) {
        color.colorBlend = {nri::BlendFactor::SRC_ALPHA, nri::BlendFactor::ONE_MINUS_SRC_ALPHA, nri::BlendFunc::ADD};
        color.alphaBlend = {nri::BlendFactor::ONE, nri::BlendFactor::ONE_MINUS_SRC_ALPHA, nri::BlendFunc::ADD};
    }
    const nri::MultisampleDesc multisample{0xFFFFFFFF, 1, false};
    nri::GraphicsPipelineDesc desc;
    desc.pipelineLayout = layout;
    // No vertex buffers are read: Execute draws three bare vertices, and the vertex shader has to
    // place them itself.
    desc.vertexInput = nullptr;
    desc.inputAssembly.topology = nri::Topology::TRIANGLE_LIST;
    desc.rasterization.cullMode = nri::CullMode::NONE;
    desc.rasterization.frontCounterClockwise = true;
    desc.multisample = &multisample;
    desc.outputMerger.colors = &color;
    desc.outputMerger.colorNum = 1;
    desc.shaders = shaders.data();
    desc.shaderNum = static_cast<std::uint32_t>(shaders.size());
    desc.pipelineCache = NriInteropAccess::PipelineCache(*context);
    nri::Pipeline* pipeline = nullptr;
    return core->CreateGraphicsPipeline(*nriDevice, desc, pipeline) == nri::Result::SUCCESS ? pipeline : nullptr;
}

void NriPicaScanoutPass::Impl::DestroyPipeline(nri::Pipeline*& pipeline) {
    if (core != nullptr) {
        core->DestroyPipeline(pipeline);
    }
    pipeline = nullptr;
}

void NriPicaScanoutPass::Impl::DestroyPipelines(Pipelines& pipelines) {
    for (nri::Pipeline*& pipeline : pipelines) {
        DestroyPipeline(pipeline);
    }
}

// Pipelines are built at first use and kept per variant. Null means an index out of range, a
// target without a format, or a failed build; a failed build is not remembered, so the next call
// tries again. Offscreen callers pass overlay as false, since the offscreen table has no blended
// twin.
nri::Pipeline* NriPicaScanoutPass::Impl::VariantPipeline(bool offscreen, bool overlay, std::uint32_t variant) {
    const VkFormat format = offscreen ? offscreenFormat : swapchainFormat;
    if (variant >= kPicaScanoutEffectVariantCount || format == VK_FORMAT_UNDEFINED) {
        return nullptr;
    }
    // A reference into the table, so the assignment at the end fills the cache entry itself.
    nri::Pipeline*& pipeline = (offscreen ? offscreenPipelines : overlay ? overlayPipelines : basePipelines)[variant];
    if (pipeline != nullptr) {
        return pipeline;
    }
    const nri::Format nriFormat = nriConvertVKFormatToNRI(static_cast<std::uint32_t>(format));
    const PicaScanoutOrientation orientation =
        offscreen ? PicaScanoutOrientation::UprightSource : PicaScanoutOrientation::RotatedSource;
    const std::vector<std::uint32_t> vertex =
        Resolve(*context, BuildPicaScanoutVertexShader(), Renderer::SpirvStage::Vertex, kPicaScanoutVertexShaderName);
    const std::vector<std::uint32_t> fragment = Resolve(
        *context, BuildPicaScanoutFragmentShader(true, std::nullopt, orientation, PicaScanoutEffectVariant(variant)),
        Renderer::SpirvStage::Fragment, kPicaScanoutFragmentShaderName);
    pipeline = CreatePipeline(nriFormat, vertex, fragment, overlay);
    return pipeline;
}

// Pipelines of an earlier format may still be used by recorded work, so that work is completed
// before they are destroyed. If this fails, the old format and pipelines stay as they were.
bool NriPicaScanoutPass::Impl::BuildTarget(bool offscreen, VkFormat format) {
    VkFormat& stored = offscreen ? offscreenFormat : swapchainFormat;
    if (stored != VK_FORMAT_UNDEFINED && !context->CompleteRecordedWork()) {
        return false;
    }
    DestroyPipelines(offscreen ? offscreenPipelines : basePipelines);
    // Base and overlay pipelines both draw to the swapchain format, so they are replaced together.
    if (!offscreen) {
        DestroyPipelines(overlayPipelines);
    }
    stored = VK_FORMAT_UNDEFINED;
    if (nriConvertVKFormatToNRI(static_cast<std::uint32_t>(format)) == nri::Format::UNKNOWN) {
        return Fail("NRI scanout target format unsupported");
    }
    // The variant without outline and FXAA is the one a target is known to draw with.
    stored = format;
    // VariantPipeline reads the format from the field, so it is stored before the first build and
    // taken back if a build fails.
    const std::uint32_t plain = PicaScanoutEffectVariantIndex({false, false});
    if (VariantPipeline(offscreen, false, plain) == nullptr) {
        stored = VK_FORMAT_UNDEFINED;
        return Fail("NRI base scanout pipeline failed");
    }
    if (!offscreen && VariantPipeline(false, true, plain) == nullptr) {
        stored = VK_FORMAT_UNDEFINED;
        return Fail("NRI overlay scanout pipeline failed");
    }
    return true;
}

// The all-ones serial differs from any ordinary frame's, even frame 0, so the next Execute starts
// its ring anew. Sets already handed out will be rewritten, so work that uses them must be
// finished.
void NriPicaScanoutPass::Impl::ResetRings() {
    for (Ring& ring : rings) {
        ring.lastSerial = ~std::uint64_t{0};
        ring.used = 0;
    }
}

NriPicaScanoutPass::NriPicaScanoutPass() : impl_(std::make_unique<Impl>()) {}

NriPicaScanoutPass::~NriPicaScanoutPass() {
    Shutdown();
}

// May be called again, as it first tears down what is there. The context is kept by pointer and
// must outlive its use here. Success does not make the pass available yet: the pipelines come with
// Configure.
bool NriPicaScanoutPass::Initialize(VkDevice device, NriInteropContext& context) {
    Shutdown();
    Impl& impl = *impl_;
    impl.device = device;
    impl.context = &context;
    impl.solidDebugFill = EnvironmentIs("KESTROWE_VULKAN_SCANOUT_SOLID", "1");
    if (impl.solidDebugFill) {
        std::fputs("KESTROWE_VULKAN_SCANOUT_SOLID enabled=1 color=green\n", stderr);
    }
    if (EnvironmentIs("WEXOR_GRAPHICS_NRI_SCANOUT", "0")) {
        return impl.Fail("NRI PICA scanout disabled by environment");
    }
    if (!context.Available()) {
        return impl.Fail(context.UnavailableReason());
    }
    // Execute draws between CmdBeginRendering and CmdEndRendering with no render pass object,
    // which needs this extension.
    if (!context.DynamicRenderingAvailable()) {
        return impl.Fail("NRI PICA scanout requires VK_KHR_dynamic_rendering");
    }
    if (device == VK_NULL_HANDLE) {
        return impl.Fail("NRI PICA scanout device is invalid");
    }
    nri::Device* nriDevice = NriInteropAccess::Device(context);
    // Set before the create steps, as they all call through it.
    impl.core = NriInteropAccess::Core(context);
    if (nriDevice == nullptr || impl.core == nullptr) {
        return impl.Fail("NRI scanout device unavailable");
    }
    if (!impl.CreateLayout(*nriDevice)) {
        return impl.Fail("NRI scanout layout creation failed");
    }
    if (!impl.CreateSampler(*nriDevice)) {
        return impl.Fail("NRI scanout sampler creation failed");
    }
    // CreateRings names its own failure, so its reason is not replaced by a general one here.
    if (!impl.CreateRings(*nriDevice)) {
        return false;
    }
    // Shutdown left a reason in place, and both Configure methods refuse while there is one;
    // clearing it opens them.
    impl.reason.clear();
    return true;
}

bool NriPicaScanoutPass::Configure(VkFormat swapchainFormat) {
    Impl& impl = *impl_;
    if (swapchainFormat == VK_FORMAT_UNDEFINED || !impl.reason.empty()) {
        return false;
    }
    // A swapchain remade in the same format keeps its pipelines and avoids the wait in
    // BuildTarget.
    if (swapchainFormat == impl.swapchainFormat && PipelineOwnedByNri()) {
        return true;
    }
    return impl.BuildTarget(false, swapchainFormat);
}

bool NriPicaScanoutPass::ConfigureOffscreen(VkFormat format) {
    Impl& impl = *impl_;
    if (format == VK_FORMAT_UNDEFINED || !impl.reason.empty()) {
        return false;
    }
    if (format == impl.offscreenFormat && impl.offscreenPipelines[0] != nullptr && impl.layout != nullptr) {
        return true;
    }
    return impl.BuildTarget(true, format);
}

// For when target images are replaced: a new image may get an old handle's value and must not
// inherit its tracked state. Pipelines stay. An overlay onto a forgotten target is then taken to
// start from the present state.
void NriPicaScanoutPass::ResetTargets() {
    impl_->tracker.Clear();
    impl_->lastExecution = {};
    impl_->ResetRings();
}

// Can run repeatedly and before any Initialize, when core is still null and there is nothing to
// destroy. It does not wait for the GPU, so work using these objects must be finished before the
// call.
void NriPicaScanoutPass::Shutdown() {
    Impl& impl = *impl_;
    impl.tracker.Clear();
    impl.lastExecution = {};
    impl.ResetRings();
    for (Impl::Ring& ring : impl.rings) {
        if (impl.core != nullptr) {
            impl.core->DestroyDescriptorPool(ring.pool);  // frees its sets
        }
        ring.pool = nullptr;
        ring.sets = {};
    }
    impl.DestroyPipelines(impl.basePipelines);
    impl.DestroyPipelines(impl.overlayPipelines);
    impl.DestroyPipelines(impl.offscreenPipelines);
    // The layout goes after the pools and pipelines made from it, and core is cleared last because
    // each destroy call goes through it.
    if (impl.core != nullptr) {
        impl.core->DestroyDescriptor(impl.sampler);
        impl.core->DestroyPipelineLayout(impl.layout);
    }
    impl.sampler = nullptr;
    impl.layout = nullptr;
    impl.core = nullptr;
    impl.device = VK_NULL_HANDLE;
    impl.context = nullptr;
    impl.swapchainFormat = VK_FORMAT_UNDEFINED;
    impl.offscreenFormat = VK_FORMAT_UNDEFINED;
    impl.reason = kNriScanoutNotInitialized;
}

// Needs both a successful Initialize and a configured swapchain format; the offscreen target has
// no say.
bool NriPicaScanoutPass::Available() const {
    return impl_->reason.empty() && PipelineOwnedByNri();
}

bool NriPicaScanoutPass::PipelineOwnedByNri() const {
    return impl_->basePipelines[0] != nullptr && impl_->overlayPipelines[0] != nullptr && impl_->layout != nullptr;
}

bool NriPicaScanoutPass::DescriptorsOwnedByNri() const {
    return impl_->sampler != nullptr && impl_->rings[0].pool != nullptr && impl_->rings[1].pool != nullptr;
}

// The reference shows the latest execution: an Execute that passes its checks overwrites it, while
// one refused early leaves it, so copy it to keep it.
const EffectPassBarrierExecution& NriPicaScanoutPass::LastBarrierExecution() const {
    return impl_->lastExecution;
}

const std::string& NriPicaScanoutPass::UnavailableReason() const {
    return impl_->reason;
}

// Empty for a target not drawn to since the last reset. The key has to be formed as Execute forms
// it, or the lookup would miss.
std::optional<ResourceState> NriPicaScanoutPass::TargetState(VkImage target) const {
    return impl_->tracker.Find(reinterpret_cast<std::uint64_t>(target));
}

}  // namespace Frelk::Wexor
