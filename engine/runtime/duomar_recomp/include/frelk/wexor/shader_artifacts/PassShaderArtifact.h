#pragma once
// A precompiled pass shader, as the title's pre-built programs hand it to the pass compiler. A record only,
// so that the PICA path can name it without linking the shader packs that look it up.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "frelk/wexor/shader_artifacts/SpirvStage.h"

namespace Frelk::Renderer {

using PassShaderDefineView = std::pair<std::string_view, std::string_view>;

// Every member views data owned by whoever added it.
struct PassShaderArtifact {
    SpirvStage stage = SpirvStage::Vertex;
    std::string_view source;
    std::span<const PassShaderDefineView> defines;
    std::span<const std::uint32_t> spirv;
    std::uint32_t variant = 0;  // 2: pass shaders
};

}  // namespace Frelk::Renderer
