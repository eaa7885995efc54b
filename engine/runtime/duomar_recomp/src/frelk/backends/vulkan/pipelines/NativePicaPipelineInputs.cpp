// A draw's pipeline description and identity, the inputs they are made from and the program's memo of
// the records those inputs found.
#include "frelk/backends/vulkan/pipelines/NativePicaPipelineInputs.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "frelk/backends/vulkan/NriPicaGraphicsPipelineDesc.h"
#include "frelk/backends/vulkan/PicaPipelineIdentity.h"
#include "frelk/backends/vulkan/pipelines/NativePicaPipelineView.h"
#include "frelk/backends/vulkan/shaders/NativePicaShaderProgram.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/pica_pipeline/PicaNriPipelineState.h"

namespace Frelk {

static_assert(sizeof(RendererDuomar::PicaVertexAttributeView) == NativePicaPipelineInputs::kAttributeBytes &&
                  std::has_unique_object_representations_v<RendererDuomar::PicaVertexAttributeView>,
              "the view's attributes are copied and compared by their bytes");
static_assert(offsetof(NativePicaPipelineInputs, vertexInput) == sizeof(NativePicaPipelineInputs::Fixed),
              "the vertex input follows the block");

void DescribeNativePicaDrawPipeline(const RendererDuomar::PicaDrawView& view, const NativePicaShaderProgram& program,
                                    std::uint8_t attachments, bool writesReactiveMask, bool outlineOcclusionOnly,
                                    std::uint32_t sampleCount, VkFormat depthFormat,
                                    RendererDuomar::NriPicaGraphicsPipelineDesc& desc) {
    Wexor::BuildPicaNriPipelineStateInto(
        view, program.outputLayout, RendererDuomar::PicaAttachmentRequirements{attachments},
        static_cast<VkSampleCountFlagBits>(sampleCount), depthFormat, writesReactiveMask, outlineOcclusionOnly, desc);
    for (std::uint32_t i = 1; i < RendererDuomar::kNriPicaColorAttachmentSlots; ++i) {
        if ((program.fragmentOutputs & (1u << i)) == 0) {
            desc.colorBlend[i].colorWriteMask = 0;
        }
    }
}

std::span<const std::uint8_t> BuildNativePicaDrawIdentityInto(const RendererDuomar::PicaDrawView& view,
                                                              const NativePicaShaderProgram& program,
                                                              const RendererDuomar::NriPicaGraphicsPipelineDesc& desc,
                                                              bool dynamicRendering, std::vector<std::uint8_t>& bytes) {
    const RendererDuomar::PicaPipelineProgramIdentity programIdentity{
        program.vertexIdentity, program.fragmentIdentity, program.nriFragmentIdentity, program.nriFragmentReady};
    return RendererDuomar::BuildPicaPipelineIdentityInto(programIdentity, view, desc, dynamicRendering, bytes);
}

bool CaptureNativePicaPipelineInputs(const NativePicaPipelineView& pipelineView, const NativePicaShaderProgram& program,
                                     std::uint8_t attachments, bool writesReactiveMask, bool outlineOcclusionOnly,
                                     std::uint32_t sampleCount, VkFormat depthFormat, bool dynamicRendering,
                                     NativePicaPipelineInputs& inputs) {
    const RendererDuomar::PicaDrawView& view = pipelineView.Draw();
    if (view.vertexBindings.size() > NativePicaPipelineInputs::kMaxBindings ||
        view.vertexAttributes.size() > NativePicaPipelineInputs::kMaxAttributes) {
        return false;
    }
    NativePicaPipelineInputs::Fixed& f = inputs.fixed;
    f.vertex = program.vertexIdentity;
    f.fragment = program.fragmentIdentity;
    f.nriFragment = program.nriFragmentIdentity;
    f.sampleCount = sampleCount;
    f.depthFormat = static_cast<std::int32_t>(depthFormat);
    f.outputLayout = program.outputLayout;
    f.nriFragmentReady = program.nriFragmentReady ? 1 : 0;
    f.fragmentOutputs = program.fragmentOutputs;
    f.attachments = attachments;
    f.writesReactiveMask = writesReactiveMask ? 1 : 0;
    f.outlineOcclusionOnly = outlineOcclusionOnly ? 1 : 0;
    f.dynamicRendering = dynamicRendering ? 1 : 0;
    // The one code the pipeline view does not share with the draw's view.
    f.topology = pipelineView.Topology();
    f.cullMode = view.cullMode;
    f.flipped = view.flipped ? 1 : 0;
    f.colorWriteMask = view.colorWriteMask;
    f.fragmentOperationMode = view.fragmentOperationMode;
    f.logicOperation = view.logicOperation;
    f.blendEnabled = view.blendEnabled ? 1 : 0;
    f.blendColorEquation = view.blendColorEquation;
    f.blendAlphaEquation = view.blendAlphaEquation;
    f.blendSourceColor = view.blendSourceColor;
    f.blendDestinationColor = view.blendDestinationColor;
    f.blendSourceAlpha = view.blendSourceAlpha;
    f.blendDestinationAlpha = view.blendDestinationAlpha;
    f.alphaTestEnabled = view.alphaTestEnabled ? 1 : 0;
    f.depthTestEnabled = view.depthTestEnabled ? 1 : 0;
    f.depthWriteEnabled = view.depthWriteEnabled ? 1 : 0;
    f.depthCompare = view.depthCompare;
    f.stencilEnabled = view.stencilEnabled ? 1 : 0;
    f.stencilFunction = view.stencilFunction;
    f.stencilReference = view.stencilReference;
    f.stencilInputMask = view.stencilInputMask;
    f.stencilWriteMask = view.stencilWriteMask;
    f.stencilFailOperation = view.stencilFailOperation;
    f.stencilDepthFailOperation = view.stencilDepthFailOperation;
    f.stencilPassOperation = view.stencilPassOperation;
    f.bindingCount = static_cast<std::uint8_t>(view.vertexBindings.size());
    f.attributeCount = static_cast<std::uint8_t>(view.vertexAttributes.size());
    std::memset(f.unused, 0, sizeof(f.unused));
    std::uint8_t* out = inputs.vertexInput.data();
    for (const RendererDuomar::PicaVertexBindingView& binding : view.vertexBindings) {
        out[0] = binding.binding;
        out[1] = binding.perInstance ? 1 : 0;
        std::memcpy(out + 2, &binding.stride, 2);
        out += NativePicaPipelineInputs::kBindingBytes;
    }
    // Attributes are plain bytes without padding (see kAttributeBytes): copied as they are.
    if (!view.vertexAttributes.empty()) {
        std::memcpy(out, view.vertexAttributes.data(), view.vertexAttributes.size_bytes());
    }
    return true;
}

bool SameNativePicaPipelineInputs(const NativePicaPipelineInputs& left, const NativePicaPipelineInputs& right) {
    // The block holds both counts: inputs of another size differ in the block already, and the run read
    // from `right` stays inside its storage.
    return std::memcmp(&left, &right, left.Size()) == 0;
}

std::uint64_t NewNativePicaPipelineGeneration() {
    // Starts at 1: an entry never filled holds 0.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

RendererDuomar::PicaDevicePipelineRecord* NativePicaPipelineMemo::Find(const NativePicaPipelineInputs& inputs,
                                                                       std::uint64_t generation) const {
    for (const Entry& entry : entries) {
        if (entry.record != nullptr && entry.generation == generation &&
            SameNativePicaPipelineInputs(entry.inputs, inputs)) {
            return entry.record;
        }
    }
    return nullptr;
}

void NativePicaPipelineMemo::Remember(const NativePicaPipelineInputs& inputs,
                                      RendererDuomar::PicaDevicePipelineRecord& record, std::uint64_t generation) {
    Entry& entry = entries[next];
    entry.inputs = inputs;
    entry.record = &record;
    entry.generation = generation;
    next = static_cast<std::uint8_t>((next + 1) % entries.size());
}

}  // namespace Frelk
