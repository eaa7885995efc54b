// Decoding the affine texture-coordinate map of a recognised layout.

#include "runtime/pica/shaders/PicaAffineUv.h"

#include <cmath>
#include <cstring>

namespace Frelk::RendererDuomar {

namespace {

constexpr std::size_t kFloatUniformBytes = 96 * 16;
// Absolute, not relative: 1.0 and 1.000005 count as equal, 1.0 and 1.0001 do not.
constexpr float kTolerance = 1e-5f;

// Holds only a view of the caller's bytes, so it must not outlive them.
class FloatUniforms {
public:
    explicit FloatUniforms(std::span<const std::byte> bytes) : bytes_(bytes) {}

    // Register `uniform`, lane `component`; the layout's Available() keeps both in range and the caller
    // has checked the span holds every register.
    float At(std::uint8_t uniform, std::uint8_t component) const {
        float value = 0.0f;
        // Copying avoids any alignment demand on the byte span. Register 3, lane 2 is read at byte
        // 3 * 16 + 2 * 4 = 56.
        std::memcpy(&value, bytes_.data() + std::size_t{uniform} * 16 + std::size_t{component} * 4, sizeof(value));
        return value;
    }
    float At(const PicaVertexUniformComponent& c) const { return At(c.uniform, c.component); }

private:
    std::span<const std::byte> bytes_;
};

bool Equal(float a, float b) {
    // A NaN or infinite selector matches no reference, so it can never pick a candidate.
    return std::isfinite(a) && std::isfinite(b) && std::fabs(a - b) <= kTolerance;
}

bool BitSet(std::uint32_t bits, std::uint8_t index) {
    // The index must be below 32, since a wider shift is undefined.
    return ((bits >> index) & 1u) != 0;
}

// Which candidate the selector picks: 0 or 1 when it equals only that reference, 2 for neither, 3 for both.
std::size_t Candidate(const PicaVertexTextureCoordinateLayout& layout, const FloatUniforms& f) {
    const float selector = f.At(layout.call_selector);
    const bool first = Equal(selector, f.At(layout.routine_compare_uniform, layout.routine_compare_x));
    const bool second = Equal(selector, f.At(layout.routine_compare_uniform, layout.routine_compare_y));
    if (first && second) return 3;
    if (first) return 0;
    if (second) return 1;
    return 2;
}

}  // namespace

PicaAffineUv DecodePicaAffineUv(const PicaVertexTextureCoordinateLayout* layout, std::uint32_t boolean_bits,
                                std::span<const std::byte> float_uniform_bytes) {
    PicaAffineUv result;
    if (layout == nullptr || !layout->Available() || layout->present != 1) {
        return result;
    }
    // This check must precede the first At(), which does no bounds check of its own.
    if (float_uniform_bytes.size() < kFloatUniformBytes) {
        result.status = 2;
        return result;
    }
    if (!BitSet(boolean_bits, layout->boolean_uniform)) {
        result.status = 3;
        return result;
    }
    const FloatUniforms f(float_uniform_bytes);
    const float mode = f.At(layout->first_selector);
    if (Equal(mode, f.At(layout->first_compare_uniform, layout->first_compare_x)) ||
        Equal(mode, f.At(layout->first_compare_uniform, layout->first_compare_y))) {
        result.status = 4;
        return result;
    }
    const std::size_t candidate = Candidate(*layout, f);
    // The range test has to come first, as it keeps `routes` from being indexed with the 2 or 3
    // that Candidate returns when there is no single match.
    if (candidate >= layout->route_count || !BitSet(boolean_bits, layout->routes[candidate].boolean_uniform)) {
        result.status = 5;
        return result;
    }
    const PicaVertexTextureCoordinateRoute& route = layout->routes[candidate];
    const float s = f.At(route.scale);
    const float a = f.At(layout->offset);
    const std::uint8_t u = layout->u_uniform;
    const std::uint8_t v = layout->v_uniform;
    result.attribute = route.input_register;
    // The first row is u, the second is 1 - v, hence the negated v terms. With s = 1, a = 1, u
    // register (1, 0, 0, 0) and v register (0, 1, 0, 0), the point (0.25, 0.25) maps to (0.25,
    // 0.75).
    result.transform = {f.At(u, 0) * s,  f.At(u, 1) * s,  a * (f.At(u, 2) + f.At(u, 3)),
                        -f.At(v, 0) * s, -f.At(v, 1) * s, 1.0f - a * (f.At(v, 2) + f.At(v, 3))};
    // A zero scale would collapse the linear part, sending all vertices to one point, so it is
    // refused although every number is finite.
    bool finite = std::isfinite(s) && s != 0.0f;
    for (const float m : result.transform) {
        finite = finite && std::isfinite(m);
    }
    result.status = finite ? 0 : 6;
    return result;
}

}  // namespace Frelk::RendererDuomar
