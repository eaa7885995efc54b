#pragma once
// A signature source whose signatures and generation the test sets, recording which hashes were asked to
// be persisted; and signatures whose twin score is known exactly: every 16 × 16 block holds the cells
// (5, −5, 0, 0) in the rule texture and (3, −3, 4, −4) or (4, −4, 3, −3) in a twin, whose correlations
// are 30/50 = 0.6 and 40/50 = 0.8 in every block.
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "frelk/wexor/grass/textures/GrassTextureSignatureSource.h"

namespace Frelk::Wexor {

class ScriptedGrassSignatureSource final : public GrassTextureSignatureSource {
public:
    void Set(std::uint64_t hash, const GrassTextureSignature& signature) {
        signatures[hash] = std::make_shared<const GrassTextureSignature>(signature);
    }

    std::shared_ptr<const GrassTextureSignature> Find(std::uint64_t hash, bool persist) override {
        if (persist) {
            persisted.push_back(hash);
        }
        const auto found = signatures.find(hash);
        return found == signatures.end() ? nullptr : found->second;
    }
    std::uint64_t Generation() const override { return generation; }

    std::unordered_map<std::uint64_t, std::shared_ptr<const GrassTextureSignature>> signatures;
    std::uint64_t generation = 1;
    std::vector<std::uint64_t> persisted;
};

// Four cells at the start of every block; the percentiles given for every channel.
inline GrassTextureSignature ScriptedGrassSignature(std::array<std::int8_t, 4> cells, std::uint8_t low = 51,
                                                    std::uint8_t high = 102, std::uint16_t width = 64,
                                                    std::uint16_t height = 64) {
    GrassTextureSignature signature;
    signature.width = width;
    signature.height = height;
    for (int block = 0; block < 16; ++block) {
        for (int i = 0; i < 4; ++i) {
            signature.pattern[(block / 4) * 16 * 64 + (block % 4) * 16 + i] = cells[i];
        }
    }
    for (std::size_t channel = 0; channel < 5; ++channel) {
        signature.percentiles[2 * channel] = low;
        signature.percentiles[2 * channel + 1] = high;
    }
    return signature;
}

inline constexpr std::array<std::int8_t, 4> kScriptedRuleCells{5, -5, 0, 0};
inline constexpr std::array<std::int8_t, 4> kScriptedTwinCells06{3, -3, 4, -4};
inline constexpr std::array<std::int8_t, 4> kScriptedTwinCells08{4, -4, 3, -3};
// Correlation 10 / √(50 × 100) = 0.14: no twin.
inline constexpr std::array<std::int8_t, 4> kScriptedUnrelatedCells{1, -1, 7, -7};

}  // namespace Frelk::Wexor
