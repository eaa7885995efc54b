// The PBR surface builder in its least form: no layout allows PBR yet, so no PBR variant is made.
#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"

namespace Frelk::RendererDuomar {

std::optional<PicaPbrShader> BuildPicaPbrShader(const PicaShaderHookLayout&, const Wexor::PicaPbrShaderOptions&) {
    return std::nullopt;
}

}  // namespace Frelk::RendererDuomar
