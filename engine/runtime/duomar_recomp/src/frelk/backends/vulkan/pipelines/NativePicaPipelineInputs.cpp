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

// Unique representations mean no padding and one byte pattern per value, so equal bytes and equal
// attributes are the same thing.
static_assert(sizeof(RendererDuomar::PicaVertexAttributeView) == NativePicaPipelineInputs::kAttributeBytes &&
                  std::has_unique_object_representations_v<RendererDuomar::PicaVertexAttributeView>,
              "the view's attributes are copied and compared by their bytes");
// Lets one memcmp run from the block straight into the vertex input. A gap between them would
// bring padding bytes, with unspecified contents, into the comparison.
static_assert(offsetof(NativePicaPipelineInputs, vertexInput) == sizeof(NativePicaPipelineInputs::Fixed),
              "the vertex input follows the block");

// What this reads from the program, the view and the arguments decides the pipeline, so
// CaptureNativePicaPipelineInputs must record it too. An input used here but not captured there
// would let two different draws share one record.
void DescribeNativePicaDrawPipeline(const RendererDuomar::PicaDrawView& view, const NativePicaShaderProgram& program,
                                    std::uint8_t attachments, bool writesReactiveMask, bool outlineOcclusionOnly,
                                    std::uint32_t sampleCount, VkFormat depthFormat,
                                    RendererDuomar::NriPicaGraphicsPipelineDesc& desc) {
    Wexor::BuildPicaNriPipelineStateInto(
        view, program.outputLayout, RendererDuomar::PicaAttachmentRequirements{attachments},
        static_cast<VkSampleCountFlagBits>(sampleCount), depthFormat, writesReactiveMask, outlineOcclusionOnly, desc);
    // Vulkan leaves the attachment's values undefined if the shader does not write an output whose
    // write mask is on, so such slots are masked off. With fragmentOutputs 0b0101, slot 2 keeps
    // its mask and slot 1 loses it. Slot 0 is left as built, whatever bit 0 says.
    for (std::uint32_t i = 1; i < RendererDuomar::kNriPicaColorAttachmentSlots; ++i) {
        if ((program.fragmentOutputs & (1u << i)) == 0) {
            desc.colorBlend[i].colorWriteMask = 0;
        }
    }
}

// The description must be the one made for the same view and program, since the identity is built
// from all three. The caller's vector is passed through, so one buffer can serve many draws.
std::span<const std::uint8_t> BuildNativePicaDrawIdentityInto(const RendererDuomar::PicaDrawView& view,
                                                              const NativePicaShaderProgram& program,
                                                              const RendererDuomar::NriPicaGraphicsPipelineDesc& desc,
                                                              bool dynamicRendering, std::vector<std::uint8_t>& bytes) {
    const RendererDuomar::PicaPipelineProgramIdentity programIdentity{
        program.vertexIdentity, program.fragmentIdentity, program.nriFragmentIdentity, program.nriFragmentReady};
    return RendererDuomar::BuildPicaPipelineIdentityInto(programIdentity, view, desc, dynamicRendering, bytes);
}

