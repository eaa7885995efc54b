// The resource base: the alternative-asset prefix and the header data every resource keeps.

#include "vuri/resource/Resource.h"

#include <spdlog/spdlog.h>

namespace Vuri {

const std::string IResource::gAltAssetPrefix = "alt/";

IResource::IResource(std::shared_ptr<ResourceInitData> initData) : mInitData(std::move(initData)) {}

IResource::~IResource() {
    if (mInitData != nullptr) {
        SPDLOG_TRACE("Resource Unloaded: {}\n", mInitData->Path);
    }
}

std::shared_ptr<ResourceInitData> IResource::GetInitData() {
    return mInitData;
}

bool IResource::IsDirty() {
    return mIsDirty;
}

void IResource::Dirty() {
    mIsDirty = true;
}

}  // namespace Vuri
