// The pipeline identity writer and the SPIR-V interner.
#include "frelk/backends/vulkan/PicaPipelineIdentity.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace Frelk::RendererDuomar {
namespace {

// What an identity with these vertex-input counts can take at most: the programs (80 bytes), the two
// counts, and the fixed-function state with stencil, logic op and eight blended attachments (396).
std::size_t IdentityBound(std::size_t bindings, std::size_t attributes) {
    return 484 + 12 * bindings + 20 * attributes;
}

// The write position inside a byte vector made large enough for the whole identity up front, so that a
// write is one store. The writing functions take and return it by value: held in memory, every byte
// store (which may alias anything) would force a reload of the position.
struct IdentityCursor {
    std::uint8_t* at = nullptr;

    // A little-endian host stores the value as it is, in one store; the compiler did not see that in the
    // byte-by-byte form for the upper half of a u64 and assembled it with shifts.
    void U32(std::uint32_t value) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(at, &value, 4);
        } else {
            const std::uint8_t little[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                            static_cast<std::uint8_t>(value >> 16),
                                            static_cast<std::uint8_t>(value >> 24)};
            std::memcpy(at, little, 4);
        }
        at += 4;
    }
    void U64(std::uint64_t value) {
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(at, &value, 8);
            at += 8;
        } else {
            U32(static_cast<std::uint32_t>(value));
            U32(static_cast<std::uint32_t>(value >> 32));
        }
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
};

// Sizes the vector for the bound and returns the cursor at its start.
IdentityCursor StartIdentity(std::vector<std::uint8_t>& bytes, std::size_t bound) {
    bytes.resize(bound);
    return {bytes.data()};
}

// Cuts the vector to what was written.
void FinishIdentity(std::vector<std::uint8_t>& bytes, IdentityCursor out) {
    bytes.resize(static_cast<std::size_t>(out.at - bytes.data()));
}

void CheckContract(const PicaPipelineProgramIdentity& program, const NriPicaGraphicsPipelineDesc& desc) {
    if (program.vertex.source_size == 0 || program.fragment.source_size == 0 ||
        (program.hasNriFragment && program.nriFragment.source_size == 0)) {
        throw std::invalid_argument("PICA pipeline requires effective program identities");
    }
    if (desc.colorAttachmentCount > kNriPicaColorAttachmentSlots) {
        throw std::invalid_argument("PICA pipeline attachment count exceeds its contract");
    }
}

IdentityCursor WritePrograms(IdentityCursor out, const PicaPipelineProgramIdentity& program, bool dynamicRendering) {
    out.Source(program.vertex);
    out.Source(program.fragment);
    out.U32(program.hasNriFragment ? 1 : 0);
    if (program.hasNriFragment) {
        out.Source(program.nriFragment);
    }
    out.U32(dynamicRendering ? 1 : 0);
    return out;
}

// Everything after the vertex input. The NRI identity writes 0 for both stencil references.
IdentityCursor WriteFixedFunction(IdentityCursor out, const NriPicaGraphicsPipelineDesc& desc,
                                  bool zeroStencilReference) {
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
    return out;
}

IdentityCursor WriteVertexInput(IdentityCursor out, const NriPicaPipelineIdentity::Layout& layout) {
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
    return out;
}