namespace {

using DrawView = RendererDuomar::PicaDrawView;
using Fixed = NativePicaPipelineInputs::Fixed;

// A run of one-byte codes that the view and the block lay out alike: the offsets of its first member in
// each, and its length.
struct CodeRun {
    std::size_t view;
    std::size_t block;
    std::size_t bytes;
};

// The lengths count members: ten from colorWriteMask to blendDestinationAlpha, fourteen from
// alphaTestEnabled to stencilPassOperation.
constexpr CodeRun kBlendRun{offsetof(DrawView, colorWriteMask), offsetof(Fixed, colorWriteMask), 10};
constexpr CodeRun kTestRun{offsetof(DrawView, alphaTestEnabled), offsetof(Fixed, alphaTestEnabled), 14};

// Each member of a run ends where the next begins, in both records, and is one byte: the run's offsets
// from its first member are the same in both.
#define NATIVE_PICA_SAME_CODE(run, member)                                           \
    (offsetof(DrawView, member) - run.view == offsetof(Fixed, member) - run.block && \
     offsetof(DrawView, member) - run.view < run.bytes && sizeof(DrawView::member) == 1 && sizeof(Fixed::member) == 1)
// The last term pins the length. A member inserted into just one record shifts the offsets apart;
// one inserted into both at the same place keeps them equal but makes the run 11 bytes long, and
// that term then fails.
static_assert(
    NATIVE_PICA_SAME_CODE(kBlendRun, colorWriteMask) && NATIVE_PICA_SAME_CODE(kBlendRun, fragmentOperationMode) &&
    NATIVE_PICA_SAME_CODE(kBlendRun, logicOperation) && NATIVE_PICA_SAME_CODE(kBlendRun, blendEnabled) &&
    NATIVE_PICA_SAME_CODE(kBlendRun, blendColorEquation) && NATIVE_PICA_SAME_CODE(kBlendRun, blendAlphaEquation) &&
    NATIVE_PICA_SAME_CODE(kBlendRun, blendSourceColor) && NATIVE_PICA_SAME_CODE(kBlendRun, blendDestinationColor) &&
    NATIVE_PICA_SAME_CODE(kBlendRun, blendSourceAlpha) && NATIVE_PICA_SAME_CODE(kBlendRun, blendDestinationAlpha) &&
    offsetof(DrawView, blendDestinationAlpha) + 1 - kBlendRun.view == kBlendRun.bytes);
static_assert(NATIVE_PICA_SAME_CODE(kTestRun, alphaTestEnabled) && NATIVE_PICA_SAME_CODE(kTestRun, alphaTestFunction) &&
              NATIVE_PICA_SAME_CODE(kTestRun, alphaTestReference) &&
              NATIVE_PICA_SAME_CODE(kTestRun, depthTestEnabled) && NATIVE_PICA_SAME_CODE(kTestRun, depthWriteEnabled) &&
              NATIVE_PICA_SAME_CODE(kTestRun, depthCompare) && NATIVE_PICA_SAME_CODE(kTestRun, stencilEnabled) &&
              NATIVE_PICA_SAME_CODE(kTestRun, stencilFunction) && NATIVE_PICA_SAME_CODE(kTestRun, stencilReference) &&
              NATIVE_PICA_SAME_CODE(kTestRun, stencilInputMask) && NATIVE_PICA_SAME_CODE(kTestRun, stencilWriteMask) &&
              NATIVE_PICA_SAME_CODE(kTestRun, stencilFailOperation) &&
              NATIVE_PICA_SAME_CODE(kTestRun, stencilDepthFailOperation) &&
              NATIVE_PICA_SAME_CODE(kTestRun, stencilPassOperation) &&
              offsetof(DrawView, stencilPassOperation) + 1 - kTestRun.view == kTestRun.bytes);
#undef NATIVE_PICA_SAME_CODE

// The run is a template argument, so offsets and length are compile-time constants and the copy
// has a fixed size.
template <const CodeRun& run>
void CopyRun(const DrawView& view, Fixed& block) {
    std::memcpy(reinterpret_cast<std::uint8_t*>(&block) + run.block,
                reinterpret_cast<const std::uint8_t*>(&view) + run.view, run.bytes);
}

}  // namespace

