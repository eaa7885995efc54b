#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

#include <mutex>
#include <utility>

namespace Wexor::Renderer {

struct VavareTexturePackRuntime::Impl {
    mutable std::mutex mutex;
    uint64_t rebuildSerial = 0;  // one per rebuild request
    VavareTexturePackConfiguration configuration;
    VavareTexturePackScript script;
    std::set<uint64_t> failedMaterials;
    std::string lastError;
    std::vector<TextureHashAlias> hashAliases;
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
    status.failedMaterials = mImpl->failedMaterials.size();
    status.lastError = mImpl->lastError;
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

VavareTextureResult VavareTexturePackRuntime::ResolveOrQueue(const VavareTextureRequest& request) const {
    std::function<VavareTextureResult(const VavareTextureRequest&)> resolve;
    {
        std::lock_guard lock(mImpl->mutex);
        resolve = mImpl->script.resolve;
    }
    return resolve ? resolve(request) : VavareTextureResult{};
}

VavareTextureResult VavareTexturePackRuntime::PollQueued(uint64_t packHash) const {
    std::function<VavareTextureResult(uint64_t)> poll;
    {
        std::lock_guard lock(mImpl->mutex);
        poll = mImpl->script.poll;
    }
    return poll ? poll(packHash) : VavareTextureResult{};
}

std::shared_ptr<const VavarePbrMaterial> VavareTexturePackRuntime::ResolveMaterialOrQueue(uint64_t textureHash,
                                                                                          uint64_t generation) const {
    std::function<std::shared_ptr<const VavarePbrMaterial>(uint64_t, uint64_t)> material;
    {
        std::lock_guard lock(mImpl->mutex);
        material = mImpl->script.material;
    }
    return material ? material(textureHash, generation) : nullptr;
}

void VavareTexturePackRuntime::InstallScript(VavareTexturePackScript script) {
    std::lock_guard lock(mImpl->mutex);
    mImpl->script = std::move(script);
}

void VavareTexturePackRuntime::ReportMaterialUploadFailure(uint64_t hash, uint64_t, std::string message) {
    std::lock_guard lock(mImpl->mutex);
    mImpl->failedMaterials.insert(hash);
    mImpl->lastError = std::move(message);
}

void VavareTexturePackRuntime::ReportMaterialSeams(uint64_t hash, uint64_t generation,
                                                   const std::string& status) const {
    std::function<void(uint64_t, uint64_t, const std::string&)> seams;
    {
        std::lock_guard lock(mImpl->mutex);
        seams = mImpl->script.seams;
    }
    if (seams) {
        seams(hash, generation, status);
    }
}

void VavareTexturePackRuntime::SetHashAliases(std::vector<TextureHashAlias> aliases) {
    std::lock_guard lock(mImpl->mutex);
    mImpl->hashAliases = std::move(aliases);
}

std::vector<TextureHashAlias> VavareTexturePackRuntime::HashAliases() const {
    std::lock_guard lock(mImpl->mutex);
    return mImpl->hashAliases;
}

}  // namespace Wexor::Renderer
