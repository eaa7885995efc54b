/*
 * Serves replacement textures and PBR materials from a pack folder and dumps game textures, with
 * the slow work on one worker thread. Callers hash a texture, look it up in the index and get an
 * immediate status, while decoding, indexing and dumping go through queues that the worker drains.
 * One mutex guards the shared state, and file work runs with it released. A generation number,
 * raised by each new configuration and each committed index, marks queued and cached results as
 * outdated. Configure has to come before lookups can find anything; later polls pick up what the
 * worker has published.
 */
#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "frelk/wexor/texture_packs/TextureCacheTrim.h"
#include "frelk/wexor/texture_packs/VavarePackIndex.h"
#include "frelk/wexor/texture_packs/VavarePackState.h"
#include "frelk/wexor/texture_packs/VavarePbrMaterialFiles.h"
#include "frelk/wexor/texture_packs/VavareTextureDump.h"
#include "frelk/wexor/texture_packs/VavareReplacementDecoder.h"

namespace Wexor::Renderer {
namespace {

using Status = VavareResolveStatus;

const char* const kAwaitingSeams = "Awaiting a native draw with this material";

}  // namespace

// Holds the state, the worker and the logic behind the public class. Methods ending in Locked, as
// well as Commit, Publish and Touch, expect the caller to hold mutex. QueueDump, Configure,
// Rebuild, ResolveOrQueue and the Run methods take it themselves and would deadlock if called with
// it held.
struct VavareTexturePackRuntime::Impl {
    // One of three kinds of work. A set imagePromise makes it an editor image, otherwise a set
    // material makes it a material, and with neither it is a plain texture. RunLoad tests them in
    // that order.
    struct LoadJob {
        uint64_t hash = 0;
        uint64_t generation = 0;
        IndexedTexture texture;
        std::optional<IndexedVavarePbrMaterial> material;
        uint64_t titleId = 0;
        uint64_t materialHash = 0;
        bool newHash = true;
        std::shared_ptr<std::promise<VavareImageLoadResult>> imagePromise;
    };
    using DumpJob = VavareDumpJob;

    // Maps a hash to the useClock value of its last use, so a larger number means more recent.
    std::unordered_map<uint64_t, uint64_t> lastUse;
    // PollQueuedLocked requeues a texture only if its hash is in this set, and takes it out again
    // when it does.
    std::unordered_set<uint64_t> evicted;
    uint64_t useClock = 0;
    mutable std::mutex mutex;
    // Wakes the worker; stateChanged below wakes the threads blocked in WaitIdle. Separate
    // conditions let notify_one reach the worker and not a waiter.
    std::condition_variable workAvailable;
    mutable std::condition_variable stateChanged;
    std::thread worker;
    bool stopping = false;
    bool configured = false;
    // False from Configure until the next Commit. A plain reload leaves it true, so the old index
    // keeps answering while the new one is built.
    bool indexReady = false;
    bool rebuildRequested = false;
    bool rebuilding = false;
    // Starts at 1, so the 0 carried by editor images does not equal a live generation.
    uint64_t generation = 1;
    // Counts rebuild requests. A running rebuild compares its own number with this one to learn
    // whether it has been overtaken.
    uint64_t rebuildSerial = 0;
    // Goes up when the configuration, the committed index or the preview changes, so a reader can
    // compare two values to notice a change in materials.
    uint64_t materialRevision = 1;
    std::optional<VavareMaterialParameterPreview> preview;
    std::string seamStatus;
    VavareTexturePackConfiguration configuration;
    std::filesystem::path loadPath;
    std::filesystem::path dumpPath;
    PackState packState;
    std::vector<TextureHashAlias> aliases;
    // The dump folder and the pack may use different hash variants, so this is kept apart from
    // packState.useNewHash.
    bool dumpNewHash = true;
    std::unordered_map<uint64_t, IndexedTexture> textureIndex;
    std::unordered_map<uint64_t, IndexedVavarePbrMaterial> materialIndex;
    std::unordered_map<uint64_t, std::shared_ptr<const VavareTextureReplacement>> decodedTextures;
    std::unordered_map<uint64_t, std::shared_ptr<const VavarePbrMaterial>> loadedMaterials;
    // Maps a hash to the generation its job was queued under, which lets Publish tell its own
    // entry from one made later for the same hash.
    std::unordered_map<uint64_t, uint64_t> queuedTextures;
    std::unordered_map<uint64_t, uint64_t> queuedMaterials;
    // A hash in here is not queued again until Configure or Commit clears the set, so a broken
    // file is not decoded on each draw.
    std::unordered_set<uint64_t> failedTextures;
    std::unordered_set<uint64_t> failedMaterials;
    // Limits dumping to one job per hash and configuration. RunDump takes a hash out again when
    // its write fails.
    std::unordered_set<uint64_t> dumpedHashes;
    std::deque<LoadJob> loadJobs;
    std::deque<DumpJob> dumpJobs;
    // Counts jobs from queueing until their result is published, including the one being worked
    // on, so an empty deque alone does not mean idle.
    uint64_t pendingLoads = 0;
    uint64_t pendingDumps = 0;
    uint64_t dumpedCount = 0;
    uint64_t compressedCount = 0;
    std::string lastError;

