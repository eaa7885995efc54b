// Usability of a fragment hook layout for a text.

#include "frelk/interfaces/PicaShaderHookLayout.h"

namespace Frelk::RendererDuomar {

namespace {

// The location bound stands before the shift, since shifting a 32-bit value by 32 or more is
// undefined. Several outputs are allowed as long as the primary is among them: mask 5 with primary
// location 2 passes, with location 1 it fails.
bool ContractUsable(const PicaFragmentOutputContract& outputs) {
    return outputs.valid && outputs.output_mask != 0 && outputs.primary_location < 32 &&
           (outputs.output_mask & (std::uint32_t{1} << outputs.primary_location)) != 0 &&
           outputs.depth_output != PicaFragmentDepthOutput::NotAnalysed && !outputs.location_out_of_range &&
           !outputs.duplicate_location;
}

}  // namespace

// Judges the layout against its own recorded length, without a text; equal declaration and end
// offsets are accepted.
bool PicaShaderHookLayout::Usable() const {
    const std::uint64_t declaration = Hook(PicaShaderHookPoint::MainDeclaration);
    const std::uint64_t end = Hook(PicaShaderHookPoint::MainBodyEnd);
    return tag == kPicaShaderHookLayoutTag && ContractUsable(outputs) && declaration != kPicaShaderHookAbsent &&
           end != kPicaShaderHookAbsent && declaration <= end && end <= source_length;
}

bool PicaShaderHookLayout::ValidFor(std::string_view text) const {
    return Usable() && source_length == text.size();
}

// Does not go through Usable(), so the output contract and main hooks have no say here. The two
// markers must differ and be in order, and a material boolean of 255 is refused.
bool PicaShaderHookLayout::MaterialCapableFor(std::string_view text) const {
    const auto [first, last] = material.source_markers;
    return tag == kPicaShaderHookLayoutTag && material.Has(PicaShaderMaterialFlag::MaterialCapable) &&
           material.Has(PicaShaderMaterialFlag::MaterialBooleanEnabled) && material.material_boolean != 255 &&
           first != kPicaShaderHookAbsent && last != kPicaShaderHookAbsent && first < last &&
           source_length == text.size() && last <= source_length;
}

}  // namespace Frelk::RendererDuomar
