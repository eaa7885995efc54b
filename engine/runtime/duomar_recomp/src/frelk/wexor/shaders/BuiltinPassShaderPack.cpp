/*
 * Turns embedded SPIR-V packs into lists of pass shader artifacts that can be searched by GLSL
 * text, stage, defines and variant. Each of the two packs is decoded on the first call that needs
 * it and then kept in function-local statics, so later calls return a view of the same list. An
 * unmatched search gives an empty span.
 */
#include "frelk/wexor/shaders/BuiltinPassShaderPack.h"

#include "frelk/wexor/shaders/BuiltinSpirvPacks.h"
#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"

namespace Frelk::Renderer {

std::vector<PassShaderArtifact> PassShaderArtifactsFromPack(std::span<const SpirvPackEntry> entries) {
    std::vector<PassShaderArtifact> artifacts;
    for (const SpirvPackEntry& entry : entries) {
        if (entry.kind == kSpirvPackPassShader) {
            artifacts.push_back(
                {static_cast<SpirvStage>(entry.stage), entry.name, entry.defines, entry.spirv, entry.variant});
        }
    }
    return artifacts;
}

std::span<const PassShaderArtifact> BuiltinPassArtifacts() {
    using namespace BuiltinSpirvPacks;
    // The entries stay alive beside the artifacts made from them, so any view an artifact holds
    // into its entry remains valid. They must be declared first because the next line reads them.
    static const std::vector<SpirvPackEntry> entries = ReadSpirvPack(Bytes(PassPack, PassPackSize), nullptr);
    static const std::vector<PassShaderArtifact> artifacts = PassShaderArtifactsFromPack(entries);
    return artifacts;
}

std::span<const std::uint32_t> FindBuiltinPassShaderSpirv(std::string_view glsl, SpirvStage stage,
                                                          const ShaderDefines& defines, std::uint32_t variant) {
    return FindPassShaderArtifact(BuiltinPassArtifacts(), glsl, stage, defines, variant);
}

}  // namespace Frelk::Renderer

namespace Frelk::Wexor {

std::span<const Renderer::PassShaderArtifact> CasterFragmentArtifacts() {
    using namespace Renderer::BuiltinSpirvPacks;
    static const std::vector<Renderer::SpirvPackEntry> entries =
        Renderer::ReadSpirvPack(Bytes(CasterPack, CasterPackSize), nullptr);
    static const std::vector<Renderer::PassShaderArtifact> artifacts = Renderer::PassShaderArtifactsFromPack(entries);
    return artifacts;
}

}  // namespace Frelk::Wexor
