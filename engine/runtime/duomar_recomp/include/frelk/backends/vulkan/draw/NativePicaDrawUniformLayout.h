#pragma once
// The uniform ranges of one native PICA draw in the frame slot's uniform buffer, in the order the PICA
// shaders' interface fixes, each at the next offset aligned to the device's uniform-buffer alignment; the
// range each uniform-buffer binding of the draw's descriptor set reads; and the toon parameter record of
// the effect block. Pure functions, no device.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "frelk/wexor/settings/records/EffectsSettings.h"

namespace Frelk {

// The ranges in their order in the buffer.
enum class NativePicaUniformRange : std::uint8_t {
    Vertex = 0,
    PreviousVertex = 1,
    Fragment = 2,
    Receiver = 3,  // directional-shadow receiver binding
    Effect = 4,    // toon parameters, or the uber effect block
    SurfaceLighting = 5,
    Pbr = 6,
    Seams = 7,  // UV-seam data, read as a storage buffer
};
inline constexpr std::size_t kNativePicaUniformRangeCount = 8;

inline constexpr std::uint64_t kNativePicaReceiverBytes = 2928;
inline constexpr std::uint64_t kNativePicaWideReceiverBytes = 5728;  // receiver flag bit 1
inline constexpr std::uint64_t kNativePicaToonEffectBytes = 128;
inline constexpr std::uint64_t kNativePicaSurfaceLightingBytes = 2992;

// Active instrumentation feature bits that ask for a range.
inline constexpr std::uint32_t kNativePicaEffectFeature = 1u << 0;
inline constexpr std::uint32_t kNativePicaReceiverFeature = 1u << 2;
inline constexpr std::uint32_t kNativePicaSurfaceLightingFeature = 1u << 11;
inline constexpr std::uint32_t kNativePicaPbrFeature = 1u << 12;

struct NativePicaUniformSlice {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool present = false;
};
using NativePicaDrawUniformRanges = std::array<NativePicaUniformSlice, kNativePicaUniformRangeCount>;

// Sizes of the ranges, nullopt for an absent one.
using NativePicaDrawUniformSizes = std::array<std::optional<std::uint64_t>, kNativePicaUniformRangeCount>;

// Inline, as the binding look-up below: the draw path asks them for every range and binding of every draw.
inline std::uint64_t AlignNativePicaUniform(std::uint64_t value, std::uint64_t alignment) {
    const std::uint64_t a = alignment == 0 ? 1 : alignment;
    return (value + a - 1) / a * a;
}
// What the present ranges take together, each rounded up to the alignment.
std::uint64_t NativePicaDrawUniformBytes(const NativePicaDrawUniformSizes& sizes, std::uint64_t alignment);
// Places the present ranges one after the other from `start` (itself aligned up first).
NativePicaDrawUniformRanges LayOutNativePicaDrawUniforms(const NativePicaDrawUniformSizes& sizes, std::uint64_t start,
                                                         std::uint64_t alignment);

// The range a uniform-buffer binding of the draw reads: 0 the vertex uniforms, 4 the fragment ones, 6 the
// previous vertex ones, 12 the receiver or else the fragment range, 15 to 17 the effect, surface lighting
// and PBR ranges or else the range of binding 12. Bindings that are no uniform buffer give nullopt.
inline std::optional<NativePicaUniformRange> NativePicaUniformBindingRange(const NativePicaDrawUniformRanges& ranges,
                                                                           std::uint32_t binding) {
    using R = NativePicaUniformRange;
    const auto present = [&](R range) { return ranges[static_cast<std::size_t>(range)].present; };
    const auto receiverOrFragment = [&] { return present(R::Receiver) ? R::Receiver : R::Fragment; };
    const auto orBinding12 = [&](R range) { return present(range) ? range : receiverOrFragment(); };
    switch (binding) {
        case 0:
            return R::Vertex;
        case 4:
            return R::Fragment;
        case 6:
            return R::PreviousVertex;
        case 12:
            return receiverOrFragment();
        case 15:
            return orBinding12(R::Effect);
        case 16:
            return orBinding12(R::SurfaceLighting);
        case 17:
            return orBinding12(R::Pbr);
        default:
            return std::nullopt;
    }
}

}  // namespace Frelk

namespace Frelk::Wexor {

// The 128-byte effect block of a draw that is not uber: eight groups of four floats of the toon style.
struct ToonSurfaceParameters {
    std::array<float, 32> values{};
};
static_assert(sizeof(ToonSurfaceParameters) == 128);
ToonSurfaceParameters BuildToonSurfaceParameters(const ToonSettings& toon);

}  // namespace Frelk::Wexor
