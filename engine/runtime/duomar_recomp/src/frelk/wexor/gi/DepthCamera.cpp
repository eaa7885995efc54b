/*
 * Checks the parameters of a depth camera and converts stored depth to view depth for four
 * encodings. DecodeViewDepth tests none of the planes itself, so a camera should first pass
 * ValidateDepthCamera, which returns an empty string on success.
 */
#include "frelk/wexor/gi/DepthCamera.h"

#include <cmath>
#include <limits>

namespace Frelk::Renderer::DiffuseGi {

const char* ValidateDepthCamera(const DepthCamera& camera) {
    if (camera.Encoding == DepthEncoding::Undeclared) {
        return "depth encoding is undeclared";
    }
    if (!(std::isfinite(camera.Near) && camera.Near > 0.0)) {
        return "near plane must be finite and positive";
    }
    // A NaN far plane is not infinite and lands in the second branch, where the negated comparison
    // refuses it. Negative infinity fails the sign test in the first.
    if (std::isinf(camera.Far)) {
        if (!(camera.Encoding == DepthEncoding::ReversedPerspective && camera.Far > 0.0)) {
            return "an infinite far plane needs reversed perspective depth";
        }
    } else if (!(camera.Far > camera.Near)) {
        return "far plane must lie beyond the near plane";
    }
    // A zero determinant means that the linear part of the map collapses to a line or a point and
    // cannot be inverted.
    const double determinant = camera.Ax * camera.By - camera.Bx * camera.Ay;
    if (determinant == 0.0 || !std::isfinite(determinant)) {
        return "UV to ray map is singular";
    }
    return "";
}

double DecodeViewDepth(double stored, const DepthCamera& camera) {
    const double n = camera.Near;
    const bool infinite = std::isinf(camera.Far);
    // Encodings other than reversed perspective take an infinite far plane as 0 (the validation refuses
    // those cameras).
    const double f = infinite ? 0.0 : camera.Far;
    switch (camera.Encoding) {
        case DepthEncoding::Perspective:
            // Stored 0 gives near and 1 gives far. With near 1, far 3 and stored 0.5 the result is
            // 3 / (3 - 1) = 1.5.
            return n * f / (f - stored * (f - n));
        case DepthEncoding::ReversedPerspective:
            if (infinite) {
                // The limit of the finite formula below as far grows without bound.
                return n / stored;  // a stored 0 is +infinity
            }
            return n * f / (n + stored * (f - n));
        case DepthEncoding::Linear:
            return n + stored * (f - n);
        case DepthEncoding::ReversedLinear:
            return f - stored * (f - n);
        case DepthEncoding::Undeclared:
            break;
    }
    return std::numeric_limits<double>::quiet_NaN();
}

}  // namespace Frelk::Renderer::DiffuseGi