    // Not in the state table: what the runtime reads from outside, the test overrides and the count of
    // Reload calls the settings read.
    VavareTexturePackRuntimeOptions options;
    VavareTexturePackScript script;
    uint64_t reloadCalls = 0;

    explicit Impl(VavareTexturePackRuntimeOptions injected) : options(std::move(injected)) {
        // Started in the constructor body, after all members are initialised, because WorkerMain
        // uses the mutex and the queues at once.
        worker = std::thread([this] { WorkerMain(); });
    }

    // Blocks until the worker has finished the work already queued, dumps included, so destruction
    // can take as long as that work does.
    ~Impl() {
        {
            std::lock_guard lock(mutex);
            // Set under the lock so that the worker cannot miss the change between testing its
            // wait condition and going to sleep.
            stopping = true;
        }
        workAvailable.notify_all();
        worker.join();
    }

    SolvaneFrontend::TextureBudgetState& Budget() const {
        return options.budget != nullptr ? *options.budget : SolvaneFrontend::TextureBudgetConfiguration();
    }
    std::vector<uint64_t> InterfaceHashes() const {
        return options.sortedInterfaceHashes ? options.sortedInterfaceHashes()
                                             : SolvaneFrontend::SortedInterfaceTextureHashes();
    }
    VavareDecodeLimits DecodeLimits() const {
        VavareDecodeLimits limits;
        limits.budget = &Budget();
        if (options.sortedInterfaceHashes) {
            // The callback owns a copy of the source function and asks it anew on each call.
            // binary_search relies on the list being sorted. Without an injected source,
            // isInterface keeps its default.
            limits.isInterface = [hashes = options.sortedInterfaceHashes](uint64_t hash) {
                const std::vector<uint64_t> sorted = hashes();
                return std::binary_search(sorted.begin(), sorted.end(), hash);
            };
        }
        return limits;
    }

    bool LoadingOn() const { return configuration.loadCustomTextures; }
    bool Idle(uint64_t pending) const { return !rebuildRequested && !rebuilding && pending == 0; }

    // Several requests before the worker wakes collapse into one rebuild. A request made during a
    // rebuild raises the serial, so the running one discards its result and another follows.
    void RequestRebuildLocked() {
        ++rebuildSerial;
        rebuildRequested = true;
        workAvailable.notify_one();
    }

    void Touch(uint64_t hash) { lastUse[hash] = ++useClock; }

    // On the render thread: the one copy of the pixels is the only allocation beyond the job's name.
    void QueueDump(const VavareTextureRequest& request, uint64_t hash, uint64_t asked,
                   const std::filesystem::path& folder) {
        if (!VavareDumpableSize(request.width, request.height)) {
            return;
        }
        // Without a full set of decoded pixels the dump is refused and the reason kept in
        // lastError, but the hash is not marked, so a later request with pixels can still be
        // dumped.
        if (request.rgba8.size() != std::size_t{request.width} * request.height * 4) {
            std::lock_guard lock(mutex);
            lastError = kVavareDumpNeedsRgba8;
            return;
        }
        std::lock_guard lock(mutex);
        // The hash and the folder were taken without holding the lock throughout, so a changed
        // generation makes them outdated. The insert comes last because it marks the hash as
        // dumped, and a refused request must not leave that mark.
        if (asked != generation || !configuration.dumpTextures || !dumpedHashes.insert(hash).second) {
            return;
        }
        dumpJobs.push_back(DumpJob{
            hash, request.width, request.height,
            folder / MakeVavareTextureFilename(request.width, request.height, hash, request.format, request.level),
            std::vector<uint8_t>(request.rgba8.begin(), request.rgba8.end())});
        ++pendingDumps;
        workAvailable.notify_one();
    }

    void Configure(VavareTexturePackConfiguration incoming) {
        // Resolved before the lock is taken, and the resolved form is what gets compared. Setting
        // an equal configuration again therefore keeps the caches and starts no rebuild.
        VavareResolvedConfiguration resolved = ResolveVavareTexturePackConfiguration(std::move(incoming));
        std::lock_guard lock(mutex);
        if (configured && resolved.configuration == configuration) {
            return;
        }
        configuration = std::move(resolved.configuration);
        configured = true;
        // Turns jobs still in the queue into outdated ones, which the worker drops without
        // decoding. Their entries in the queued maps stay until Commit clears them.
        ++generation;
        ++materialRevision;
        preview.reset();
        seamStatus.clear();
        indexReady = false;
        textureIndex.clear();
        materialIndex.clear();
        decodedTextures.clear();
        loadedMaterials.clear();
        failedTextures.clear();
        failedMaterials.clear();
        dumpedHashes.clear();
        loadPath = std::move(resolved.loadPath);
        dumpPath = std::move(resolved.dumpPath);
        RequestRebuildLocked();
    }

