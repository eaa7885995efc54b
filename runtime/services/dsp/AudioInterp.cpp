// The resamplers of AudioInterp.h: none and linear, each carrying its history across calls.

#include "runtime/services/dsp/AudioInterp.h"

#include <algorithm>
#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/services/dsp/AudioMath.h"

namespace AudioCore::AudioInterp {

namespace {

constexpr unsigned kFractionBits = 24;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;

static_assert(sizeof(StereoFrame16) == 4, "a frame is its two 16-bit values, left first");

// The input of one call: x[0] and x[1] (the history), then the queue's remaining frames from x[2] on.
// The first three are copied into `head`, so that every output reads its two frames as one adjacent
// pair: head[j] and head[j + 1] below position 2, rest[j - 2] and rest[j - 1] from there on.
struct Input {
    std::array<StereoFrame16, 3> head;
    const StereoFrame16* rest;

    const StereoFrame16& operator[](std::size_t j) const { return j < 2 ? head[j] : rest[j - 2]; }
    // x[j] and x[j + 1] for the position p, whose whole part is below the number of remaining frames.
    const StereoFrame16* PairAt(std::uint64_t p) const {
        const auto j = static_cast<std::size_t>(p >> kFractionBits);
        return j < 2 ? head.data() + j : rest + (j - 2);
    }
};

std::int16_t LinearChannel(std::int32_t a, std::int32_t b, std::int64_t fraction) {
    // Clamping the difference keeps the sum inside 16 bits even between the two extremes.
    const std::int32_t delta = std::clamp(b - a, -32768, 32767);
    const std::int64_t step = (fraction * delta) >> kFractionBits;
    return static_cast<std::int16_t>(a + static_cast<std::int32_t>(step));
}

StereoFrame16 FormLinear(const StereoFrame16* pair, std::uint64_t p) {
    const auto f = static_cast<std::int64_t>(p & kFractionMask);
    return {LinearChannel(pair[0][0], pair[1][0], f), LinearChannel(pair[0][1], pair[1][1], f)};
}

// count linear outputs from position p on; none of the positions reaches the end of the input.
void LinearRun(const Input& x, std::uint64_t p, std::uint64_t step, StereoFrame16* target, std::size_t count) {
    std::size_t k = 0;
#if defined(__SSE2__)
    // Four outputs at a time, eight 16-bit lanes: (left, right) of each. The clamped difference is the
    // saturating 16-bit subtraction, and fraction * delta >> 24 is taken in two exact halves: with
    // fraction = 4096 * high + low, it equals (high * delta + (low * delta >> 12)) >> 12, every term of
    // which fits in 32 bits. The sum a + step lies between a and b, so the 16-bit add cannot wrap.
    const __m128i low_mask = _mm_set1_epi32(0xFFF);
    const auto load_pair = [&](std::uint64_t position) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(x.PairAt(position)));
    };
    for (; k + 4 <= count; k += 4) {
        const std::uint64_t p0 = p;
        const std::uint64_t p1 = p0 + step;
        const std::uint64_t p2 = p1 + step;
        const std::uint64_t p3 = p2 + step;
        p = p3 + step;
        // 32-bit lanes a0, b0, a1, b1 (and a2, b2, a3, b3), reordered to a0, a1, b0, b1.
        const __m128i first =
            _mm_shuffle_epi32(_mm_unpacklo_epi64(load_pair(p0), load_pair(p1)), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i second =
            _mm_shuffle_epi32(_mm_unpacklo_epi64(load_pair(p2), load_pair(p3)), _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i a = _mm_unpacklo_epi64(first, second);
        const __m128i b = _mm_unpackhi_epi64(first, second);
        const __m128i delta = _mm_subs_epi16(b, a);
        const auto fraction_of = [](std::uint64_t position) { return static_cast<int>(position & kFractionMask); };
        const __m128i fraction = _mm_set_epi32(fraction_of(p3), fraction_of(p2), fraction_of(p1), fraction_of(p0));
        const __m128i high = _mm_srli_epi32(fraction, 12);
        const __m128i low = _mm_and_si128(fraction, low_mask);
        // Each 12-bit half in both 16-bit lanes of its output.
        const __m128i high2 = _mm_or_si128(high, _mm_slli_epi32(high, 16));
        const __m128i low2 = _mm_or_si128(low, _mm_slli_epi32(low, 16));
        const __m128i high_lo = _mm_mullo_epi16(high2, delta);
        const __m128i high_hi = _mm_mulhi_epi16(high2, delta);
        const __m128i low_lo = _mm_mullo_epi16(low2, delta);
        const __m128i low_hi = _mm_mulhi_epi16(low2, delta);
        const __m128i step0 = _mm_srai_epi32(
            _mm_add_epi32(_mm_unpacklo_epi16(high_lo, high_hi), _mm_srai_epi32(_mm_unpacklo_epi16(low_lo, low_hi), 12)),
            12);
        const __m128i step1 = _mm_srai_epi32(
            _mm_add_epi32(_mm_unpackhi_epi16(high_lo, high_hi), _mm_srai_epi32(_mm_unpackhi_epi16(low_lo, low_hi), 12)),
            12);
        const __m128i result = _mm_add_epi16(a, _mm_packs_epi32(step0, step1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + k), result);
    }
#endif
    for (; k < count; ++k) {
        target[k] = FormLinear(x.PairAt(p), p);
        p += step;
    }
}

void NoneRun(const Input& x, std::uint64_t p, std::uint64_t step, StereoFrame16* target, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        target[k] = x.PairAt(p)[0];
        p += step;
    }
}

template <typename Run>
void Resample(State& state, DecodedSampleQueue& queue, float rate, StereoBuffer16& output, std::size_t& position,
              Run run) {
    const std::size_t remaining = queue.Remaining();
    if (remaining == 0) {
        return;
    }
    const StereoFrame16* const rest = queue.samples.data() + queue.cursor;
    const Input x{{state.xn2, state.xn1, rest[0]}, rest};

    const std::uint64_t step = Math::TruncToU64(rate * static_cast<float>(1u << kFractionBits));
    const std::uint64_t start = state.fractional_position;
    // First the positions alone: how many outputs fit before the input or the block runs out, the
    // whole part j of the last one used (the number of remaining frames when the input ran out), and
    // the position after them. Then the outputs, all at once.
    std::uint64_t p = start;
    std::size_t j = 0;
    std::size_t count = 0;
    const std::size_t out = position;
    const std::size_t room = out < kSamplesPerFrame ? kSamplesPerFrame - out : 0;
    constexpr std::uint64_t kSmall = std::uint64_t{1} << 48;
    if (room != 0 && step < kSmall && start < kSmall && remaining < kSmall >> kFractionBits) {
        // No position of this block can wrap around, so they are counted by division: the positions
        // below the end of the input are start + k * step for k below `usable`.
        const std::uint64_t end = static_cast<std::uint64_t>(remaining) << kFractionBits;
        const std::uint64_t usable = start >= end ? 0 : step == 0 ? room : (end - start + step - 1) / step;
        if (usable < room) {
            count = static_cast<std::size_t>(usable);
            j = remaining;
        } else {
            count = room;
            j = static_cast<std::size_t>((start + (count - 1) * step) >> kFractionBits);
        }
        p = start + count * step;
    } else {
        while (out + count < kSamplesPerFrame) {
            const std::uint64_t whole = p >> kFractionBits;
            if (whole >= remaining) {
                j = remaining;
                break;
            }
            j = static_cast<std::size_t>(whole);
            ++count;
            p += step;
        }
    }
    if (count != 0) {
        run(x, start, step, output.data() + out, count);
    }
    position = out + count;

    const StereoFrame16 new_xn2 = x[j];
    const StereoFrame16 new_xn1 = x[j + 1];
    queue.Advance(j);
    state.xn2 = new_xn2;
    state.xn1 = new_xn1;
    state.fractional_position = p - (static_cast<std::uint64_t>(j) << kFractionBits);
}

}  // namespace

void None(State& state, DecodedSampleQueue& queue, float rate, StereoBuffer16& output, std::size_t& position) {
    Resample(state, queue, rate, output, position, NoneRun);
}

void Linear(State& state, DecodedSampleQueue& queue, float rate, StereoBuffer16& output, std::size_t& position) {
    Resample(state, queue, rate, output, position, LinearRun);
}

}  // namespace AudioCore::AudioInterp
