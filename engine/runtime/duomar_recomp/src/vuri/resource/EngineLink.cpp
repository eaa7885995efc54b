// The resource services of the running engine context, looked up on each call.

#include "EngineLink.h"

#include "vuri/Context.h"
#include "vuri/resource/ResourceManager.h"

namespace Vuri {

std::shared_ptr<ResourceManager> ContextResourceManager() {
    Context* context = Context::GetRawInstance();
    return context != nullptr ? context->GetResourceManager() : nullptr;
}

std::shared_ptr<ArchiveManager> ContextArchiveManager() {
    const auto manager = ContextResourceManager();
    return manager != nullptr ? manager->GetArchiveManager() : nullptr;
}

std::shared_ptr<ResourceLoader> ContextResourceLoader() {
    const auto manager = ContextResourceManager();
    return manager != nullptr ? manager->GetResourceLoader() : nullptr;
}

}  // namespace Vuri