    // Runs on the worker without the lock, using copies of the settings, and takes the lock
    // briefly for the aliases and again to hand over the result.
    void Rebuild(const VavareTexturePackConfiguration& config, uint64_t serial, const std::filesystem::path& load,
                 const std::filesystem::path& dump) {
        std::string error;
        PackState pack = LegacyPackState();
        VavareTextureIndex textures;
        std::unordered_map<uint64_t, IndexedVavarePbrMaterial> materials;
        bool newDumpHash = true;
        try {
            pack = ReadPackState(load / "pack.json", &error);
            // A pack.json error reported through the string is thrown, so that it takes the same
            // route as failures from scanning and indexing.
            if (!error.empty()) {
                throw std::runtime_error(error);
            }
            const std::vector<std::filesystem::path> files = ScanVavarePack(load);
            for (auto& [hash, entry] : IndexVavarePbrMaterials(load, files, pack.fileHashes)) {
                materials.emplace(hash, std::move(entry));
            }
            textures = BuildVavareTextureIndex(files, pack);
            {
                // SetHashAliases can replace the list from another thread while this one reads it.
                std::lock_guard lock(mutex);
                ApplyVavareTextureHashAliases(textures.textures, aliases, pack.useNewHash);
            }
            if (config.dumpTextures) {
                newDumpHash = PrepareVavareDumpDirectory(dump);
            }
        } catch (const std::exception& failure) {
            error = failure.what();
            // Drops whatever was built before the failure, so a half-filled index cannot be
            // committed.
            textures = {};
            materials.clear();
        }
        std::lock_guard lock(mutex);
        rebuilding = false;
        // After a newer request the result is discarded. rebuildRequested is then still set, so
        // waiters do not take the runtime for idle.
        if (serial == rebuildSerial) {
            lastError = error;
            // A failed reload keeps the working index. A failed first build commits an empty one,
            // since otherwise lookups would stay Pending instead of becoming Missing. lastError is
            // set before this because Commit may replace it with a material's error.
            if (error.empty() || !indexReady) {
                Commit(std::move(pack), std::move(textures), std::move(materials), newDumpHash);
            }
        }
        stateChanged.notify_all();
    }

    void Commit(PackState pack, VavareTextureIndex textures,
                std::unordered_map<uint64_t, IndexedVavarePbrMaterial> materials, bool newDumpHash) {
        // Under the other hash variant the cached keys no longer identify the same textures, so
        // nothing can be carried over.
        if (indexReady && pack.useNewHash != packState.useNewHash) {
            decodedTextures.clear();
            loadedMaterials.clear();
        }
        packState = std::move(pack);
        textureIndex = std::move(textures.textures);
        materialIndex = std::move(materials);
        dumpNewHash = newDumpHash;
        compressedCount = textures.compressedCount;
        indexReady = true;
        // Cached entries now count as outdated but are not thrown away. They are still returned as
        // Ready until a new lookup has them decoded again, so textures do not vanish during a
        // reload.
        ++generation;
        seamStatus.clear();
        ++materialRevision;
        failedTextures.clear();
        failedMaterials.clear();
        // Lets the same hashes be queued again for the new generation. An older job still running
        // then finds no entry of its own in Publish and its result is dropped.
        queuedTextures.clear();
        queuedMaterials.clear();
        // Images whose file has left the pack would otherwise go on being served, because
        // PollLocked looks in the cache before anything else.
        std::erase_if(decodedTextures, [&](const auto& entry) { return !textureIndex.contains(entry.first); });
        std::erase_if(loadedMaterials, [&](const auto& entry) { return !materialIndex.contains(entry.first); });
        const IndexedVavarePbrMaterial* firstError = nullptr;
        uint64_t firstHash = 0;
        for (const auto& [hash, entry] : materialIndex) {
            if (!entry.error.empty()) {
                failedMaterials.insert(hash);
                // The map has no fixed order, so the lowest hash is picked to make the reported
                // error the same on each run.
                if (firstError == nullptr || hash < firstHash) {
                    firstError = &entry;
                    firstHash = hash;
                }
            }
        }
        if (firstError != nullptr) {
            lastError = "PBR material " + Hex16(firstHash) + ": " + firstError->error;
        }
    }

    VavareTextureResolveResult PollLocked(uint64_t hash) {
        if (!configured || !LoadingOn()) {
            return {};
        }
        // The cache is asked before the failure set: when decoding a changed file fails, the image
        // from the earlier generation is still returned.
        if (const auto cached = decodedTextures.find(hash); cached != decodedTextures.end()) {
            Touch(hash);
            return {Status::Ready, hash, cached->second, true, packState.useNewHash};
        }
        if (failedTextures.contains(hash)) {
            return {Status::Failed, hash, nullptr, true, packState.useNewHash};
        }
        if (indexReady) {
            return {queuedTextures.contains(hash) ? Status::Pending : Status::Missing, hash, nullptr, true,
                    packState.useNewHash};
        }
        // Before the index exists nobody can tell whether the pack has this texture, so the answer
        // is Pending instead of Missing.
        return {Status::Pending, hash, nullptr, false, packState.useNewHash};
    }

