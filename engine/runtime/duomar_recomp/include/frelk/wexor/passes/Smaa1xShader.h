#pragma once
// The morphological anti-aliasing shader text: our own implementation of the published algorithm (luma
// edge detection, blending weights from line searches and the area lookup, neighbourhood blending) in a
// portable macro style, and its adaptation to three compute stages with separate samplers. Pure text; any
// thread.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Frelk::Wexor {

enum class Smaa1xStage : std::uint32_t {
    EdgeDetection = 0,
    BlendingWeights = 1,
    NeighborhoodBlending = 2,
};

inline constexpr const char* kSmaaEdgesShaderName = "wexor_smaa_edges.comp";
inline constexpr const char* kSmaaBlendWeightsShaderName = "wexor_smaa_blend_weights.comp";
inline constexpr const char* kSmaaNeighborhoodShaderName = "wexor_smaa_neighborhood.comp";

// The shader file name of `stage`, or null for another value.
const char* Smaa1xShaderName(Smaa1xStage stage);

// The shader library, one piece per section (macro layer, edge detection, searches, blending weights,
// neighbourhood blending), joined in order.
extern const std::array<std::string_view, 5> kOfficialSmaaShaderSourceChunks;

// The replace-all edits that turn the library's portable macros into compute-shader GLSL with separate
// samplers, in the order they run.
struct SmaaSourceEdit {
    std::string_view from;
    std::string_view to;
};
extern const std::array<SmaaSourceEdit, 9> kSmaaSourceEdits;

// The compute shader of `stage`: prelude, the library, the edits, the stage's body; empty for a value
// outside the three stages.
std::string BuildSmaa1xComputeShader(Smaa1xStage stage);

}  // namespace Frelk::Wexor
