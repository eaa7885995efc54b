/*
 * Translates what the fragment shader generator reports about its text (offsets, feature bits,
 * texture kinds) into the hook layout the renderer takes. Values cross over by plain copy or cast,
 * so the compile-time checks come first and stop the build when the two numberings drift apart.
 * The conversion itself keeps no state and reads only the shader it is given.
 */
#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"

namespace WexorNativeGame {

namespace {

using Frelk::RendererDuomar::PicaShaderHookFeature;
using Frelk::RendererDuomar::PicaShaderHookPoint;
using Frelk::RendererDuomar::PicaTextureSamplingKind;

// The generator's offsets use all bits set for "not recorded", as the layout does for an absent hook.
static_assert(kWexorPicaFragmentOffsetNotRecorded == Frelk::RendererDuomar::kPicaShaderHookAbsent);

// The generator's feature bits and texture kinds are the layout's, copied without translation.
constexpr std::uint32_t Bits(PicaShaderHookFeature feature) {
    // Gives a single feature as the integer the constants below compare with; features joined by
    // the | operator compare directly and do not need it.
    return static_cast<std::uint32_t>(feature);
}
static_assert(kWexorPicaFragmentFeaturesAlways ==
              (PicaShaderHookFeature::UsesNormalQuaternion | PicaShaderHookFeature::WritesColorAtLocation0 |
               PicaShaderHookFeature::UsesSecondaryColor | PicaShaderHookFeature::UsesPrimaryColor |
               PicaShaderHookFeature::UsesView | PicaShaderHookFeature::UsesCombinerOutput));
// Pair these by value, not by name: the generator's lighting extension bit is the layout's
// MaterialToonPoint, while the layout's LightingExtensionPoint is the generator's plain extension
// bit.
static_assert(kWexorPicaFragmentFeatureLightingExtension == Bits(PicaShaderHookFeature::MaterialToonPoint));
static_assert(kWexorPicaFragmentFeatureReadsPrimaryColor == Bits(PicaShaderHookFeature::ReadsRoundedPrimaryColor));
static_assert(kWexorPicaFragmentFeatureLighting == Bits(PicaShaderHookFeature::UsesNormal));
static_assert(kWexorPicaFragmentFeaturePlainExtension == Bits(PicaShaderHookFeature::LightingExtensionPoint));
static_assert(kWexorPicaFragmentFeatureReadsSecondaryColor == Bits(PicaShaderHookFeature::SecondaryColorFeedsSpecular));
static_assert(kWexorPicaFragmentFeatureFog == Bits(PicaShaderHookFeature::HasFog));
// The cast of each unit's kind further down relies on these equal numbers. A kind added to the
// generator needs a check here too, or it would be cast unverified.
static_assert(static_cast<int>(WexorPicaFragmentTextureKind::Unused) ==
              static_cast<int>(PicaTextureSamplingKind::None));
static_assert(static_cast<int>(WexorPicaFragmentTextureKind::Plain2D) ==
              static_cast<int>(PicaTextureSamplingKind::FlippedPlanar));
static_assert(static_cast<int>(WexorPicaFragmentTextureKind::Projective) ==
              static_cast<int>(PicaTextureSamplingKind::Projective));
static_assert(static_cast<int>(WexorPicaFragmentTextureKind::Shadow2D) ==
              static_cast<int>(PicaTextureSamplingKind::Shadow2D));

// The point's numeric value is the index into the hooks, with no range check, so it must name an
// existing slot. An offset that was not recorded needs no branch: it is stored unchanged and
// already reads as absent.
void SetHook(Frelk::RendererDuomar::PicaShaderHookLayout& layout, PicaShaderHookPoint point, std::uint64_t offset) {
    layout.hooks[static_cast<std::size_t>(point)] = offset;
}

}  // namespace

Frelk::RendererDuomar::PicaShaderHookLayout WexorPicaFragmentShaderHookLayout(
    const WexorPicaGeneratedFragmentShader& shader) {
    Frelk::RendererDuomar::PicaShaderHookLayout layout;
    // Interface version 0 yields the default layout, and none of the shader's other fields are
    // read.
    if (shader.interface_version == 0) {
        return layout;
    }
    layout.tag = shader.interface_version;
    layout.source_length = shader.text_size;
    // The alpha test ends where the depth and fog tail begins; the fog ends where the colour is written;
    // the output ends at main's closing brace.
    SetHook(layout, PicaShaderHookPoint::MainDeclaration, shader.main_declaration_offset);
    SetHook(layout, PicaShaderHookPoint::MainBodyBegin, shader.main_body_offset);
    SetHook(layout, PicaShaderHookPoint::LightingExtension, shader.lighting_extension_offset);
    SetHook(layout, PicaShaderHookPoint::DepthEpilogue, shader.alpha_test_end_offset);
    SetHook(layout, PicaShaderHookPoint::ColorWrite, shader.fog_end_offset);
    SetHook(layout, PicaShaderHookPoint::MainBodyEnd, shader.output_end_offset);
    SetHook(layout, PicaShaderHookPoint::CombinerEnd, shader.combiner_end_offset);
    // The flags are copied whole, so a bit without a check above passes through as well.
    layout.features = shader.feature_flags;
    layout.sampled_units = shader.texture_mask;
    // The layout's sampler count sets the bound, so the shader's texture inputs must have at least
    // as many entries. The loop does not consult the texture mask: a unit whose bit is clear still
    // gets its coordinate and kind.
    for (std::size_t unit = 0; unit < layout.samplers.size(); ++unit) {
        layout.samplers[unit].coordinate_set = shader.texture_inputs[unit].coordinate;
        layout.samplers[unit].kind = static_cast<PicaTextureSamplingKind>(shader.texture_inputs[unit].kind);
    }
    layout.outputs = shader.output_contract;
    return layout;
}

}  // namespace WexorNativeGame
