#pragma once

// The six TEV stages of a draw as straight-line GLSL, and the message that names the first combiner
// setting such GLSL cannot express.
//
// Every stage clamps its combined value to [0, 1], rounds it to 8 bits, then scales and clamps again
// without a second rounding. The combiner buffer lags one stage: stage i reads the buffer updates of
// stages 0..i-2; stages 4 and 5 never update it. In stage 0 a "previous stage" selector of input 0 or 1
// reads input 2's source instead. All three inputs of a stage are built whatever its operation reads, so
// an unsupported selector of an unused input still clears `ok`.

#include <array>
#include <cstdint>
#include <string>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/frontend/WexorPicaDrawPacket.h"

namespace WexorNativeGame {

// The register fields of one stage, named by role.
struct WexorPicaTevStageFields {
    std::array<std::uint32_t, 3> color_sources{};
    std::array<std::uint32_t, 3> alpha_sources{};
    std::array<std::uint32_t, 3> color_modifiers{};
    std::array<std::uint32_t, 3> alpha_modifiers{};
    std::uint32_t color_operation = 0;
    std::uint32_t alpha_operation = 0;
    std::uint32_t color_scale = 0;  // code: 0, 1, 2 scale by 1, 2, 4; 3 by 1
    std::uint32_t alpha_scale = 0;
};

inline constexpr int kWexorPicaTevStageCount = 6;

// Stage 0..5 as the combiner reads it: where stage 0's input 0 or 1 selects the previous stage (15), it
// reads input 2's selector of the same kind instead; input 2 itself is never aliased.
WexorPicaTevStageFields ReadWexorPicaTevStage(const WexorPicaDrawPacket& packet, int stage);

// Appends the statements of all six stages, one per line, each indented by four spaces.
// `procedural_texture_enabled` is register 0x80 bit 10. Clears `ok` on an unsupported setting.
void AppendWexorPicaTevStages(std::string& text, const WexorPicaDrawPacket& packet,
                              const WexorPicaDecodedDrawState& decoded, bool procedural_texture_enabled, bool& ok);

// "PICA TEV stage 2 color input 1 source 0x7" and the like for the first unsupported selector, colour
// modifier or operation, stages 0..5 in turn; "PICA TEV stage uses an unsupported source or operation"
// when there is none.
std::string DescribeUnsupportedTev(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded);

}  // namespace WexorNativeGame
