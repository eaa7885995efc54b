#pragma once
// The decoded images of the textures grass rules may name, kept by texture hash, with what the grass
// code derives from them on first request: one-channel masks, a 4 × 4 colour grid, the alpha-weighted
// average colour, a preview copy and the similarity signature. The renderer hands in every image it
// decodes; placement workers, the twin rules and the settings panel read. An index maps an image's
// content back to the texture hash it was last observed under, and signatures are kept between runs in
// a store file.
//
// The pixels kept are bounded (1 GiB by default): when an image is added, the least recently used
// images go, each with the aliases that lead to it. Masks, grids and signatures handed out stay valid.
// Every member except Instance takes the cache's mutex for its whole duration; nothing throws.
#include <array>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "frelk/wexor/grass/textures/GrassTextureColorSource.h"
#include "frelk/wexor/grass/textures/GrassTextureSignature.h"
#include "frelk/wexor/grass/textures/GrassTextureSignatureSource.h"
#include "frelk/wexor/settings/records/GrassTextureSelector.h"

namespace Frelk::Wexor {

// One channel of a texture, one byte per texel, row by row.
struct GrassScalarMask {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    GrassSampleChannel channel = GrassSampleChannel::Luminance;
    std::vector<std::uint8_t> values;
};

// A copy of a texture's RGBA8 pixels for display.
struct GrassTexturePreview {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> rgba;
};

class GrassTextureSourceCache final : public GrassTextureSignatureSource {
public:
    static constexpr std::uint64_t kDefaultPixelByteBudget = std::uint64_t{1} << 30;

    // Where an image's content was last observed.
    struct DecodedAlias {
        std::uint64_t sourceHash = 0;
        std::uint64_t sequence = 0;
    };

    explicit GrassTextureSourceCache(std::uint64_t pixelByteBudget = kDefaultPixelByteBudget);
    static GrassTextureSourceCache& Instance();

    // Records a decoded RGBA8 image. A hash of 0 or a byte count other than width × height × 4 is
    // ignored; a hash already known keeps its first image, and a different image under it is only
    // indexed as an alias of that hash. Every image it accepts also goes to the texture preview export,
    // under the cache's lock.
    void ObserveDecoded(std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                        std::span<const std::uint8_t> rgba8);
    // Points the content key at the hash unless the alias holds a newer observation.
    void RecordDecodedAlias(std::uint64_t contentKey, std::uint64_t sourceHash, std::uint64_t sequence) const;
    bool Contains(std::uint64_t hash) const;
    // The texture hash under which an image of that size was last observed: for a cached hash of that
    // size, the hash last seen with its pixels; otherwise `hash` is read as the FNV-1a-64 of the pixel
    // bytes. Unknown content answers `hash` itself.
    std::uint64_t ResolveObservedHash(std::uint64_t hash, std::uint16_t width, std::uint16_t height) const;
    // Drops every image, alias and indexed size; the signature store stays.
    void Clear();

    // The texture's channel as a mask, built once per texture and channel; empty for an unknown hash
    // or a channel outside the enumeration.
    std::shared_ptr<const GrassScalarMask> AcquireMaskShared(std::uint64_t hash, GrassSampleChannel channel) const;
    // A copy of the mask above; 0 × 0 without values when there is none.
    GrassScalarMask AcquireMask(std::uint64_t hash, GrassSampleChannel channel) const;
    // A copy of the texture's pixels; 0 × 0 without bytes for an unknown hash.
    GrassTexturePreview AcquirePreview(std::uint64_t hash) const;
    // The 4 × 4 colour grid, built once; empty for an unknown hash or an image without texels.
    GrassTextureColorSource AcquireColorSource(std::uint64_t hash) const;
    // The alpha-weighted average RGB in 0..1 (the plain average when every texel is transparent),
    // computed once; none for an unknown hash.
    std::optional<std::array<float, 3>> AcquireAverageColor(std::uint64_t hash) const;

    // The signature of a cached texture, computed once; for a texture not cached, the one the store
    // holds, if any. With `persist` a signature new to the store is appended to its file.
    std::shared_ptr<const GrassTextureSignature> Find(std::uint64_t hash, bool persist) override;
    // Grows whenever an image is added, the cache is cleared or the store changes.
    std::uint64_t Generation() const override;

    // Sets the signature store file and loads it; an empty path means no store. A file whose reading
    // stopped at a damaged or cut-short record is rewritten with the records read, so that later
    // appends can be read back.
    void SetSignatureStore(const std::filesystem::path& path);
    std::string SignatureStore() const;

private:
    struct Source {
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::shared_ptr<const std::vector<std::uint8_t>> pixels;
        std::array<std::shared_ptr<const GrassScalarMask>, 5> masks;
        bool averageKnown = false;
        std::optional<std::array<float, 3>> average;
        std::shared_ptr<const GrassTextureColorGrid> colorGrid;
        bool contentKeyKnown = false;
        std::uint64_t contentKey = 0;
        std::shared_ptr<const GrassTextureSignature> signature;
        std::uint64_t lastObservation = 0;
        std::list<std::uint64_t>::iterator recency;  // its place in recency_
    };

    // The entry of a hash, marked as used most recently; null for an unknown hash.
    Source* Use(std::uint64_t hash) const;
    std::uint64_t ContentKeyOf(Source& source) const;
    void RecordAliasLocked(std::uint64_t contentKey, std::uint64_t sourceHash, std::uint64_t sequence) const;
    void IndexSizeLocked(std::uint16_t width, std::uint16_t height) const;
    // Drops least recently used entries other than `keep` until the pixels fit the budget.
    void EvictLocked(std::uint64_t keep);

    const std::uint64_t pixelByteBudget_;
    mutable std::mutex mutex_;
    // Mutable: derived data, aliases and recency change under const readers.
    mutable std::unordered_map<std::uint64_t, Source> sources_;
    mutable std::list<std::uint64_t> recency_;  // most recently used first
    std::uint64_t pixelBytes_ = 0;
    mutable std::unordered_map<std::uint64_t, DecodedAlias> aliases_;
    mutable std::unordered_set<std::uint32_t> indexedSizes_;
    std::uint64_t observations_ = 0;
    std::uint64_t generation_ = 0;
    std::filesystem::path signatureStore_;
    std::unordered_map<std::uint64_t, std::shared_ptr<const GrassTextureSignature>> storedSignatures_;
};

}  // namespace Frelk::Wexor
