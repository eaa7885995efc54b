// The two rules every side of a composition sequence shares: what a well-formed sequence is, and how a
// draw's reference is rebuilt from its draw view. The scheduler publishes references built from plans;
// a backend checks arriving draws with references built from views, so both must agree member by member.

#include <algorithm>
#include <vector>

#include "frelk/interfaces/PicaDrawView.h"
#include "frelk/interfaces/PicaRenderBackend.h"
#include "frelk/interfaces/PicaRenderTypes.h"

namespace Frelk::RendererDuomar {

namespace {

// Both builders' target, inline in each: the draw reference is built for every draw and must not pay a
// call for its part.
PicaCompositionTargetReference TargetOf(const PicaDrawView& draw) {
    return {draw.namespaceId,       draw.colorPhysicalAddress, draw.depthPhysicalAddress, draw.framebufferWidth,
            draw.framebufferHeight, draw.colorFormat,          draw.depthFormat};
}

// Layers 1..3 belong to the scene (domain 1), layer 4 to the user interface (domain 2), layer 0 is
// unclassified and fits any domain; no other layer exists.
bool LayerAgreesWithDomain(std::uint8_t layer, std::uint8_t domain) {
    if (layer == 0) {
        return true;
    }
    if (layer <= 3) {
        return domain == 1;
    }
    return layer == 4 && domain == 2;
}

bool HasRepeatedDrawId(const PicaCompositionDrawReference* draws, std::size_t count) {
    // The scheduler numbers its draws in order, so a sequence's ids mostly rise; ids that rise strictly
    // repeat none, which one pass shows. Any other order is sorted to find a repeat.
    std::size_t rising = 1;
    while (rising < count && draws[rising - 1].drawId < draws[rising].drawId) {
        ++rising;
    }
    if (rising >= count) {
        return false;
    }
    std::vector<std::uint64_t> ids(count);
    for (std::size_t i = 0; i < count; ++i) {
        ids[i] = draws[i].drawId;
    }
    std::sort(ids.begin(), ids.end());
    return std::adjacent_find(ids.begin(), ids.end()) != ids.end();
}

}  // namespace

bool CheckPicaCompositionSequence(const PicaCompositionSequenceView& sequence, std::string* error) {
    if (sequence.schema != kPicaCompositionSequenceSchema) {
        return RefusePicaOperation(error, "native PICA composition sequence schema is unsupported");
    }
    if (sequence.sequenceId == 0) {
        return RefusePicaOperation(error, "native PICA composition sequence identity is missing");
    }
    const auto purpose = static_cast<std::uint8_t>(sequence.purpose);
    if (purpose > static_cast<std::uint8_t>(PicaCompositionPurpose::DependencyFlush)) {
        return RefusePicaOperation(error, "native PICA composition purpose is unsupported");
    }
    // A count without references to read is as empty as no count at all.
    const std::size_t count = sequence.draws == nullptr ? 0 : static_cast<std::size_t>(sequence.drawCount);
    if ((count == 0 && sequence.purpose == PicaCompositionPurpose::Presentation) ||
        (count == 0 && sequence.drawCount != 0)) {
        return RefusePicaOperation(error, "native PICA composition sequence has no draws");
    }
    if (HasRepeatedDrawId(sequence.draws, count)) {
        return RefusePicaOperation(error, "native PICA composition sequence has an invalid draw identity");
    }
    for (std::size_t i = 0; i < count; ++i) {
        const PicaCompositionDrawReference& draw = sequence.draws[i];
        if (draw.drawId == 0) {
            return RefusePicaOperation(error, "native PICA composition sequence has an invalid draw identity");
        }
        if (draw.target.width == 0 || draw.target.height == 0) {
            return RefusePicaOperation(error, "native PICA composition sequence has an invalid target extent");
        }
        if (!LayerAgreesWithDomain(draw.layer, draw.domain)) {
            return RefusePicaOperation(error, "native PICA composition layer contradicts its domain");
        }
    }
    return true;
}

PicaCompositionTargetReference BuildPicaCompositionTargetReference(const PicaDrawView& draw) {
    return TargetOf(draw);
}

PicaCompositionDrawReference BuildPicaCompositionDrawReference(const PicaDrawView& draw) {
    PicaCompositionDrawReference reference;
    reference.drawId = draw.drawId;
    reference.target = TargetOf(draw);
    CopyPicaCompositionTags(draw, reference);
    reference.staticShadowActor = draw.staticShadowActor;
    return reference;
}

}  // namespace Frelk::RendererDuomar
