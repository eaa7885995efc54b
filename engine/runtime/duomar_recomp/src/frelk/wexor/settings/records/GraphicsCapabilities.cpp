// The capability table: flags and reasons per renderer feature.

#include "frelk/wexor/settings/records/GraphicsCapabilities.h"

#include <utility>

namespace Frelk::Wexor {

// Get hands this one object out by reference for any capability that was never set.
const GraphicsCapabilityState GraphicsCapabilities::kUnavailable{false, "capability not reported"};

void GraphicsCapabilities::Set(GraphicsCapability capability, bool available, std::string reason) {
    GraphicsCapabilityState& state = mStates[capability];
    state.available = available;
    state.reason = std::move(reason);
}

bool GraphicsCapabilities::Has(GraphicsCapability capability) const {
    const auto found = mStates.find(capability);
    return found != mStates.end() && found->second.available;
}

// The reference points into the table, so a later Set of the same capability shows through it. Has
// treats an unset capability as unavailable too.
const GraphicsCapabilityState& GraphicsCapabilities::Get(GraphicsCapability capability) const {
    const auto found = mStates.find(capability);
    return found == mStates.end() ? kUnavailable : found->second;
}

GraphicsCapabilities AllAvailableGraphicsCapabilities() {
    GraphicsCapabilities capabilities;
    // Casting each number relies on the enumerators running from 0 to kGraphicsCapabilityCount - 1
    // without gaps.
    for (std::size_t value = 0; value < kGraphicsCapabilityCount; ++value) {
        capabilities.Set(static_cast<GraphicsCapability>(value), true, {});
    }
    return capabilities;
}

}  // namespace Frelk::Wexor
