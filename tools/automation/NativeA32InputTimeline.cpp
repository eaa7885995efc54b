#include "tools/automation/NativeA32InputTimeline.h"

#include <stdexcept>

namespace WexorNativeGame {

NativeA32InputTimeline NativeA32InputTimeline::LoadFile(const std::filesystem::path& path) {
    if (!path.empty()) {
        throw std::runtime_error("--input-timeline is not available in this build");
    }
    return {};
}

NativeA32InputFrame NativeA32InputTimeline::Sample(std::uint32_t /*guestFrame*/, std::uint32_t /*runFrame*/) const {
    return {};
}

}  // namespace WexorNativeGame
