#include "runtime/pica/plan/WexorPicaFragmentShaderHookLayout.h"

namespace WexorNativeGame {

namespace {

using Frelk::RendererDuomar::PicaShaderHookPoint;

// The generator's offsets use all bits set for "not recorded", as the layout does for an absent hook.
static_assert(kWexorPicaFragmentOffsetNotRecorded == Frelk::RendererDuomar::kPicaShaderHookAbsent);

void SetHook(Frelk::RendererDuomar::PicaShaderHookLayout& layout, PicaShaderHookPoint point, std::uint64_t offset) {
    layout.hooks[static_cast<std::size_t>(point)] = offset;
}

}  // namespace

Frelk::RendererDuomar::PicaShaderHookLayout WexorPicaFragmentShaderHookLayout(
    const WexorPicaGeneratedFragmentShader& shader) {
    Frelk::RendererDuomar::PicaShaderHookLayout layout;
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
    layout.features = shader.feature_flags;
    layout.sampled_units = shader.texture_mask;
    for (std::size_t unit = 0; unit < layout.samplers.size(); ++unit) {
        layout.samplers[unit].coordinate_set = shader.texture_inputs[unit].coordinate;
        layout.samplers[unit].kind = static_cast<std::uint8_t>(shader.texture_inputs[unit].kind);
    }
    layout.outputs = shader.output_contract;
    return layout;
}

}  // namespace WexorNativeGame
