/*
 * Defines the byte layout of one shader cache entry: a fixed header followed by the identity, the
 * source text and the SPIR-V words. Encoding starts with the payload, because the header records
 * its size and checksum. Decoding runs the other way: the header is held against the file size and
 * the request, then the payload against the header, and the caller's words are replaced only once
 * everything matches. The functions keep no state, and numbers are stored lowest byte first
 * whatever the host's byte order.
 */
#include "frelk/wexor/shaders/SpirvCacheEntry.h"

#include <algorithm>
#include <cstring>

#include "frelk/wexor/shaders/ShadercCompilation.h"

namespace Frelk::Renderer {
namespace {

constexpr std::uint8_t kMagic[4] = {'S', 'P', 'V', '2'};
// Decoding refuses any other number, so a layout change with a new number turns old entries into
// misses.
constexpr std::uint32_t kVersion = 2;

// Writes the low `size` bytes: 0x0102 in 4 bytes becomes 02 01 00 00. The buffer must already
// reach to offset + size, and `size` may be at most 8.
void Put(std::vector<std::uint8_t>& out, std::size_t offset, std::uint64_t value, std::size_t size) {
    for (std::size_t byte = 0; byte < size; ++byte) {
        out[offset + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
    }
}

std::uint64_t Get(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t byte = 0; byte < size; ++byte) {
        // Widened before the shift, because a byte promoted to int could not be moved by 32 bits
        // or more.
        value |= static_cast<std::uint64_t>(bytes[offset + byte]) << (8 * byte);
    }
    return value;
}

bool SameBytes(std::span<const std::uint8_t> bytes, std::string_view text) {
    // The empty case skips memcmp, whose pointers must not be null even for a length of zero.
    return bytes.size() == text.size() && (text.empty() || std::memcmp(bytes.data(), text.data(), text.size()) == 0);
}

}  // namespace

// Checks the structure, not the meaning: a header of five words with a nonzero id bound and a zero
// reserved word, then instructions that fill the rest exactly. A header with no instructions
// passes.
bool ValidWords(std::span<const std::uint32_t> words) {
    if (words.size() <= 4 || words[0] != kSpirvMagic || words[3] == 0 || words[4] != 0) {
        return false;
    }
    std::size_t at = 5;
    while (at < words.size()) {
        // The upper half of an instruction's first word is its length in words, that word
        // included. 0x00020011 at index 5 of a 7-word module has length 2, which fits the 2 words
        // left and ends the walk at 7.
        const std::size_t length = words[at] >> 16;
        // A length of zero would keep the loop in place forever.
        if (length == 0 || length > words.size() - at) {
            return false;
        }
        at += length;
    }
    return true;
}

// 64-bit FNV-1a. The value is stored in files, so changing the calculation makes existing entries
// fail their check.
std::uint64_t SpirvCacheChecksum(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * 0x100000001b3ULL;
    }
    return hash;
}

// Widened to 64 bits before multiplying. An identity of 10 bytes, a source of 100 and 5 words give
// 130.
std::uint64_t SpirvCachePayloadSize(std::string_view identity, std::string_view source, std::size_t wordCount) {
    return static_cast<std::uint64_t>(identity.size()) + source.size() + 4 * static_cast<std::uint64_t>(wordCount);
}

std::vector<std::uint8_t> EncodeSpirvCachePayload(std::string_view identity, std::string_view source,
                                                  std::span<const std::uint32_t> words) {
    std::vector<std::uint8_t> payload(SpirvCachePayloadSize(identity, source, words.size()));
    std::copy(identity.begin(), identity.end(), payload.begin());
    std::copy(source.begin(), source.end(), payload.begin() + static_cast<std::ptrdiff_t>(identity.size()));
    // This offset need not be a multiple of 4, which is why the words are written byte by byte and
    // not through a word pointer.
    const std::size_t first = identity.size() + source.size();
    for (std::size_t word = 0; word < words.size(); ++word) {
        Put(payload, first + 4 * word, words[word], 4);
    }
    return payload;
}

// The lengths and the word count get 4 bytes each and Put drops higher bits, so they must stay
// below 2^32. `payload` has to be the finished payload, since its checksum is taken here.
std::vector<std::uint8_t> EncodeSpirvCacheHeader(SpirvStage stage, std::string_view identity, std::string_view source,
                                                 std::span<const std::uint8_t> payload, std::size_t wordCount) {
    std::vector<std::uint8_t> header(kSpirvCacheHeaderBytes, 0);
    std::memcpy(header.data(), kMagic, sizeof(kMagic));
    Put(header, 4, kVersion, 4);
    Put(header, 8, static_cast<std::uint32_t>(stage), 4);
    Put(header, 12, identity.size(), 4);
    Put(header, 16, source.size(), 4);
    Put(header, 20, wordCount, 4);
    Put(header, 24, payload.size(), 8);
    Put(header, 32, SpirvCacheChecksum(payload), 8);
    return header;
}

