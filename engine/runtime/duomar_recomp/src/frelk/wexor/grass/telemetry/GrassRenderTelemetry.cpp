/*
 * Holds the latest grass render snapshot for the whole process and turns status values into
 * readable text. Publish replaces the snapshot as a whole and readers get a copy, both under one
 * mutex, so a reader never sees a half-written state.
 */
#include "frelk/wexor/grass/telemetry/GrassRenderTelemetry.h"

#include <array>
#include <cstddef>

namespace Frelk::Wexor {

namespace {

// Indexed by the numeric value of GrassRenderStatus, so the order must follow the enum.
constexpr std::array<const char*, 14> kGrassRenderStatusNames = {
    "disabled",
    "geometry-provider contract unavailable",
    "pipeline unavailable",
    "camera unavailable",
    "no texture rules",
    "zero blade budget",
    "texture masks unavailable",
    "assigned texture is not on an eligible surface",
    "matching surfaces belong to another render target",
    "placement is building asynchronously",
    "placement rules rejected every anchor",
    "all anchors are outside visibility limits",
    "drawing",
    "renderer error",
};

}  // namespace

const char* GrassRenderStatusName(GrassRenderStatus status) {
    // A negative value would become a huge index here and also end up as "unknown".
    const auto index = static_cast<std::size_t>(status);
    return index < kGrassRenderStatusNames.size() ? kGrassRenderStatusNames[index] : "unknown";
}

GrassRenderTelemetry& GrassRenderTelemetry::Instance() {
    static GrassRenderTelemetry telemetry;
    return telemetry;
}

void GrassRenderTelemetry::Publish(const GrassRenderTelemetrySnapshot& snapshot) {
    std::lock_guard lock(mMutex);
    mSnapshot = snapshot;
}

GrassRenderTelemetrySnapshot GrassRenderTelemetry::Snapshot() const {
    std::lock_guard lock(mMutex);
    return mSnapshot;
}

void GrassRenderTelemetry::Reset() {
    std::lock_guard lock(mMutex);
    mSnapshot = {};
}

}  // namespace Frelk::Wexor
