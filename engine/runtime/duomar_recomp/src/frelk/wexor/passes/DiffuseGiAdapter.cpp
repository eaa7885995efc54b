/*
 * Prepares the inputs of diffuse global illumination on the CPU: the guide camera, the
 * current-to-previous view transform, the parameter block and the values of a single texel.
 * MakeDiffuseGiAdapterParams packs the extents, depth range, motion scale and output flags that
 * DiffuseGiAdapterTexelF32 then reads by index, so the two must agree on the layout. Matrix work
 * is done in double precision. A transform that cannot be trusted as a rigid motion is returned as
 * the default value.
 */
#include "frelk/wexor/passes/DiffuseGiAdapter.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "frelk/wexor/gi/kernels/DiffuseGiUpsampleShader.h"

namespace Frelk::Wexor {

namespace {

using Matrix = std::array<double, 16>;  // column-major: element (row r, column c) at c * 4 + r

double At(const Matrix& m, int row, int column) {
    return m[column * 4 + row];
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += At(a, r, k) * At(b, k, c);
            }
            out[c * 4 + r] = sum;
        }
    }
    return out;
}

Matrix Widen(const std::array<float, 16>& m) {
    Matrix out{};
    std::copy(m.begin(), m.end(), out.begin());
    return out;
}

// NaN fails the comparison, so a matrix holding it is not taken as rigid.
bool Near(double value, double expected) {
    return std::fabs(value - expected) <= 0.001;
}

// Checks for a bottom row of (0, 0, 0, 1) and for rows of unit length at right angles to one
// another. The inner loop starts at r because the dot product is symmetric. Translation may have
// any size but must be finite.
bool Rigid(const Matrix& m) {
    for (int c = 0; c < 4; ++c) {
        if (!Near(At(m, 3, c), c == 3 ? 1.0 : 0.0)) {
            return false;
        }
    }
    for (int r = 0; r < 3; ++r) {
        for (int s = r; s < 3; ++s) {
            double dot = 0.0;
            for (int c = 0; c < 3; ++c) {
                dot += At(m, r, c) * At(m, s, c);
            }
            if (!Near(dot, r == s ? 1.0 : 0.0)) {
                return false;
            }
        }
    }
    return std::isfinite(At(m, 0, 3)) && std::isfinite(At(m, 1, 3)) && std::isfinite(At(m, 2, 3));
}

float SignNotZero(float value) {
    return value >= 0.0f ? 1.0f : -1.0f;
}

float SrgbToLinear(float x) {
    return x <= 0.04045f ? x / 12.92f : std::pow((x + 0.055f) / 1.055f, 2.4f);
}

// The vector must not be zero, since the length is divided by unchecked. Decoded normals have
// absolute components summing to about 1, and the shading normal is tested for length before the
// call.
std::array<float, 3> Normalized(const std::array<float, 3>& v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return {v[0] / length, v[1] / length, v[2] / length};
}

bool NonZero(const std::array<float, 3>& v) {
    return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f;
}

}  // namespace

// The axes are swapped: x follows the second screen coordinate and jitter[1], y the first and
// jitter[0]. For a coordinate v, Bx * v + Cx equals (s * (2 * (v - jitter[1]) - 1) + p[8]) / p[0].
// With p[0] = 2, p[8] = 0, s = 1 and no jitter, v = 1 gives 0.5. Both p[0] and p[5] must be
// non-zero.
Renderer::DiffuseGi::DepthCamera DiffuseGiGuideCamera(const PicaPerspectiveCameraState& camera,
                                                      PicaSurfaceCoordinates coordinates, bool linearDepth,
                                                      const std::array<float, 2>& jitter) {
    const std::array<float, 16>& p = camera.projection;
    const double s = PicaSurfaceMirrored(coordinates) ? -1.0 : 1.0;
    const double p0 = p[0];
    const double p5 = p[5];
    Renderer::DiffuseGi::DepthCamera out;
    out.Encoding =
        linearDepth ? Renderer::DiffuseGi::DepthEncoding::Linear : Renderer::DiffuseGi::DepthEncoding::Perspective;
    out.Near = camera.nearPlane;
    out.Far = camera.farPlane;
    out.Ax = 0.0;
    out.Bx = 2.0 * s / p0;
    out.Cx = (p[8] - s) / p0 - (2.0 * s / p0) * jitter[1];
    out.Ay = 2.0 / p5;
    out.By = 0.0;
    out.Cy = (p[9] - 1.0) / p5 - (2.0 / p5) * jitter[0];
    return out;
}

