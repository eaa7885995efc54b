/*
 * Holds the arithmetic behind guide resampling and the cache key for upscaler descriptor sets. The
 * functions keep no state and handle zero extents or unusable bindings through their return value.
 */
#include "frelk/wexor/upscalers/UpscalerGuides.h"

#include <algorithm>

namespace Frelk::Wexor {

// Packs the first source index in the low 32 bits and the last in the high 32. Output 1 of 4 over
// 6 source texels covers 1 to 2; one output over 10 texels is cut to 0 to 3.
std::uint64_t ResolveUpscalerGuideSpan(std::uint32_t outputCoordinate, std::uint32_t outputExtent,
                                       std::uint32_t sourceExtent) {
    if (outputExtent == 0 || sourceExtent == 0) {
        return 0;
    }
    // In 64 bits even the largest 32-bit coordinate and extents cannot overflow the products
    // below.
    const std::uint64_t o = outputCoordinate;
    const std::uint64_t e = outputExtent;
    const std::uint64_t s = sourceExtent;
    const std::uint64_t start = o * s / e;
    const std::uint64_t end = ((o + 1) * s + e - 1) / e;  // ceil((o + 1)·s / e)
    const std::uint64_t first = std::min(start, s - 1);
    // When enlarging, end may not pass start, so start + 1 guarantees one texel.
    const std::uint64_t last = std::min({std::max(end, start + 1) - 1, start + 3, s - 1});
    return first | (last << 32);
}

std::array<float, 2> UpscalerJitterInInputPixels(const std::array<float, 2>& jitter, std::uint32_t guideWidth,
                                                 std::uint32_t guideHeight, std::uint32_t renderWidth,
                                                 std::uint32_t renderHeight) {
    if (guideWidth == 0 || guideHeight == 0) {
        return jitter;
    }
    // Jitter 0.5 on a 400-wide guide becomes 1.0 at render width 800.
    return {jitter[0] * (static_cast<float>(renderWidth) / static_cast<float>(guideWidth)),
            jitter[1] * (static_cast<float>(renderHeight) / static_cast<float>(guideHeight))};
}

// The key is one layout flag followed by image, generation and storage flag for each binding, so
// two bindings give 7 words. The generation separates a recreated image from an older one that had
// the same handle.
std::optional<std::vector<std::uint64_t>> BuildUpscalerDescriptorKey(
    bool input, std::span<const UpscalerDescriptorBinding> bindings) {
    if (bindings.empty()) {
        return std::nullopt;
    }
    std::vector<std::uint64_t> key;
    key.reserve(1 + bindings.size() * 3);
    key.push_back(input ? 1 : 0);
    for (const UpscalerDescriptorBinding& binding : bindings) {
        if (binding.image == VK_NULL_HANDLE || binding.generation == 0) {
            return std::nullopt;
        }
        key.push_back(reinterpret_cast<std::uint64_t>(binding.image));
        key.push_back(binding.generation);
        key.push_back(binding.storage ? 1 : 0);
    }
    return key;
}

}  // namespace Frelk::Wexor
