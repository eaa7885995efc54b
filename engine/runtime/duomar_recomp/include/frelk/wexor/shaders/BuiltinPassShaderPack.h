#pragma once
// The built-in pass pack: SPIR-V of the renderer's own pass shaders matched by exact text, stage, ordered
// defines and variant, and the shadow-caster pass shaders the backend adds to its pass-shader compiler.
// This build ships both empty, so every lookup answers an empty span and the caller compiles.
#include <cstdint>
#include <span>
#include <string_view>

#include "frelk/wexor/shaders/ShadercCompilation.h"

namespace Frelk::Renderer {

struct PassShaderArtifact;

std::span<const std::uint32_t> FindBuiltinPassShaderSpirv(std::string_view glsl, SpirvStage stage,
                                                          const ShaderDefines& defines, std::uint32_t variant);

}  // namespace Frelk::Renderer

namespace Frelk::Wexor {

std::span<const Renderer::PassShaderArtifact> CasterFragmentArtifacts();

}  // namespace Frelk::Wexor