bool InvertDiffuseGiMatrix(const Matrix& matrix, Matrix& inverse) {
    // Row-major working copies of [A | I].
    double a[4][4];
    double b[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = At(matrix, r, c);
            b[r][c] = r == c ? 1.0 : 0.0;
        }
    }
    for (int column = 0; column < 4; ++column) {
        // Taking the largest remaining entry of the column as pivot limits rounding error and
        // avoids dividing by a zero on the diagonal when a lower row has a usable value.
        int pivot = column;
        for (int r = column + 1; r < 4; ++r) {
            if (std::fabs(a[r][column]) > std::fabs(a[pivot][column])) {
                pivot = r;
            }
        }
        const double value = a[pivot][column];
        if (!std::isfinite(value) || std::fabs(value) <= 1e-30) {
            return false;
        }
        std::swap(a[pivot], a[column]);
        std::swap(b[pivot], b[column]);
        for (int c = 0; c < 4; ++c) {
            a[column][c] /= value;
            b[column][c] /= value;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == column) {
                continue;
            }
            // Saved before the loop because the loop overwrites a[r][column] with zero, or nearly
            // so, while later columns still need the old value.
            const double factor = a[r][column];
            for (int c = 0; c < 4; ++c) {
                a[r][c] -= factor * a[column][c];
                b[r][c] -= factor * b[column][c];
            }
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            inverse[c * 4 + r] = b[r][c];
        }
    }
    return true;
}

DiffuseGiCurrentToPreviousTransform DiffuseGiCurrentToPrevious(const std::array<float, 16>& projection,
                                                               const TemporalViewState& temporal) {
    const Matrix p = Widen(projection);
    Matrix inverse{};
    if (!InvertDiffuseGiMatrix(p, inverse)) {
        return {};
    }
    // Read from right to left, a current view position goes to clip space, to the world, to the
    // previous clip space and back to view space. The current projection serves both ends, so a
    // previous frame with another projection generally fails the rigid test.
    const Matrix m = Multiply(
        Multiply(Multiply(inverse, Widen(temporal.previousClipFromWorld)), Widen(temporal.worldFromCurrentClip)), p);
    if (!Rigid(m)) {
        return {};
    }
    DiffuseGiCurrentToPreviousTransform out;
    out.valid = true;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The output rotation is stored row by row, unlike the column-major matrix it is read
            // from.
            out.rotation[r * 3 + c] = At(m, r, c);
        }
        out.translation[r] = At(m, r, 3);
    }
    return out;
}

DiffuseGiAdapterParams MakeDiffuseGiAdapterParams(const Renderer::DiffuseGi::PassExtent& extent,
                                                  const Renderer::DiffuseGi::DepthCamera& camera, bool shading) {
    const Renderer::DiffuseGi::OutputExtent output = Renderer::DiffuseGi::PassOutputExtent(extent);
    const std::array<double, 2> motion = Renderer::DiffuseGi::WorkMotionScale(extent);
    DiffuseGiAdapterParams params;
    // scale holds the work scale (at least 1), the phase, the depth mode and the output flags.
    // Mode 3 is linear depth and 1 is perspective. Guide outputs are requested once the work scale
    // exceeds 1, so scale 2 with shading sets both flags.
    params.extent = {output.width, output.height, extent.width, extent.height};
    params.scale = {std::max(extent.workScale, 1u), extent.workPhase,
                    camera.Encoding == Renderer::DiffuseGi::DepthEncoding::Linear ? 3u : 1u,
                    (shading ? kDiffuseGiShadingOutputs : 0u) | (extent.workScale > 1 ? kDiffuseGiGuideOutputs : 0u)};
    params.depth = {static_cast<float>(camera.Near), static_cast<float>(camera.Far), 0.0f, 0.0f};
    // The block holds floats; the extent functions keep the scale in double.
    params.motion = {static_cast<float>(motion[0]), static_cast<float>(motion[1]), 0.0f, 0.0f};
    return params;
}

std::uint32_t DiffuseGiEncodeNormal(const std::array<float, 3>& n) {
    return Frelk::Renderer::DiffuseGi::DiffuseGiEncodeNormalF32(n);
}

