#pragma once
// The always-available uber effect program: a draw's own fragment shader with every enhanced effect it
// could need behind run-time switches, drawn while the draw's specialised program is still being
// prepared. This build generates no uber effect program: no decision set is supported and the generator
// answers an empty text, so the renderer reports such draws as having no uber program and falls back to
// its canonical path.
#include <cstdint>
#include <string>
#include <string_view>

#include "frelk/wexor/shaders/PicaShaderPipelineResult.h"
#include "frelk/interfaces/PicaShaderHookLayout.h"

namespace Frelk::Wexor {

struct PicaUberEffectProgramRequest {
    std::string_view source;  // the draw's generated fragment GLSL
    RendererDuomar::PicaShaderHookLayout layout;
    std::uint8_t motion_inputs = 0;     // the vertex stage also writes current and previous clip positions
    std::uint8_t surface_lighting = 0;  // surface lighting, shadow and PBR code may be emitted
    std::uint8_t pbr_seams = 0;         // bit 0: PBR seam blending is available
};

bool PicaUberEffectSupports(const PicaEffectDecisions& decisions, const PicaUberEffectProgramRequest& request);

std::string BuildPicaUberEffectProgram(const PicaUberEffectProgramRequest& request);

}  // namespace Frelk::Wexor
