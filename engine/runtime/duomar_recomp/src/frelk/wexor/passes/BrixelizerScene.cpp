/*
 * Answers for a scene that is not built: support, initialization, execution and update report
 * false, and submitted instances are dropped. The reason goes to the caller's optional string in
 * Supported and to the statistics in Initialize.
 */
#include "frelk/wexor/passes/BrixelizerScene.h"

namespace Frelk::Wexor {

bool BrixelizerScene::Supported(VkInstance, VkPhysicalDevice, std::string* reason) {
    if (reason != nullptr) {
        *reason = kNotBuiltReason;
    }
    return false;
}

bool BrixelizerScene::Initialize(VkPhysicalDevice, VkDevice, std::uint32_t) {
    stats_.unavailableReason = kNotBuiltReason;
    return false;
}

bool BrixelizerScene::AcceptsExecution(std::uint64_t, std::uint64_t) const {
    return false;
}

void BrixelizerScene::Submit(const PicaGiInstance&) {}

bool BrixelizerScene::Update(VkCommandBuffer, std::uint32_t, const std::array<float, 3>&, const BrixelizerDebugView*) {
    return false;
}

}  // namespace Frelk::Wexor
