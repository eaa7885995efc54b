#pragma once
// The stages of a frame the GPU profiler measures. Each scope owns two timestamp queries of its frame
// slot's block (begin 2s, end 2s + 1) and names two timeline marks: its printed name where it opens, the
// "after" name where it closes. The numbering is the query layout, so it never changes.
#include <cstdint>
#include <utility>

namespace Frelk::Wexor {

enum class GpuProfileScope : std::uint8_t {
    Frame = 0,
    NativePica = 1,
    ToonRaster = 2,
    Grass = 3,
    AmbientOcclusion = 4,
    DepthPreparation = 5,
    Reflection = 6,
    MotionVectors = 7,
    SceneComposite = 8,
    AntiAliasing = 9,
    Upscaler = 10,
    DisplayTransfer = 11,
    Scanout = 12,
    Overlay = 13,
    GlobalIllumination = 14,
    GrassCompaction = 15,
    GrassBlades = 16,
    GrassShadows = 17,
    GrassLighting = 18,
};

inline constexpr std::uint32_t kGpuProfileScopeCount = 19;
// Two queries (begin, end) per scope.
inline constexpr std::uint32_t kGpuProfileQueriesPerSlot = 2 * kGpuProfileScopeCount;

// The mark written where the scope opens ("frame", "native_pica", ...); null above 18.
const char* GpuProfileScopeName(GpuProfileScope scope);
// The mark written where the scope closes ("after frame", ...); null above 18.
const char* GpuProfileScopeAfterName(GpuProfileScope scope);

// The scope's begin and end query within its slot's block: (2s, 2s + 1).
constexpr std::pair<std::uint32_t, std::uint32_t> GpuProfileQueries(GpuProfileScope scope) {
    const std::uint32_t s = static_cast<std::uint32_t>(scope);
    return {2 * s, 2 * s + 1};
}

}  // namespace Frelk::Wexor
