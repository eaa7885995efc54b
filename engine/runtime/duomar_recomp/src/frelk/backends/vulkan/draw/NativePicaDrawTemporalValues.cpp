/*
 * Supplies the values that describe how a draw moved since its previous frame. One function checks
 * that a vertex program's transform layout has the common rigid form, one turns the current and
 * previous uniform bytes into a screen motion of the origin, and one picks the correspondence kind
 * from whether that motion is valid. They share no state, so each result depends on the arguments
 * alone.
 */
#include "frelk/backends/vulkan/draw/NativePicaDrawTemporalValues.h"

#include <cmath>

#include "frelk/wexor/shaders/PicaRigidMotion.h"

namespace Frelk {

bool NativePicaCommonRigidForm(const RendererDuomar::PicaVertexShaderHookLayout& layout) {
    constexpr unsigned kFloatRegisters = 96;
    constexpr unsigned kInputRegisters = 16;
    const RendererDuomar::PicaVertexTransformLayout& t = layout.transform;
    // The end of the range is exclusive: three rows from register 93 end at 96 and fit, three rows
    // from 94 do not.
    const auto inRange = [](std::uint8_t first, std::uint8_t rows) {
        return unsigned{first} + rows <= kFloatRegisters;
    };
    return t.operation == 1 && t.projection_rows == 4 && t.view_rows == 3 && t.model_rows == 3 &&
           inRange(t.projection_first_uniform, t.projection_rows) && inRange(t.view_first_uniform, t.view_rows) &&
           inRange(t.model_first_uniform, t.model_rows) && t.position_input < kInputRegisters &&
           t.normal_input < kInputRegisters;
}

std::optional<std::array<float, 2>> NativePicaRigidOriginMotion(std::span<const std::uint8_t> current,
                                                                std::span<const std::uint8_t> previous, bool flipped,
                                                                const std::array<float, 2>& jitter,
                                                                const std::array<float, 2>& previousJitter) {
    std::array<float, 4> now{};
    std::array<float, 4> before{};
    // Both clip positions must decode and have a positive w, as w is the divisor below. The
    // negated comparison also turns away NaN.
    if (!Wexor::DecodeCommonRigidOriginClip(std::as_bytes(current), flipped, now) ||
        !Wexor::DecodeCommonRigidOriginClip(std::as_bytes(previous), flipped, before) || !(now[3] > 1e-7f) ||
        !(before[3] > 1e-7f)) {
        return std::nullopt;
    }
    std::array<float, 2> motion{};
    for (std::size_t axis = 0; axis < 2; ++axis) {
        motion[axis] =
            0.5f * (before[axis] / before[3] - now[axis] / now[3]) + 0.5f * previousJitter[axis] - jitter[axis];
        // The finite test is needed beside the limit because NaN compares false against 1 and
        // would pass it.
        if (!std::isfinite(motion[axis]) || std::fabs(motion[axis]) > 1.0f) {
            return std::nullopt;
        }
    }
    return motion;
}

std::uint8_t NativePicaCorrespondenceKind(bool rigidValid, bool asksRigid, std::uint8_t temporalKind,
                                          std::uint8_t correspondenceMode) {
    const bool odd = (temporalKind & 1u) != 0;
    // An odd temporal kind with valid rigid motion gives 3 if rigid was asked for and 2 if not. An
    // even kind skips both rigid branches and survives only under correspondence mode 1.
    if (rigidValid && odd) {
        return asksRigid ? 3 : 2;
    }
    if (asksRigid && odd) {
        return 3;
    }
    return correspondenceMode == 1 ? temporalKind : 0;
}

}  // namespace Frelk
