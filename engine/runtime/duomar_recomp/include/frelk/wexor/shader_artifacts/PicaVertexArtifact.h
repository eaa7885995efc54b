#pragma once
// A pre-built PICA vertex program, found by the source identity of the generated GLSL it was built from.
// A record only, so that the PICA path can name it without linking the shader packs that hold it.
#include <cstdint>
#include <span>

#include "frelk/wexor/shader_artifacts/PicaShaderSourceIdentity.h"

namespace Frelk::RendererDuomar {

struct PicaVertexArtifact {
    PicaShaderSourceIdentity identity;
    std::span<const std::uint32_t> spirv;
};

}  // namespace Frelk::RendererDuomar
