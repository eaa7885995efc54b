/*
 * Averages the fog and ambient colours found in the fragment uniforms of a frame's qualifying
 * draws, and mixes the averages into sky, horizon and ground colours for reflections. Observe
 * filters the draws and passes the rest to Accumulate, which looks up what a shader uses by its
 * source identity and adds to sums that restart when the frame number changes. Resolve divides the
 * sums of the frame last accumulated and stores the outcome. A frame without samples therefore
 * gets the last derived profile, or the built-in one if none was derived yet.
 */
#include "frelk/wexor/effects/PicaReflectionEnvironmentAccumulator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>

namespace Frelk::Wexor {

namespace {

// Byte offsets in the generated programs' std140 fragment uniform block.
constexpr std::size_t kFogColorOffset = 128;
constexpr std::size_t kFogBytesNeeded = kFogColorOffset + 16;
constexpr std::size_t kLightAmbientOffset = 1568;
constexpr std::size_t kLightAmbientStride = 16;
constexpr std::size_t kGlobalAmbientOffset = 2080;
// The eight light ambients end at 1568 + 8 * 16 = 1696, below the global one, so this single size
// covers both reads.
constexpr std::size_t kAmbientBytesNeeded = kGlobalAmbientOffset + 16;
constexpr float kColorLimit = 4.0f;

// At namespace scope rather than in a function, so that every draw's test for it is a load, with no guard
// and no call. Only tests set it, long after static initialisation.
std::function<void(const PicaReflectionEnvironmentObservation&)> installedObserver;

// The caller must have tested installedObserver first, because calling an empty std::function
// throws.
[[gnu::noinline, gnu::cold]] void NotifyObserver(const PicaReflectionEnvironmentObservation& observation) {
    installedObserver(observation);
}

// The red, green and blue of the vec4 at `offset`, clamped to 0..4; nothing when one is not finite.
bool ReadColor(std::span<const std::uint8_t> uniforms, std::size_t offset, std::array<double, 3>& color) {
    // Nothing here checks the span's size, so the caller must. Copying the bytes avoids any
    // alignment demand on the uniform data.
    std::array<float, 3> raw{};
    std::memcpy(raw.data(), uniforms.data() + offset, sizeof(raw));
    // All channels are tested before color is written, so a failed read leaves the caller's value
    // as it was.
    for (const float channel : raw) {
        if (!std::isfinite(channel)) {
            return false;
        }
    }
    for (std::size_t i = 0; i < 3; ++i) {
        color[i] = std::clamp(raw[i], 0.0f, kColorLimit);
    }
    return true;
}

void Add(std::array<double, 3>& sum, const std::array<double, 3>& value) {
    for (std::size_t i = 0; i < 3; ++i) {
        sum[i] += value[i];
    }
}

std::uint32_t SignatureStep(float value) {
    if (std::isnan(value) || value < 0.0f) {
        return 0;
    }
    // std::lround rounds halves away from zero.
    return static_cast<std::uint32_t>(std::lround(static_cast<double>(std::min(value, kColorLimit)) * 4096.0));
}

// The hash depends on the order of the channels. Ambient and sample_count are left out, so
// profiles that differ only there share a signature, while pica_derived tells a derived profile
// from a built-in one with the same colours.
std::uint64_t ProfileSignature(const ReflectionEnvironmentProfile& profile) {
    constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t h = 0x14650fb0739d0383ull;
    for (const std::array<float, 3>* color : {&profile.sky, &profile.horizon, &profile.ground}) {
        for (const float channel : *color) {
            h = (h ^ SignatureStep(channel)) * kPrime;
        }
    }
    return (h ^ static_cast<std::uint64_t>(profile.pica_derived)) * kPrime;
}

}  // namespace

ReflectionEnvironmentProfile ReflectionEnvironmentProfile::BuiltInDefault() {
    ReflectionEnvironmentProfile profile;
    profile.sky = {0.0225f, 0.03f, 0.045f};
    profile.horizon = {0.03f, 0.04f, 0.06f};
    profile.ground = {0.012f, 0.016f, 0.024f};
    // Computed last, because it hashes the colours set above.
    profile.signature = ProfileSignature(profile);
    return profile;
}

// Plain substring search, so any mention of a name counts as use. Bit n of the mask stands for
// light n: lights 0 and 2 give 5. Lights are searched for only beside the global ambient, since
// Accumulate reads them only then.
PicaReflectionEnvironmentAccumulator::SourceTerms PicaReflectionEnvironmentAccumulator::AnalyzeSource(
    std::string_view source) {
    SourceTerms terms;
    terms.uses_fog = source.find("fog_factor") != std::string_view::npos;
    if (source.find("lighting_global_ambient") != std::string_view::npos) {
        terms.uses_global_ambient = true;
        for (unsigned light = 0; light < 8; ++light) {
            const std::string name = "fragment_uniforms.lighting_ambient[" + std::to_string(light) + "]";
            if (source.find(name) != std::string_view::npos) {
                terms.light_ambient_mask = static_cast<std::uint8_t>(terms.light_ambient_mask | (1u << light));
            }
        }
    }
    return terms;
}

void PicaReflectionEnvironmentAccumulator::Observe(std::uint64_t frame, std::string_view fragmentSource,
                                                   std::span<const std::uint8_t> fragmentUniforms, bool qualifies,
                                                   std::uint64_t sourceIdentity) {
    // Without an observer, a draw that counts for nothing returns before any register is saved: the
    // observer's call is on a path of its own.
    if (installedObserver) [[unlikely]] {
        NotifyObserver({frame, fragmentSource, fragmentUniforms, qualifies, sourceIdentity});
    }
    if (frame == 0 || !qualifies) {
        return;
    }
    Accumulate(frame, fragmentSource, fragmentUniforms, sourceIdentity);
}

void PicaReflectionEnvironmentAccumulator::Accumulate(std::uint64_t frame, std::string_view fragmentSource,
                                                      std::span<const std::uint8_t> fragmentUniforms,
                                                      std::uint64_t sourceIdentity) {
    SourceTerms terms;
    // Identity 0 means that the draw has none, so its source is scanned every time and nothing is
    // cached. Any other identity must always stand for the same text, because cached terms are
    // reused without looking at the source again.
    if (sourceIdentity == 0) {
        terms = AnalyzeSource(fragmentSource);
    } else if (sourceIdentity == lastSourceIdentity_) {
        terms = lastSourceTerms_;
    } else {
        const auto found = sources_.find(sourceIdentity);
        terms = found != sources_.end() ? found->second
                                        : sources_.emplace(sourceIdentity, AnalyzeSource(fragmentSource)).first->second;
        lastSourceIdentity_ = sourceIdentity;
        lastSourceTerms_ = terms;
    }
    // Any different number restarts the sums, even a lower one, so draws of two frames must not be
    // interleaved. The last profile survives this.
    if (frame != frame_) {
        frame_ = frame;
        fogColorSum_ = {};
        globalAmbientSum_ = {};
        ambientTotalSum_ = {};
        fogSamples_ = 0;
        ambientSamples_ = 0;
    }
    std::array<double, 3> color{};
    // Fog and ambient are sampled independently, so one draw can add to both counts.
    if (terms.uses_fog && fragmentUniforms.size() >= kFogBytesNeeded &&
        ReadColor(fragmentUniforms, kFogColorOffset, color)) {
        Add(fogColorSum_, color);
        ++fogSamples_;
    }
    std::array<double, 3> global{};
    if (terms.uses_global_ambient && fragmentUniforms.size() >= kAmbientBytesNeeded &&
        ReadColor(fragmentUniforms, kGlobalAmbientOffset, global)) {
        std::array<double, 3> total = global;
        // A light whose colour is not finite is skipped, but the draw still counts as an ambient
        // sample.
        for (unsigned light = 0; light < 8; ++light) {
            if ((terms.light_ambient_mask & (1u << light)) != 0 &&
                ReadColor(fragmentUniforms, kLightAmbientOffset + light * kLightAmbientStride, color)) {
                Add(total, color);
            }
        }
        Add(globalAmbientSum_, global);
        Add(ambientTotalSum_, total);
        ++ambientSamples_;
    }
}

ReflectionEnvironmentProfile PicaReflectionEnvironmentAccumulator::Resolve(std::uint64_t frame) {
    if (frame != frame_ || (fogSamples_ == 0 && ambientSamples_ == 0)) {
        return hasLastProfile_ ? lastProfile_ : ReflectionEnvironmentProfile::BuiltInDefault();
    }
    ReflectionEnvironmentProfile profile;
    for (std::size_t i = 0; i < 3; ++i) {
        // A missing term is derived from the other. With a fog mean of 0.4 and no ambient, a is
        // 0.1 and s is 0.4, giving sky 0.325, horizon 0.4 and ground 0.105. With only an ambient
        // mean of 0.2, both are 0.2 and ground is 0.15.
        const double f = fogSamples_ != 0 ? fogColorSum_[i] / fogSamples_ : 0.0;
        const double a = ambientSamples_ != 0 ? globalAmbientSum_[i] / ambientSamples_ : 0.25 * f;
        const double s = fogSamples_ != 0 ? f : a;
        profile.ambient[i] = ambientSamples_ != 0 ? static_cast<float>(ambientTotalSum_[i] / ambientSamples_) : 0.0f;
        profile.sky[i] = static_cast<float>(0.75 * s + 0.25 * a);
        profile.horizon[i] = static_cast<float>(s);
        profile.ground[i] = static_cast<float>(0.1 * s + 0.65 * a);
    }
    profile.sample_count = fogSamples_ + ambientSamples_;
    profile.pica_derived = true;
    profile.signature = ProfileSignature(profile);
    lastProfile_ = profile;
    hasLastProfile_ = true;
    return profile;
}

// Drops the cached shader terms and the last profile as well as the sums. The observer is not a
// member and stays installed.
void PicaReflectionEnvironmentAccumulator::Reset() {
    *this = PicaReflectionEnvironmentAccumulator{};
}

// Passing an empty function switches observation off again.
void SetPicaReflectionEnvironmentObserverForTesting(
    std::function<void(const PicaReflectionEnvironmentObservation&)> observer) {
    installedObserver = std::move(observer);
}

}  // namespace Frelk::Wexor
