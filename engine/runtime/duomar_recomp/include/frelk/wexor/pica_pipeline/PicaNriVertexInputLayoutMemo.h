#pragma once
// The packed vertex input layout of the last sources it was asked for, given again while the sources stay
// equal. Consecutive draws mostly share one vertex format, and comparing a few bindings and attributes
// costs far less than validating, gathering and sorting them again; sources that differ in any member are
// built anew, so every answer is `BuildPicaNriVertexInputLayout`'s.
#include <span>
#include <vector>

#include "frelk/wexor/pica_pipeline/PicaNriPackedVertexInput.h"

namespace Frelk::Wexor {

class PicaNriVertexInputLayoutMemo {
public:
    // `BuildPicaNriVertexInputLayout(bindings, attributes)`; valid until the next call.
    const RendererDuomar::PicaNriVertexInputLayout& Build(
        std::span<const RendererDuomar::PicaNriSourceVertexBinding> bindings,
        std::span<const RendererDuomar::PicaNriSourceVertexAttribute> attributes);

    // Calls answered without building since the memo was made, and calls that built.
    std::uint64_t Reused() const { return reused_; }
    std::uint64_t Built() const { return built_; }

private:
    bool valid_ = false;
    std::vector<RendererDuomar::PicaNriSourceVertexBinding> bindings_;
    std::vector<RendererDuomar::PicaNriSourceVertexAttribute> attributes_;
    RendererDuomar::PicaNriVertexInputLayout layout_;
    std::uint64_t reused_ = 0;
    std::uint64_t built_ = 0;
};

}  // namespace Frelk::Wexor
