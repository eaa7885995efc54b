/*
 * Keeps the lighting view built for the last matrix, rebuilding when the matrix differs or when
 * the last build gave no view.
 */
#include "frelk/backends/vulkan/NativePicaSurfaceLightingViewCache.h"

namespace Frelk {

const RendererDuomar::PicaSurfaceLightingView* NativePicaSurfaceLightingViewCache::Resolve(
    const std::array<float, 16>& worldToView) {
    if (view_ && matrix_ == worldToView) {
        return &*view_;
    }
    matrix_ = worldToView;
    view_ = RendererDuomar::BuildPicaSurfaceLightingView(worldToView);
    ++builds_;
    return view_ ? &*view_ : nullptr;
}

}  // namespace Frelk
