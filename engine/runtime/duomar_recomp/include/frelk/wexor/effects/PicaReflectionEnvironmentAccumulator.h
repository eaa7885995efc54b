#pragma once
// A render target's reflection environment. The game draws no sky the reflections could sample, so the
// sky model is taken from its own lighting: while a frame's draws are submitted, every lit 3D draw offers
// its fragment program and fragment uniforms, and the accumulator averages the fog colour and the ambient
// light colours those programs actually read. Before the reflection passes the frame resolves into a
// profile (sky, horizon and ground colours) from which the reflection IBL pass bakes its cube.
// Render thread only; no lock.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <unordered_map>

namespace Frelk::Wexor {

// Linear colour channels; the signature identifies the sky, horizon and ground colours in steps of 1/4096.
struct ReflectionEnvironmentProfile {
    std::array<float, 3> ambient{};
    std::array<float, 3> sky{};
    std::array<float, 3> horizon{};
    std::array<float, 3> ground{};
    std::uint64_t signature = 0;
    std::uint32_t sample_count = 0;
    bool pica_derived = false;

    // The dim blue sky used before any draw told the colours.
    static ReflectionEnvironmentProfile BuiltInDefault();
    friend bool operator==(const ReflectionEnvironmentProfile&, const ReflectionEnvironmentProfile&) = default;
};

// One observed draw, valid only during the call that hands it over.
struct PicaReflectionEnvironmentObservation {
    std::uint64_t frameSerial = 0;
    std::string_view fragmentSource;
    std::span<const std::uint8_t> fragmentUniforms;
    bool opaqueWrite = false;  // an opaque scene draw that writes depth and colour
    std::uint64_t fragmentKey = 0;
};

class PicaReflectionEnvironmentAccumulator {
public:
    // What one generated fragment program reads of the fog and ambient lighting.
    struct SourceTerms {
        bool uses_fog = false;
        bool uses_global_ambient = false;
        std::uint8_t light_ambient_mask = 0;  // bit i: light i's ambient colour
    };

    static SourceTerms AnalyzeSource(std::string_view source);

    // Every draw of the target; only qualifying draws of a non-zero frame count. A source identity of 0
    // means the draw has none, and its source is analysed without caching.
    void Observe(std::uint64_t frame, std::string_view fragmentSource, std::span<const std::uint8_t> fragmentUniforms,
                 bool qualifies, std::uint64_t sourceIdentity);
    // The profile of `frame` when it has samples, else the last derived one, else the built-in default.
    ReflectionEnvironmentProfile Resolve(std::uint64_t frame);
    void Reset();

private:
    // A counted draw's part of Observe. Apart, so that the many draws that count for nothing return before
    // it sets up its frame.
    [[gnu::noinline]] void Accumulate(std::uint64_t frame, std::string_view fragmentSource,
                                      std::span<const std::uint8_t> fragmentUniforms, std::uint64_t sourceIdentity);

    // Never pruned: bounded by the game's distinct fragment programs.
    std::unordered_map<std::uint64_t, SourceTerms> sources_;
    // The entry of the identity looked up last (0: none yet), since a draw mostly has the fragment program of
    // the draw before it; an entry never changes once made, so the copy stays its equal.
    std::uint64_t lastSourceIdentity_ = 0;
    SourceTerms lastSourceTerms_{};
    std::uint64_t frame_ = 0;
    std::array<double, 3> fogColorSum_{};
    std::array<double, 3> globalAmbientSum_{};
    std::array<double, 3> ambientTotalSum_{};
    std::uint32_t fogSamples_ = 0;
    std::uint32_t ambientSamples_ = 0;
    ReflectionEnvironmentProfile lastProfile_{};
    bool hasLastProfile_ = false;
};

// Test hook: every observation of any accumulator goes to `observer` while it is set (empty: none).
void SetPicaReflectionEnvironmentObserverForTesting(
    std::function<void(const PicaReflectionEnvironmentObservation&)> observer);

}  // namespace Frelk::Wexor
