#pragma once

// What the renderer needs, beside the text, to use a generated vertex shader: the hook layout (offsets and
// recognised layouts), the float-uniform groups that subsystems interpolating between frames treat as one,
// where the recognised model program puts its three texture coordinates, and two excerpts of the text with
// previous-frame names (see PreviousScopedSource) from which the renderer evaluates the previous frame's
// vertex. Published once, behind a shared pointer to const, and never changed after.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "frelk/interfaces/PicaTemporalVertexProgramView.h"
#include "frelk/interfaces/PicaVertexShaderHookLayout.h"
#include "runtime/pica/vertex/PicaAffineUniformGroup.h"

namespace WexorNativeGame {

// The recognised model program's base matrix ({4, 1}) and bone palette ({20, 10}) as matrix groups.
using WexorPicaVertexUniformGroup = Frelk::RendererDuomar::PicaAffineUniformGroup;

struct WexorPicaTemporalVertexProgram {
    Frelk::RendererDuomar::PicaVertexShaderHookLayout hook_layout;
    std::array<WexorPicaVertexUniformGroup, 2> uniform_groups{};  // the base-matrix group, then the palette
    std::array<std::uint8_t, 3> qmd_texture_coordinates{};
    std::string previous_program_source;  // declarations_end..program_end, renamed
    std::string previous_main_source;     // main_begin..main_end, renamed

    Frelk::RendererDuomar::PicaTemporalVertexProgramView View() const {
        return {hook_layout, previous_program_source, previous_main_source};
    }
};

}  // namespace WexorNativeGame
