// Which values of two matched draws the analysis compares and the sampler blends.

#include "runtime/pica/interpolation/WexorPicaVisualValueRules.h"

#include <algorithm>

namespace WexorNativeGame {

// The layout test comes first: a draw without a program, or whose program has no available
// skeleton, counts as unskinned whatever its boolean uniforms hold.
bool WexorPicaDrawSkinned(const WexorPicaVulkanDrawPlan& plan) {
    const auto& program = plan.vertexShader.temporal_program;
    if (program == nullptr || !program->hook_layout.skeleton.Available()) {
        return false;
    }
    const unsigned enable = program->hook_layout.skeleton.enable_boolean_uniform;
    // The shift binds tighter than the mask, so this picks out one bit of the boolean word: with
    // enable 3 and b equal to 8, 8 >> 3 is 1 and the draw is skinned.
    return (plan.vertexShader.uniforms->b >> enable & 1u) != 0;
}

// Looks only at the program's uniform groups, not at the enabling boolean, so a draw can have this
// layout while WexorPicaDrawSkinned says false.
bool WexorPicaHasSkinnedLayout(const WexorPicaVulkanDrawPlan& plan) {
    const auto& program = plan.vertexShader.temporal_program;
    return program != nullptr && program->uniform_groups[0] == WexorPicaVertexUniformGroup{4, 1} &&
           program->uniform_groups[1] == WexorPicaVertexUniformGroup{20, 10};
}

bool WexorPicaAttributeIsBlendable(const WexorPicaVulkanDrawPlan& plan,
                                   const WexorPicaVulkanVertexAttribute& attribute) {
    // Only formats 0, 2 and 3 get past this line; those above 3 have no element size either.
    if (attribute.format == 1 || attribute.format > 3) {
        return false;
    }
    const auto& program = plan.vertexShader.temporal_program;
    // Without a program nothing tells which inputs carry bone indices or texture coordinates, so
    // the format alone decides.
    if (program == nullptr) {
        return true;
    }
    const auto& layout = program->hook_layout;
    if (layout.skeleton.Available() && attribute.location == layout.skeleton.bone_index_input) {
        return false;
    }
    for (const auto& coordinates : layout.texture_coordinates) {
        if (coordinates.present == 0) {
            continue;
        }
        // The count is capped at the array's size, so a larger route_count cannot read past the
        // routes.
        const std::size_t count = std::min<std::size_t>(coordinates.route_count, coordinates.routes.size());
        for (std::size_t k = 0; k < count; ++k) {
            if (coordinates.routes[k].input_register == attribute.location) {
                return false;
            }
        }
    }
    return true;
}

const WexorPicaVulkanVertexBinding* FindWexorPicaVertexBinding(const WexorPicaVulkanDrawPlan& plan,
                                                               std::uint8_t binding) {
    for (const WexorPicaVulkanVertexBinding& candidate : plan.vertexBindings) {
        if (candidate.binding == binding) {
            return &candidate;
        }
    }
    return nullptr;
}

std::size_t WexorPicaAttributeElementSize(std::uint8_t format) {
    constexpr std::size_t kSizes[4] = {1, 1, 2, 4};
    return format < 4 ? kSizes[format] : 0;
}

// Runs from the cheapest test to the dearest. Two null shared buffers prove nothing, and differing
// identities or addresses do not mean different data, so both cases fall through to the byte
// comparison.
bool SameWexorPicaVertexBindingData(const WexorPicaVulkanVertexBinding& a, const WexorPicaVulkanVertexBinding& b) {
    if (a.sharedBytes != nullptr && a.sharedBytes == b.sharedBytes) {
        return true;
    }
    if (a.contentIdentityValid && b.contentIdentityValid && a.physicalAddress == b.physicalAddress &&
        a.contentIdentity == b.contentIdentity) {
        return true;
    }
    return a.Bytes() == b.Bytes();
}

bool WexorPicaAttributeFitsStride(const WexorPicaVulkanVertexAttribute& attribute, std::uint16_t stride) {
    const std::size_t size = WexorPicaAttributeElementSize(attribute.format) * attribute.componentCount;
    // Testing offset <= stride first keeps the subtraction from going negative and becoming a huge
    // size_t. With stride 32 and offset 24, two floats (8 bytes) fit and three (12 bytes) do not.
    // A size of 0, from an unknown format or no components, never fits.
    return stride != 0 && size != 0 && attribute.offset <= stride &&
           size <= static_cast<std::size_t>(stride - attribute.offset);
}

}  // namespace WexorNativeGame
