// A test build of the PBR surface builder, linked into this binary in place of the product's (which makes
// no PBR variant yet): five fixed pieces that name everything the fragment variant reads of a PBR surface
// and compile wherever the variant places them. Layouts without the normal quaternion are refused, so both
// answers of the builder are met.
#include "tests/frelk/wexor/shaders_pbr/TestPicaPbrShader.h"

#include "frelk/wexor/shaders/PicaSurfaceLightingShaders.h"

namespace Frelk::RendererDuomar {

std::optional<PicaPbrShader> BuildPicaPbrShader(const PicaShaderHookLayout& layout,
                                                const Wexor::PicaPbrShaderOptions&) {
    if (!layout.Has(PicaShaderHookFeature::UsesNormalQuaternion)) return std::nullopt;
    namespace pieces = wexor::test::pbr;
    return PicaPbrShader{std::string(pieces::kDeclarations), std::string(pieces::kLightingBody),
                         std::string(pieces::kCombinerPrelude), std::string(pieces::kCombinerCompletion),
                         std::string(pieces::kEpilogue)};
}

}  // namespace Frelk::RendererDuomar
