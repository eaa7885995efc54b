#include "frelk/wexor/shaders/BuiltinPassShaderPack.h"

#include "frelk/wexor/shaders/CachedPassShaderCompiler.h"

namespace Frelk::Renderer {

std::span<const std::uint32_t> FindBuiltinPassShaderSpirv(std::string_view, SpirvStage, const ShaderDefines&,
                                                          std::uint32_t) {
    return {};
}

}  // namespace Frelk::Renderer

namespace Frelk::Wexor {

std::span<const Renderer::PassShaderArtifact> CasterFragmentArtifacts() {
    return {};
}

}  // namespace Frelk::Wexor
