#pragma once
// Everything a native PICA draw's pipeline record is decided by, as one packed record compared by its
// bytes: the draw view's fixed-function codes and vertex input as the view keeps them, the program's
// identities, output layout and fragment outputs, and the frame's attachments, sample count, depth format
// and rendering mode. The pipeline description and the draw-view identity read nothing else, so two draws
// with equal inputs have equal identities and so one record; equal identities may come from unequal
// inputs (a switched-off test ignores its codes), which only costs a look-up.
//
// A program remembers the records its last draws found with the inputs they found them by
// (NativePicaPipelineMemo): a draw with equal inputs takes the record without building the description
// and the identity or walking the table. The memo is the program's, so it goes with the program; the
// records it names are the pipelines part's table's, whose clearing advances the table generation the
// memo was filled in, after which no entry answers.
#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

#include "frelk/wexor/shader_artifacts/PicaShaderSourceIdentity.h"
#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"

namespace Frelk {

class NativePicaPipelineView;
struct NativePicaShaderProgram;

namespace RendererDuomar {
struct NriPicaGraphicsPipelineDesc;
struct PicaDevicePipelineRecord;
struct PicaDrawView;
}  // namespace RendererDuomar

// The plain look-up's two steps: the draw's pipeline description written into `desc` (the program's
// fragment outputs clearing the write masks of the guides it does not write), and the draw-view identity
// of a description written into `bytes` as BuildPicaPipelineIdentityInto writes it, throwing as it does.
void DescribeNativePicaDrawPipeline(const RendererDuomar::PicaDrawView& view, const NativePicaShaderProgram& program,
                                    std::uint8_t attachments, bool writesReactiveMask, bool outlineOcclusionOnly,
                                    std::uint32_t sampleCount, VkFormat depthFormat,
                                    RendererDuomar::NriPicaGraphicsPipelineDesc& desc);
std::span<const std::uint8_t> BuildNativePicaDrawIdentityInto(const RendererDuomar::PicaDrawView& view,
                                                              const NativePicaShaderProgram& program,
                                                              const RendererDuomar::NriPicaGraphicsPipelineDesc& desc,
                                                              bool dynamicRendering, std::vector<std::uint8_t>& bytes);

struct NativePicaPipelineInputs {
    // The memo takes draws with at most this many vertex bindings and attributes.
    static constexpr std::size_t kMaxBindings = 16;
    static constexpr std::size_t kMaxAttributes = 16;
    // A binding as its 4 bytes in `vertexInput`: the binding, 1 for per instance, the stride (host order).
    static constexpr std::size_t kBindingBytes = 4;
    // An attribute as the view keeps it: location, binding, format, component count, offset (host order).
    static constexpr std::size_t kAttributeBytes = 6;

