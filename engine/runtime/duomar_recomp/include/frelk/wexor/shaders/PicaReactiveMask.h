#pragma once
// The reactive mask of the temporal upscaler: how much of a world draw's colour depends on what it blends
// with, written as the alpha of the material guide ("pica_material_guide", location 2). Blending is
// classified into a coverage; the coverage gives the GLSL line the instrumented shader inserts and the
// salt of the variant's key. Blend factors and equations use the numbering the PICA registers and Vulkan
// share (equations 0 add .. 4 max; factors 0 zero .. 14 source alpha saturate). Pure functions.
#include <cstdint>
#include <string>
#include <string_view>

#include "frelk/wexor/shaders/PicaShaderPipelineRequest.h"

namespace Frelk::Wexor {

// The draw's blend state is the shader request's: enabled (bit 0), the colour and alpha equations, the
// four factors (source colour, destination colour, source alpha, destination alpha) and the constant.
static_assert(sizeof(PicaShaderBlendState) == 24);

struct PicaReactiveDrawInfo {
    PicaShaderBlendState blend;
    std::uint8_t domain = 0;         // composition domain: 0 unknown, 1 scene, 2 ui
    std::uint8_t fragment_mode = 0;  // 0 = default fragment operation
    std::uint8_t depth_test = 0;     // bit 0: depth is tested
    std::uint8_t color_mask = 0;     // bits 0..2: red, green, blue written
};

enum class PicaReactiveCoverage : std::uint8_t {
    None = 0,
    SourceAlpha = 1,
    SourceColor = 2,
    DestinationDependent = 3,
};

struct PicaReactiveMaskPlan {
    PicaReactiveCoverage coverage = PicaReactiveCoverage::None;
};

PicaReactiveMaskPlan ResolvePicaReactiveMaskPlan(const PicaReactiveDrawInfo& info);

// The line that writes the guide's alpha for the plan's coverage; empty for None.
std::string BuildPicaReactiveMaskAssignment(const PicaReactiveMaskPlan& plan);

// key XOR the ASCII of "motion" in the six high bytes XOR the coverage.
std::uint64_t ResolvePicaReactiveFragmentKey(std::uint64_t key, PicaReactiveCoverage coverage);

struct PicaReactiveShaderVariant {
    std::uint64_t key = 0;
    std::string source;  // empty when not applied
    bool applied = false;
};

// The assignment inserted before the source's last closing brace; not applied for None, for a text
// without "pica_material_guide" or, unless the coverage is DestinationDependent, without "pica_color".
PicaReactiveShaderVariant BuildPicaReactiveShaderVariant(std::string_view source, std::uint64_t key,
                                                         const PicaReactiveDrawInfo& info);

}  // namespace Frelk::Wexor
