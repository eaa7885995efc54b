/*
 * Unpacks 32-bit words into float vectors: two signed 16-bit halves become the components of a
 * direction or, through an octahedral fold, a unit normal. The array forms take four words at a
 * time where SSE2 is available and leave the rest to the scalar functions. The vector path follows
 * the scalar arithmetic step by step, so an element decodes alike on either path; a change to one
 * has to be made in the other.
 */
#include "frelk/wexor/grass/selection/GrassAnchorUnpacking.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Frelk::Wexor {
namespace {

float UnpackSnorm16Half(std::uint32_t packed, unsigned shift) {
    // The cast through 16 bits drops the other half and restores the sign.
    const auto bits = static_cast<std::int16_t>(static_cast<std::uint16_t>(packed >> shift));
    // -32768 / 32767 lies just below -1, so it is raised to -1.
    return std::max(static_cast<float>(bits) / 32767.0f, -1.0f);
}

#if defined(__SSE2__)
// Four lanes of the scalar decode, operation for operation: IEEE division and square root round each lane
// as the scalar instructions do, and every select below keeps the scalar comparison's answer for zeros.
__m128 UnpackSnorm16Lanes(__m128i halves) {
    const __m128 quotient = _mm_div_ps(_mm_cvtepi32_ps(halves), _mm_set1_ps(32767.0f));
    return _mm_max_ps(quotient, _mm_set1_ps(-1.0f));  // equal to -1 only where the scalar max keeps -1
}

__m128i LowHalves(__m128i packed) {
    // Shifting up discards the high half and the arithmetic shift down extends the sign:
    // 0x0001FFFF gives -1.
    return _mm_srai_epi32(_mm_slli_epi32(packed, 16), 16);
}

__m128i HighHalves(__m128i packed) {
    return _mm_srai_epi32(packed, 16);
}
#endif

}  // namespace

std::array<float, 2> UnpackGrassDirection(std::uint32_t packed) {
    return {UnpackSnorm16Half(packed, 0), UnpackSnorm16Half(packed, 16)};
}

std::array<float, 3> UnpackGrassNormal(std::uint32_t packed) {
    float u = UnpackSnorm16Half(packed, 0);
    float v = UnpackSnorm16Half(packed, 16);
    const float z = 1.0f - std::fabs(u) - std::fabs(v);
    // A negative z marks the folded half of the octahedron. For u = v = 0.75, z is -0.5 and the
    // fold 0.5, which brings both to 0.25 before normalising.
    const float fold = std::max(-z, 0.0f);
    u += u >= 0.0f ? -fold : fold;
    v += v >= 0.0f ? -fold : fold;
    // Unfolded, |u| + |v| + |z| is 1; folded, z is below 0: the length is never 0.
    const float length = std::sqrt(u * u + v * v + z * z);
    return {u / length, v / length, z / length};
}

void UnpackGrassDirections(std::span<const std::uint32_t> packed, std::span<std::array<float, 2>> directions) {
    // The shorter span sets the count, and directions past it keep their old values.
    const std::size_t count = std::min(packed.size(), directions.size());
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed.data() + i));
        alignas(16) float x[4];
        alignas(16) float y[4];
        _mm_store_ps(x, UnpackSnorm16Lanes(LowHalves(words)));
        _mm_store_ps(y, UnpackSnorm16Lanes(HighHalves(words)));
        for (int lane = 0; lane < 4; ++lane) {
            directions[i + lane] = {x[lane], y[lane]};
        }
    }
#endif
    for (; i < count; ++i) {
        directions[i] = UnpackGrassDirection(packed[i]);
    }
}

void UnpackGrassNormals(std::span<const std::uint32_t> packed, std::span<std::array<float, 3>> normals) {
    const std::size_t count = std::min(packed.size(), normals.size());
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    // Has just the sign bit set: andnot with it gives the absolute value, xor the negation.
    const __m128 sign = _mm_set1_ps(-0.0f);
    for (; i + 4 <= count; i += 4) {
        const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed.data() + i));
        __m128 u = UnpackSnorm16Lanes(LowHalves(words));
        __m128 v = UnpackSnorm16Lanes(HighHalves(words));
        const __m128 z = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_andnot_ps(sign, u)), _mm_andnot_ps(sign, v));
        // max(-z, 0) as std::max answers it: -z unless -z < 0.
        const __m128 negated = _mm_xor_ps(z, sign);
        const __m128 fold = _mm_andnot_ps(_mm_cmplt_ps(negated, zero), negated);
        const __m128 towardsZero = _mm_xor_ps(fold, sign);
        const auto pick = [&](__m128 c) {
            // This comparison counts -0 as non-negative, as the scalar `u >= 0.0f` does.
            const __m128 positive = _mm_cmpge_ps(c, zero);
            return _mm_or_ps(_mm_and_ps(positive, towardsZero), _mm_andnot_ps(positive, fold));
        };
        u = _mm_add_ps(u, pick(u));
        v = _mm_add_ps(v, pick(v));
        const __m128 length = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(u, u), _mm_mul_ps(v, v)), _mm_mul_ps(z, z)));
        alignas(16) float x[4];
        alignas(16) float y[4];
        alignas(16) float w[4];
        _mm_store_ps(x, _mm_div_ps(u, length));
        _mm_store_ps(y, _mm_div_ps(v, length));
        _mm_store_ps(w, _mm_div_ps(z, length));
        for (int lane = 0; lane < 4; ++lane) {
            normals[i + lane] = {x[lane], y[lane], w[lane]};
        }
    }
#endif
    // Takes the last one to three words, or all of them without SSE2.
    for (; i < count; ++i) {
        normals[i] = UnpackGrassNormal(packed[i]);
    }
}

}  // namespace Frelk::Wexor