    // The caller must have checked that the hash is not queued yet. The map entry, the job and the
    // count change under one hold of the lock, which Publish relies on to balance them.
    void QueueTextureLocked(uint64_t hash, const IndexedTexture& texture) {
        queuedTextures[hash] = generation;
        loadJobs.push_back(LoadJob{hash, generation, texture, std::nullopt, 0, 0, true, nullptr});
        ++pendingLoads;
        workAvailable.notify_one();
    }

    // Copies the settings under the lock, hashes without it because that walks the whole texture,
    // then locks again and checks that the settings still apply.
    VavareTextureResolveResult ResolveOrQueue(const VavareTextureRequest& request) {
        bool dumping = false;
        bool loading = false;
        bool dumpVariant = true;
        bool packVariant = true;
        uint64_t current = 0;
        std::filesystem::path dumpFolder;
        {
            std::lock_guard lock(mutex);
            if (!configured) {
                return {};
            }
            // Which hash variant the pack uses is not known yet, so no hash is computed and 0 is
            // returned in its place.
            if (!indexReady) {
                return {Status::Pending, 0, nullptr, false, true};
            }
            dumping = configuration.dumpTextures;
            loading = configuration.loadCustomTextures;
            dumpVariant = dumpNewHash;
            packVariant = packState.useNewHash;
            current = generation;
            if (dumping) {
                dumpFolder = dumpPath;
            }
        }
        std::string error;
        uint64_t packHash = 0;
        bool hashed = false;
        if (dumping) {
            const uint64_t dumpHash = ComputeVavareTextureHash(request, dumpVariant, &error);
            if (error.empty()) {
                QueueDump(request, dumpHash, current, dumpFolder);
                // One hash serves both purposes when the variants agree. If the dump uses the new
                // hash and the pack the legacy one, the texture is hashed twice.
                if (packVariant == dumpVariant) {
                    packHash = dumpHash;
                    hashed = true;
                }
            }
        }
        // A failed dump hash leaves error set and ends the request below, without trying the
        // pack's variant.
        if (error.empty() && !hashed) {
            packHash = ComputeVavareTextureHash(request, packVariant, &error);
        }
        if (!error.empty()) {
            std::lock_guard lock(mutex);
            lastError = error;
            return {Status::Failed, 0, nullptr, false, true};
        }
        if (!loading) {
            return {Status::Disabled, packHash, nullptr, true, packVariant};
        }
        std::lock_guard lock(mutex);
        // A configuration or index that arrived during hashing may use the other variant, so this
        // hash could match the wrong entry. The empty result queues nothing.
        if (generation != current || !LoadingOn()) {
            return {};
        }
        const auto indexed = textureIndex.find(packHash);
        if (indexed == textureIndex.end()) {
            return {Status::Missing, packHash, nullptr, true, packState.useNewHash};
        }
        const auto cached = decodedTextures.find(packHash);
        // An image from an earlier generation is decoded again in case its file changed, while the
        // old one stays in the cache.
        if ((cached == decodedTextures.end() || cached->second->generation != generation) &&
            !failedTextures.contains(packHash) && !queuedTextures.contains(packHash)) {
            QueueTextureLocked(packHash, indexed->second);
        }
        // Gives Pending for a texture just queued, or Ready with the older image while its
        // replacement is being decoded.
        return PollLocked(packHash);
    }

    // A poll restarts decoding only for evicted textures. One that was never resolved stays
    // Missing, so polling alone does not load it.
    VavareTextureResolveResult PollQueuedLocked(uint64_t hash) {
        if (configured && LoadingOn() && !decodedTextures.contains(hash) && !failedTextures.contains(hash) &&
            !queuedTextures.contains(hash) && evicted.contains(hash)) {
            if (const auto indexed = textureIndex.find(hash); indexed != textureIndex.end()) {
                QueueTextureLocked(hash, indexed->second);
                evicted.erase(hash);
            }
        }
        return PollLocked(hash);
    }

    // pending is a reference so that the count is read again on each wake-up. It has to be one of
    // the members guarded by this lock.
    void WaitIdle(std::unique_lock<std::mutex>& lock, const uint64_t& pending) const {
        stateChanged.wait(lock, [&] { return Idle(pending); });
    }

