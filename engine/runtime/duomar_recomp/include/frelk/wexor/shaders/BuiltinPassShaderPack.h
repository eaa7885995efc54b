#pragma once
// The built-in pass pack: SPIR-V of the renderer's own pass shaders matched by exact text, stage, ordered
// defines and variant (written at build time by the pack step, tools/spirv_pack, from the texts its table
// lists), and the shadow-caster pass shaders the backend adds to its pass-shader compiler.
// Each pack is parsed once, on first use and thread-safely; its artifacts view the program's constant
// data and live until exit. A pack that fails to read gives no artifacts, so every lookup in it misses
// and the caller compiles.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "frelk/wexor/shader_artifacts/PassShaderArtifact.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"
#include "frelk/wexor/shaders/SpirvPack.h"

namespace Frelk::Renderer {

// One artifact per pass-shader entry, in pack order; other kinds are skipped. The artifacts view the
// entries' define lists and the pack, which must both outlive them.
std::vector<PassShaderArtifact> PassShaderArtifactsFromPack(std::span<const SpirvPackEntry> entries);

std::span<const PassShaderArtifact> BuiltinPassArtifacts();

// FindPassShaderArtifact over BuiltinPassArtifacts().
std::span<const std::uint32_t> FindBuiltinPassShaderSpirv(std::string_view glsl, SpirvStage stage,
                                                          const ShaderDefines& defines, std::uint32_t variant);

}  // namespace Frelk::Renderer

namespace Frelk::Wexor {

std::span<const Renderer::PassShaderArtifact> CasterFragmentArtifacts();

}  // namespace Frelk::Wexor
