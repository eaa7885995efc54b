// The grass texture source cache: decoded images by hash, what is derived from them, the index from
// content to the hash last observed with it, and the signature store.

#include "frelk/wexor/grass/textures/GrassTextureSourceCache.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "frelk/wexor/grass/textures/GrassTextureHashing.h"
#include "frelk/wexor/texture_packs/TexturePreviewExport.h"
#include "vuri/utils/filesystemtools/AtomicFile.h"

namespace Frelk::Wexor {

namespace {

// Keeps decoded RGBA8 images by hash within a pixel byte budget and derives masks, colour grids,
// averages and signatures from them on first request. ObserveDecoded brings images in; most
// lookups go through Use, which marks the image as recently used and so postpones its eviction.
// Beside the images, an alias index maps image content to the hash last observed with it, and a
// signature file lets signatures outlive their images. The public operations on this state take
// `mutex_`, and the private helpers expect it to be held already.
constexpr std::size_t kChannelCount = 5;

std::shared_ptr<const GrassScalarMask> BuildMask(std::uint16_t width, std::uint16_t height,
                                                 const std::vector<std::uint8_t>& pixels, GrassSampleChannel channel) {
    auto mask = std::make_shared<GrassScalarMask>();
    mask->width = width;
    mask->height = height;
    mask->channel = channel;
    const std::size_t texels = std::size_t{width} * height;
    mask->values.resize(texels);
    // For channels other than Luminance the enum value doubles as the byte offset in the texel, so
    // those enumerators must stay in the texel's byte order.
    const auto byte = static_cast<std::size_t>(channel);
    for (std::size_t i = 0; i < texels; ++i) {
        const std::uint8_t* texel = pixels.data() + i * 4;
        mask->values[i] = channel == GrassSampleChannel::Luminance ? GrassTexelLuminance(texel) : texel[byte];
    }
    return mask;
}

// Width fills the upper 16 bits, so 512 × 256 gives 33554688 and does not collide with 256 × 512.
std::uint32_t SizeKey(std::uint16_t width, std::uint16_t height) {
    return std::uint32_t{width} * 65536u + height;
}

std::uint64_t ContentKey(std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> pixels) {
    return GrassContentKeyOfHash(GrassFnvBytes(kGrassFnvOffsetBasis, pixels), width, height);
}

// Weights colour by alpha so that invisible texels do not count, and falls back to the plain mean
// when alpha sums to nearly nothing. The result is scaled to 0 to 1; an image without texels has
// no average.
std::optional<std::array<float, 3>> AverageColor(const std::vector<std::uint8_t>& pixels) {
    const std::size_t texels = pixels.size() / 4;
    if (texels == 0) {
        return std::nullopt;
    }
    double weighted[3] = {0, 0, 0};
    double plain[3] = {0, 0, 0};
    double alphaSum = 0;
    for (std::size_t i = 0; i < texels; ++i) {
        const std::uint8_t* texel = pixels.data() + i * 4;
        const double a = texel[3] / 255.0;
        alphaSum += a;
        for (int c = 0; c < 3; ++c) {
            weighted[c] += a * texel[c];
            plain[c] += texel[c];
        }
    }
    std::array<float, 3> rgb{};
    for (int c = 0; c < 3; ++c) {
        const double mean = alphaSum > 1e-9 ? weighted[c] / alphaSum : plain[c] / static_cast<double>(texels);
        rgb[c] = static_cast<float>(mean / 255.0);
    }
    return rgb;
}

// Replaces the store with the records read, so that what is appended later follows a readable record.
void RewriteStore(const std::filesystem::path& path,
                  const std::vector<std::pair<std::uint64_t, GrassTextureSignature>>& records) {
    // The whole store is composed in memory first, so the file is replaced in one step.
    std::ostringstream contents(std::ios::binary);
    for (const auto& [hash, signature] : records) {
        WriteGrassTextureSignature(contents, hash, signature);
    }
    // A failed rewrite leaves the old file; the records read are kept in memory either way.
    Vuri::WriteFileAtomically(path, contents.str(), Vuri::ProcessTemporaryName);
}

}  // namespace

GrassTextureSourceCache::GrassTextureSourceCache(std::uint64_t pixelByteBudget) : pixelByteBudget_(pixelByteBudget) {}

GrassTextureSourceCache& GrassTextureSourceCache::Instance() {
    static GrassTextureSourceCache cache;
    return cache;
}

// Finds an image and moves it to the front of the recency list. Splicing relinks the list node
// without invalidating iterators, so the one held by the source stays good. The pointer may be
// used only while the lock is held, since an eviction can remove the entry.
GrassTextureSourceCache::Source* GrassTextureSourceCache::Use(std::uint64_t hash) const {
    const auto found = sources_.find(hash);
    if (found == sources_.end()) {
        return nullptr;
    }
    recency_.splice(recency_.begin(), recency_, found->second.recency);
    return &found->second;
}

// Hashes the full image once and remembers the key. That works because the pixels of an entry are
// not replaced after it is inserted.
std::uint64_t GrassTextureSourceCache::ContentKeyOf(Source& source) const {
    if (!source.contentKeyKnown) {
        source.contentKey = ContentKey(source.width, source.height, *source.pixels);
        source.contentKeyKnown = true;
    }
    return source.contentKey;
}

void GrassTextureSourceCache::RecordAliasLocked(std::uint64_t contentKey, std::uint64_t sourceHash,
                                                std::uint64_t sequence) const {
    DecodedAlias& alias = aliases_[contentKey];
    // The newest observation wins whatever the order of arrival: after sequence 7, a late report
    // with 5 changes nothing, while an equal number replaces the hash.
    if (sequence >= alias.sequence) {
        alias.sourceHash = sourceHash;
        alias.sequence = sequence;
    }
}

// The sequence comes from the caller and `observations_` does not advance here; it is compared
// directly with the numbers ObserveDecoded hands out.
void GrassTextureSourceCache::RecordDecodedAlias(std::uint64_t contentKey, std::uint64_t sourceHash,
                                                 std::uint64_t sequence) const {
    std::lock_guard lock(mutex_);
    RecordAliasLocked(contentKey, sourceHash, sequence);
}

// Hashes the images of one size the first time that size is asked for, so images of other sizes
// cost no content hashing. Later calls return at once, and ObserveDecoded keeps the index current
// from then on.
void GrassTextureSourceCache::IndexSizeLocked(std::uint16_t width, std::uint16_t height) const {
    if (!indexedSizes_.insert(SizeKey(width, height)).second) {
        return;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> entries;  // (last observation, hash)
    for (const auto& [hash, source] : sources_) {
        if (source.width == width && source.height == height) {
            entries.emplace_back(source.lastObservation, hash);
        }
    }
    // Oldest first, so among images with equal content the one observed last ends up as the alias.
    std::sort(entries.begin(), entries.end());
    for (const auto& [sequence, hash] : entries) {
        RecordAliasLocked(ContentKeyOf(sources_.at(hash)), hash, sequence);
    }
}

// Walks from the least recently used end until the budget is met. The image `keep` is passed over,
// so one that exceeds the budget alone is still held. Only source pixels count toward the budget,
// not masks or other derived data.
void GrassTextureSourceCache::EvictLocked(std::uint64_t keep) {
    auto candidate = recency_.end();
    while (pixelBytes_ > pixelByteBudget_ && candidate != recency_.begin()) {
        --candidate;
        const std::uint64_t hash = *candidate;
        if (hash == keep) {
            continue;
        }
        const auto found = sources_.find(hash);
        pixelBytes_ -= found->second.pixels->size();
        sources_.erase(found);
        // The hash was copied before this erase. The iterator now points behind the removed
        // element, and the next decrement reaches the following candidate.
        candidate = recency_.erase(candidate);
        // Aliases to the evicted image go too, otherwise ResolveObservedHash could answer with a
        // hash that is no longer cached.
        std::erase_if(aliases_, [hash](const auto& alias) { return alias.second.sourceHash == hash; });
    }
}

void GrassTextureSourceCache::ObserveDecoded(std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                                             std::span<const std::uint8_t> rgba8) {
    // Hash 0 is refused, as is any buffer whose length does not match the size. An empty buffer
    // with a zero side passes, so later code has to cope with images without texels.
    if (hash == 0 || rgba8.size() != std::size_t{width} * height * 4) {
        return;
    }
    std::lock_guard lock(mutex_);
    Source* source = Use(hash);
    const bool existed = source != nullptr;
    if (!existed) {
        Source added;
        added.width = width;
        added.height = height;
        added.pixels = std::make_shared<const std::vector<std::uint8_t>>(rgba8.begin(), rgba8.end());
        // The list node is created before the source is stored, because the source carries the
        // iterator that Use and later moves rely on.
        recency_.push_front(hash);
        added.recency = recency_.begin();
        source = &sources_.emplace(hash, std::move(added)).first->second;
        pixelBytes_ += rgba8.size();
        ++generation_;
    }
    const std::uint64_t sequence = ++observations_;
    // Sizes are compared first: equal sizes guarantee equal byte counts, without which std::equal
    // could read past the cached pixels.
    const bool differs = existed && (source->width != width || source->height != height ||
                                     !std::equal(rgba8.begin(), rgba8.end(), source->pixels->begin()));
    if (differs) {
        // The first image stays cached under this hash. The new content is recorded as an alias
        // right away, whether or not its size is indexed, because its pixels are not kept for
        // later hashing.
        RecordAliasLocked(ContentKey(width, height, rgba8), hash, sequence);
    } else {
        source->lastObservation = sequence;
        // For a size not indexed yet, `lastObservation` is enough: IndexSizeLocked picks it up
        // when the size is first asked for.
        if (indexedSizes_.contains(SizeKey(width, height))) {
            RecordAliasLocked(ContentKeyOf(*source), hash, sequence);
        }
    }
    // Only an insertion adds pixel bytes, so only then can the budget be newly exceeded.
    if (!existed) {
        EvictLocked(hash);
    }
    // Also for a hash cached already: the export's own existence test keeps one file per name, and a file
    // removed meanwhile is written again.
    ::Wexor::Renderer::ExportTexturePreviewArtifact(hash, width, height, rgba8);
}

// Asking counts as a use and moves the image to the front of the recency list.
bool GrassTextureSourceCache::Contains(std::uint64_t hash) const {
    std::lock_guard lock(mutex_);
    return Use(hash) != nullptr;
}

// Returns the hash last observed with the same image content, or the given hash when no alias is
// known. The plain find on `sources_` leaves the recency order alone.
std::uint64_t GrassTextureSourceCache::ResolveObservedHash(std::uint64_t hash, std::uint16_t width,
                                                           std::uint16_t height) const {
    std::lock_guard lock(mutex_);
    IndexSizeLocked(width, height);
    // The renderer's texture hashes are those of the encoded texture, not of the decoded pixels: a cached
    // hash of this size is looked up by the content of its image.
    const auto found = sources_.find(hash);
    // Without a cached image of this size, the given hash is treated as a hash of the pixel bytes.
    // Combining it with the size yields the same form of key that ContentKey builds.
    const std::uint64_t key = found != sources_.end() && found->second.width == width && found->second.height == height
                                  ? ContentKeyOf(found->second)
                                  : GrassContentKeyOfHash(hash, width, height);
    const auto alias = aliases_.find(key);
    return alias == aliases_.end() ? hash : alias->second.sourceHash;
}

void GrassTextureSourceCache::Clear() {
    std::lock_guard lock(mutex_);
    sources_.clear();
    recency_.clear();
    pixelBytes_ = 0;
    aliases_.clear();
    indexedSizes_.clear();
    // Observation numbers can restart because the aliases that held older ones are gone. The
    // generation moves forward instead, so a remembered value no longer matches. Stored signatures
    // and their path are kept.
    observations_ = 0;
    ++generation_;
}

std::shared_ptr<const GrassScalarMask> GrassTextureSourceCache::AcquireMaskShared(std::uint64_t hash,
                                                                                  GrassSampleChannel channel) const {
    const auto index = static_cast<std::size_t>(channel);
    std::lock_guard lock(mutex_);
    Source* source = Use(hash);
    // The index is checked before it reaches the `masks` array, so an out-of-range channel yields
    // null like an unknown hash.
    if (source == nullptr || index >= kChannelCount) {
        return nullptr;
    }
    if (!source->masks[index]) {
        source->masks[index] = BuildMask(source->width, source->height, *source->pixels, channel);
    }
    // The caller shares ownership, so a mask stays usable after its image is evicted.
    return source->masks[index];
}

GrassScalarMask GrassTextureSourceCache::AcquireMask(std::uint64_t hash, GrassSampleChannel channel) const {
    const std::shared_ptr<const GrassScalarMask> mask = AcquireMaskShared(hash, channel);
    return mask ? *mask : GrassScalarMask{};
}

GrassTexturePreview GrassTextureSourceCache::AcquirePreview(std::uint64_t hash) const {
    std::lock_guard lock(mutex_);
    const Source* source = Use(hash);
    if (source == nullptr) {
        return {};
    }
    return {source->width, source->height, *source->pixels};
}

GrassTextureColorSource GrassTextureSourceCache::AcquireColorSource(std::uint64_t hash) const {
    std::lock_guard lock(mutex_);
    Source* source = Use(hash);
    // An image with a zero side has no cells to average and is answered like an unknown hash.
    if (source == nullptr || source->width == 0 || source->height == 0) {
        return {};
    }
    if (!source->colorGrid) {
        source->colorGrid = std::make_shared<const GrassTextureColorGrid>(
            BuildGrassTextureColorGrid(source->width, source->height, *source->pixels));
    }
    return GrassTextureColorSource(source->colorGrid);
}

std::optional<std::array<float, 3>> GrassTextureSourceCache::AcquireAverageColor(std::uint64_t hash) const {
    std::lock_guard lock(mutex_);
    Source* source = Use(hash);
    if (source == nullptr) {
        return std::nullopt;
    }
    // A separate flag is needed because an empty optional is itself a valid result, for an image
    // without texels.
    if (!source->averageKnown) {
        source->average = AverageColor(*source->pixels);
        source->averageKnown = true;
    }
    return source->average;
}

// Prefers the cached image, computing its signature once, and turns to the stored signatures only
// when the image is not cached.
std::shared_ptr<const GrassTextureSignature> GrassTextureSourceCache::Find(std::uint64_t hash, bool persist) {
    std::lock_guard lock(mutex_);
    Source* source = Use(hash);
    if (source == nullptr) {
        const auto stored = storedSignatures_.find(hash);
        return stored == storedSignatures_.end() ? nullptr : stored->second;
    }
    if (!source->signature) {
        source->signature = std::make_shared<const GrassTextureSignature>(
            ComputeGrassTextureSignature(source->width, source->height, *source->pixels));
    }
    // The emplace succeeds once per hash, so a signature loaded from the store or appended earlier
    // is not written twice. It must stay last in the condition: run without `persist`, it would
    // mark the hash as stored with nothing written.
    if (persist && !signatureStore_.empty() && storedSignatures_.emplace(hash, source->signature).second) {
        // A store that cannot be opened loses the record; the signature stays in memory for this run.
        std::ofstream out(signatureStore_, std::ios::binary | std::ios::app);
        if (out) {
            WriteGrassTextureSignature(out, hash, *source->signature);
        }
    }
    return source->signature;
}

std::uint64_t GrassTextureSourceCache::Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

void GrassTextureSourceCache::SetSignatureStore(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    signatureStore_ = path;
    storedSignatures_.clear();
    // The generation advances even for an empty path, since the set of stored signatures has
    // changed. An empty path also turns persisting off in Find.
    ++generation_;
    if (path.empty()) {
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return;
    }
    const GrassTextureSignatureRecords read = ReadGrassTextureSignatureRecords(in);
    // Closed before a possible rewrite, as some platforms refuse to replace a file that is still
    // open.
    in.close();
    for (const auto& [hash, signature] : read.records) {
        // If a hash occurs more than once in the store, its last record wins.
        storedSignatures_[hash] = std::make_shared<const GrassTextureSignature>(signature);
    }
    // Three whole records followed by half of a fourth become a file of three. Without this,
    // records appended behind the damage would never be reached by the reader.
    if (!read.endedCleanly) {
        RewriteStore(path, read.records);
    }
}

std::string GrassTextureSourceCache::SignatureStore() const {
    std::lock_guard lock(mutex_);
    return signatureStore_.string();
}

}  // namespace Frelk::Wexor
