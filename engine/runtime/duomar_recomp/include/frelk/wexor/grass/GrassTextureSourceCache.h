#pragma once
// The decoded images of the textures grass rules may name, kept by texture hash, with what the grass
// code derives from them: one-channel masks, the alpha-weighted average colour and a preview copy. The
// renderer hands in every image it decodes; the settings panel reads copies. This is the cache's least
// form: the first image seen for a hash stays, identical images under other hashes are indexed as
// aliases, a texture's signature is its size and pixel content hash, and the signature store is only
// remembered (persisted signatures are marked, not yet written).
//
// Every member except Instance takes the cache's mutex for its whole duration.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "frelk/wexor/settings/records/GrassTextureSelector.h"

namespace Frelk::Wexor {

// What identifies a texture's look independently of its hash.
struct GrassTextureSignature {
    std::uint64_t hash = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint64_t pixelHash = 0;  // FNV-1a-64 of the RGBA8 pixels
    bool persisted = false;

    bool operator==(const GrassTextureSignature&) const = default;
};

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

class GrassTextureSourceCache {
public:
    static GrassTextureSourceCache& Instance();

    // Records a decoded RGBA8 image. A hash of 0 or a byte count other than width × height × 4 is
    // ignored; a hash already known keeps its first image, and a different image under it is only
    // indexed as an alias of that hash.
    void ObserveDecoded(std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                        std::span<const std::uint8_t> rgba8);
    bool Contains(std::uint64_t hash) const;
    // The signature of a cached texture, computed once; none for a hash without an image. With `persist`
    // the signature is marked for the signature store.
    std::optional<GrassTextureSignature> Find(std::uint64_t hash, bool persist);
    // The hash last observed with the same pixels at that size as the texture `hash`; `hash` itself when
    // no image is cached for it at that size.
    std::uint64_t ResolveObservedHash(std::uint64_t hash, std::uint16_t width, std::uint16_t height) const;
    // Drops every image and everything derived from it.
    void Clear();

    // The texture's channel as a mask, built once per texture and channel; empty for an unknown hash
    // or a channel outside the enumeration.
    std::shared_ptr<const GrassScalarMask> AcquireMaskShared(std::uint64_t hash, GrassSampleChannel channel) const;
    // A copy of the mask above; 0 × 0 without values when there is none.
    GrassScalarMask AcquireMask(std::uint64_t hash, GrassSampleChannel channel) const;
    // A copy of the texture's pixels; 0 × 0 without bytes for an unknown hash.
    GrassTexturePreview AcquirePreview(std::uint64_t hash) const;
    // The alpha-weighted average RGB in 0..1 (the plain average when every texel is transparent),
    // computed once; none for an unknown hash.
    std::optional<std::array<float, 3>> AcquireAverageColor(std::uint64_t hash) const;

    // Where texture signatures are stored between runs.
    void SetSignatureStore(std::string path);
    std::string SignatureStore() const;
    // Grows whenever an image is added, the cache is cleared or the store changes.
    std::uint64_t Generation() const;

private:
    struct Source {
        std::uint16_t width = 0;
        std::uint16_t height = 0;
        std::shared_ptr<const std::vector<std::uint8_t>> pixels;
        std::uint64_t pixelHash = 0;
        std::array<std::shared_ptr<const GrassScalarMask>, 5> masks;
        bool averageKnown = false;
        std::optional<std::array<float, 3>> average;
    };

    struct ContentKey {
        std::uint64_t pixelHash = 0;
        std::uint32_t size = 0;  // width << 16 | height
        bool operator==(const ContentKey&) const = default;
    };
    struct ContentKeyHash {
        std::size_t operator()(const ContentKey& key) const { return key.pixelHash ^ (std::uint64_t{key.size} << 17); }
    };

    mutable std::mutex mutex_;
    // Mutable: masks and the average colour are built on first request by const readers.
    mutable std::unordered_map<std::uint64_t, Source> sources_;
    std::unordered_map<std::uint64_t, GrassTextureSignature> signatures_;
    std::unordered_map<ContentKey, std::uint64_t, ContentKeyHash> observed_;
    std::string signatureStore_;
    std::uint64_t generation_ = 0;
};

}  // namespace Frelk::Wexor