// Octahedral decoding with x in the low 16 bits and y in the high ones. Code 0 means no normal and
// gives a zero vector; without that test it would decode to (0, 0, -1), which 0xFFFFFFFF still
// does.
std::array<float, 3> PicaGeometryDecodeNormal(std::uint32_t code) {
    if (code == 0) {
        return {0.0f, 0.0f, 0.0f};
    }
    const float px = static_cast<float>(code & 0xFFFFu) / 65535.0f * 2.0f - 1.0f;
    const float py = static_cast<float>(code >> 16) / 65535.0f * 2.0f - 1.0f;
    std::array<float, 3> n = {px, py, 1.0f - std::fabs(px) - std::fabs(py)};
    // A negative z marks the lower half of the octahedron, whose corners are folded over the
    // diagonals, so x and y have to be unfolded.
    if (n[2] < 0.0f) {
        n[0] = (1.0f - std::fabs(py)) * SignNotZero(px);
        n[1] = (1.0f - std::fabs(px)) * SignNotZero(py);
    }
    return Normalized(n);
}

DiffuseGiAdapterTexel DiffuseGiAdapterTexelF32(const DiffuseGiAdapterParams& params, float d,
                                               const std::array<std::uint32_t, 4>& g,
                                               const std::array<float, 4>& surface, const std::array<float, 2>& motion,
                                               const std::array<float, 4>& normalGuide) {
    DiffuseGiAdapterTexel out;
    const std::uint32_t flags = params.scale[3];
    // The negated test puts NaN in class 3 together with depths of 1 and above. The rest are class
    // 1 when surface alpha is positive and class 0 otherwise.
    out.cls = !(d < 1.0f) ? 3u : (surface[3] > 0.0f ? 1u : 0u);
    const std::array<float, 3> n = g[2] != 0 ? PicaGeometryDecodeNormal(g[1]) : std::array<float, 3>{};
    const float nearPlane = params.depth[0];
    const float farPlane = params.depth[1];
    // With near 1 and far 100, depth 0.5 gives 50.5 in linear mode and about 1.98 in perspective
    // mode.
    const float z = params.scale[2] == 3 ? nearPlane + d * (farPlane - nearPlane)
                                         : nearPlane * farPlane / (farPlane - d * (farPlane - nearPlane));
    // The guides are filled just for class 1 texels with a positive finite distance and a decoded
    // normal; others keep the default guide values.
    const bool receiver = out.cls == 1 && z > 0.0f && std::isfinite(z) && NonZero(n);
    if ((flags & kDiffuseGiGuideOutputs) != 0 && receiver) {
        out.guide = {std::bit_cast<std::uint32_t>(z), DiffuseGiEncodeNormal(n)};
    }
    std::array<float, 3> sn{};
    if ((flags & kDiffuseGiShadingOutputs) != 0) {
        const std::array<float, 3> raw = {normalGuide[0] * 2.0f - 1.0f, normalGuide[1] * 2.0f - 1.0f,
                                          normalGuide[2] * 2.0f - 1.0f};
        const float squared = raw[0] * raw[0] + raw[1] * raw[1] + raw[2] * raw[2];
        // The squared length must exceed 0.0625, a length of 0.25, before the direction is used. A
        // guide of (0.5, 0.5, 0.5) decodes to zero and is left out, and an infinite length is
        // stopped by the last test.
        if (normalGuide[3] > 0.0f && squared > 0.0625f && std::isfinite(squared)) {
            sn = Normalized(raw);
            // Turns the shading normal to the side of the geometric one. Where that normal is zero
            // the dot product is zero too, and the direction stays as it is.
            if (sn[0] * n[0] + sn[1] * n[1] + sn[2] * n[2] < 0.0f) {
                sn = {-sn[0], -sn[1], -sn[2]};
            }
        }
        if ((flags & kDiffuseGiGuideOutputs) != 0 && receiver) {
            out.shadingGuide = DiffuseGiEncodeNormal(sn);
        }
        out.shading = {sn[0], sn[1], sn[2], NonZero(sn) ? 1.0f : 0.0f};
    }
    out.depth = d;
    // NaN needs its own test because std::clamp would pass it through, and converting it to an
    // integer is undefined.
    const auto channel = [&surface](int i) {
        // The guide is a 16-bit unorm image; anything outside its range (or NaN) is clamped first.
        const float scaled = std::clamp(std::isnan(surface[i]) ? 0.0f : surface[i], 0.0f, 1.0f) * 65535.0f;
        // The colour is the low byte of the 16-bit value, in sRGB encoding. A stored 0x1280 leaves
        // 128, or about 0.216 in linear light.
        const float stored = static_cast<float>(static_cast<std::uint32_t>(std::round(scaled)) % 256u);
        return SrgbToLinear(stored / 255.0f);
    };
    out.radiance = {channel(0), channel(1), channel(2), 0.0f};
    out.normal = {n[0], n[1], n[2], NonZero(n) ? 1.0f : 0.0f};
    out.motion = {motion[0] * params.motion[0], motion[1] * params.motion[1]};
    return out;
}

}  // namespace Frelk::Wexor
