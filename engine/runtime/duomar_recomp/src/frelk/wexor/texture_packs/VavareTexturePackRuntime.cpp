#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

#include <mutex>
#include <utility>

namespace Wexor::Renderer {

struct VavareTexturePackRuntime::Impl {
    mutable std::mutex mutex;
    uint64_t rebuildSerial = 0;  // one per rebuild request
    VavareTexturePackConfiguration configuration;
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
    VavareTexturePackStatus status;
    status.dumpTextures = mImpl->configuration.dumpTextures;
    status.loadCustomTextures = mImpl->configuration.loadCustomTextures;
    return status;
}

uint64_t VavareTexturePackRuntime::ReloadRequests() const {
    std::lock_guard lock(mImpl->mutex);
    return mImpl->rebuildSerial;
}

void VavareTexturePackRuntime::Configure(VavareTexturePackConfiguration configuration) {
    std::lock_guard lock(mImpl->mutex);
    mImpl->configuration = std::move(configuration);
}

VavareTexturePackConfiguration VavareTexturePackRuntime::Configuration() const {
    std::lock_guard lock(mImpl->mutex);
    return mImpl->configuration;
}

uint64_t VavareTexturePackRuntime::Generation() const {
    return 0;
}

uint64_t VavareTexturePackRuntime::MaterialRevision() const {
    return 0;
}

VavareTextureResult VavareTexturePackRuntime::ResolveOrQueue(const VavareTextureRequest&) const {
    return {};
}

}  // namespace Wexor::Renderer
