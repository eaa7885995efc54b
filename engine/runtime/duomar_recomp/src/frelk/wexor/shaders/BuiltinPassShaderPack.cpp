#include "frelk/wexor/shaders/BuiltinPassShaderPack.h"

namespace Frelk::Renderer {

std::span<const std::uint32_t> FindBuiltinPassShaderSpirv(std::string_view, SpirvStage, const ShaderDefines&,
                                                          std::uint32_t) {
    return {};
}

}  // namespace Frelk::Renderer
