#include "runtime/services/dsp/AudioInterp.h"

#include "runtime/services/dsp/AudioMath.h"

namespace AudioCore::AudioInterp {

namespace {

constexpr unsigned kFractionBits = 24;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << kFractionBits) - 1;

StereoFrame16 FormNone(const StereoFrame16& a, const StereoFrame16&, std::uint64_t) {
    return a;
}

StereoFrame16 FormLinear(const StereoFrame16& a, const StereoFrame16& b, std::uint64_t fraction) {
    StereoFrame16 out{};
    for (std::size_t channel = 0; channel < 2; ++channel) {
        // Clamping the difference keeps the sum inside 16 bits even between the two extremes.
        const std::int64_t delta = Math::ClampS16(std::int64_t{b[channel]} - a[channel]);
        const std::int64_t step = (static_cast<std::int64_t>(fraction) * delta) >> kFractionBits;
        out[channel] = static_cast<std::int16_t>(a[channel] + step);
    }
    return out;
}

template <typename Form>
void Resample(State& state, DecodedSampleQueue& queue, float rate, StereoBuffer16& output, std::size_t& position,
              Form form) {
    const std::size_t remaining = queue.Remaining();
    if (remaining == 0) {
        return;
    }
    // x[0] and x[1] are the history, x[2] on the queue's remaining frames. Held in locals so that the
    // output stores (16-bit, like the history) do not force them to be read again for every frame.
    const StereoFrame16 history0 = state.xn2;
    const StereoFrame16 history1 = state.xn1;
    const StereoFrame16* const rest = queue.samples.data() + queue.cursor;
    const auto x = [&](std::size_t j) -> const StereoFrame16& {
        if (j == 0) {
            return history0;
        }
        if (j == 1) {
            return history1;
        }
        return rest[j - 2];
    };

    const std::uint64_t step = Math::TruncToU64(rate * static_cast<float>(1u << kFractionBits));
    std::uint64_t p = state.fractional_position;
    std::size_t j = 0;
    std::size_t out = position;
    if (out < kSamplesPerFrame) {
        for (;;) {
            const std::uint64_t whole = p >> kFractionBits;
            if (whole >= remaining) {
                j = remaining;
                break;
            }
            j = static_cast<std::size_t>(whole);
            output[out] = form(x(j), x(j + 1), p & kFractionMask);
            ++out;
            p += step;
            if (out >= kSamplesPerFrame) {
                break;
            }
        }
    }
    position = out;

    const StereoFrame16 new_xn2 = x(j);
    const StereoFrame16 new_xn1 = x(j + 1);
    queue.Advance(j);
    state.xn2 = new_xn2;
    state.xn1 = new_xn1;
    state.fractional_position = p - (static_cast<std::uint64_t>(j) << kFractionBits);
}

} // namespace

void None(State& state, DecodedSampleQueue& queue, float rate, StereoBuffer16& output, std::size_t& position) {
    // A closure rather than the function's address, so the form is inlined into the loop.
    Resample(state, queue, rate, output, position,
             [](const StereoFrame16& a, const StereoFrame16& b, std::uint64_t f) { return FormNone(a, b, f); });
}

void Linear(State& state, DecodedSampleQueue& queue, float rate, StereoBuffer16& output, std::size_t& position) {
    Resample(state, queue, rate, output, position,
             [](const StereoFrame16& a, const StereoFrame16& b, std::uint64_t f) { return FormLinear(a, b, f); });
}

} // namespace AudioCore::AudioInterp
