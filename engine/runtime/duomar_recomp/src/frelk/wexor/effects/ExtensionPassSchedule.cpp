#include "frelk/wexor/effects/ExtensionPassSchedule.h"

namespace Frelk::Renderer {

ExtensionPassSchedulePlan BuildExtensionPassSchedulePlan(std::uint64_t passId, ExtensionStage stage,
                                                         std::optional<ExtensionStage> fallbackStage) {
    if (passId == 0 || stage > kMaxExtensionStage ||
        (fallbackStage.has_value() && (*fallbackStage > kMaxExtensionStage || *fallbackStage <= stage))) {
        return {};
    }
    return {passId, stage, fallbackStage};
}

std::uint64_t StableExtensionPassId(std::string_view name) {
    if (name.empty()) {
        return 0;
    }
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const char byte : name) {
        hash = (hash ^ static_cast<std::uint8_t>(byte)) * 0x100000001b3ull;
    }
    return hash;
}

}  // namespace Frelk::Renderer
