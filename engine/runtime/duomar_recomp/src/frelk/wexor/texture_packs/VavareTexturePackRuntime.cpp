#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

#include <mutex>

namespace Wexor::Renderer {

struct VavareTexturePackRuntime::Impl {
    mutable std::mutex mutex;
    uint64_t rebuildSerial = 0;  // one per rebuild request
};

VavareTexturePackRuntime& VavareTexturePackRuntime::Instance() {
    static VavareTexturePackRuntime runtime;
    return runtime;
}

VavareTexturePackRuntime::VavareTexturePackRuntime() : mImpl(std::make_unique<Impl>()) {}

VavareTexturePackRuntime::~VavareTexturePackRuntime() = default;

void VavareTexturePackRuntime::Reload() {
    std::lock_guard lock(mImpl->mutex);
    ++mImpl->rebuildSerial;
}

VavareTexturePackStatus VavareTexturePackRuntime::Snapshot() const {
    std::lock_guard lock(mImpl->mutex);
    return {};
}

uint64_t VavareTexturePackRuntime::ReloadRequests() const {
    std::lock_guard lock(mImpl->mutex);
    return mImpl->rebuildSerial;
}

}  // namespace Wexor::Renderer
