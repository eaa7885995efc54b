/*
 * Serves resources from one cache; on a miss the file is read from the archives, built by the
 * loader and stored under its identifier. Requests name a resource by path, by the CRC-64 of a
 * path or by full identifier, and batches select by glob mask. Asynchronous loads return a shared
 * future, while the synchronous forms return the finished result. Init supplies the archive paths,
 * the accepted game versions and the thread reserve that loading depends on.
 */
#pragma once

// The engine's resource manager: cached loads, synchronous and on its worker pool, over the archives.

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "vuri/resource/File.h"
#include "vuri/resource/Resource.h"
#include "vuri/resource/ResourceIdentifier.h"
#include "vuri/resource/ResourceInitData.h"

namespace Vuri {

// Forward declarations are enough because a shared_ptr may hold an incomplete type; code that uses
// what GetArchiveManager or GetResourceLoader returns must include that class's own header.
class Archive;
class ArchiveManager;
class PriorityThreadPool;
class ResourceLoader;

// Worker threads of the resource manager's pool: max(1, hardware threads - 1 - reserved threads).
std::uint32_t ResourceWorkerCount(std::int32_t hardwareThreads, std::int32_t reservedThreadCount);

// The engine's entry point for resources: finds files through the archive manager, builds
// resources with the loader on a priority worker pool and caches them by identifier, together with
// the reason a load failed. An exception raised while loading caches nothing and reaches the caller:
// directly, or through the future of an asynchronous load, which the synchronous forms rethrow.
class ResourceManager {
public:
    // Numbering starts at 1, so a default-constructed CacheEntry, which holds a zero error, equals
    // neither value. Indexing the cache map with operator[] on a missing key would insert such an
    // entry.
    enum class ResourceLoadError {
        NotCached = 1,
        LoadFailed = 2,
    };
    using CacheEntry = std::variant<ResourceLoadError, std::shared_ptr<IResource>>;
    using ResourceList = std::vector<std::shared_ptr<IResource>>;

    // The largest std::int16_t. The pool takes higher numbers first, so this runs ahead of queued
    // tasks at the default 0, but a task already running is not interrupted.
    static constexpr std::int16_t kHighestPriority = 32767;

    ResourceManager();
    ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // The pool can only be sized once the reserve is known: 8 hardware threads with 3 reserved
    // give 4 workers, while 2 with 3 reserved give -2, which is raised to 1.
    void Init(const std::vector<std::string>& archivePaths, const std::unordered_set<std::uint32_t>& validGameVersions,
              std::int32_t reservedThreadCount);
    bool IsLoaded();

    std::shared_ptr<ArchiveManager> GetArchiveManager();
    std::shared_ptr<ResourceLoader> GetResourceLoader();

    bool IsAltAssetsEnabled();
    void SetAltAssetsEnabled(bool isEnabled);

    std::shared_ptr<File> LoadFileProcess(const std::string& filePath);
    std::shared_ptr<File> LoadFileProcess(const ResourceIdentifier& identifier);

    // Use this rather than GetCachedResource to tell a load that failed from one never tried,
    // since a plain pointer cannot carry the error.
    CacheEntry CheckCache(const ResourceIdentifier& identifier, bool loadExact = false);
    CacheEntry CheckCache(const std::string& filePath, bool loadExact = false);
    std::shared_ptr<IResource> GetCachedResource(const CacheEntry& entry);
    std::shared_ptr<IResource> GetCachedResource(const ResourceIdentifier& identifier, bool loadExact = false);
    std::shared_ptr<IResource> GetCachedResource(const std::string& filePath, bool loadExact = false);
    void CacheExternalResource(const std::string& filePath, std::shared_ptr<IResource> resource);
    // Drops only the cache's share of ownership; a resource that callers still hold lives on until
    // they release it.
    void UnloadResource(const ResourceIdentifier& identifier);
    void UnloadResource(const std::string& filePath);

