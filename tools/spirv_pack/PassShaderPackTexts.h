#pragma once
// The renderer's own pass texts that the pack step compiles into the built-in pass pack, so the renderer
// finds their SPIR-V there instead of compiling at start. One row per text: the name the renderer files
// the text under (its extension gives the stage: ".vert", ".frag" or ".comp"), the variant the renderer
// asks for (2: a pass resolved through the pass-shader compiler; 1: a fixed text of the backend's own
// compile path), the function that produces the text, and the defines it is requested with, in order.
// Lookups compare whole texts, so a row must call the very function the renderer calls, with the same
// arguments; a text that drifts from its row only misses and compiles.
#include <cstdint>
#include <span>
#include <string>

#include "frelk/wexor/shader_artifacts/SpirvStage.h"
#include "frelk/wexor/shaders/ShadercCompilation.h"

namespace Frelk::Tools {

struct PassShaderPackText {
    const char* name;
    std::uint32_t variant;
    std::string (*text)();
    Renderer::ShaderDefines defines = {};
};

std::span<const PassShaderPackText> PassShaderPackTexts();

// The stage a row's name gives; false for a name without one of the three extensions.
bool PassShaderPackTextStage(const char* name, Renderer::SpirvStage* stage);

}  // namespace Frelk::Tools
