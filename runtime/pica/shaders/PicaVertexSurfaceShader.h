#pragma once

// The surface-lighting pieces of a generated vertex shader: output declarations placed before the
// program's global state and statements placed at the end of main, which feed the surface lighting
// fragment shaders the vertex's view-space normal (location 9) and its tint (location 10). The normal is
// recomputed from the program's recognised transform (and skeleton, with up to four bones), each matrix
// applied as its inverse transpose so that scaled models keep perpendicular normals; the tint is the
// vertex colour times its scale while the program's tint bit is set, else white.
//
// Available exactly when the surface and transform layouts are complete and in range, and, when the
// skeleton is recognised, its skinned-normal components too. The host shader supplies the inputs
// `pica_input<N>`, `uniforms.f`, `uniforms.b` and `get_offset_register`. Callers splice the texts as
// they are.

#include <string>

#include "frelk/interfaces/PicaVertexShaderHookLayout.h"

namespace Frelk::RendererDuomar {

struct PicaVertexSurfaceShader {
    std::string declarations;  // empty when not available
    std::string body;          // empty when not available
    bool available = false;
};

PicaVertexSurfaceShader BuildPicaVertexSurfaceShader(const PicaVertexShaderHookLayout& layout);

}  // namespace Frelk::RendererDuomar
