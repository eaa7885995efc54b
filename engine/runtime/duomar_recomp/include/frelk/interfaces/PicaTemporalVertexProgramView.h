#pragma once

// A generated vertex shader's temporal program as the renderer reads it: the hook layout and views of the
// two previous-frame excerpts, valid while the program lives (runtime/pica/vertex owns the program).

#include <string_view>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"

namespace Frelk::RendererDuomar {

struct PicaTemporalVertexProgramView {
    PicaVertexShaderHookLayout hook_layout;
    std::string_view previous_program_source;
    std::string_view previous_main_source;
};

}  // namespace Frelk::RendererDuomar