    VavareMaterialResolveResult ResolveMaterialLocked(uint64_t hash, uint64_t asked) {
        // A caller holding an older generation gets an empty result and queues nothing; it has to
        // read the generation again first.
        if (!LoadingOn() || asked != generation) {
            return {};
        }
        if (!indexReady) {
            return {Status::Pending, nullptr, std::nullopt};
        }
        const auto entry = materialIndex.find(hash);
        if (entry == materialIndex.end()) {
            return {Status::Missing, nullptr, std::nullopt};
        }
        std::shared_ptr<const VavarePbrMaterial> loaded;
        if (const auto found = loadedMaterials.find(hash); found != loadedMaterials.end()) {
            loaded = found->second;
        }
        // The index already recorded a bad material file, so no job is queued for it. A version
        // loaded earlier is still returned further down.
        if (!entry->second.error.empty()) {
            failedMaterials.insert(hash);
        } else if (loaded == nullptr || loaded->generation != asked) {
            if (!failedMaterials.contains(hash) && !queuedMaterials.contains(hash)) {
                LoadJob job;
                job.hash = hash;
                job.generation = generation;
                // The base colour comes from the texture replacement with the same hash, if there
                // is one. Otherwise the path stays empty and only the pack's flip setting is
                // passed on, which the other maps need too.
                if (const auto texture = textureIndex.find(hash); texture != textureIndex.end()) {
                    job.texture = texture->second;
                } else {
                    job.texture.flipPngFiles = packState.flipPngFiles;
                }
                // A file named by the material takes precedence over the indexed one, while the
                // flip setting chosen above is kept.
                if (!entry->second.baseColorTexture.empty()) {
                    job.texture.path = entry->second.baseColorTexture;
                }
                job.material = entry->second;
                job.titleId = configuration.titleId;
                job.materialHash = hash;
                job.newHash = packState.useNewHash;
                queuedMaterials[hash] = generation;
                loadJobs.push_back(std::move(job));
                ++pendingLoads;
                workAvailable.notify_one();
            }
        }
        // A material from an earlier generation gets past this test and is served as Ready while
        // the new load runs.
        if (loaded == nullptr) {
            return {failedMaterials.contains(hash) ? Status::Failed : Status::Pending, nullptr, std::nullopt};
        }
        VavareMaterialResolveResult result{Status::Ready, loaded, std::nullopt};
        // The preview travels beside the shared material instead of changing it, so other holders
        // of the pointer see the loaded parameters.
        if (preview && preview->hash == hash) {
            result.previewParameters = preview->parameters;
        }
        return result;
    }

    // The hash just published is touched first, so it counts as the most recent use. Materials may
    // take half of the budget and textures the full amount: with 1000 bytes, the limits are 500
    // and 1000.
    uint64_t TrimDecodedTexturesLocked(uint64_t hash) {
        Touch(hash);
        const uint64_t budget = Budget().decodedBudget.load(std::memory_order_acquire);
        const std::vector<uint64_t> interfaceHashes = InterfaceHashes();
        const uint64_t materials =
            SolvaneFrontend::TrimTextureCache(loadedMaterials, budget / 2, *this, hash, interfaceHashes);
        const uint64_t textures =
            SolvaneFrontend::TrimTextureCache(decodedTextures, budget, *this, hash, interfaceHashes);
        SolvaneFrontend::DecodedTextureBytes.store(materials + textures, std::memory_order_release);
        return textures;
    }

    // Under the lock: the result of a texture or material job.
    void Publish(const LoadJob& job, std::shared_ptr<const VavareTextureReplacement> image,
                 std::shared_ptr<const VavarePbrMaterial> material, const std::string& error) {
        const bool isMaterial = job.material.has_value();
        auto& queued = isMaterial ? queuedMaterials : queuedTextures;
        auto& failed = isMaterial ? failedMaterials : failedTextures;
        const auto entry = queued.find(job.hash);
        // If Commit cleared the entry, or the hash was queued again under a newer generation, the
        // result belongs to nobody and is dropped.
        if (entry != queued.end() && entry->second == job.generation) {
            // Configure raises the generation without clearing the queued maps, so a matching
            // entry does not yet prove that the job is current.
            if (job.generation == generation && LoadingOn()) {
                if (isMaterial && material != nullptr) {
                    // Shared with the texture cache only when the material names no base colour
                    // file of its own. Otherwise the image would replace the pack's texture for
                    // this hash.
                    if (material->baseColor != nullptr && job.material->baseColorTexture.empty()) {
                        decodedTextures[job.hash] = material->baseColor;
                    }
                    loadedMaterials[job.hash] = material;
                } else if (!isMaterial && image != nullptr) {
                    decodedTextures[job.hash] = std::move(image);
                }
                TrimDecodedTexturesLocked(job.hash);
                if (!error.empty()) {
                    failed.insert(job.hash);
                    lastError = error;
                }
            }
            queued.erase(entry);
        }
        // Runs for dropped results as well, since the count went up when the job was queued and
        // WaitIdle would otherwise block for good.
        --pendingLoads;
        stateChanged.notify_all();
    }

    // Runs on the worker without the lock. One map that fails to decode throws out of the whole
    // material, so a partly filled one is not published.
    std::shared_ptr<const VavarePbrMaterial> LoadMaterial(const LoadJob& job, const VavareDecodeLimits& limits) {
        auto material = std::make_shared<VavarePbrMaterial>();
        material->titleId = job.titleId;
        material->hash = job.materialHash;
        material->newHash = job.newHash;
        material->generation = job.generation;
        material->parameters = job.material->parameters;
        if (!job.texture.path.empty()) {
            {
                std::lock_guard lock(mutex);
                const auto cached = decodedTextures.find(job.hash);
                // An already decoded image is reused if it has the same generation and came from
                // the same file. The path matters because the material may name another base
                // colour than the texture index.
                if (cached != decodedTextures.end() && cached->second->generation == job.generation &&
                    cached->second->source == job.texture.path) {
                    material->baseColor = cached->second;
                }
            }
            if (material->baseColor == nullptr) {
                // Decoded after the lock is released, so lookups on other threads do not wait for
                // it.
                material->baseColor = DecodeReplacement(job.texture, job.hash, job.generation, limits);
            }
        }
        for (std::size_t kind = 0; kind < kPbrMapKinds; ++kind) {
            // A map without a path stays null. The others are flipped by the same setting as the
            // base colour.
            if (!job.material->maps[kind].empty()) {
                material->maps[kind] = DecodeReplacement({job.material->maps[kind], job.texture.flipPngFiles}, job.hash,
                                                         job.generation, limits);
            }
        }
        return material;
    }

