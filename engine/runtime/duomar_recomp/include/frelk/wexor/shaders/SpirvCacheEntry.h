#pragma once
// One file of the SPIR-V disk cache, as bytes: a 40-byte little-endian header ("SPV2", version 2, the
// stage, the lengths of the compiler identity and of the GLSL source, the word count, the payload size
// and the payload's FNV-1a 64 checksum) followed by the payload: the identity, the source, then the words.
// Nothing may follow the payload, and the whole file is 40 bytes to 16 MiB, so a damaged size field never
// makes a reader allocate without bound.
//
// The decoder is the cache's whole acceptance rule split from its file reads, so that a fuzzer reaches it
// over a buffer: an entry is accepted only for the identity, source and stage it was written for, with an
// intact checksum and words that pass ValidWords. Decoders write their output only on success.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "frelk/wexor/shader_artifacts/SpirvStage.h"

namespace Frelk::Renderer {

inline constexpr std::size_t kSpirvCacheHeaderBytes = 40;
inline constexpr std::uint64_t kSpirvCacheMaxFileBytes = 16777216;
inline constexpr std::uint64_t kSpirvCacheMaxPayloadBytes = kSpirvCacheMaxFileBytes - kSpirvCacheHeaderBytes;

struct SpirvCacheEntryHeader {
    std::uint32_t stage = 0;
    std::uint32_t identity_length = 0;
    std::uint32_t source_length = 0;
    std::uint32_t word_count = 0;
    std::uint64_t payload_size = 0;
    std::uint64_t payload_checksum = 0;
};

// The structural check of a SPIR-V module: more than the five header words, the magic first, a non-zero id
// bound, schema 0, and an instruction stream from word 5 whose lengths end exactly at the last word.
bool ValidWords(std::span<const std::uint32_t> words);

// FNV-1a 64 with the standard offset basis, the checksum of a payload.
std::uint64_t SpirvCacheChecksum(std::span<const std::uint8_t> bytes);

// Payload size of an entry, which the caller bounds by kSpirvCacheMaxPayloadBytes before encoding.
std::uint64_t SpirvCachePayloadSize(std::string_view identity, std::string_view source, std::size_t wordCount);
std::vector<std::uint8_t> EncodeSpirvCachePayload(std::string_view identity, std::string_view source,
                                                  std::span<const std::uint32_t> words);
std::vector<std::uint8_t> EncodeSpirvCacheHeader(SpirvStage stage, std::string_view identity, std::string_view source,
                                                 std::span<const std::uint8_t> payload, std::size_t wordCount);

// The header of a file of `fileSize` bytes when it fits the request: magic, version, stage, both lengths,
// at least five words, and a payload size that is both the rest of the file and the sum of its parts.
std::optional<SpirvCacheEntryHeader> DecodeSpirvCacheHeader(std::span<const std::uint8_t> header,
                                                            std::uint64_t fileSize, std::string_view identity,
                                                            std::string_view source, SpirvStage stage);
// The payload's checksum, its identity and source bytes and its words against the header; the words on
// success.
bool DecodeSpirvCachePayload(std::span<const std::uint8_t> payload, const SpirvCacheEntryHeader& header,
                             std::string_view identity, std::string_view source, std::vector<std::uint32_t>& words);
// A whole entry file in one buffer: its size bound, its header and its payload.
bool DecodeSpirvCacheEntry(std::span<const std::uint8_t> file, std::string_view identity, std::string_view source,
                           SpirvStage stage, std::vector<std::uint32_t>& words);

}  // namespace Frelk::Renderer
