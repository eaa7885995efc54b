// The grass texture source cache: decoded images by hash, their masks, average colour and preview.

#include "frelk/wexor/grass/GrassTextureSourceCache.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Frelk::Wexor {

namespace {

// The bound that AcquireMaskShared applies to a channel before using it as an index into a
// source's masks.
constexpr std::size_t kChannelCount = 5;

// Pure green at 255 gives 182.376 and rounds to 182. The clamp keeps the value within a byte
// before the cast.
std::uint8_t Luminance(const std::uint8_t* texel) {
    const double luma = 0.2126 * texel[0] + 0.7152 * texel[1] + 0.0722 * texel[2];
    return static_cast<std::uint8_t>(std::clamp(std::round(luma), 0.0, 255.0));
}

// For channels other than Luminance the enum value is the byte offset within a four-byte texel, so
// the order of the enum matters. The pixels must hold width x height x 4 bytes, which
// ObserveDecoded checks before storing them.
std::shared_ptr<const GrassScalarMask> BuildMask(std::uint16_t width, std::uint16_t height,
                                                 const std::vector<std::uint8_t>& pixels, GrassSampleChannel channel) {
    auto mask = std::make_shared<GrassScalarMask>();
    mask->width = width;
    mask->height = height;
    mask->channel = channel;
    const std::size_t texels = std::size_t{width} * height;
    mask->values.resize(texels);
    const auto byte = static_cast<std::size_t>(channel);
    for (std::size_t i = 0; i < texels; ++i) {
        const std::uint8_t* texel = pixels.data() + i * 4;
        mask->values[i] = channel == GrassSampleChannel::Luminance ? Luminance(texel) : texel[byte];
    }
    return mask;
}

// FNV-1a over the raw bytes, from the same seed value as kGrassGeometrySeed. Changing the seed or
// the prime changes the pixelHash in every signature.
std::uint64_t PixelHash(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0x14650fb0739d0383ull;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3ull;
    }
    return hash;
}

// Puts the width in the upper half, so 256 x 128 becomes 0x01000080 and differs from 128 x 256.
std::uint32_t PackedSize(std::uint16_t width, std::uint16_t height) {
    return (std::uint32_t{width} << 16) | height;
}

// Weights each texel by its alpha, so the colour hidden in transparent texels does not tint the
// result. One opaque texel with red 255 and one transparent black texel give red 1.0, where a
// plain mean gives 0.5. An empty image has no average.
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
        // The smallest non-zero alpha adds 1/255, far above the limit, so only a fully transparent
        // image falls back to the plain mean. This also avoids dividing by 0.
        const double mean = alphaSum > 1e-9 ? weighted[c] / alphaSum : plain[c] / static_cast<double>(texels);
        rgb[c] = static_cast<float>(mean / 255.0);
    }
    return rgb;
}

}  // namespace

GrassTextureSourceCache& GrassTextureSourceCache::Instance() {
    static GrassTextureSourceCache cache;
    return cache;
}

void GrassTextureSourceCache::ObserveDecoded(std::uint64_t hash, std::uint16_t width, std::uint16_t height,
                                             std::span<const std::uint8_t> rgba8) {
    // Hash 0 and byte counts that do not fit the size are ignored, which lets the later pixel
    // loops run without bounds checks.
    if (hash == 0 || rgba8.size() != std::size_t{width} * height * 4) {
        return;
    }
    // Hashing reads every byte, so it is done before the lock to keep other callers from waiting.
    const std::uint64_t pixelHash = PixelHash(rgba8);
    std::lock_guard lock(mutex_);
    // Recorded even for a known source, so the latest hash seen for these pixels and this size
    // wins. ResolveObservedHash reads it back.
    observed_[ContentKey{pixelHash, PackedSize(width, height)}] = hash;
    // The first image stored under a hash stays until Clear. Repeats leave the generation alone,
    // so work keyed on it remains valid.
    if (sources_.contains(hash)) {
        return;
    }
    Source source;
    source.width = width;
    source.height = height;
    source.pixels = std::make_shared<const std::vector<std::uint8_t>>(rgba8.begin(), rgba8.end());
    source.pixelHash = pixelHash;
    sources_.emplace(hash, std::move(source));
    ++generation_;
}

bool GrassTextureSourceCache::Contains(std::uint64_t hash) const {
    std::lock_guard lock(mutex_);
    return sources_.contains(hash);
}