    // Takes one piece of work per pass: a rebuild before loads, and loads before dumps. Returning
    // to the top each time lets a new rebuild request overtake queued loads that it makes
    // outdated.
    void WorkerMain() {
        for (;;) {
            std::unique_lock lock(mutex);
            // While stopping there is no waiting: the passes go on until both queues are empty,
            // and then the thread ends.
            if (!stopping) {
                workAvailable.wait(
                    lock, [&] { return rebuildRequested || !loadJobs.empty() || !dumpJobs.empty() || stopping; });
            }
            if (rebuildRequested) {
                // Copied because Configure may replace these members as soon as the lock is
                // released.
                const VavareTexturePackConfiguration config = configuration;
                const uint64_t serial = rebuildSerial;
                const std::filesystem::path load = loadPath;
                const std::filesystem::path dump = dumpPath;
                // Both flags change under one hold of the lock, so Idle cannot catch a moment in
                // which neither is set.
                rebuildRequested = false;
                rebuilding = true;
                lock.unlock();
                Rebuild(config, serial, load, dump);
                continue;
            }
            if (!loadJobs.empty()) {
                LoadJob job = std::move(loadJobs.front());
                loadJobs.pop_front();
                // Outdated texture and material jobs are dropped before decoding, but their count
                // still has to go down. Editor images are exempt, because someone holds a future
                // that must get an answer.
                if (job.imagePromise == nullptr && job.generation != generation) {
                    --pendingLoads;
                    stateChanged.notify_all();
                    continue;
                }
                const VavareDecodeLimits limits = DecodeLimits();
                lock.unlock();
                RunLoad(job, limits);
                continue;
            }
            if (!dumpJobs.empty()) {
                DumpJob job = std::move(dumpJobs.front());
                dumpJobs.pop_front();
                lock.unlock();
                RunDump(job);
                continue;
            }
            return;  // stopping, and nothing is left
        }
    }

    void RunLoad(const LoadJob& job, const VavareDecodeLimits& limits) {
        if (job.imagePromise != nullptr) {
            VavareImageLoadResult result;
            // A decoding failure is returned in result.error and not as an exception from the
            // future.
            try {
                result.image = DecodeReplacement(job.texture, 0, 0, limits);
            } catch (const std::exception& failure) {
                result.error = failure.what();
            }
            // The future is filled before the count drops, so once WaitForPendingLoads returns,
            // the image can be read without blocking.
            job.imagePromise->set_value(std::move(result));
            std::lock_guard lock(mutex);
            --pendingLoads;
            stateChanged.notify_all();
            return;
        }
        std::shared_ptr<const VavareTextureReplacement> image;
        std::shared_ptr<const VavarePbrMaterial> material;
        std::string error;
        try {
            if (job.material) {
                material = LoadMaterial(job, limits);
            } else {
                image = DecodeReplacement(job.texture, job.hash, job.generation, limits);
            }
        } catch (const std::exception& failure) {
            error = failure.what();
            material = nullptr;
        }
        // Decoding is over, so the lock is held just for storing the result. After a failure both
        // pointers are null, and Publish records the error without touching an older cached
        // version.
        std::lock_guard lock(mutex);
        Publish(job, std::move(image), std::move(material), error);
    }

