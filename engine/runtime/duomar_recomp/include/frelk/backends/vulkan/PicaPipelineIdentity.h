#pragma once
// The byte identity of a PICA graphics pipeline: everything that makes one pipeline differ from another
// (programs, vertex input, fixed-function state, attachment formats) appended in a fixed order and in
// fixed widths, every integer as a little-endian u32 and every source identity as three little-endian
// u64. Fields that a switched-off test or blend would ignore are left out, so pipelines that differ only
// there share an identity; viewport, scissor and blend constants are dynamic and never part of it, nor
// are colour-blend slots at or above the attachment count.
//
// Two kinds are built from the same template and never meet in one table: the draw-view identity
// (vertex input as the draw view stores it; keys the renderer's own Vulkan pipelines) and the NRI
// identity (vertex input in Vulkan formats, SPIR-V reduced to interned ids, stencil reference 0; keys the
// pool of NRI pipelines). NRI identities hold interned ids and so are valid only inside one process.
//
// Builders throw std::invalid_argument when a program identity is missing (source size 0) and then when
// the attachment count passes 8; the interner refuses an empty word span. Nothing here locks: one
// bridge's thread uses its interner.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "frelk/backends/vulkan/NriPicaGraphicsPipelineDesc.h"
#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/wexor/shader_artifacts/PicaShaderSourceIdentity.h"

namespace Frelk::RendererDuomar {

struct PicaPipelineProgramIdentity {
    PicaShaderSourceIdentity vertex;
    PicaShaderSourceIdentity fragment;     // of the Vulkan path
    PicaShaderSourceIdentity nriFragment;  // of the NRI path (the variant with separate samplers)
    bool hasNriFragment = false;
};

class NriPicaPipelineIdentity {
public:
    // The vertex input of an NRI description in identity form.
    struct Layout {
        struct Binding {
            std::uint32_t binding = 0;
            std::uint32_t stride = 0;
            std::uint32_t inputRate = 0;
        };
        struct Attribute {
            std::uint32_t location = 0;
            std::uint32_t binding = 0;
            std::uint32_t format = 0;  // VkFormat
            std::uint32_t zero = 0;
            std::uint32_t offset = 0;
        };
        std::vector<Binding> bindings;
        std::vector<Attribute> attributes;
    };

    // The NRI identity of a description whose SPIR-V spans are set.
    std::vector<std::uint8_t> Build(const NriPicaGraphicsPipelineDesc& desc);
    // The same bytes written over `bytes`, whose storage is reused: a kept vector makes a rebuild
    // allocation-free.
    void BuildInto(const NriPicaGraphicsPipelineDesc& desc, std::vector<std::uint8_t>& bytes);

    // The id of a SPIR-V word sequence: 1, 2, 3, ... in the order of first sight, never reused.
    std::uint64_t Intern(std::span<const std::uint32_t> words);

private:
    struct WordsLess {
        using is_transparent = void;
        bool operator()(std::span<const std::uint32_t> left, std::span<const std::uint32_t> right) const;
    };
    std::map<std::vector<std::uint32_t>, std::uint64_t, WordsLess> ids_;
    // The last two programs interned (keys of ids_), looked at before the table.
    struct Recent {
        const std::vector<std::uint32_t>* words = nullptr;
        std::uint64_t id = 0;
    };
    std::array<Recent, 2> recent_{};
    std::size_t nextRecent_ = 0;
};

// The draw-view identity: bindings and attributes from the view, everything else from the NRI description
// built for the same draw. `dynamicRendering` tells whether the pipeline renders without a render pass.
std::vector<std::uint8_t> BuildPicaPipelineIdentity(const PicaPipelineProgramIdentity& program,
                                                    const PicaDrawView& view, const NriPicaGraphicsPipelineDesc& desc,
                                                    bool dynamicRendering);

// The same bytes written at the start of `bytes` and returned as a span over them. The vector is only
// ever grown (to what an identity with the view's counts can take), never cut, so a kept vector makes a
// rebuild free of allocation and clearing; the span is valid until the vector is next written.
std::span<const std::uint8_t> BuildPicaPipelineIdentityInto(const PicaPipelineProgramIdentity& program,
                                                            const PicaDrawView& view,
                                                            const NriPicaGraphicsPipelineDesc& desc,
                                                            bool dynamicRendering, std::vector<std::uint8_t>& bytes);

// The same format with the vertex input taken from a layout.
std::vector<std::uint8_t> BuildPicaPipelineIdentity(const PicaPipelineProgramIdentity& program,
                                                    const NriPicaPipelineIdentity::Layout& layout,
                                                    const NriPicaGraphicsPipelineDesc& desc, bool dynamicRendering);

}  // namespace Frelk::RendererDuomar
