// The pipeline identity writer and the SPIR-V interner.
#include "frelk/backends/vulkan/PicaPipelineIdentity.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace Frelk::RendererDuomar {
namespace {

class IdentityWriter {
public:
    IdentityWriter() { bytes_.reserve(512); }

    void U32(std::uint32_t value) {
        const std::uint8_t little[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        bytes_.insert(bytes_.end(), little, little + 4);
    }
    void U64(std::uint64_t value) {
        U32(static_cast<std::uint32_t>(value));
        U32(static_cast<std::uint32_t>(value >> 32));
    }
    void Source(const PicaShaderSourceIdentity& identity) {
        U64(identity.source_id);
        U64(identity.secondary_hash);
        U64(identity.source_size);
    }
    void Stencil(const VkStencilOpState& state, bool zeroReference) {
        U32(state.failOp);
        U32(state.passOp);
        U32(state.depthFailOp);
        U32(state.compareOp);
        U32(state.compareMask);
        U32(state.writeMask);
        U32(zeroReference ? 0 : state.reference);
    }
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

void CheckContract(const PicaPipelineProgramIdentity& program, const NriPicaGraphicsPipelineDesc& desc) {
    if (program.vertex.source_size == 0 || program.fragment.source_size == 0 ||
        (program.hasNriFragment && program.nriFragment.source_size == 0)) {
        throw std::invalid_argument("PICA pipeline requires effective program identities");
    }
    if (desc.colorAttachmentCount > kNriPicaColorAttachmentSlots) {
        throw std::invalid_argument("PICA pipeline attachment count exceeds its contract");
    }
}

void WritePrograms(IdentityWriter& out, const PicaPipelineProgramIdentity& program, bool dynamicRendering) {
    out.Source(program.vertex);
    out.Source(program.fragment);
    out.U32(program.hasNriFragment ? 1 : 0);
    if (program.hasNriFragment) {
        out.Source(program.nriFragment);
    }
    out.U32(dynamicRendering ? 1 : 0);
}

// Everything after the vertex input. The NRI identity writes 0 for both stencil references.
void WriteFixedFunction(IdentityWriter& out, const NriPicaGraphicsPipelineDesc& desc, bool zeroStencilReference) {
    out.U32(desc.topology);
    out.U32(desc.cullMode);
    out.U32(desc.frontFace);
    out.U32(desc.sampleCount);
    out.U32(desc.alphaToCoverage ? 1 : 0);
    out.U32(desc.depthTest ? 1 : 0);
    out.U32(desc.depthWrite ? 1 : 0);
    if (desc.depthTest) {
        out.U32(desc.depthCompareOp);
    }
    out.U32(desc.stencilEnable ? 1 : 0);
    if (desc.stencilEnable) {
        out.Stencil(desc.stencilFront, zeroStencilReference);
        out.Stencil(desc.stencilBack, zeroStencilReference);
    }
    out.U32(desc.logicOpEnable ? 1 : 0);
    if (desc.logicOpEnable) {
        out.U32(desc.logicOp);
    }
    out.U32(desc.depthFormat);
    out.U32(desc.colorAttachmentCount);
    for (std::uint32_t index = 0; index < desc.colorAttachmentCount; ++index) {
        const VkPipelineColorBlendAttachmentState& blend = desc.colorBlend[index];
        out.U32(desc.colorFormats[index]);
        out.U32(blend.blendEnable);
        if (blend.blendEnable != VK_FALSE) {
            out.U32(blend.srcColorBlendFactor);
            out.U32(blend.dstColorBlendFactor);
            out.U32(blend.colorBlendOp);
            out.U32(blend.srcAlphaBlendFactor);
            out.U32(blend.dstAlphaBlendFactor);
            out.U32(blend.alphaBlendOp);
        }
        out.U32(blend.colorWriteMask);
    }
}

std::vector<std::uint8_t> BuildFromLayout(const PicaPipelineProgramIdentity& program,
                                          const NriPicaPipelineIdentity::Layout& layout,
                                          const NriPicaGraphicsPipelineDesc& desc, bool dynamicRendering,
                                          bool zeroStencilReference) {
    CheckContract(program, desc);
    IdentityWriter out;
    WritePrograms(out, program, dynamicRendering);
    out.U32(static_cast<std::uint32_t>(layout.bindings.size()));
    for (const auto& binding : layout.bindings) {
        out.U32(binding.binding);
        out.U32(binding.stride);
        out.U32(binding.inputRate);
    }
    out.U32(static_cast<std::uint32_t>(layout.attributes.size()));
    for (const auto& attribute : layout.attributes) {
        out.U32(attribute.location);
        out.U32(attribute.binding);
        out.U32(attribute.format);
        out.U32(attribute.zero);
        out.U32(attribute.offset);
    }
    WriteFixedFunction(out, desc, zeroStencilReference);
    return out.Take();
}

}  // namespace

std::vector<std::uint8_t> BuildPicaPipelineIdentity(const PicaPipelineProgramIdentity& program,
                                                    const PicaDrawView& view, const NriPicaGraphicsPipelineDesc& desc,
                                                    bool dynamicRendering) {
    CheckContract(program, desc);
    IdentityWriter out;
    WritePrograms(out, program, dynamicRendering);
    out.U32(static_cast<std::uint32_t>(view.vertexBindings.size()));
    for (const PicaVertexBindingView& binding : view.vertexBindings) {
        out.U32(binding.binding);
        out.U32(binding.stride);
        out.U32(binding.perInstance ? 1 : 0);
    }
    // The format word is the PICA component type and the component word the count, as the view keeps them.
    out.U32(static_cast<std::uint32_t>(view.vertexAttributes.size()));
    for (const PicaVertexAttributeView& attribute : view.vertexAttributes) {
        out.U32(attribute.location);
        out.U32(attribute.binding);
        out.U32(attribute.format);
        out.U32(attribute.componentCount);
        out.U32(attribute.offset);
    }
    WriteFixedFunction(out, desc, false);
    return out.Take();
}

std::vector<std::uint8_t> BuildPicaPipelineIdentity(const PicaPipelineProgramIdentity& program,
                                                    const NriPicaPipelineIdentity::Layout& layout,
                                                    const NriPicaGraphicsPipelineDesc& desc, bool dynamicRendering) {
    return BuildFromLayout(program, layout, desc, dynamicRendering, false);
}

std::vector<std::uint8_t> NriPicaPipelineIdentity::Build(const NriPicaGraphicsPipelineDesc& desc) {
    Layout layout;
    layout.bindings.reserve(desc.vertexBindings.size());
    for (const VkVertexInputBindingDescription& binding : desc.vertexBindings) {
        layout.bindings.push_back({binding.binding, binding.stride, static_cast<std::uint32_t>(binding.inputRate)});
    }
    layout.attributes.reserve(desc.vertexAttributes.size());
    for (const VkVertexInputAttributeDescription& attribute : desc.vertexAttributes) {
        layout.attributes.push_back(
            {attribute.location, attribute.binding, static_cast<std::uint32_t>(attribute.format), 0, attribute.offset});
    }
    PicaPipelineProgramIdentity program;
    program.vertex = {Intern(desc.vertexSpirv), 0, desc.vertexSpirv.size() * 4};
    program.fragment = {Intern(desc.fragmentSpirv), 0, desc.fragmentSpirv.size() * 4};
    // NRI identities carry 0 for both stencil references: the writer puts 0 there, which spares copying
    // the description to clear them.
    return BuildFromLayout(program, layout, desc, true, true);
}

std::uint64_t NriPicaPipelineIdentity::Intern(std::span<const std::uint32_t> words) {
    if (words.empty()) {
        throw std::invalid_argument("NRI pipeline requires SPIR-V");
    }
    const auto found = ids_.find(words);
    if (found != ids_.end()) {
        return found->second;
    }
    const std::uint64_t id = ids_.size() + 1;
    ids_.emplace(std::vector<std::uint32_t>(words.begin(), words.end()), id);
    return id;
}

// Shorter programs first, then by their bytes: a lookup settles most nodes on the length alone and compares
// an equal-length program with one memcmp, where a word-by-word walk went through every word each time.
bool NriPicaPipelineIdentity::WordsLess::operator()(std::span<const std::uint32_t> left,
                                                    std::span<const std::uint32_t> right) const {
    if (left.size() != right.size()) {
        return left.size() < right.size();
    }
    return !left.empty() && std::memcmp(left.data(), right.data(), left.size_bytes()) < 0;
}

}  // namespace Frelk::RendererDuomar
