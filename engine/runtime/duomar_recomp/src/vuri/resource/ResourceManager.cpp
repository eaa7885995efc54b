// The resource manager: the cache, synchronous and pooled loads, directory loads and alternative assets.

#include "vuri/resource/ResourceManager.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include <spdlog/spdlog.h>

#include "vuri/resource/PriorityThreadPool.h"
#include "vuri/resource/ResourceLoader.h"
#include "vuri/resource/archive/Archive.h"
#include "vuri/resource/archive/ArchiveManager.h"
#include "vuri/utils/StringHelper.h"

namespace Vuri {

namespace {

constexpr const char kVrsPrefix[] = "__VRS__";
// sizeof counts the terminating zero, so 8 - 1 = 7 is the length of "__VRS__". The substr calls
// that strip the prefix rely on the same number.
constexpr std::size_t kVrsPrefixLength = sizeof(kVrsPrefix) - 1;

// The prefix is put in front of a path only when this returns false, which is what ends the
// recursion into the alternative path in CheckCache and LoadResourceProcess.
bool IsUnderAltPrefix(const std::string& path) {
    return path.size() >= IResource::gAltAssetPrefix.size() &&
           path.compare(0, IResource::gAltAssetPrefix.size(), IResource::gAltAssetPrefix) == 0;
}

// Lets the asynchronous loads answer without queueing anything. The value is set before the future
// is handed out, so get() returns at once, and the shared state outlives the local promise.
template <typename T>
std::shared_future<T> ReadyFuture(T value) {
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future().share();
}

}  // namespace

// One hardware thread is left free besides the reserved ones: 8 threads with 2 reserved give 8 - 1
// - 2 = 5 workers. hardware_concurrency may report 0 when the number is unknown; 0 - 1 - 0 = -1 is
// then raised to 1. The 64-bit arithmetic keeps extreme reservations from overflowing before the
// clamp.
std::uint32_t ResourceWorkerCount(std::int32_t hardwareThreads, std::int32_t reservedThreadCount) {
    const std::int64_t count =
        static_cast<std::int64_t>(hardwareThreads) - 1 - static_cast<std::int64_t>(reservedThreadCount);
    // The upper bound only guards against absurd negative reservations.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(count, 1, 1024));
}

ResourceManager::ResourceManager() = default;

// The tasks in the pool capture a plain this pointer, so none of them may outlive the manager.
ResourceManager::~ResourceManager() {
    SPDLOG_INFO("destruct ResourceManager");
    // The workers go first: a task still running uses the cache, its mutex and the archives.
    mThreadPool.reset();
}

void ResourceManager::Init(const std::vector<std::string>& archivePaths,
                           const std::unordered_set<std::uint32_t>& validGameVersions,
                           std::int32_t reservedThreadCount) {
    mResourceLoader = std::make_shared<ResourceLoader>();
    // Stored before it loads anything: archives look the manager up while they load.
    mArchiveManager = std::make_shared<ArchiveManager>();
    mArchiveManager->Init(archivePaths, validGameVersions);

    mThreadPool = std::make_shared<PriorityThreadPool>(
        ResourceWorkerCount(static_cast<std::int32_t>(std::thread::hardware_concurrency()), reservedThreadCount));
    // CannotQueue reads the paused state to refuse loads. One archive that was added is enough to
    // keep the pool running.
    if (!mArchiveManager->IsLoaded()) {
        mThreadPool->Pause();
    }
}

bool ResourceManager::IsLoaded() {
    return mArchiveManager != nullptr && mArchiveManager->IsLoaded();
}

std::shared_ptr<ArchiveManager> ResourceManager::GetArchiveManager() {
    return mArchiveManager;
}

std::shared_ptr<ResourceLoader> ResourceManager::GetResourceLoader() {
    return mResourceLoader;
}

bool ResourceManager::IsAltAssetsEnabled() {
    return mAltAssetsEnabled;
}

// Cached entries are left alone. Plain and alternative assets are stored under different paths,
// and the flag is read at each lookup and load, so a switch takes effect from the next request on.
void ResourceManager::SetAltAssetsEnabled(bool isEnabled) {
    mAltAssetsEnabled = isEnabled;
}

// Null gives false, and so does a text shorter than the prefix, since its terminator differs. The
// bare text "__VRS__" passes and leaves an empty path once stripped, for which
// ArchiveManager::LoadFile returns null.
bool ResourceManager::VrsSignatureCheck(const char* text) {
    return text != nullptr && std::strncmp(text, kVrsPrefix, kVrsPrefixLength) == 0;
}

// Loading, looking up and unloading by path go through here, so that they build the same cache
// key.
ResourceIdentifier ResourceManager::IdentifierOf(const std::string& filePath) const {
    return ResourceIdentifier(filePath, mDefaultOwner, mDefaultArchive);
}

ResourceFilter ResourceManager::FilterOf(const std::string& fileMask) const {
    return ResourceFilter({fileMask}, {}, 0, nullptr);
}

bool ResourceManager::CannotQueue(const std::string& what) {
    // A pool without archives is paused and would never run the task: fail now instead of making
    // the caller wait forever.
    if (mThreadPool == nullptr || mThreadPool->IsPaused()) {
        SPDLOG_ERROR("Cannot {}: the resource manager has no archive loaded", what);
        return true;
    }
    return false;
}

std::shared_ptr<File> ResourceManager::LoadFileProcess(const std::string& filePath) {
    auto file = mArchiveManager != nullptr ? mArchiveManager->LoadFile(filePath) : nullptr;
    if (file != nullptr) {
        SPDLOG_TRACE("Loaded File {} on ResourceManager", filePath);
    } else {
        SPDLOG_TRACE("Could not load File {} in ResourceManager", filePath);
    }
    return file;
}

std::shared_ptr<File> ResourceManager::LoadFileProcess(const ResourceIdentifier& identifier) {
    if (identifier.Parent == nullptr) {
        return LoadFileProcess(identifier.Path);
    }
    auto file = identifier.Parent->LoadFile(identifier.Path);
    if (file != nullptr) {
        SPDLOG_TRACE("Loaded File {} on ResourceManager", identifier.Path);
    } else {
        SPDLOG_TRACE("Could not load File {} in ResourceManager", identifier.Path);
    }
    return file;
}

// Returns the stored entry as it is, even a recorded failure or a dirty resource;
// GetCachedResource sorts those out. NotCached means that nothing is stored under the key.
ResourceManager::CacheEntry ResourceManager::CheckCache(const ResourceIdentifier& identifier, bool loadExact) {
    // The prefixed path is tried before the lock below is taken, because a std::mutex must not be
    // locked again by the thread that holds it.
    if (!loadExact && mAltAssetsEnabled && !IsUnderAltPrefix(identifier.Path)) {
        const CacheEntry alternative = CheckCache(
            ResourceIdentifier(IResource::gAltAssetPrefix + identifier.Path, identifier.Owner, identifier.Parent),
            false);
        // Only a stored resource, dirty or not, ends the search here. A missing or failed
        // alternative falls through to the plain path.
        if (std::holds_alternative<std::shared_ptr<IResource>>(alternative)) {
            return alternative;
        }
    }

    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mResourceCache.find(identifier);
    return found != mResourceCache.end() ? found->second : CacheEntry(ResourceLoadError::NotCached);
}

ResourceManager::CacheEntry ResourceManager::CheckCache(const std::string& filePath, bool loadExact) {
    return CheckCache(IdentifierOf(filePath), loadExact);
}

// Null tells the caller to load: the entry is an error, holds a null pointer or holds a dirty
// resource. Marking a resource dirty thus forces a reload without removing its entry.
std::shared_ptr<IResource> ResourceManager::GetCachedResource(const CacheEntry& entry) {
    const auto* resource = std::get_if<std::shared_ptr<IResource>>(&entry);
    if (resource == nullptr || *resource == nullptr || (*resource)->IsDirty()) {
        return nullptr;
    }
    return *resource;
}

std::shared_ptr<IResource> ResourceManager::GetCachedResource(const ResourceIdentifier& identifier, bool loadExact) {
    return GetCachedResource(CheckCache(identifier, loadExact));
}

std::shared_ptr<IResource> ResourceManager::GetCachedResource(const std::string& filePath, bool loadExact) {
    return GetCachedResource(CheckCache(filePath, loadExact));
}

void ResourceManager::CacheExternalResource(const std::string& filePath, std::shared_ptr<IResource> resource) {
    std::lock_guard<std::mutex> lock(mMutex);
    mResourceCache.insert_or_assign(ResourceIdentifier(filePath, 0, nullptr), CacheEntry(std::move(resource)));
}

// Only the cache gives up its share; code that still holds the shared_ptr keeps the resource
// alive. Removing a recorded failure clears the way for a new attempt.
void ResourceManager::UnloadResource(const ResourceIdentifier& identifier) {
    std::lock_guard<std::mutex> lock(mMutex);
    mResourceCache.erase(identifier);
}

void ResourceManager::UnloadResource(const std::string& filePath) {
    UnloadResource(IdentifierOf(filePath));
}

// Does the whole load on the calling thread. The mutex is held only around accesses to the map,
// not while a file is read or a resource is built, so a factory that loads further resources from
// inside the loader does not deadlock on it.
std::shared_ptr<IResource> ResourceManager::LoadResourceProcess(const ResourceIdentifier& identifier, bool loadExact,
                                                                std::shared_ptr<ResourceInitData> initData) {
    if (VrsSignatureCheck(identifier.Path.c_str())) {
        return LoadResourceProcess(
            ResourceIdentifier(identifier.Path.substr(kVrsPrefixLength), identifier.Owner, identifier.Parent), false,
            initData);
    }

    const bool altAssets = !loadExact && mAltAssetsEnabled;
    const bool underAlt = IsUnderAltPrefix(identifier.Path);
    // For a path p the whole function first runs for gAltAssetPrefix + p. That inner call finds
    // underAlt true and does not prefix again. The plain path gets its turn only when the inner
    // call returns null.
    if (altAssets && !underAlt) {
        auto alternative = LoadResourceProcess(
            ResourceIdentifier(IResource::gAltAssetPrefix + identifier.Path, identifier.Owner, identifier.Parent),
            false, initData);
        if (alternative != nullptr) {
            return alternative;
        }
    }

    // The entry is kept because two questions are asked of it, and a second lookup could give a
    // different answer while other threads store results.
    const CacheEntry entry = CheckCache(identifier, loadExact);
    if (auto cached = GetCachedResource(entry)) {
        return cached;
    }
    // An alternative asset that failed once is not looked for again until its entry is removed.
    if (altAssets && underAlt && std::holds_alternative<ResourceLoadError>(entry) &&
        std::get<ResourceLoadError>(entry) != ResourceLoadError::NotCached) {
        return nullptr;
    }

    if (mResourceLoader == nullptr) {
        SPDLOG_ERROR("Cannot load resource {}: the resource manager is not initialised",
                     StringHelper::EscapedForLog(identifier.Path));
        return nullptr;
    }

    auto file = LoadFileProcess(identifier.Path);
    // The failure is stored for the test above. Without it, each request for a plain asset that
    // has no alternative would look in the archives for one again.
    if (file == nullptr) {
        SPDLOG_TRACE("Failed to load resource file at path {}", identifier.Path);
        std::lock_guard<std::mutex> lock(mMutex);
        mResourceCache.insert_or_assign(identifier, CacheEntry(ResourceLoadError::LoadFailed));
        return nullptr;
    }

    auto resource = mResourceLoader->LoadResource(identifier.Path, file, initData);

    // Another thread may have finished the same load first: keep the stored resource.
    if (auto stored = GetCachedResource(CheckCache(identifier, true))) {
        resource = stored;
    }

    {
        std::lock_guard<std::mutex> lock(mMutex);
        mResourceCache.insert_or_assign(
            identifier, resource != nullptr ? CacheEntry(resource) : CacheEntry(ResourceLoadError::LoadFailed));
    }
    if (resource != nullptr) {
        SPDLOG_TRACE("Loaded Resource {} on ResourceManager", identifier.Path);
    } else {
        SPDLOG_TRACE("Resource load FAILED {} on ResourceManager", identifier.Path);
    }
    return resource;
}

std::shared_ptr<IResource> ResourceManager::LoadResourceProcess(const std::string& filePath, bool loadExact,
                                                                std::shared_ptr<ResourceInitData> initData) {
    return LoadResourceProcess(IdentifierOf(filePath), loadExact, std::move(initData));
}

// A usable cached resource is answered by a ready future, even when no archive is loaded.
// Otherwise each call queues its own task, so two requests for the same path may both load it, and
// LoadResourceProcess settles which result is kept.
std::shared_future<std::shared_ptr<IResource>> ResourceManager::LoadResourceAsync(
    const ResourceIdentifier& identifier, bool loadExact, std::int16_t priority,
    std::shared_ptr<ResourceInitData> initData) {
    if (VrsSignatureCheck(identifier.Path.c_str())) {
        return LoadResourceAsync(
            ResourceIdentifier(identifier.Path.substr(kVrsPrefixLength), identifier.Owner, identifier.Parent),
            loadExact, priority, nullptr);
    }

    if (auto cached = GetCachedResource(CheckCache(identifier, loadExact))) {
        return ReadyFuture<std::shared_ptr<IResource>>(cached);
    }
    if (CannotQueue("load resource " + identifier.Path)) {
        return ReadyFuture<std::shared_ptr<IResource>>(nullptr);
    }
    // The lambda copies the identifier, since the caller's reference may be gone by the time a
    // worker runs the task.
    return mThreadPool
        ->Submit(priority, [this, identifier, loadExact,
                            initData] { return LoadResourceProcess(identifier, loadExact, initData); })
        .share();
}

std::shared_future<std::shared_ptr<IResource>> ResourceManager::LoadResourceAsync(
    const std::string& filePath, bool loadExact, std::int16_t priority, std::shared_ptr<ResourceInitData> initData) {
    return LoadResourceAsync(IdentifierOf(filePath), loadExact, priority, std::move(initData));
}

std::shared_ptr<IResource> ResourceManager::LoadResource(const ResourceIdentifier& identifier, bool loadExact,
                                                         std::shared_ptr<ResourceInitData> initData) {
    std::shared_ptr<IResource> resource;
    if (mThreadPool != nullptr && mThreadPool->IsWorkerThread()) {
        // Already in a pool task (a batch load, a factory loading what it needs): queueing and
        // waiting could deadlock a pool with one worker.
        resource = LoadResourceProcess(identifier, loadExact, std::move(initData));
    } else {
        resource = LoadResourceAsync(identifier, loadExact, kHighestPriority, std::move(initData)).get();
    }
    if (resource == nullptr) {
        SPDLOG_TRACE("Failed to load resource file at path {}", identifier.Path);
    }
    return resource;
}

std::shared_ptr<IResource> ResourceManager::LoadResource(const std::string& filePath, bool loadExact,
                                                         std::shared_ptr<ResourceInitData> initData) {
    return LoadResource(IdentifierOf(filePath), loadExact, std::move(initData));
}

std::shared_ptr<IResource> ResourceManager::LoadResource(std::uint64_t crc, bool loadExact,
                                                         std::shared_ptr<ResourceInitData> initData) {
    // An unknown hash gives no path. The path is copied for the load, so the load does not depend
    // on a string inside the archive manager's table.
    const std::string* path = mArchiveManager != nullptr ? mArchiveManager->HashToString(crc) : nullptr;
    if (path == nullptr || path->empty()) {
        SPDLOG_TRACE("ResourceLoad: Unknown crc {}\n", crc);
        return nullptr;
    }
    return LoadResource(std::string(*path), loadExact, std::move(initData));
}

// The list has one element for each matching name, and a failed load leaves a null element, so
// callers must test them. On a worker thread LoadResource runs the loads in place, one after
// another.
std::shared_ptr<ResourceManager::ResourceList> ResourceManager::LoadResourcesProcess(const ResourceFilter& filter) {
    auto resources = std::make_shared<ResourceList>();
    if (mArchiveManager == nullptr) {
        return resources;
    }
    const auto names = mArchiveManager->ListFiles(filter.IncludeMasks, filter.ExcludeMasks);
    resources->reserve(names->size());
    for (const std::string& name : *names) {
        resources->push_back(LoadResource(ResourceIdentifier(name, filter.Owner, filter.Parent), false, nullptr));
    }
    return resources;
}

std::shared_future<std::shared_ptr<ResourceManager::ResourceList>> ResourceManager::LoadResourcesAsync(
    const ResourceFilter& filter, std::int16_t priority) {
    // The caller gets an empty list, not a null pointer, and can iterate over it without a test.
    if (CannotQueue("load resources")) {
        return ReadyFuture(std::make_shared<ResourceList>());
    }
    return mThreadPool->Submit(priority, [this, filter] { return LoadResourcesProcess(filter); }).share();
}

std::shared_future<std::shared_ptr<ResourceManager::ResourceList>> ResourceManager::LoadResourcesAsync(
    const std::string& fileMask, std::int16_t priority) {
    return LoadResourcesAsync(FilterOf(fileMask), priority);
}

std::shared_ptr<ResourceManager::ResourceList> ResourceManager::LoadResources(const ResourceFilter& filter) {
    if (mThreadPool != nullptr && mThreadPool->IsWorkerThread()) {
        return LoadResourcesProcess(filter);
    }
    return LoadResourcesAsync(filter, kHighestPriority).get();
}

std::shared_ptr<ResourceManager::ResourceList> ResourceManager::LoadResources(const std::string& fileMask) {
    return LoadResources(FilterOf(fileMask));
}

// A usable resource stays in the cache and is only flagged, so holders keep their pointer and the
// next load replaces the entry. A recorded failure or an already dirty resource is removed
// instead, which lets a failed path be tried again.
void ResourceManager::DirtyResourcesProcess(const ResourceFilter& filter) {
    if (mArchiveManager == nullptr) {
        return;
    }
    const auto names = mArchiveManager->ListFiles(filter.IncludeMasks, filter.ExcludeMasks);
    for (const std::string& name : *names) {
        const ResourceIdentifier identifier(name, filter.Owner, filter.Parent);
        if (auto resource = GetCachedResource(CheckCache(identifier, false))) {
            resource->Dirty();
        } else {
            UnloadResource(identifier);
        }
    }
}

// Returns before the marking is done, so a load made right after this call may still get the old
// resource.
void ResourceManager::DirtyResources(const ResourceFilter& filter) {
    if (mThreadPool == nullptr) {
        SPDLOG_ERROR("Cannot mark resources dirty: the resource manager is not initialised");
        return;
    }
    mThreadPool->Submit(0, [this, filter] { DirtyResourcesProcess(filter); });
}

void ResourceManager::DirtyResources(const std::string& fileMask) {
    DirtyResources(FilterOf(fileMask));
}

void ResourceManager::UnloadResourcesProcess(const ResourceFilter& filter) {
    if (mArchiveManager == nullptr) {
        return;
    }
    const auto names = mArchiveManager->ListFiles(filter.IncludeMasks, filter.ExcludeMasks);
    for (const std::string& name : *names) {
        UnloadResource(ResourceIdentifier(name, mDefaultOwner, mDefaultArchive));
    }
}

void ResourceManager::UnloadResourcesAsync(const ResourceFilter& filter, std::int16_t priority) {
    if (mThreadPool == nullptr) {
        SPDLOG_ERROR("Cannot unload resources: the resource manager is not initialised");
        return;
    }
    mThreadPool->Submit(priority, [this, filter] { UnloadResourcesProcess(filter); });
}

void ResourceManager::UnloadResourcesAsync(const std::string& fileMask, std::int16_t priority) {
    UnloadResourcesAsync(FilterOf(fileMask), priority);
}

// Runs on the calling thread and needs no pool, so the entries are gone on return, unlike with
// UnloadResourcesAsync.
void ResourceManager::UnloadResources(const ResourceFilter& filter) {
    UnloadResourcesProcess(filter);
}

void ResourceManager::UnloadResources(const std::string& fileMask) {
    UnloadResources(FilterOf(fileMask));
}

std::size_t ResourceManager::GetResourceSize(std::shared_ptr<IResource> resource) {
    return resource != nullptr ? resource->GetPointerSize() : 0;
}

// This is more than a query: a resource that is not cached is loaded first while the caller waits.
// A null name or a failed load gives 0.
std::size_t ResourceManager::GetResourceSize(const char* name) {
    return name != nullptr ? GetResourceSize(LoadResource(std::string(name))) : 0;
}

std::size_t ResourceManager::GetResourceSize(std::uint64_t crc) {
    return GetResourceSize(LoadResource(crc));
}

bool ResourceManager::GetResourceIsCustom(std::shared_ptr<IResource> resource) {
    if (resource == nullptr) {
        return false;
    }
    const auto initData = resource->GetInitData();
    return initData != nullptr && initData->IsCustom;
}

bool ResourceManager::GetResourceIsCustom(const char* name) {
    return name != nullptr && GetResourceIsCustom(LoadResource(std::string(name)));
}

bool ResourceManager::GetResourceIsCustom(std::uint64_t crc) {
    return GetResourceIsCustom(LoadResource(crc));
}

void* ResourceManager::GetResourceRawPointer(std::shared_ptr<IResource> resource) {
    return resource != nullptr ? resource->GetRawPointer() : nullptr;
}

// The pointer carries no ownership. The shared_ptr from the load ends with this call, so the cache
// entry or another holder must keep the resource alive for as long as the pointer is used.
void* ResourceManager::GetResourceRawPointer(const char* name) {
    return name != nullptr ? GetResourceRawPointer(LoadResource(std::string(name))) : nullptr;
}

void* ResourceManager::GetResourceRawPointer(std::uint64_t crc) {
    return GetResourceRawPointer(LoadResource(crc));
}

bool ResourceManager::WriteResource(const ResourceIdentifier& identifier, const std::vector<std::uint8_t>& data,
                                    bool unloadAfterWrite) {
    if (mArchiveManager == nullptr) {
        return false;
    }
    auto archive = identifier.Parent;
    // Without a Parent the data goes to the archive that currently supplies the path. A path that
    // is in no archive yet needs a Parent, or nothing is written.
    if (archive == nullptr) {
        archive = mArchiveManager->GetArchiveFromFile(identifier.Path);
    }
    if (archive == nullptr) {
        return false;
    }
    const bool written = mArchiveManager->WriteFile(archive, identifier.Path, data);
    // Dropping the entry makes the next load read the new data. Only this exact key is removed, so
    // a cached alternative stays. Without unloadAfterWrite the old resource goes on being served.
    if (written && unloadAfterWrite) {
        UnloadResource(identifier);
    }
    return written;
}

}  // namespace Vuri