std::optional<SpirvCacheEntryHeader> DecodeSpirvCacheHeader(std::span<const std::uint8_t> header,
                                                            std::uint64_t fileSize, std::string_view identity,
                                                            std::string_view source, SpirvStage stage) {
    // The size is tested first, so the comparisons after it stay inside the header.
    if (header.size() != kSpirvCacheHeaderBytes || std::memcmp(header.data(), kMagic, sizeof(kMagic)) != 0 ||
        Get(header, 4, 4) != kVersion || Get(header, 8, 4) != static_cast<std::uint32_t>(stage)) {
        return std::nullopt;
    }
    SpirvCacheEntryHeader decoded;
    decoded.stage = static_cast<std::uint32_t>(stage);
    decoded.identity_length = static_cast<std::uint32_t>(Get(header, 12, 4));
    decoded.source_length = static_cast<std::uint32_t>(Get(header, 16, 4));
    decoded.word_count = static_cast<std::uint32_t>(Get(header, 20, 4));
    decoded.payload_size = Get(header, 24, 8);
    decoded.payload_checksum = Get(header, 32, 8);
    // Every length is below 2^32, so the sum of the parts cannot wrap.
    const std::uint64_t parts = static_cast<std::uint64_t>(decoded.identity_length) + decoded.source_length +
                                4 * static_cast<std::uint64_t>(decoded.word_count);
    // Ties three sizes together: with parts of 10, 100 and 4 * 5 bytes, the header must say 130
    // and the file must hold exactly 130 bytes after its header. The test of fileSize comes before
    // the subtraction, which would otherwise wrap.
    if (decoded.identity_length != identity.size() || decoded.source_length != source.size() ||
        decoded.word_count < 5 || fileSize < kSpirvCacheHeaderBytes ||
        decoded.payload_size != fileSize - kSpirvCacheHeaderBytes || decoded.payload_size != parts) {
        return std::nullopt;
    }
    return decoded;
}

bool DecodeSpirvCachePayload(std::span<const std::uint8_t> payload, const SpirvCacheEntryHeader& header,
                             std::string_view identity, std::string_view source, std::vector<std::uint32_t>& words) {
    // The order matters: the two size tests make the later first and subspan calls valid.
    // Comparing the stored identity and source exposes an entry that merely shares its file name
    // with the request.
    if (payload.size() != header.payload_size ||
        payload.size() != SpirvCachePayloadSize(identity, source, header.word_count) ||
        SpirvCacheChecksum(payload) != header.payload_checksum ||
        !SameBytes(payload.first(identity.size()), identity) ||
        !SameBytes(payload.subspan(identity.size(), source.size()), source)) {
        return false;
    }
    const std::span<const std::uint8_t> body = payload.subspan(identity.size() + source.size());
    std::vector<std::uint32_t> decoded(header.word_count);
    for (std::size_t word = 0; word < decoded.size(); ++word) {
        decoded[word] = static_cast<std::uint32_t>(Get(body, 4 * word, 4));
    }
    // A matching checksum shows that the bytes are those that were written, not that they form a
    // module. Decoding into a local vector keeps `words` unchanged on failure.
    if (!ValidWords(decoded)) {
        return false;
    }
    words = std::move(decoded);
    return true;
}

// The same checks as SpirvCache::Load, for an entry that is already in memory.
bool DecodeSpirvCacheEntry(std::span<const std::uint8_t> file, std::string_view identity, std::string_view source,
                           SpirvStage stage, std::vector<std::uint32_t>& words) {
    // Must come before the split below, as first and subspan need at least a full header.
    if (file.size() < kSpirvCacheHeaderBytes || file.size() > kSpirvCacheMaxFileBytes) {
        return false;
    }
    const std::optional<SpirvCacheEntryHeader> header =
        DecodeSpirvCacheHeader(file.first(kSpirvCacheHeaderBytes), file.size(), identity, source, stage);
    return header && DecodeSpirvCachePayload(file.subspan(kSpirvCacheHeaderBytes), *header, identity, source, words);
}

}  // namespace Frelk::Renderer