// Flattens what decides a draw's pipeline into bytes that can be compared at once. False means the
// vertex layout does not fit the fixed storage; nothing has been written by then, so the inputs
// still hold their former contents and must not be used for this draw.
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
    // Identities are stored rather than the program's address, so the comparison goes by shader
    // content keys and not by where a program happens to live.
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
    // A bool's byte is 0 or 1, so the runs' bytes are the codes as written one by one.
    CopyRun<kBlendRun>(view, f);
    CopyRun<kTestRun>(view, f);
    // Must follow the copy of the test run, which fills both bytes. Two draws that differ only in
    // alpha reference, say 64 and 128, thus give the same inputs; alphaTestEnabled still tells
    // them apart.
    f.alphaTestFunction = 0;
    f.alphaTestReference = 0;
    f.bindingCount = static_cast<std::uint8_t>(view.vertexBindings.size());
    f.attributeCount = static_cast<std::uint8_t>(view.vertexAttributes.size());
    // These bytes are compared like the rest. Left over from an earlier use of the same object,
    // they would make equal draws look different.
    std::memset(f.unused, 0, sizeof(f.unused));
    // Bindings are packed first and the attributes follow directly: with two bindings they begin
    // at 2 * kBindingBytes. Storage beyond the attributes keeps its old bytes, which is why
    // comparisons stop at Size().
    std::uint8_t* out = inputs.vertexInput.data();
    for (const RendererDuomar::PicaVertexBindingView& binding : view.vertexBindings) {
        // A per-instance binding 1 with stride 32 becomes 01 01 20 00 on a little-endian machine.
        out[0] = binding.binding;
        out[1] = binding.perInstance ? 1 : 0;
        std::memcpy(out + 2, &binding.stride, 2);
        out += NativePicaPipelineInputs::kBindingBytes;
    }
    // Attributes are plain bytes without padding (see kAttributeBytes): copied as they are.
    if (!view.vertexAttributes.empty()) {
        // Skipped for an empty list because its data pointer may be null, which memcpy does not
        // allow even for zero bytes.
        std::memcpy(out, view.vertexAttributes.data(), view.vertexAttributes.size_bytes());
    }
    return true;
}

// Relies on the capture having written each byte within Size(); a stale byte there would turn a
// match into a miss.
bool SameNativePicaPipelineInputs(const NativePicaPipelineInputs& left, const NativePicaPipelineInputs& right) {
    // The block holds both counts: inputs of another size differ in the block already, and the run read
    // from `right` stays inside its storage.
    return std::memcmp(&left, &right, left.Size()) == 0;
}

std::uint64_t NewNativePicaPipelineGeneration() {
    // Starts at 1: an entry never filled holds 0.
    static std::atomic<std::uint64_t> last{0};
    // fetch_add returns the value before the addition, so the first caller gets 0 + 1. Relaxed
    // order is enough: callers need distinct numbers and nothing else is published through the
    // counter.
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// A null result means only that the memo does not know the inputs, not that no such pipeline
// exists.
RendererDuomar::PicaDevicePipelineRecord* NativePicaPipelineMemo::Find(const NativePicaPipelineInputs& inputs,
                                                                       std::uint64_t generation) const {
    for (const Entry& entry : entries) {
        // The generation is compared before the bytes, so a record remembered under another
        // generation is neither returned nor dereferenced. Moving to a new generation thus retires
        // old entries without clearing them.
        if (entry.record != nullptr && entry.generation == generation &&
            SameNativePicaPipelineInputs(entry.inputs, inputs)) {
            return entry.record;
        }
    }
    return nullptr;
}

// Does not look for an entry with the same inputs, so it is meant to follow a failed Find;
// otherwise duplicates push out useful entries.
void NativePicaPipelineMemo::Remember(const NativePicaPipelineInputs& inputs,
                                      RendererDuomar::PicaDevicePipelineRecord& record, std::uint64_t generation) {
    Entry& entry = entries[next];
    entry.inputs = inputs;
    // Only the address is kept. The record must stay alive and in place for as long as its
    // generation is still being looked up.
    entry.record = &record;
    entry.generation = generation;
    // Goes round the array, so the oldest entry is overwritten first: with four entries, next
    // would run 0, 1, 2, 3 and back to 0.
    next = static_cast<std::uint8_t>((next + 1) % entries.size());
}

}  // namespace Frelk
