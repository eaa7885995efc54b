#pragma once

// Resources: the common base every factory builds, and the typed wrapper resource kinds derive from.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "vuri/resource/ResourceInitData.h"

namespace Vuri {

// Base of every resource built by a factory.
class IResource {
public:
    // Paths under this prefix are alternative assets, tried first when they are enabled.
    static const std::string gAltAssetPrefix;

    explicit IResource(std::shared_ptr<ResourceInitData> initData);
    virtual ~IResource();

    virtual void* GetRawPointer() = 0;
    virtual std::size_t GetPointerSize() = 0;

    std::shared_ptr<ResourceInitData> GetInitData();
    bool IsDirty();
    // Marks the resource stale; it is never cleaned, the next load replaces it.
    void Dirty();

private:
    std::shared_ptr<ResourceInitData> mInitData;
    // Marked by the dirty job on a worker while loads on other threads read it.
    std::atomic<bool> mIsDirty = false;
};

template <class T>
class Resource : public IResource {
public:
    using IResource::IResource;

    void* GetRawPointer() override { return static_cast<void*>(GetPointer()); }
    virtual T* GetPointer() = 0;
};

}  // namespace Vuri
