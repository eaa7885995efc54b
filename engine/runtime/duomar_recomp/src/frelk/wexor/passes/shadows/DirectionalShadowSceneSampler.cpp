/*
 * Turns the sampling state of a scene texture binding into an NRI sampler description and reduces
 * that description to a 64-bit key. Wrap codes pass through the address mode mapping on the way,
 * and the key is taken from the finished description, so bindings that resolve to the same sampler
 * get the same key.
 */
#include "frelk/wexor/passes/shadows/DirectionalShadowSceneSampler.h"
#include "frelk/wexor/passes/shadows/ShadowKeyHash.h"

#include <algorithm>
#include <bit>

namespace Frelk::Wexor {

namespace {}  // namespace

// Codes outside 1, 2, 3, 6 and 7, 0 included, clamp to the edge, so no code is refused.
nri::AddressMode DirectionalShadowWrapAddressMode(std::uint8_t code) {
    switch (code) {
        case 1:
        case 6:
        case 7:
            return nri::AddressMode::REPEAT;
        case 2:
            return nri::AddressMode::MIRRORED_REPEAT;
        case 3:
            return nri::AddressMode::CLAMP_TO_BORDER;
        default:
            return nri::AddressMode::CLAMP_TO_EDGE;
    }
}

nri::SamplerDesc DirectionalShadowSceneSamplerDesc(const RendererDuomar::PicaSceneTextureBinding& binding) {
    nri::SamplerDesc desc;
    desc.minification = binding.minLinear != 0 ? nri::Filter::LINEAR : nri::Filter::NEAREST;
    desc.magnification = binding.magLinear != 0 ? nri::Filter::LINEAR : nri::Filter::NEAREST;
    desc.mip = binding.mipLinear != 0 && binding.mipLevels >= 2 ? nri::Filter::LINEAR : nri::Filter::NEAREST;
    // With 4 levels lastMip is 3, so a maxMipLevel of 7 becomes 3; with 0 levels it stays at 0
    // instead of going below.
    const float lastMip = binding.mipLevels > 0 ? float(binding.mipLevels - 1) : 0.0f;
    desc.mipMin = std::min(float(binding.minMipLevel), lastMip);
    desc.mipMax = std::min(float(binding.maxMipLevel), lastMip);
    desc.isInteger = binding.r32Uint != 0;
    desc.u = DirectionalShadowWrapAddressMode(binding.wrapS);
    desc.v = DirectionalShadowWrapAddressMode(binding.wrapT);
    desc.w = nri::AddressMode::CLAMP_TO_EDGE;
    return desc;
}

std::uint64_t DirectionalShadowSceneSamplerKey(const nri::SamplerDesc& desc) {
    const std::uint64_t fields[] = {std::uint64_t(desc.minification),
                                    std::uint64_t(desc.magnification),
                                    std::uint64_t(desc.mip),
                                    std::uint64_t(desc.u),
                                    std::uint64_t(desc.v),
                                    std::uint64_t(desc.w),
                                    std::uint64_t(desc.isInteger)};
    std::uint64_t key = kShadowKeyBasis;
    for (const std::uint64_t field : fields) {
        key = ShadowKeyValue(key, field, 8);
    }
    // The mip bounds go in as raw float bits, 4 bytes each, while the other fields take 8.
    key = ShadowKeyValue(key, std::bit_cast<std::uint32_t>(desc.mipMin), 4);
    return ShadowKeyValue(key, std::bit_cast<std::uint32_t>(desc.mipMax), 4);
}

}  // namespace Frelk::Wexor
