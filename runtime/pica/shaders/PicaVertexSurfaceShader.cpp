// The least form of the surface-lighting vertex pieces.

#include "runtime/pica/shaders/PicaVertexSurfaceShader.h"

namespace Frelk::RendererDuomar {

namespace {

constexpr const char* kDeclarations =
    "layout(location=9) out vec3 pica_surface_normal;\n"
    "layout(location=10) out vec4 pica_surface_tint;\n";
constexpr const char* kBody =
    "    pica_surface_normal = vec3(0.0, 1.0, 0.0);\n"
    "    pica_surface_tint = vec4(1.0);\n";

}  // namespace

PicaVertexSurfaceShader BuildPicaVertexSurfaceShader(const PicaVertexShaderHookLayout& layout) {
    if (!layout.surface.Available() || !layout.transform.Available()) {
        return {};
    }
    return {kDeclarations, kBody, true};
}

}  // namespace Frelk::RendererDuomar
