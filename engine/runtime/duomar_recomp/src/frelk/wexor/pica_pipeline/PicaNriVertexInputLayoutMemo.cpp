// The last packed vertex input layout, found again for equal sources.
#include "frelk/wexor/pica_pipeline/PicaNriVertexInputLayoutMemo.h"

#include <algorithm>

namespace Frelk::Wexor {

namespace {

using RendererDuomar::PicaNriSourceVertexAttribute;
using RendererDuomar::PicaNriSourceVertexBinding;

// Member by member: the source records have padding, so their bytes cannot be compared.
bool SameBinding(const PicaNriSourceVertexBinding& a, const PicaNriSourceVertexBinding& b) {
    // A record matches only when all three fields agree; a field added to the source binding has
    // to be compared here too, or a stale layout would be returned.
    return a.binding == b.binding && a.stride == b.stride && a.inputRate == b.inputRate;
}

bool SameAttribute(const PicaNriSourceVertexAttribute& a, const PicaNriSourceVertexAttribute& b) {
    return a.location == b.location && a.binding == b.binding && a.componentType == b.componentType &&
           a.componentCount == b.componentCount && a.offset == b.offset;
}

}  // namespace

// One entry is kept, so sources A, B, A cause three builds. The returned reference points at
// layout_, which the next miss overwrites.
const RendererDuomar::PicaNriVertexInputLayout& PicaNriVertexInputLayoutMemo::Build(
    std::span<const PicaNriSourceVertexBinding> bindings, std::span<const PicaNriSourceVertexAttribute> attributes) {
    // The four-iterator form of std::equal also compares lengths, so a shorter list is no match.
    // Without valid_, a first call with empty spans could match the still empty copies.
    if (valid_ && std::equal(bindings.begin(), bindings.end(), bindings_.begin(), bindings_.end(), SameBinding) &&
        std::equal(attributes.begin(), attributes.end(), attributes_.begin(), attributes_.end(), SameAttribute)) {
        ++reused_;
        return layout_;
    }
    // Building comes first: if it throws, layout_ and the stored sources still belong together.
    layout_ = BuildPicaNriVertexInputLayout(bindings, attributes);
    bindings_.assign(bindings.begin(), bindings.end());
    attributes_.assign(attributes.begin(), attributes.end());
    valid_ = true;
    ++built_;
    return layout_;
}

}  // namespace Frelk::Wexor
