#pragma once
// One PICA draw as the shader pipeline cache and the instrumentation decisions read it: the two
// generated sources with their keys, the draw's fixed-function facts, its composition domain and layer,
// the effects it takes part in, and where the hook points of both sources lie. Built by the draw
// submission for every draw and read only; the text views and the temporal program view must outlive
// the request.
#include <array>
#include <cstdint>
#include <string_view>

#include "frelk/interfaces/PicaShaderHookLayout.h"
#include "frelk/interfaces/PicaTemporalVertexProgramView.h"
#include "frelk/wexor/settings/records/ReflectionMaterials.h"
#include "runtime/pica/shaders/PicaShaderSourceIdentity.h"

namespace Frelk::Wexor {

// The draw's native blend state.
struct PicaShaderBlendState {
    std::uint8_t enabled = 0;
    std::array<std::uint8_t, 2> equation{};  // RGB, alpha
    std::array<std::uint8_t, 4> factors{};   // source RGB, destination RGB, source alpha, destination alpha
    std::array<std::uint32_t, 4> constant{};
};

// The options handed to the PBR shader builder.
struct PicaPbrShaderOptions {
    std::uint8_t texture_slot = 0;        // the texture unit whose coordinate the maps follow; 0 to 2 are used
    std::uint8_t native_lighting = 0;     // the draw uses native fragment lighting
    std::uint8_t native_attenuation = 0;  // the native spot and distance tables apply (with native lighting)
    std::uint8_t seams = 0;               // UV seam softening is bound
};

struct PicaShaderPipelineRequest {
    std::string_view vertex_source;
    std::uint64_t vertex_key = 0;
    std::string_view fragment_source;
    std::uint64_t fragment_key = 0;
    std::uint16_t framebuffer_width = 0;
    std::uint16_t framebuffer_height = 0;
    std::uint8_t fragment_mode = 0;  // PICA fragment operation mode; 3 is shadow rendering
    std::uint8_t depth_test = 0;
    std::uint8_t depth_write = 0;
    PicaShaderBlendState blend;
    std::uint8_t color_mask = 0;  // bits 0-2: red, green, blue
    std::uint8_t perspective = 0;
    std::uint8_t directional_shadow_receiver = 0;
    std::uint8_t domain = 0;         // composition domain: 0 unknown, 1 scene, 2 ui; only scene draws are instrumented
    std::uint8_t depth_compare = 0;  // PICA compare code
    std::uint8_t layer = 0;          // 0 unknown, 1 opaque world, 2 transparent world, 3 atmosphere, 4 ui
    std::uint8_t point_shadow_receiver = 0;
    std::uint8_t isolated_lighting = 0;
    std::uint8_t temporal_motion = 0;
    ReflectionMaterialParameters reflection;  // the material rule of the draw's texture, when present is 1
    std::uint8_t reflection_present = 0;
    std::uint8_t native_fidelity = 0;  // 1 forbids any instrumentation
    RendererDuomar::PicaTemporalVertexProgramView vertex_hooks;
    RendererDuomar::PicaShaderHookLayout fragment_hooks;  // the typed layout, or an invalid one
    RendererDuomar::PicaShaderSourceIdentity canonical_vertex;
    RendererDuomar::PicaShaderSourceIdentity canonical_fragment;
    std::uint8_t surface_lighting = 0;  // the draw takes part in surface lighting
    PicaPbrShaderOptions pbr;
    std::uint8_t relief = 0;  // texture-relief class; 0 to 2 allow relief
};

// The temporal vertex variant can be built: the vertex hook layout is valid for the vertex source, has
// the three hooks the variant needs, and both previous-frame texts are present.
bool PicaTemporalVertexViewValid(const PicaShaderPipelineRequest& request);

}  // namespace Frelk::Wexor
