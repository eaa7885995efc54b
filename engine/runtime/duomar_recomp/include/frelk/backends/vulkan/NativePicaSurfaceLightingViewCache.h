#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "frelk/wexor/shadows/PicaSurfaceLightingView.h"

namespace Frelk {

// One cached surface lighting view per renderer: reused while draws bring a matrix equal element by
// element to the one it was built from, rebuilt (valid or empty) otherwise.
class NativePicaSurfaceLightingViewCache {
public:
    // The view for the draw's camera matrix, or null when the matrix gives none.
    const RendererDuomar::PicaSurfaceLightingView* Resolve(const std::array<float, 16>& worldToView);
    const RendererDuomar::PicaSurfaceLightingView* Current() const { return view_ ? &*view_ : nullptr; }
    std::uint64_t Builds() const { return builds_; }
    void Reset() { view_.reset(); }

private:
    std::array<float, 16> matrix_{};
    std::optional<RendererDuomar::PicaSurfaceLightingView> view_;
    std::uint64_t builds_ = 0;
};

}  // namespace Frelk
