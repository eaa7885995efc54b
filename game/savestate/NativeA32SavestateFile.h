#pragma once

// The savestate file: a 40-byte little-endian header, then the state document as MessagePack, in
// version 2 compressed as one zstd frame that declares its size.
//
//   0  8  magic "WEXORSV" and a zero byte        24  8  FNV-1a-64 of the stored payload bytes
//   8  4  version (1 raw, 2 zstd; 2 is written)  32  8  MessagePack bytes (version 2: 1 to 1 GiB)
//  12  4  header size, always 40                 40     the payload, and nothing after it
//  16  8  stored payload bytes, 1 to 1 GiB
//
// Writing replaces the file through a temporary beside it, so the previous state stays whole until the
// new one is complete and synced. Reading opens only a regular file, checks the header, the checksum and
// the declared sizes before anything is decompressed, and decodes the payload within the engine's
// document bounds (nesting depth and value count), so a hostile file ends in one message, never in a
// stack overflow or a document of a billion nodes. Every failure is false and one lower-case message,
// copied into the error string when one is given.
//
// States are shared between players, so what a file may cost is bounded by its own size first: the
// frame may expand only as far as the zip archives' bound lets its compressed bytes (ExpansionLimit), it
// is decompressed in a stream that never holds more than it has produced, and the decoded document may
// take only a bounded multiple of its MessagePack in memory. The document's "format" and "compatibility"
// are read and checked, and every bound is walked, before the rest of it is built. A state whose frame
// compresses better than that bound allows is written raw (version 1), so that every state written can
// be read.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace WexorNativeGame {

inline constexpr std::array<char, 8> kStateMagic = {'W', 'E', 'X', 'O', 'R', 'S', 'V', '\0'};
inline constexpr std::uint32_t kStateRawVersion = 1;
inline constexpr std::uint32_t kStateCompressedVersion = 2;
inline constexpr std::uint32_t kStateHeaderSize = 40;
inline constexpr std::uint64_t kStateMaxPayloadBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kStateMaxFileBytes = kStateHeaderSize + kStateMaxPayloadBytes;
inline constexpr int kStateCompressionLevel = 3;
inline constexpr char kStateDocumentFormat[] = "wexor_native_a32_savestate_v1";
// What a decoded document may take in memory: a multiple of its MessagePack (byte strings take about
// their size, small values tens of times theirs), and never less than the floor.
inline constexpr std::uint64_t kStateDocumentFloorBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kStateDocumentExpansion = 4;

// The bytes a version-2 payload of `stored` compressed bytes may decompress to.
std::uint64_t StateExpansionLimit(std::uint64_t stored);
// The memory a document of `messagepack` bytes may take once decoded.
std::uint64_t StateDocumentMemoryLimit(std::uint64_t messagepack);

// The statistics of one save or load, in bytes and steady-clock seconds. Every operation that takes one
// first zeroes it and leaves it zero when it fails.
struct NativeA32SavestateIoResult {
    std::uint64_t file_bytes = 0;     // header and stored payload
    std::uint64_t payload_bytes = 0;  // MessagePack bytes
    std::uint64_t state_hash = 0;     // content hash of a saved state; 0 on reading
    double capture_seconds = 0.0;
    double encode_seconds = 0.0;  // MessagePack encoding, hashing and compression
    double io_seconds = 0.0;      // folder, writing, flushing and renaming; or opening, reading and checksum
    double decode_seconds = 0.0;  // decompression, MessagePack parsing and the format check
    double restore_seconds = 0.0;
};

// Appends the value least significant byte first.
void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value);
void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint64_t value);
// The little-endian value at `offset`; false when fewer than 8 bytes remain there.
bool ReadU64(std::span<const std::uint8_t> bytes, std::size_t offset, std::uint64_t* value);

// FNV-1a-64 of the bytes, the container's checksum.
std::uint64_t StateFileChecksum(std::span<const std::uint8_t> bytes);

// Compresses a MessagePack document and puts the version-2 header in front of it: the whole file.
bool EncodeNativeA32StateContainer(std::span<const std::uint8_t> messagepack, std::vector<std::uint8_t>* file,
                                   std::string* error);

// How a written state takes its name: Replace puts it over an existing file (the quick-state file, a
// conversion); NewName publishes a new state only under a free name, so that two writers that picked the
// same name never overwrite each other: a taken name fails with exactly kSavestateNameTaken.
enum class SavestatePublish : std::uint8_t { Replace, NewName };
inline constexpr char kSavestateNameTaken[] = "savestate file name is already taken";

// Publishes `file` at `path`: creates the missing folders, writes a temporary unique to this writer beside
// the final file, syncs it, renames it to the final name (over an existing file only with Replace) and
// syncs the folder. The temporary is removed on every failure, and a file already at `path` is then as it
// was.
bool ReplaceStateFile(const std::filesystem::path& path, std::span<const std::uint8_t> file, std::string* error,
                      SavestatePublish publish = SavestatePublish::Replace);

// The last steps of a save: encodes `document` as MessagePack, compresses it, builds the
// header and replaces `path`. On success fills `io`'s byte counts and its encode and io times, leaving
// the capture time and state hash to the caller; on failure leaves `io` as it was.
bool WriteNativeA32StateFile(const nlohmann::json& document, const std::filesystem::path& path,
                             NativeA32SavestateIoResult* io, std::string* error,
                             SavestatePublish publish = SavestatePublish::Replace);

// A check of the document's first members, run before the rest of the document is built: `head` is an
// object holding those of "format" and "compatibility" the document has. False with the message.
using NativeA32StateHeadCheck = std::function<bool(const nlohmann::json& head, std::string* error)>;

// Checks a whole file's bytes and decodes its document (the reader's checks after the file read). On
// success fills `io`'s byte counts and decode time; `document` is not to be used after a failure.
bool DecodeNativeA32StateContainer(std::span<const std::uint8_t> file, nlohmann::json& document,
                                   NativeA32SavestateIoResult* io, std::string* error,
                                   const NativeA32StateHeadCheck& check_head = {});

// Reads and checks the file and decodes its document. `io` (may be null) is zeroed first and filled on
// success with the file and MessagePack sizes and the io and decode times.
bool ReadNativeA32StateDocument(const std::filesystem::path& path, nlohmann::json& document,
                                NativeA32SavestateIoResult* io, std::string* error,
                                const NativeA32StateHeadCheck& check_head = {});

// A save's or a load's failure as the user reads it: "<what>: <path>: <reason>", the path left out when
// the reason names it already (an open failure does), so that the file is named once; without `what`,
// only "<path>: <reason>".
std::string SavestateFailureMessage(const std::string& what, const std::filesystem::path& path,
                                    const std::string& reason = {});

}  // namespace WexorNativeGame
