/*
 * Works out the render size, output size and jitter phase count that go with an upscaler quality.
 * Both resolvers take the scale from ContractBase; one divides a known output size by it, the
 * other multiplies a known render size by it. Sides never drop below 1 in either direction.
 */
#include "frelk/wexor/upscalers/UpscalerContract.h"

#include <algorithm>
#include <cmath>

namespace Frelk::Wexor {

namespace {

std::uint32_t RoundedSide(float value) {
    // The floor keeps a tiny side from vanishing: 1 / 3.0 rounds to 0 and is raised to 1.
    return std::max(1u, static_cast<std::uint32_t>(std::round(value)));
}

UpscalerContract ContractBase(UpscalerProvider provider, UpscalerQuality quality) {
    UpscalerContract contract;
    contract.provider = provider;
    contract.quality = quality;
    contract.scale = UpscalerScalingFactor(quality);
    // Eight phases times the area ratio, rounded up: scale 1.5 gives 18 and scale 2 gives 32.
    contract.jitterPhaseCount = static_cast<std::uint32_t>(std::ceil(contract.scale * (contract.scale * 8.0f)));
    contract.temporal = IsTemporalUpscaler(provider);
    return contract;
}

}  // namespace

UpscalerContract ResolveUpscalerContract(UpscalerProvider provider, UpscalerQuality quality, std::uint32_t outputWidth,
                                         std::uint32_t outputHeight) {
    UpscalerContract contract = ContractBase(provider, quality);
    contract.outputWidth = std::max(1u, outputWidth);
    contract.outputHeight = std::max(1u, outputHeight);
    contract.renderWidth = RoundedSide(static_cast<float>(contract.outputWidth) / contract.scale);
    contract.renderHeight = RoundedSide(static_cast<float>(contract.outputHeight) / contract.scale);
    return contract;
}

// Not an exact inverse of ResolveUpscalerContract, because both round: at scale 1.5, output 1081
// gives render 721, which maps back to 1082.
UpscalerContract ResolveUpscalerContractFromRender(UpscalerProvider provider, UpscalerQuality quality,
                                                   std::uint32_t renderWidth, std::uint32_t renderHeight) {
    UpscalerContract contract = ContractBase(provider, quality);
    contract.renderWidth = std::max(1u, renderWidth);
    contract.renderHeight = std::max(1u, renderHeight);
    contract.outputWidth = RoundedSide(static_cast<float>(contract.renderWidth) * contract.scale);
    contract.outputHeight = RoundedSide(static_cast<float>(contract.renderHeight) * contract.scale);
    return contract;
}

}  // namespace Frelk::Wexor