    // A file that already exists is not counted as written, but its hash stays marked, so it is
    // not tried again under this configuration.
    void RunDump(const DumpJob& job) {
        bool written = false;
        std::string error;
        try {
            written = RunVavareDumpJob(job);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
        std::lock_guard lock(mutex);
        if (written) {
            ++dumpedCount;
        }
        if (!error.empty()) {
            // Removing the mark lets the next request for this texture try the dump again.
            dumpedHashes.erase(job.hash);
            lastError = error;
        }
        --pendingDumps;
        stateChanged.notify_all();
    }
};

// Built on the first call, which also starts the worker. The language makes that initialisation
// happen once even when threads race for it.
VavareTexturePackRuntime& VavareTexturePackRuntime::Instance() {
    static VavareTexturePackRuntime runtime;
    return runtime;
}

VavareTexturePackRuntime::VavareTexturePackRuntime(VavareTexturePackRuntimeOptions options)
    : mImpl(std::make_unique<Impl>(std::move(options))) {}

// Defaulted here and not in the class, because destroying the unique_ptr needs the complete Impl
// type.
VavareTexturePackRuntime::~VavareTexturePackRuntime() = default;

void VavareTexturePackRuntime::Configure(VavareTexturePackConfiguration configuration) {
    mImpl->Configure(std::move(configuration));
}

VavareTexturePackConfiguration VavareTexturePackRuntime::Configuration() const {
    std::lock_guard lock(mImpl->mutex);
    return mImpl->configuration;
}

void VavareTexturePackRuntime::SetHashAliases(std::vector<TextureHashAlias> aliases) {
    std::lock_guard lock(mImpl->mutex);
    if (aliases == mImpl->aliases) {
        return;
    }
    mImpl->aliases = std::move(aliases);
    // Before the first Configure the aliases are just stored; the rebuild that Configure requests
    // will apply them.
    if (mImpl->configured) {
        mImpl->RequestRebuildLocked();
    }
}

std::vector<TextureHashAlias> VavareTexturePackRuntime::HashAliases() const {
    std::lock_guard lock(mImpl->mutex);
    return mImpl->aliases;
}

// The call is counted even before configuration, when there is nothing to rebuild. Otherwise the
// current index and caches stay in use until the new index is committed.
void VavareTexturePackRuntime::Reload() {
    std::lock_guard lock(mImpl->mutex);
    ++mImpl->reloadCalls;
    if (mImpl->configured) {
        mImpl->RequestRebuildLocked();
    }
}

uint64_t VavareTexturePackRuntime::ReloadRequests() const {
    std::lock_guard lock(mImpl->mutex);
    return mImpl->reloadCalls;
}

VavareTextureResolveResult VavareTexturePackRuntime::ResolveOrQueue(const VavareTextureRequest& request) {
    std::function<VavareTextureResolveResult(const VavareTextureRequest&)> resolve;
    {
        std::lock_guard lock(mImpl->mutex);
        // Copied so that the override runs without the mutex and may itself call back into the
        // runtime.
        resolve = mImpl->script.resolve;
    }
    return resolve ? resolve(request) : mImpl->ResolveOrQueue(request);
}

// Polls and material lookups run per draw: one hold of the lock, and a script only copied when installed.
VavareTextureResolveResult VavareTexturePackRuntime::PollQueued(uint64_t hash) const {
    std::function<VavareTextureResolveResult(uint64_t)> poll;
    {
        std::lock_guard lock(mImpl->mutex);
        if (!mImpl->script.poll) {
            return mImpl->PollQueuedLocked(hash);
        }
        poll = mImpl->script.poll;
    }
    return poll(hash);
}

// Blocking variant: wait for indexing, resolve, wait for the decode this may have queued, then
// fetch the result. It must not run on the worker thread, which would be waiting for itself.
std::shared_ptr<const VavareTextureReplacement> VavareTexturePackRuntime::ResolveAndMaybeDump(
    const VavareTextureRequest& request) {
    {
        std::unique_lock lock(mImpl->mutex);
        // Without this wait, a lookup during the first indexing would return Pending with hash 0,
        // and the final poll would ask for the wrong texture.
        mImpl->WaitIdle(lock, mImpl->pendingLoads);
    }
    const VavareTextureResolveResult first = ResolveOrQueue(request);
    {
        std::unique_lock lock(mImpl->mutex);
        mImpl->WaitIdle(lock, mImpl->pendingLoads);
    }
    return PollQueued(first.hash).replacement;
}

VavareMaterialResolveResult VavareTexturePackRuntime::ResolveMaterialOrQueue(uint64_t hash, uint64_t generation) {
    std::function<std::shared_ptr<const VavarePbrMaterial>(uint64_t, uint64_t)> material;
    {
        std::lock_guard lock(mImpl->mutex);
        if (!mImpl->script.material) {
            return mImpl->ResolveMaterialLocked(hash, generation);
        }
        material = mImpl->script.material;
    }
    std::shared_ptr<const VavarePbrMaterial> found = material(hash, generation);
    // Worked out before found is moved into the result, after which it would be null.
    const VavareResolveStatus status = found != nullptr ? VavareResolveStatus::Ready : VavareResolveStatus::Missing;
    return {status, std::move(found), std::nullopt};
}

void VavareTexturePackRuntime::ReportMaterialUploadFailure(uint64_t hash, uint64_t generation, std::string message) {
    std::lock_guard lock(mImpl->mutex);
    // A report about an earlier generation says nothing about the current files. The failed mark
    // keeps ResolveMaterialLocked from queueing the hash again until Configure or Commit clears
    // it.
    if (generation == mImpl->generation) {
        mImpl->failedMaterials.insert(hash);
        mImpl->lastError = std::move(message);
    }
}

// All values are read under one hold of the lock, so the counts belong to the same moment.
VavareTexturePackStatus VavareTexturePackRuntime::Snapshot() const {
    std::lock_guard lock(mImpl->mutex);
    const Impl& state = *mImpl;
    VavareTexturePackStatus status;
    status.dumpTextures = state.configuration.dumpTextures;
    status.loadCustomTextures = state.configuration.loadCustomTextures;
    status.hasPackJson = state.packState.hasPackJson;
    status.useNewHash = state.packState.useNewHash;
    status.generation = state.generation;
    status.indexedTextures = state.textureIndex.size();
    status.loadedTextures = state.decodedTextures.size();
    status.dumpedTextures = state.dumpedCount;
    status.pendingDumps = state.pendingDumps;
    status.pendingLoads = state.pendingLoads;
    status.failedTextures = state.failedTextures.size();
    status.compressedTextures = state.compressedCount;
    status.indexing = state.rebuildRequested || state.rebuilding;
    status.indexedMaterials = state.materialIndex.size();
    status.loadedMaterials = state.loadedMaterials.size();
    status.failedMaterials = state.failedMaterials.size();
    status.loadPath = state.loadPath.string();
    status.dumpPath = state.dumpPath.string();
    status.lastError = state.lastError;
    return status;
}

uint64_t VavareTexturePackRuntime::Generation() const {
    std::lock_guard lock(mImpl->mutex);
    return mImpl->generation;
}

uint64_t VavareTexturePackRuntime::MaterialRevision() const {
    std::lock_guard lock(mImpl->mutex);
    return mImpl->materialRevision;
}

// Waits for a requested or running rebuild as well as for the dump queue. Loads are not waited for
// as such, but the worker takes queued ones first.
void VavareTexturePackRuntime::WaitForPendingDumps() const {
    std::unique_lock lock(mImpl->mutex);
    mImpl->WaitIdle(lock, mImpl->pendingDumps);
}

void VavareTexturePackRuntime::WaitForPendingLoads() const {
    std::unique_lock lock(mImpl->mutex);
    mImpl->WaitIdle(lock, mImpl->pendingLoads);
}

std::vector<VavareMaterialCatalogEntry> VavareTexturePackRuntime::MaterialCatalog() const {
    std::vector<VavareMaterialCatalogEntry> catalog;
    {
        std::lock_guard lock(mImpl->mutex);
        catalog.reserve(mImpl->materialIndex.size());
        for (const auto& [hash, entry] : mImpl->materialIndex) {
            catalog.push_back({hash, entry});
        }
    }
    // Sorted after the lock is released, on the copy, because the index itself has no stable
    // order.
    std::sort(catalog.begin(), catalog.end(), [](const auto& a, const auto& b) { return a.hash < b.hash; });
    return catalog;
}

// Goes through the same queue as pack loads, but works without a configuration and leaves the
// caches alone, since its result goes only to the future.
std::future<VavareImageLoadResult> VavareTexturePackRuntime::LoadEditorImage(std::filesystem::path path) {
    auto promise = std::make_shared<std::promise<VavareImageLoadResult>>();
    // Taken while promise is still valid, as the pointer is moved into the job below.
    std::future<VavareImageLoadResult> future = promise->get_future();
    std::lock_guard lock(mImpl->mutex);
    Impl::LoadJob job;
    job.texture = {std::move(path), true};
    job.imagePromise = std::move(promise);
    mImpl->loadJobs.push_back(std::move(job));
    ++mImpl->pendingLoads;
    mImpl->workAvailable.notify_one();
    return future;
}

void VavareTexturePackRuntime::SetMaterialPreview(std::optional<VavareMaterialParameterPreview> preview) {
    std::lock_guard lock(mImpl->mutex);
    const auto& current = mImpl->preview;
    // Equal when both are empty or both hold the same hash and parameters. Returning then keeps
    // materialRevision unchanged, so repeating a preview does not look like a change.
    const bool same = (!preview && !current) || (preview && current && preview->hash == current->hash &&
                                                 preview->parameters == current->parameters);
    if (same) {
        return;
    }
    mImpl->preview = std::move(preview);
    // The stored status described the previous preview, so until a new report arrives
    // MaterialSeamStatus goes back to its waiting text.
    mImpl->seamStatus.clear();
    ++mImpl->materialRevision;
}

void VavareTexturePackRuntime::ReportMaterialSeams(uint64_t hash, uint64_t generation, std::string_view status) {
    std::function<void(uint64_t, uint64_t, const std::string&)> seams;
    {
        std::lock_guard lock(mImpl->mutex);
        seams = mImpl->script.seams;
        if (!seams) {
            // Accepted only for the material being previewed in the current generation. Late
            // reports for another one would otherwise appear under the wrong preview.
            if (generation == mImpl->generation && mImpl->preview && mImpl->preview->hash == hash &&
                mImpl->seamStatus != status) {
                mImpl->seamStatus = std::string(status);
            }
            return;
        }
    }
    // Called without the mutex and with a string of its own, so the override does not depend on
    // the caller's view.
    seams(hash, generation, std::string(status));
}

std::string VavareTexturePackRuntime::MaterialSeamStatus(uint64_t hash) const {
    std::lock_guard lock(mImpl->mutex);
    // One status is stored for all materials, so it is given out only for the previewed hash. Any
    // other gets the waiting text.
    if (mImpl->preview && mImpl->preview->hash == hash && !mImpl->seamStatus.empty()) {
        return mImpl->seamStatus;
    }
    return kAwaitingSeams;
}

void VavareTexturePackRuntime::InstallScript(VavareTexturePackScript script) {
    std::lock_guard lock(mImpl->mutex);
    // Calls that copied the previous override before this point still finish with it. An empty
    // script brings back the normal lookups.
    mImpl->script = std::move(script);
}

}  // namespace Wexor::Renderer