    // All of it but the vertex input entries.
    struct Fixed {
        RendererDuomar::PicaShaderSourceIdentity vertex;
        RendererDuomar::PicaShaderSourceIdentity fragment;
        RendererDuomar::PicaShaderSourceIdentity nriFragment;
        std::uint32_t sampleCount = 0;
        std::int32_t depthFormat = 0;  // VkFormat
        Wexor::PicaFragmentInstrumentationOutputLayout outputLayout;
        std::uint8_t nriFragmentReady = 0;
        std::uint8_t fragmentOutputs = 0;
        std::uint8_t attachments = 0;
        std::uint8_t writesReactiveMask = 0;
        std::uint8_t outlineOcclusionOnly = 0;
        std::uint8_t dynamicRendering = 0;
        // The view's codes. The two runs from the write mask to the alpha blend factor and from the alpha
        // test to the stencil pass operation are laid out as the view lays them out, and copied as runs.
        // The alpha test's function and reference come along and are written 0 over: the records do not
        // read them, and draws that differ only there share a record.
        std::uint8_t topology = 0;
        std::uint8_t cullMode = 0;
        std::uint8_t flipped = 0;
        std::uint8_t colorWriteMask = 0;
        std::uint8_t fragmentOperationMode = 0;
        std::uint8_t logicOperation = 0;
        std::uint8_t blendEnabled = 0;
        std::uint8_t blendColorEquation = 0;
        std::uint8_t blendAlphaEquation = 0;
        std::uint8_t blendSourceColor = 0;
        std::uint8_t blendDestinationColor = 0;
        std::uint8_t blendSourceAlpha = 0;
        std::uint8_t blendDestinationAlpha = 0;
        std::uint8_t alphaTestEnabled = 0;
        std::uint8_t alphaTestFunction = 0;
        std::uint8_t alphaTestReference = 0;
        std::uint8_t depthTestEnabled = 0;
        std::uint8_t depthWriteEnabled = 0;
        std::uint8_t depthCompare = 0;
        std::uint8_t stencilEnabled = 0;
        std::uint8_t stencilFunction = 0;
        std::uint8_t stencilReference = 0;
        std::uint8_t stencilInputMask = 0;
        std::uint8_t stencilWriteMask = 0;
        std::uint8_t stencilFailOperation = 0;
        std::uint8_t stencilDepthFailOperation = 0;
        std::uint8_t stencilPassOperation = 0;
        std::uint8_t bindingCount = 0;
        std::uint8_t attributeCount = 0;
        std::uint8_t unused[3] = {};  // written, so that the block has no padding and compares by bytes
    };
    static_assert(std::has_unique_object_representations_v<Fixed>, "the block compares by its bytes");

    Fixed fixed;
    // The bindings, then the attributes, right after the block: what was written compares as one run.
    std::array<std::uint8_t, kMaxBindings * kBindingBytes + kMaxAttributes * kAttributeBytes> vertexInput;

    // The bytes written from the start of the record; equal blocks give equal sizes.
    std::size_t Size() const {
        return sizeof(Fixed) + fixed.bindingCount * kBindingBytes + fixed.attributeCount * kAttributeBytes;
    }
};

// Writes the inputs of a draw's look-up into `inputs`; false, with `inputs` not to be used, when the view
// has more vertex bindings or attributes than the record holds. A selection's pipeline view shares its codes
// and vertex input with the draw's view and differs from it only in its topology, so the capture reads
// those and never makes the whole pipeline view.
bool CaptureNativePicaPipelineInputs(const NativePicaPipelineView& view, const NativePicaShaderProgram& program,
                                     std::uint8_t attachments, bool writesReactiveMask, bool outlineOcclusionOnly,
                                     std::uint32_t sampleCount, VkFormat depthFormat, bool dynamicRendering,
                                     NativePicaPipelineInputs& inputs);

// Whether two captured inputs are the same: the block and the written vertex input, as one run of bytes.
bool SameNativePicaPipelineInputs(const NativePicaPipelineInputs& left, const NativePicaPipelineInputs& right);

// A generation no other table of this process had: each pipelines part takes one when made and another
// whenever it clears its table, so that a memo answers only for records of the table that filled it.
std::uint64_t NewNativePicaPipelineGeneration();

// The records a program's last two distinct inputs found (a draw is executed in the dependency flush and
// presented, and the two may differ in their frame's attachments).
struct NativePicaPipelineMemo {
    struct Entry {
        NativePicaPipelineInputs inputs;
        RendererDuomar::PicaDevicePipelineRecord* record = nullptr;
        std::uint64_t generation = 0;
    };
    std::array<Entry, 2> entries{};
    std::uint8_t next = 0;

    // The record remembered for equal inputs in `generation`, or null.
    RendererDuomar::PicaDevicePipelineRecord* Find(const NativePicaPipelineInputs& inputs,
                                                   std::uint64_t generation) const;
    // Remembers `record` for `inputs`, over the older entry.
    void Remember(const NativePicaPipelineInputs& inputs, RendererDuomar::PicaDevicePipelineRecord& record,
                  std::uint64_t generation);
};

}  // namespace Frelk