// The vertex input of an NRI description, written as its layout form would be (the zero word after the
// format), without building the layout.
IdentityCursor WriteVertexInput(IdentityCursor out, const NriPicaGraphicsPipelineDesc& desc) {
    out.U32(static_cast<std::uint32_t>(desc.vertexBindings.size()));
    for (const VkVertexInputBindingDescription& binding : desc.vertexBindings) {
        out.U32(binding.binding);
        out.U32(binding.stride);
        out.U32(static_cast<std::uint32_t>(binding.inputRate));
    }
    out.U32(static_cast<std::uint32_t>(desc.vertexAttributes.size()));
    for (const VkVertexInputAttributeDescription& attribute : desc.vertexAttributes) {
        out.U32(attribute.location);
        out.U32(attribute.binding);
        out.U32(static_cast<std::uint32_t>(attribute.format));
        out.U32(0);
        out.U32(attribute.offset);
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> BuildPicaPipelineIdentity(const PicaPipelineProgramIdentity& program,
                                                    const PicaDrawView& view, const NriPicaGraphicsPipelineDesc& desc,
                                                    bool dynamicRendering) {
    std::vector<std::uint8_t> bytes;
    const std::size_t size = BuildPicaPipelineIdentityInto(program, view, desc, dynamicRendering, bytes).size();
    bytes.resize(size);
    return bytes;
}

std::span<const std::uint8_t> BuildPicaPipelineIdentityInto(const PicaPipelineProgramIdentity& program,
                                                            const PicaDrawView& view,
                                                            const NriPicaGraphicsPipelineDesc& desc,
                                                            bool dynamicRendering, std::vector<std::uint8_t>& bytes) {
    CheckContract(program, desc);
    // Only ever grown, so a kept vector is neither reallocated nor cleared again once it holds the bound.
    const std::size_t bound = IdentityBound(view.vertexBindings.size(), view.vertexAttributes.size());
    if (bytes.size() < bound) {
        bytes.resize(bound);
    }
    IdentityCursor out{bytes.data()};
    out = WritePrograms(out, program, dynamicRendering);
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
    out = WriteFixedFunction(out, desc, false);
    return {bytes.data(), static_cast<std::size_t>(out.at - bytes.data())};
}

std::vector<std::uint8_t> BuildPicaPipelineIdentity(const PicaPipelineProgramIdentity& program,
                                                    const NriPicaPipelineIdentity::Layout& layout,
                                                    const NriPicaGraphicsPipelineDesc& desc, bool dynamicRendering) {
    CheckContract(program, desc);
    std::vector<std::uint8_t> bytes;
    IdentityCursor out = StartIdentity(bytes, IdentityBound(layout.bindings.size(), layout.attributes.size()));
    out = WritePrograms(out, program, dynamicRendering);
    out = WriteVertexInput(out, layout);
    out = WriteFixedFunction(out, desc, false);
    FinishIdentity(bytes, out);
    return bytes;
}

std::vector<std::uint8_t> NriPicaPipelineIdentity::Build(const NriPicaGraphicsPipelineDesc& desc) {
    std::vector<std::uint8_t> bytes;
    BuildInto(desc, bytes);
    return bytes;
}

void NriPicaPipelineIdentity::BuildInto(const NriPicaGraphicsPipelineDesc& desc, std::vector<std::uint8_t>& bytes) {
    PicaPipelineProgramIdentity program;
    program.vertex = {Intern(desc.vertexSpirv), 0, desc.vertexSpirv.size() * 4};
    program.fragment = {Intern(desc.fragmentSpirv), 0, desc.fragmentSpirv.size() * 4};
    CheckContract(program, desc);
    IdentityCursor out = StartIdentity(bytes, IdentityBound(desc.vertexBindings.size(), desc.vertexAttributes.size()));
    out = WritePrograms(out, program, true);
    out = WriteVertexInput(out, desc);
    // NRI identities carry 0 for both stencil references: the writer puts 0 there, which spares copying
    // the description to clear them.
    out = WriteFixedFunction(out, desc, true);
    FinishIdentity(bytes, out);
}

std::uint64_t NriPicaPipelineIdentity::Intern(std::span<const std::uint32_t> words) {
    if (words.empty()) {
        throw std::invalid_argument("NRI pipeline requires SPIR-V");
    }
    // A draw asks for the same vertex and fragment programs again and again: one comparison with each of
    // the last two answers spares the walk down the table, which compares the found program twice.
    for (const Recent& recent : recent_) {
        if (recent.words != nullptr && recent.words->size() == words.size() &&
            std::memcmp(recent.words->data(), words.data(), words.size_bytes()) == 0) {
            return recent.id;
        }
    }
    auto found = ids_.find(words);
    if (found == ids_.end()) {
        const std::uint64_t id = ids_.size() + 1;
        found = ids_.emplace(std::vector<std::uint32_t>(words.begin(), words.end()), id).first;
    }
    // Table keys never move, so the pointer stays valid as long as the interner.
    recent_[nextRecent_] = {&found->first, found->second};
    nextRecent_ = (nextRecent_ + 1) % recent_.size();
    return found->second;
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
