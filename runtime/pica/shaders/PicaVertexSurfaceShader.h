#pragma once

// The surface-lighting pieces of a generated vertex shader: output declarations placed before the
// program's global state and statements placed at the end of main, which feed the surface lighting
// fragment shaders their normal (location 9) and tint (location 10).
//
// This is the least form of the builder: it is available exactly when the vertex program's surface and
// transform layouts were both recognised, and it then writes an upward normal and a white tint instead of
// the normal and tint the recognised program computes. Callers splice the texts as they are.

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
