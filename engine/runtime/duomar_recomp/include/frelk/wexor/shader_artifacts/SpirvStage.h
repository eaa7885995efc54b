#pragma once
// The pipeline stage a SPIR-V module is compiled for, as the shader compiler and the pre-built pass
// shaders name it.
#include <cstdint>

namespace Frelk::Renderer {

enum class SpirvStage : std::uint32_t { Vertex = 1, Fragment = 2, Compute = 3 };

}  // namespace Frelk::Renderer
