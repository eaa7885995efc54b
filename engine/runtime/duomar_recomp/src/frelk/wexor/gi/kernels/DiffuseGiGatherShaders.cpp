/*
 * Joins GLSL pieces into complete shaders or into a reusable library, with the prelude ahead of
 * the pieces that build on it. The shading switch is applied to the finished text, so it reaches
 * each piece.
 */
#include "frelk/wexor/gi/kernels/DiffuseGiGatherShaders.h"

#include "frelk/wexor/gi/kernels/DiffuseGiKernelPieces.h"

namespace Frelk::Renderer::DiffuseGi {

namespace {

std::string Switched(std::string text, bool shading) {
    return shading ? WithShadingDefine(text) : text;
}

}  // namespace

std::string BuildDiffuseGiNormalShader(bool shading) {
    return Switched(std::string(DiffuseGiPreludeGlsl()) + DiffuseGiGatherHeaderGlsl() + DiffuseGiNormalBodyGlsl(),
                    shading);
}

std::string BuildDiffuseGiGatherShader() {
    return std::string(DiffuseGiPreludeGlsl()) + DiffuseGiGatherHeaderGlsl() + DiffuseGiGatherFunctionsBodyGlsl() +
           DiffuseGiGatherMainGlsl();
}

// Leaves out the main function, so a kernel can append its own body to the gather functions. The
// hierarchy kernels are built this way.
std::string DiffuseGiGatherFunctionsGlsl(bool shading) {
    return Switched(
        std::string(DiffuseGiPreludeGlsl()) + DiffuseGiGatherHeaderGlsl() + DiffuseGiGatherFunctionsBodyGlsl(),
        shading);
}

std::string BuildDiffuseGiPackShader(bool shading) {
    return Switched(std::string(DiffuseGiPreludeGlsl()) + DiffuseGiGatherHeaderGlsl() + DiffuseGiPackBodyGlsl(),
                    shading);
}

// Needs only the prelude; the gather header and its declarations are left out.
std::string BuildDiffuseGiUnitShader() {
    return std::string(DiffuseGiPreludeGlsl()) + DiffuseGiUnitBodyGlsl();
}

}  // namespace Frelk::Renderer::DiffuseGi