    std::shared_ptr<IResource> LoadResourceProcess(const ResourceIdentifier& identifier, bool loadExact = false,
                                                   std::shared_ptr<ResourceInitData> initData = nullptr);
    std::shared_ptr<IResource> LoadResourceProcess(const std::string& filePath, bool loadExact = false,
                                                   std::shared_ptr<ResourceInitData> initData = nullptr);
    // The cache key does not include initData, so loads of one identifier with different headers
    // share a single cache slot. A paused pool starts no new task, so waiting on a queued load
    // lasts until it is resumed.
    std::shared_future<std::shared_ptr<IResource>> LoadResourceAsync(
        const ResourceIdentifier& identifier, bool loadExact = false, std::int16_t priority = 0,
        std::shared_ptr<ResourceInitData> initData = nullptr);
    std::shared_future<std::shared_ptr<IResource>> LoadResourceAsync(
        const std::string& filePath, bool loadExact = false, std::int16_t priority = 0,
        std::shared_ptr<ResourceInitData> initData = nullptr);
    std::shared_ptr<IResource> LoadResource(const ResourceIdentifier& identifier, bool loadExact = false,
                                            std::shared_ptr<ResourceInitData> initData = nullptr);
    std::shared_ptr<IResource> LoadResource(const std::string& filePath, bool loadExact = false,
                                            std::shared_ptr<ResourceInitData> initData = nullptr);
    // The crc is the hash of a path, as in the archive manager's tables, where HashToString gives
    // null for an unknown one.
    std::shared_ptr<IResource> LoadResource(std::uint64_t crc, bool loadExact = false,
                                            std::shared_ptr<ResourceInitData> initData = nullptr);

    std::shared_ptr<ResourceList> LoadResourcesProcess(const ResourceFilter& filter);
    std::shared_future<std::shared_ptr<ResourceList>> LoadResourcesAsync(const ResourceFilter& filter,
                                                                         std::int16_t priority = 0);
    std::shared_future<std::shared_ptr<ResourceList>> LoadResourcesAsync(const std::string& fileMask,
                                                                         std::int16_t priority = 0);
    std::shared_ptr<ResourceList> LoadResources(const ResourceFilter& filter);
    std::shared_ptr<ResourceList> LoadResources(const std::string& fileMask);
    // Marks resources stale instead of removing them, so pointers already handed out stay usable
    // and the next load does the replacing.
    void DirtyResources(const ResourceFilter& filter);
    void DirtyResources(const std::string& fileMask);
    // Returns no future, so the caller cannot learn from it when the unloading has finished.
    void UnloadResourcesAsync(const ResourceFilter& filter, std::int16_t priority = 0);
    void UnloadResourcesAsync(const std::string& fileMask, std::int16_t priority = 0);
    void UnloadResources(const ResourceFilter& filter);
    void UnloadResources(const std::string& fileMask);

    std::size_t GetResourceSize(std::shared_ptr<IResource> resource);
    // A literal nullptr selects this overload, not the shared_ptr one, because a pointer
    // conversion ranks above a constructor call.
    std::size_t GetResourceSize(const char* name);
    std::size_t GetResourceSize(std::uint64_t crc);
    bool GetResourceIsCustom(std::shared_ptr<IResource> resource);
    bool GetResourceIsCustom(const char* name);
    bool GetResourceIsCustom(std::uint64_t crc);
    // The result carries no ownership. Keep a shared_ptr to the resource while using it, since an
    // unload or a reload of a stale entry can release the cache's reference.
    void* GetResourceRawPointer(std::shared_ptr<IResource> resource);
    void* GetResourceRawPointer(const char* name);
    void* GetResourceRawPointer(std::uint64_t crc);

    bool WriteResource(const ResourceIdentifier& identifier, const std::vector<std::uint8_t>& data,
                       bool unloadAfterWrite = false);

    // True when the text starts with the seven characters "__VRS__".
    static bool VrsSignatureCheck(const char* text);

private:
    // Being const, this cannot lock mMutex, which is not mutable.
    ResourceIdentifier IdentifierOf(const std::string& filePath) const;
    ResourceFilter FilterOf(const std::string& fileMask) const;
    bool CannotQueue(const std::string& what);
    void DirtyResourcesProcess(const ResourceFilter& filter);
    void UnloadResourcesProcess(const ResourceFilter& filter);

    // The same path under owner 0 and owner 7 makes two separate entries.
    std::unordered_map<ResourceIdentifier, CacheEntry, ResourceIdentifierHash> mResourceCache;
    std::shared_ptr<ResourceLoader> mResourceLoader;
    std::shared_ptr<ArchiveManager> mArchiveManager;
    std::shared_ptr<PriorityThreadPool> mThreadPool;
    // Not recursive: code holding it must not call a method that locks it again.
    std::mutex mMutex;
    // Atomic so that it can be switched while workers read it; two reads within one load may
    // differ.
    std::atomic<bool> mAltAssetsEnabled = false;
    std::uintptr_t mDefaultOwner = 0;
    // Starts empty, which in an identifier means the whole virtual file system.
    std::shared_ptr<Archive> mDefaultArchive;
};

}  // namespace Vuri
