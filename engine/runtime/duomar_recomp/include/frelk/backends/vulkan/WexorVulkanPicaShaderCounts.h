#pragma once
// The shader side of one frame's native PICA draws as the renderer diagnostics count it: the shader
// pipeline cache's answers, the toon, guide, reflection-material and reactive-world draws, and the NRI
// shader contract of the programs drawn with. Plain counters, reset with each frame; the reflection
// texture usage keeps at most 96 distinct entries.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Frelk {

// The cache's figures at one selection, each held to 32 bits (a larger count reads 0xFFFFFFFF).
struct WexorVulkanPicaShaderSelection {
    bool instrumented = false;
    std::uint32_t requestedFeatures = 0;
    std::uint32_t appliedFeatures = 0;
    std::uint32_t canonicalHits = 0;
    std::uint32_t canonicalBuilds = 0;
    std::uint32_t instrumentationHits = 0;
    std::uint32_t instrumentationBuilds = 0;
};

// One texture of a reflection-classified draw, with the profile when the texture is the profile's own.
struct WexorVulkanReflectionTextureUsage {
    std::uint64_t hash = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t unit = 0;
    bool profileTexture = false;
    std::uint8_t profileKind = 0;
    std::uint8_t profileByte = 0;
    float reflectivity = 0.0f;
    float roughness = 1.0f;
    std::uint64_t draws = 0;  // draws that used the entry

    bool SameEntry(const WexorVulkanReflectionTextureUsage& other) const {
        return hash == other.hash && width == other.width && height == other.height && unit == other.unit &&
               profileTexture == other.profileTexture && profileKind == other.profileKind &&
               profileByte == other.profileByte && reflectivity == other.reflectivity && roughness == other.roughness;
    }
};

inline constexpr std::size_t kWexorVulkanReflectionTextureEntries = 96;

struct WexorVulkanPicaShaderCounts {
    std::uint64_t selections = 0;
    std::uint64_t instrumentedSelections = 0;
    WexorVulkanPicaShaderSelection lastSelection;
    std::uint64_t toonDraws = 0;
    std::uint64_t toonApplied = 0;
    std::uint64_t normalGuideDraws = 0;
    std::uint64_t ambientGuideDraws = 0;
    std::uint64_t ambientGuideKindZero = 0;
    // Reflection-material draws: eligible (0 or 8), profiled (8), and the two refusals 7 and 6.
    std::uint64_t reflectionDraws = 0;
    std::uint64_t reflectionEligible = 0;
    std::uint64_t reflectionProfiled = 0;
    std::uint64_t reflectionRefused7 = 0;
    std::uint64_t reflectionRefused6 = 0;
    std::vector<WexorVulkanReflectionTextureUsage> reflectionTextures;
    std::uint64_t reactiveWorldDraws = 0;
    std::uint64_t shaderContracts = 0;
    std::uint64_t shaderContractsAvailable = 0;
    std::uint64_t descriptorLayoutsOwnedByNri = 0;

    void Select(const WexorVulkanPicaShaderSelection& selection) {
        ++selections;
        instrumentedSelections += selection.instrumented ? 1 : 0;
        lastSelection = selection;
    }
    void Toon(bool applied) {
        ++toonDraws;
        toonApplied += applied ? 1 : 0;
    }
    void AmbientGuide(bool kindZero) {
        ++ambientGuideDraws;
        ambientGuideKindZero += kindZero ? 1 : 0;
    }
    void ReflectionMaterial(bool eligible, bool profiled, bool refused7, bool refused6) {
        ++reflectionDraws;
        reflectionEligible += eligible ? 1 : 0;
        reflectionProfiled += profiled ? 1 : 0;
        reflectionRefused7 += refused7 ? 1 : 0;
        reflectionRefused6 += refused6 ? 1 : 0;
    }
    void ReflectionTexture(const WexorVulkanReflectionTextureUsage& usage) {
        const auto found = std::find_if(reflectionTextures.begin(), reflectionTextures.end(),
                                        [&](const WexorVulkanReflectionTextureUsage& e) { return e.SameEntry(usage); });
        if (found != reflectionTextures.end()) {
            ++found->draws;
        } else if (reflectionTextures.size() < kWexorVulkanReflectionTextureEntries) {
            reflectionTextures.push_back(usage);
            reflectionTextures.back().draws = 1;
        }
    }
    void ShaderContract(bool available, bool layoutOwnedByNri) {
        ++shaderContracts;
        shaderContractsAvailable += available ? 1 : 0;
        descriptorLayoutsOwnedByNri += layoutOwnedByNri ? 1 : 0;
    }
};

}  // namespace Frelk
