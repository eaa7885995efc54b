#pragma once
// The native render target a shadow history belongs to: the target's own 64-bit identity and 32-bit value.
#include <cstddef>
#include <cstdint>

namespace Frelk::RendererDuomar {

struct ShadowTargetKey {
    std::uint64_t identity = 0;
    std::uint32_t value = 0;

    bool operator==(const ShadowTargetKey&) const = default;
};

struct ShadowTargetKeyHash {
    std::size_t operator()(const ShadowTargetKey& key) const { return static_cast<std::size_t>(Hash(key)); }

    // identity ^ ((identity << 6) + (identity >> 2) + value + 0x9e3779b97f4a7c15), in 64-bit arithmetic.
    static constexpr std::uint64_t Hash(const ShadowTargetKey& key) {
        const std::uint64_t k0 = key.identity;
        return k0 ^ ((k0 << 6) + (k0 >> 2) + std::uint64_t{key.value} + 0x9e3779b97f4a7c15ull);
    }
};

}  // namespace Frelk::RendererDuomar
