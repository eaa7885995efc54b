#pragma once
// What the directional and the point caster pipelines are both built from: the depth-only fragment
// program, the shaders and vertex input of one pipeline, and the draw's vertex input as a caster reads it.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/nri/NriInteropContext.h"
#include "frelk/wexor/scene/PicaSceneRecords.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"
#include "frelk/wexor/shaders/PicaShadowCasterShaders.h"
#include "frelk/wexor/shaders/SpirvStageInterface.h"
#include "platform/nri/NRI.h"

namespace Frelk::Wexor {

inline constexpr std::string_view kDepthOnlyFragment = "#version 450\nvoid main(){}\n";

// The shaders and vertex input one pipeline is created from; the description points into it.
struct ShadowCasterPipelineParts {
    std::vector<std::uint32_t> vertex;
    std::vector<std::uint32_t> fragment;
    std::vector<nri::VertexStreamDesc> streams;
    std::vector<nri::VertexAttributeDesc> attributes;
    std::array<nri::ShaderDesc, 2> shaders{};
    nri::VertexInputDesc input;
    nri::MultisampleDesc multisample;
    nri::GraphicsPipelineDesc desc;

    // Points the description at the stages and vertex input, which are final by now.
    void Finish(nri::PipelineLayout& layout, nri::PipelineCache* cache) {
        shaders[0] = {nri::Stage::VERTEX_SHADER, vertex.data(), vertex.size() * sizeof(std::uint32_t), "main"};
        shaders[1] = {nri::Stage::FRAGMENT_SHADER, fragment.data(), fragment.size() * sizeof(std::uint32_t), "main"};
        input = {attributes.data(), static_cast<std::uint8_t>(attributes.size()), streams.data(),
                 static_cast<std::uint8_t>(streams.size())};
        desc.pipelineLayout = &layout;
        desc.vertexInput = &input;
        desc.multisample = &multisample;
        desc.shaders = shaders.data();
        desc.shaderNum = 2;
        desc.pipelineCache = cache;
        // Depth only: no colour attachment.
        desc.outputMerger.colorNum = 0;
        desc.outputMerger.depthStencilFormat = nri::Format::D32_SFLOAT;
        desc.outputMerger.depth.write = true;
    }
};

// The draw's vertex input with every attribute the vertex stage reads taken as four floats; false when it
// does not fit NRI's description (more than 255 streams or attributes, or an attribute of a stream the
// draw lacks).
inline bool FillCasterVertexInput(const RendererDuomar::PicaResolvedVertexLayout* layout,
                                  const MatchedVertexStage& stage, ShadowCasterPipelineParts& parts) {
    if (layout == nullptr) {
        return true;
    }
    if (layout->bindings.size() > 255 || layout->attributes.size() > 255) {
        return false;
    }
    for (const auto& binding : layout->bindings) {
        parts.streams.push_back(
            {static_cast<std::uint16_t>(binding.stride), static_cast<std::uint16_t>(binding.binding),
             binding.inputRate == 1 ? nri::VertexStreamStepRate::PER_INSTANCE : nri::VertexStreamStepRate::PER_VERTEX});
    }
    for (const auto& attribute : layout->attributes) {
        std::size_t stream = 0;
        while (stream < parts.streams.size() && parts.streams[stream].bindingSlot != attribute.binding) {
            ++stream;
        }
        if (stream == parts.streams.size()) {
            return false;
        }
        if (!stage.ReadsAttribute(attribute.location)) {
            continue;
        }
        parts.attributes.push_back(
            {attribute.location, attribute.offset, nri::Format::RGBA32_SFLOAT, static_cast<std::uint16_t>(stream)});
    }
    return true;
}

// The caster's two stages and vertex input: the depth-only fragment program, or with `alpha` the cut of the
// draw's own fragment program; and the caster vertex program. The game's vertex programs write more than
// either fragment program reads, so the vertex stage is cut down to what the fragment stage reads, and only
// the attributes that one reads are fed. False when the alpha cut fails or the vertex input does not fit.
inline bool ResolveCasterStages(Renderer::CachedPassShaderCompiler& compiler,
                                const RendererDuomar::PicaResolvedDrawRecord& record, bool alpha,
                                std::string_view vertexSource, const char* vertexName,
                                ShadowCasterPipelineParts& parts) {
    std::string fragment(kDepthOnlyFragment);
    const char* fragmentName = "wexor_nri_directional_shadow.frag";
    if (alpha) {
        const RendererDuomar::PicaSceneShaderProgram& fragmentProgram = *record.effectiveFragmentProgram;
        PicaShadowCasterShader cut = BuildPicaShadowCasterAlphaFragmentShader(
            fragmentProgram.source, fragmentProgram.identity, fragmentProgram.fragmentHookLayout);
        if (cut.status != 0) {
            return false;
        }
        fragment = std::move(cut.source);
        fragmentName = "wexor_nri_shadow_caster_alpha.frag";
    }
    parts.fragment = compiler.Resolve(fragment, Renderer::SpirvStage::Fragment, fragmentName, {});
    MatchedVertexStage stage =
        MatchVertexStage(compiler.Resolve(vertexSource, Renderer::SpirvStage::Vertex, vertexName, {}), parts.fragment);
    if (!FillCasterVertexInput(record.vertexLayout, stage, parts)) {
        return false;
    }
    parts.vertex = std::move(stage.words);
    return true;
}

}  // namespace Frelk::Wexor
