#include "frelk/backends/vulkan/PicaSemanticSceneView.h"

namespace Frelk::Wexor {

bool PicaViewFamilyValid(const PicaViewFamily& family) {
    if (family.valid != 1 || family.identity == 0 || family.viewCount < 1 || family.viewCount > 2) {
        return false;
    }
    for (std::uint8_t i = 0; i < family.viewCount; ++i) {
        const PicaViewFamilyView& view = family.views[i];
        if (view.kind != 1 || view.identity == 0) {
            return false;
        }
    }
    if (family.viewCount == 1) {
        return family.views[0].eyeIndex == 0;
    }
    const std::uint8_t first = family.views[0].eyeIndex;
    const std::uint8_t second = family.views[1].eyeIndex;
    return family.views[0].identity != family.views[1].identity &&
           ((first == 1 && second == 2) || (first == 2 && second == 1));
}

bool SamePicaViewFamily(const PicaViewFamily& a, const PicaViewFamily& b) {
    if (a.identity != b.identity || a.viewCount != b.viewCount) {
        return false;
    }
    for (std::uint8_t i = 0; i < a.viewCount && i < a.views.size(); ++i) {
        const PicaViewFamilyView& x = a.views[i];
        const PicaViewFamilyView& y = b.views[i];
        if (x.kind != y.kind || x.identity != y.identity || x.words != y.words || x.eyeIndex != y.eyeIndex ||
            !SamePerspectiveState(x.camera, y.camera)) {
            return false;
        }
    }
    return true;
}

bool PicaSemanticSceneView::Available() const {
    return available == 1 && frameId != 0 && generation != 0 && drawStream.frameId == frameId &&
           RendererDuomar::PicaResolvedDrawStreamAcceptable(drawStream);
}

PicaSemanticDrawDescription PicaSemanticSceneView::DescribeDraw(std::size_t index) const {
    if (!Available() || index >= drawStream.drawCount) {
        return {};
    }
    const RendererDuomar::PicaResolvedDrawRecord& record = drawStream.draws[index];
    PicaSemanticDrawDescription description;
    description.record = &record;
    description.domain = record.domain;
    description.layer = record.layer;
    description.provenance = record.provenance;
    description.rasterState = &record.resolvedRasterState;
    description.renderTargetState = &record.resolvedRenderTargetState;
    description.materialState = &record.resolvedMaterialState;
    description.canonicalVertexProgram = record.canonicalVertexProgram;
    description.canonicalFragmentProgram = record.canonicalFragmentProgram;
    description.effectiveVertexProgram = record.effectiveVertexProgram;
    description.effectiveFragmentProgram = record.effectiveFragmentProgram;
    description.vertexLayout = record.vertexLayout;
    description.textureSlots = record.textureSlots;
    description.boundTextureMask = record.boundTextureMask;
    description.vertexUniformRange = record.vertexUniformRange;
    description.vertexUniformHash = record.vertexUniformHash;
    description.fragmentUniformRange = record.fragmentUniformRange;
    description.fragmentUniformHash = record.fragmentUniformHash;
    description.lighting = &record.nativeLighting;
    description.fog = &record.nativeFog;
    description.vertexState = &record.nativeVertexState;
    return description;
}

}  // namespace Frelk::Wexor