// Builds the signature from the stored source on the first request and returns a copy; a hash
// without a source gives nothing.
std::optional<GrassTextureSignature> GrassTextureSourceCache::Find(std::uint64_t hash, bool persist) {
    std::lock_guard lock(mutex_);
    auto known = signatures_.find(hash);
    if (known == signatures_.end()) {
        const auto found = sources_.find(hash);
        if (found == sources_.end()) {
            return std::nullopt;
        }
        const Source& source = found->second;
        known =
            signatures_.emplace(hash, GrassTextureSignature{hash, source.width, source.height, source.pixelHash}).first;
    }
    // The flag is sticky: once a caller has asked for persistence, later calls with false do not
    // remove it.
    known->second.persisted = known->second.persisted || persist;
    return known->second;
}

// Translates a hash into the one most recently observed with the same pixels and size. If an image
// arrives as 5 and then again as 9, asking for 5 gives 9. An unknown hash or a different size
// returns the input unchanged.
std::uint64_t GrassTextureSourceCache::ResolveObservedHash(std::uint64_t hash, std::uint16_t width,
                                                           std::uint16_t height) const {
    std::lock_guard lock(mutex_);
    const auto found = sources_.find(hash);
    if (found == sources_.end() || found->second.width != width || found->second.height != height) {
        return hash;
    }
    const auto observed = observed_.find(ContentKey{found->second.pixelHash, PackedSize(width, height)});
    return observed == observed_.end() ? hash : observed->second;
}

// Raises the generation so that keys built on it no longer match. The signature store path is
// kept, and masks already handed out live on through their shared pointers.
void GrassTextureSourceCache::Clear() {
    std::lock_guard lock(mutex_);
    sources_.clear();
    signatures_.clear();
    observed_.clear();
    ++generation_;
}

// Builds the mask on the first request and keeps it with its source. The build runs under the
// lock, so two callers cannot make the same mask twice, but others wait meanwhile. Returns null
// for an unknown hash or a channel out of range.
std::shared_ptr<const GrassScalarMask> GrassTextureSourceCache::AcquireMaskShared(std::uint64_t hash,
                                                                                  GrassSampleChannel channel) const {
    const auto index = static_cast<std::size_t>(channel);
    std::lock_guard lock(mutex_);
    const auto found = sources_.find(hash);
    if (found == sources_.end() || index >= kChannelCount) {
        return nullptr;
    }
    Source& source = found->second;
    if (!source.masks[index]) {
        source.masks[index] = BuildMask(source.width, source.height, *source.pixels, channel);
    }
    return source.masks[index];
}

// Returns a full copy, or a default mask when there is none; AcquireMaskShared avoids the copy. It
// takes the lock itself, so this method must not hold it.
GrassScalarMask GrassTextureSourceCache::AcquireMask(std::uint64_t hash, GrassSampleChannel channel) const {
    const std::shared_ptr<const GrassScalarMask> mask = AcquireMaskShared(hash, channel);
    return mask ? *mask : GrassScalarMask{};
}

// Copies all pixels while holding the lock; an unknown hash gives an empty preview.
GrassTexturePreview GrassTextureSourceCache::AcquirePreview(std::uint64_t hash) const {
    std::lock_guard lock(mutex_);
    const auto found = sources_.find(hash);
    if (found == sources_.end()) {
        return {};
    }
    return {found->second.width, found->second.height, *found->second.pixels};
}

std::optional<std::array<float, 3>> GrassTextureSourceCache::AcquireAverageColor(std::uint64_t hash) const {
    std::lock_guard lock(mutex_);
    const auto found = sources_.find(hash);
    if (found == sources_.end()) {
        return std::nullopt;
    }
    Source& source = found->second;
    // A separate flag is needed because an empty average is a valid result for an image without
    // texels and would otherwise be computed on every call.
    if (!source.averageKnown) {
        source.average = AverageColor(*source.pixels);
        source.averageKnown = true;
    }
    return source.average;
}

void GrassTextureSourceCache::SetSignatureStore(std::string path) {
    std::lock_guard lock(mutex_);
    signatureStore_ = std::move(path);
    // The generation rises even if the path is the same as before.
    ++generation_;
}

std::string GrassTextureSourceCache::SignatureStore() const {
    std::lock_guard lock(mutex_);
    return signatureStore_;
}

std::uint64_t GrassTextureSourceCache::Generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

}  // namespace Frelk::Wexor
