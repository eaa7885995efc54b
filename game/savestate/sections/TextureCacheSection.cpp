// The texture cache section: its entry check with the two key spaces and the running total, and the
// entry's 35 keys in both directions.

#include "game/savestate/sections/TextureCacheSection.h"

#include <algorithm>
#include <set>
#include <tuple>

#include <nlohmann/json.hpp>

#include "frelk/interfaces/PicaStateSnapshotChecks.h"
#include "frelk/interfaces/PicaStateSnapshotKeys.h"
#include "game/savestate/sections/SectionFields.h"

namespace WexorNativeGame {

namespace {

using Frelk::RendererDuomar::PicaRawCopySpan;
using nlohmann::json;
using Entry = Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot;
namespace Keys = Frelk::RendererDuomar::PicaTextureCacheEntryKeys;
namespace SpanKeys = Frelk::RendererDuomar::PicaRawCopySpanKeys;
namespace SectionKeys = Frelk::RendererDuomar::PicaStateSnapshotSectionKeys;
using namespace savestate_sections;

// Keeps the shift in PicaDecodedMipChainBytes defined: its last level shifts a 32-bit extent by
// levels - 1, so by 31 at most, while a shift by 32 would be undefined.
constexpr std::uint32_t kMaxMipLevels = 32;
// Bounds the span list of one entry on load before memory is reserved for it.
constexpr std::size_t kMaxCopySpans = 4096;
// The one nativeType with which EntrySound accepts an image of format 1.
constexpr std::uint8_t kShadowTextureType = 2;
// One past the last 32-bit address, held in 64 bits. A copy source may end exactly here.
constexpr std::uint64_t kGuestAddressSpace = std::uint64_t{1} << 32;

using CopyKey = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
using PlainKey = std::tuple<std::uint64_t, std::uint64_t, std::uint32_t, std::uint16_t, std::uint16_t, std::uint8_t,
                            std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                            std::int16_t, std::uint8_t, std::uint8_t, bool>;

// Identity of an entry without a copy producer. Image extent, level count and pixels are not part
// of it, so two entries that differ only in those count as duplicates and the second is refused.
PlainKey PlainKeyOf(const Entry& e) {
    return {
        e.contentHash, e.replacementGeneration, e.physicalAddress, e.sourceWidth,      e.sourceHeight, e.nativeFormat,
        e.nativeType,  e.nativeWrapS,           e.nativeWrapT,     e.minLinear,        e.magLinear,    e.mipLinear,
        e.lodBiasRaw,  e.minMipLevel,           e.maxMipLevel,     e.customReplacement};
}

// What the entries checked so far hold.
struct EntryLedger {
    // Pixel bytes of the accepted entries. CheckEntry stores only totals that passed the limit, so
    // this never exceeds kMaxSavestateTextureCacheBytes.
    std::uint64_t total_bytes = 0;
    std::set<CopyKey> copy_keys;
    std::set<PlainKey> plain_keys;
};

// Steps 1 to 5 of the entry check: the entry on its own.
bool EntrySound(const Entry& e) {
    // The image itself always needs an extent and at least one level. The source extent may be
    // zero when there is a copy producer, because ValidCopyProducer then checks the producer's own
    // source size.
    const bool extent = e.imageWidth != 0 && e.imageHeight != 0 && e.mipLevels != 0 &&
                        (e.hasCopyProducer || (e.sourceWidth != 0 && e.sourceHeight != 0));
    if (!extent) {
        return false;
    }
    // mipLevels is only known to be non-zero here. A count above 32 or a sum beyond 64 bits gives
    // no value and refuses the entry.
    const std::optional<std::uint64_t> chain = PicaDecodedMipChainBytes(e.imageWidth, e.imageHeight, e.mipLevels);
    if (!chain.has_value()) {
        return false;
    }
    // Format 0 has no further conditions here. Format 1 is accepted only for a single-level image
    // of the shadow type that is not a custom replacement.
    const bool format = e.imageFormat == 0 || (e.imageFormat == 1 && e.nativeType == kShadowTextureType &&
                                               e.mipLevels == 1 && !e.customReplacement);
    // The pixels must fill the chain exactly, for both formats at 4 bytes per texel. An 8x4 image
    // with 2 levels needs 128 + 32 = 160 bytes; 159 or 161 are refused.
    return format && *chain == e.pixelBytes.size() && ValidCopyProducer(e);
}

// The whole entry check; the running total, this entry included, goes to `total_with_entry` either way.
bool CheckEntry(const Entry& e, EntryLedger& ledger, std::uint64_t* total_with_entry) {
    *total_with_entry = ledger.total_bytes + e.pixelBytes.size();
    // The total was stored before this test so that a refused entry can still be reported with it.
    // A total of exactly 512 MiB passes.
    if (!EntrySound(e) || *total_with_entry > kMaxSavestateTextureCacheBytes) {
        return false;
    }
    // Inserting both tests for a duplicate and records the key: `second` is false when the key was
    // already there. It comes last, so an entry refused by the tests above leaves no key behind.
    // The two sets are separate, so a copy-producer entry never collides with a plain one.
    const bool added = e.hasCopyProducer ? ledger.copy_keys
                                               .emplace(e.copyProducerNamespace, e.copyProducerCompletionId,
                                                        e.copyProducerAfterDrawSubmissionId)
                                               .second
                                         : ledger.plain_keys.insert(PlainKeyOf(e)).second;
    // Only an accepted entry moves the running total; a duplicate leaves the ledger as it was.
    if (added) {
        ledger.total_bytes = *total_with_entry;
    }
    return added;
}

// `total_bytes` includes the refused entry, while `plain_entries` counts only the accepted entries
// without a copy producer. std::to_string takes the 8-bit level count as an integer, so it prints
// as a number and not as a character.
std::string InvalidEntryMessage(const Entry& e, std::uint64_t total_bytes, std::size_t plain_entries) {
    return "savestate native PICA cached texture is invalid: address=" + std::to_string(e.physicalAddress) +
           " source=" + std::to_string(e.sourceWidth) + "x" + std::to_string(e.sourceHeight) +
           " image=" + std::to_string(e.imageWidth) + "x" + std::to_string(e.imageHeight) +
           " mips=" + std::to_string(e.mipLevels) + " bytes=" + std::to_string(e.pixelBytes.size()) +
           " total_bytes=" + std::to_string(total_bytes) + " entries=" + std::to_string(plain_entries);
}

// Writes all members whether or not the entry has a copy producer. Without one, the load stops at
// the false flag and does not read the producer members.
json EncodeEntry(const Entry& e) {
    // Starting from an array makes an entry without spans write an empty list instead of null.
    json spans = json::array();
    for (const PicaRawCopySpan& span : e.copyProducerSpans) {
        // The JSON library turns a list of pairs that each begin with a string into an object, so
        // each span becomes an object with three members.
        spans.push_back({{SpanKeys::kSourceAddress, span.sourceAddress},
                         {SpanKeys::kDestinationAddress, span.destinationAddress},
                         {SpanKeys::kByteCount, span.byteCount}});
    }
    // The three linear filter members are bytes in the entry but are written as booleans, because
    // DecodeEntry reads them with strict boolean reads that refuse a number. The pixels are
    // written as a binary value for the same reason: the load refuses a list of numbers.
    return {
        {Keys::kContentHash, e.contentHash},
        {Keys::kReplacementGeneration, e.replacementGeneration},
        {Keys::kPhysicalAddress, e.physicalAddress},
        {Keys::kSourceWidth, e.sourceWidth},
        {Keys::kSourceHeight, e.sourceHeight},
        {Keys::kNativeFormat, e.nativeFormat},
        {Keys::kNativeType, e.nativeType},
        {Keys::kNativeWrapS, e.nativeWrapS},
        {Keys::kNativeWrapT, e.nativeWrapT},
        {Keys::kMinLinear, e.minLinear != 0},
        {Keys::kMagLinear, e.magLinear != 0},
        {Keys::kMipLinear, e.mipLinear != 0},
        {Keys::kLodBiasRaw, e.lodBiasRaw},
        {Keys::kMinMipLevel, e.minMipLevel},
        {Keys::kMaxMipLevel, e.maxMipLevel},
        {Keys::kCustomReplacement, e.customReplacement},
        {Keys::kImageWidth, e.imageWidth},
        {Keys::kImageHeight, e.imageHeight},
        {Keys::kMipLevels, e.mipLevels},
        {Keys::kImageFormat, e.imageFormat},
        {Keys::kCustomReplacementHash, e.customReplacementHash},
        {Keys::kCustomReplacementPending, e.customReplacementPending},
        {Keys::kCustomReplacementReady, e.customReplacementReady},
        {Keys::kHasCopyProducer, e.hasCopyProducer},
        {Keys::kCopyProducerNamespace, e.copyProducerNamespace},
        {Keys::kCopyProducerCompletionId, e.copyProducerCompletionId},
        {Keys::kCopyProducerAfterDrawSubmissionId, e.copyProducerAfterDrawSubmissionId},
        {Keys::kCopyProducerSourcePhysicalAddress, e.copyProducerSourcePhysicalAddress},
        {Keys::kCopyProducerSourceWidth, e.copyProducerSourceWidth},
        {Keys::kCopyProducerSourceHeight, e.copyProducerSourceHeight},
        {Keys::kCopyProducerSourceNativeFormat, e.copyProducerSourceNativeFormat},
        {Keys::kCopyProducerSpans, std::move(spans)},
        {Keys::kCopyProducerColorEncoding, e.copyProducerColorEncoding},
        {Keys::kCopyProducerSceneEffectsResolved, e.copyProducerSceneEffectsResolved},
        {Keys::kPixelBytes, json::binary(e.pixelBytes)},
    };
}

// The copy producer members of an entry that has one; false with the load's message for its spans.
bool DecodeCopyProducer(const json& o, Entry& e, std::string* error) {
    // These members are required only for an entry whose flag is set. A missing one throws, and
    // the partly filled entry is dropped with the caller's local list.
    e.copyProducerNamespace = RequiredUnsigned<std::uint64_t>(o, Keys::kCopyProducerNamespace);
    e.copyProducerCompletionId = RequiredUnsigned<std::uint64_t>(o, Keys::kCopyProducerCompletionId);
    e.copyProducerAfterDrawSubmissionId = RequiredUnsigned<std::uint64_t>(o, Keys::kCopyProducerAfterDrawSubmissionId);
    e.copyProducerSourcePhysicalAddress = RequiredUnsigned<std::uint32_t>(o, Keys::kCopyProducerSourcePhysicalAddress);
    e.copyProducerSourceWidth = RequiredUnsigned<std::uint32_t>(o, Keys::kCopyProducerSourceWidth);
    e.copyProducerSourceHeight = RequiredUnsigned<std::uint32_t>(o, Keys::kCopyProducerSourceHeight);
    e.copyProducerSourceNativeFormat = RequiredUnsigned<std::uint8_t>(o, Keys::kCopyProducerSourceNativeFormat);
    // A missing member and one that is not a list both give null here, so both end in the message
    // below and not in an exception.
    const json* spans = FindArray(o, Keys::kCopyProducerSpans);
    // The size is checked before the reserve, so the document cannot ask for more than 4096 spans
    // of memory.
    if (spans == nullptr || spans->empty() || spans->size() > kMaxCopySpans) {
        return Refuse(error, "savestate native PICA copy producer spans are invalid");
    }
    e.copyProducerSpans.reserve(spans->size());
    for (const json& span : *spans) {
        PicaRawCopySpan copy;
        copy.sourceAddress = RequiredUnsigned<std::uint32_t>(span, SpanKeys::kSourceAddress);
        copy.destinationAddress = RequiredUnsigned<std::uint32_t>(span, SpanKeys::kDestinationAddress);
        copy.byteCount = RequiredUnsigned<std::uint32_t>(span, SpanKeys::kByteCount);
        // Only an empty span is refused here. How the spans lie in the source and follow each
        // other is checked later through ValidCopyProducer, once the whole entry is read.
        if (copy.byteCount == 0) {
            return Refuse(error, "savestate native PICA copy producer span is invalid");
        }
        e.copyProducerSpans.push_back(copy);
    }
    // Read at its full 8-bit width; its permitted values are left to the entry check.
    e.copyProducerColorEncoding = RequiredUnsigned<std::uint8_t>(o, Keys::kCopyProducerColorEncoding);
    e.copyProducerSceneEffectsResolved = RequiredBool(o, Keys::kCopyProducerSceneEffectsResolved);
    return true;
}

// One entry in table order; false with the load's message for its spans or its pixels.
bool DecodeEntry(const json& o, Entry& e, std::string* error) {
    // The reads run in a fixed order, and the first bad member decides which error is reported.
    // Each value is checked against the width of its own field: a source width of 70000 is refused
    // because that field has 16 bits, while an image width of 70000 passes this step.
    e.contentHash = RequiredUnsigned<std::uint64_t>(o, Keys::kContentHash);
    e.replacementGeneration = RequiredUnsigned<std::uint64_t>(o, Keys::kReplacementGeneration);
    e.physicalAddress = RequiredUnsigned<std::uint32_t>(o, Keys::kPhysicalAddress);
    e.sourceWidth = RequiredUnsigned<std::uint16_t>(o, Keys::kSourceWidth);
    e.sourceHeight = RequiredUnsigned<std::uint16_t>(o, Keys::kSourceHeight);
    e.nativeFormat = RequiredUnsigned<std::uint8_t>(o, Keys::kNativeFormat);
    e.nativeType = RequiredUnsigned<std::uint8_t>(o, Keys::kNativeType);
    e.nativeWrapS = RequiredUnsigned<std::uint8_t>(o, Keys::kNativeWrapS);
    e.nativeWrapT = RequiredUnsigned<std::uint8_t>(o, Keys::kNativeWrapT);
    // Turns the boolean back into the byte that the entry holds, so a loaded key contains only 0
    // or 1 here.
    e.minLinear = RequiredBool(o, Keys::kMinLinear) ? 1 : 0;
    e.magLinear = RequiredBool(o, Keys::kMagLinear) ? 1 : 0;
    // This member and the next three may be absent; the entry then gets no linear mip filter, no
    // bias and level limits of 0.
    e.mipLinear = OptionalBool(o, Keys::kMipLinear, false) ? 1 : 0;
    e.lodBiasRaw = OptionalSigned16(o, Keys::kLodBiasRaw, 0);
    e.minMipLevel = OptionalUnsigned<std::uint8_t>(o, Keys::kMinMipLevel, 0);
    e.maxMipLevel = OptionalUnsigned<std::uint8_t>(o, Keys::kMaxMipLevel, 0);
    e.customReplacement = RequiredBool(o, Keys::kCustomReplacement);
    e.imageWidth = RequiredUnsigned<std::uint32_t>(o, Keys::kImageWidth);
    e.imageHeight = RequiredUnsigned<std::uint32_t>(o, Keys::kImageHeight);
    // The default has to be 1 and not 0, since EntrySound refuses an entry without levels.
    e.mipLevels = OptionalUnsigned<std::uint8_t>(o, Keys::kMipLevels, 1);
    e.imageFormat = RequiredUnsigned<std::uint8_t>(o, Keys::kImageFormat);
    e.customReplacementHash = RequiredUnsigned<std::uint64_t>(o, Keys::kCustomReplacementHash);
    e.customReplacementPending = RequiredBool(o, Keys::kCustomReplacementPending);
    e.customReplacementReady = RequiredBool(o, Keys::kCustomReplacementReady);
    // An absent flag means a plain entry, which is then checked against the plain keys.
    e.hasCopyProducer = OptionalBool(o, Keys::kHasCopyProducer, false);
    // Producer members in an entry whose flag is false are ignored, even if they are malformed.
    if (e.hasCopyProducer && !DecodeCopyProducer(o, e, error)) {
        return false;
    }
    // A missing member throws, while one of another type is refused with a message.
    const json& pixels = o.at(Keys::kPixelBytes);
    if (!pixels.is_binary()) {
        return Refuse(error, "savestate native PICA texture payload is invalid");
    }
    // Copies the bytes out of the constant document. Their count is not compared with the extent
    // here; EntrySound does that afterwards.
    e.pixelBytes = pixels.get_binary();
    return true;
}

}  // namespace

// For 8x2 with 3 levels the sizes are 8x2, 4x1 and 2x1, which gives 64 + 16 + 8 = 88 bytes.
std::optional<std::uint64_t> PicaDecodedMipChainBytes(std::uint32_t width, std::uint32_t height, std::uint32_t levels) {
    // Zero extents must be refused before the loop, because the clamp to 1 would turn them into a
    // valid size.
    if (width == 0 || height == 0 || levels == 0 || levels > kMaxMipLevels) {
        return std::nullopt;
    }
    std::uint64_t total = 0;
    for (std::uint32_t level = 0; level < levels; ++level) {
        std::uint64_t bytes = 0;
        // The clamp keeps the shorter side at 1 after its shift reaches 0. Both the product and
        // the running sum are checked, so a wrapped total can never match a small pixel buffer.
        if (!PixelBytes(std::max<std::uint32_t>(1, width >> level), std::max<std::uint32_t>(1, height >> level), 4,
                        &bytes) ||
            __builtin_add_overflow(total, bytes, &total)) {
            return std::nullopt;
        }
    }
    return total;
}

bool ValidCopyProducer(const Entry& entry) {
    if (!entry.hasCopyProducer) {
        return true;
    }
    // The shared producer check must come before the address arithmetic below, which relies on its
    // limits for the source size.
    if (entry.mipLevels != 1 || entry.imageFormat != 0 ||
        !Frelk::RendererDuomar::CheckPicaTextureCopyProducer(entry, nullptr)) {
        return false;
    }
    // The source (at most 65535 x 65535 pixels of 4 bytes, so no overflow) must end inside the address space.
    const std::uint64_t bytes_per_pixel = entry.copyProducerSourceNativeFormat == 0   ? 4
                                          : entry.copyProducerSourceNativeFormat == 1 ? 3
                                                                                      : 2;
    // Widening the first operand makes the whole sum 64-bit. A 2x2 source of format 0 at
    // 0xFFFFFFF0 takes 16 bytes and ends exactly at 2^32, which passes; a 3x2 source there takes
    // 24 bytes and is refused.
    const std::uint64_t source_end =
        std::uint64_t{entry.copyProducerSourcePhysicalAddress} +
        std::uint64_t{entry.copyProducerSourceWidth} * entry.copyProducerSourceHeight * bytes_per_pixel;
    return source_end <= kGuestAddressSpace;
}

// Checks and encodes entry by entry into a local list. `section` is assigned only after the last
// entry passed, so a refused save leaves it untouched. Entries are written even when `available`
// is false.
bool EncodeTextureCacheSection(bool available, const std::vector<Entry>& entries, json* section, std::string* error) {
    if (entries.size() > kMaxSavestateTextureCacheEntries) {
        return Refuse(error, "savestate has too many native PICA cached textures");
    }
    EntryLedger ledger;
    json encoded = json::array();
    for (const Entry& entry : entries) {
        // Taken before the check, so the message counts the plain entries ahead of the refused
        // one.
        const std::size_t plain_before = ledger.plain_keys.size();
        std::uint64_t total = 0;
        if (!CheckEntry(entry, ledger, &total)) {
            if (error != nullptr) {
                *error = InvalidEntryMessage(entry, total, plain_before);
            }
            return false;
        }
        encoded.push_back(EncodeEntry(entry));
    }
    *section = {{SectionKeys::kAvailable, available}, {SectionKeys::kEntries, std::move(encoded)}};
    return true;
}

// Reads each entry, then runs the same CheckEntry as the save with a ledger of its own. The limits
// and the duplicate test therefore cover this section's entries, not those already in `entries`.
bool DecodeTextureCacheSection(const json& section, bool* available, std::vector<Entry>* entries, std::string* error) {
    // A value that is not a boolean throws here, before the list is looked at.
    const bool is_available = OptionalBool(section, SectionKeys::kAvailable, false);
    const json* list = FindArray(section, SectionKeys::kEntries);
    if (list == nullptr || list->size() > kMaxSavestateTextureCacheEntries) {
        return Refuse(error, "savestate native PICA texture cache list is invalid");
    }
    EntryLedger ledger;
    // Collecting locally keeps both outputs unchanged when an entry is refused or a read throws
    // halfway.
    std::vector<Entry> decoded;
    decoded.reserve(list->size());
    for (const json& object : *list) {
        Entry entry;
        if (!DecodeEntry(object, entry, error)) {
            return false;
        }
        std::uint64_t total = 0;
        if (!CheckEntry(entry, ledger, &total)) {
            return Refuse(error, "savestate native PICA cached texture is invalid");
        }
        decoded.push_back(std::move(entry));
    }
    *available = is_available;
    // Moving the entries avoids a second copy of pixels that may reach 512 MiB.
    entries->insert(entries->end(), std::make_move_iterator(decoded.begin()), std::make_move_iterator(decoded.end()));
    return true;
}

}  // namespace WexorNativeGame
