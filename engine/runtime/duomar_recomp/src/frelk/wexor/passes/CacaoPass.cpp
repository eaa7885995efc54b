/*
 * Stands in for an ambient occlusion pass that does not run: Initialize clears the handles and
 * returns false, and Configure and Execute return false too. Execute still clears the last
 * barriers, so older ones are not reported.
 */
#include "frelk/wexor/passes/CacaoPass.h"

#include "frelk/wexor/nri/NriInteropContext.h"

namespace Frelk::Wexor {

bool CacaoPass::Initialize(VkPhysicalDevice, VkDevice, NriInteropContext&) {
    physicalDevice_ = VK_NULL_HANDLE;
    device_ = VK_NULL_HANDLE;
    context_ = nullptr;
    outputImage_ = VK_NULL_HANDLE;
    outputView_ = VK_NULL_HANDLE;
    outputOwned_ = false;
    return false;
}

bool CacaoPass::Configure(const NriEffectGraphTransientImageBinding&, VkImageView, VkImageView, const CacaoSettings&) {
    return false;
}

bool CacaoPass::Execute(VkCommandBuffer, const std::array<float, 16>&, const EffectPassBarrierPlan&,
                        std::optional<PicaSurfaceCoordinates>) {
    lastBarriers_ = {};
    return false;
}

void CacaoPass::InvalidateScreenResources() {
    outputImage_ = VK_NULL_HANDLE;
    outputView_ = VK_NULL_HANDLE;
    outputOwned_ = false;
    normalSource_ = 0;
    lastBarriers_ = {};
}

void CacaoPass::Shutdown() {
    *this = CacaoPass();
}

// Asks the context rather than reading outputOwned_. Initialize leaves the context null, and the
// first test then gives false before it is dereferenced.
bool CacaoPass::OutputOwnedByNri() const {
    return context_ != nullptr && outputImage_ != VK_NULL_HANDLE && context_->OwnsTexture(outputImage_);
}

}  // namespace Frelk::Wexor
