// The savestate container: header, checksum, zstd frame, atomic replacement and the bounded read.

#include "game/savestate/NativeA32SavestateFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <zstd.h>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/guest/common/StateMessagePack.h"
#include "vuri/resource/BoundedJson.h"
#include "vuri/resource/ExpansionBound.h"
#include "vuri/utils/filesystemtools/AtomicFile.h"

namespace WexorNativeGame {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;

// Header offsets.
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kHeaderSizeOffset = 12;
constexpr std::size_t kStoredSizeOffset = 16;
constexpr std::size_t kChecksumOffset = 24;
constexpr std::size_t kUncompressedSizeOffset = 32;

// Temporaries of this writer are "<final>.tmp.<pid>.<n>": unique per process and per write, so no other
// writer's temporary, and no link planted at a fixed name, is ever opened.

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        value |= std::uint32_t{bytes[offset + k]} << (8 * k);
    }
    return value;
}

bool InPayloadRange(std::uint64_t size) {
    return size >= 1 && size <= kStateMaxPayloadBytes;
}

// The engine's bounds on documents read from files, with the memory a payload of this size may take.
StateMessagePackBounds DocumentBounds(std::uint64_t messagepack) {
    return {Vuri::kJsonMaxDepth, Vuri::kJsonMaxValues, static_cast<std::size_t>(StateDocumentMemoryLimit(messagepack))};
}

// Zstd's streaming output grows from this much to the frame's declared size as bytes come out of it.
constexpr std::size_t kFirstOutputBytes = std::size_t{1} << 20;

// Step 10: a missing "format" counts as the empty string; one of another type throws (the read's rule).
bool SupportedFormat(const nlohmann::json& document) {
    return document.is_object() && document.value("format", std::string()) == kStateDocumentFormat;
}

// Steps 5 to 7 of the read: magic, header and checksum. The payload's span on success.
bool CheckHeader(std::span<const std::uint8_t> file, std::uint32_t* version, std::uint64_t* uncompressed,
                 std::span<const std::uint8_t>* payload, std::string* error) {
    if (std::memcmp(file.data(), kStateMagic.data(), kStateMagic.size()) != 0) {
        return Fail(error, "savestate file magic is invalid");
    }
    *version = ReadU32(file, kVersionOffset);
    const std::uint32_t header_size = ReadU32(file, kHeaderSizeOffset);
    std::uint64_t stored = 0;
    std::uint64_t checksum = 0;
    ReadU64(file, kStoredSizeOffset, &stored);
    ReadU64(file, kChecksumOffset, &checksum);
    ReadU64(file, kUncompressedSizeOffset, uncompressed);
    // Both sides in 64 bits: the stored size is bounded first, so 40 plus it cannot wrap.
    const bool sound = (*version == kStateRawVersion || *version == kStateCompressedVersion) &&
                       header_size == kStateHeaderSize && InPayloadRange(stored) &&
                       std::uint64_t{file.size()} == kStateHeaderSize + stored &&
                       (*version == kStateRawVersion || InPayloadRange(*uncompressed));
    if (!sound) {
        return Fail(error, "savestate container header is invalid");
    }
    // The expansion is bounded by the file before anything else is done with it.
    if (*version == kStateCompressedVersion && *uncompressed > StateExpansionLimit(stored)) {
        return Fail(error, "savestate payload of " + std::to_string(stored) + " compressed bytes cannot expand to " +
                               std::to_string(*uncompressed) + " bytes");
    }
    *payload = file.subspan(kStateHeaderSize);
    if (StateFileChecksum(*payload) != checksum) {
        return Fail(error, "savestate payload checksum does not match");
    }
    return true;
}

// Step 8: the frame's declared size must be the header's, and decompression must give exactly it.
bool Decompress(std::span<const std::uint8_t> payload, std::uint64_t size, std::vector<std::uint8_t>* out,
                std::string* error) {
    const unsigned long long declared = ZSTD_getFrameContentSize(payload.data(), payload.size());
    if (declared == ZSTD_CONTENTSIZE_UNKNOWN || declared == ZSTD_CONTENTSIZE_ERROR || declared != size) {
        return Fail(error, "savestate compressed payload size does not match");
    }
    // A stream into a buffer that grows only as far as the frame has produced, up to the declared size: a
    // frame that breaks off early costs what it gave, not what it declared.
    const std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> stream(ZSTD_createDCtx(), &ZSTD_freeDCtx);
    if (stream == nullptr) {
        return Fail(error, "savestate payload could not be decompressed");
    }
    out->resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kFirstOutputBytes)));
    ZSTD_inBuffer input{payload.data(), payload.size(), 0};
    std::size_t produced = 0;
    for (;;) {
        if (produced == out->size() && out->size() < size) {
            out->resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, std::uint64_t{out->size()} * 2)));
        }
        ZSTD_outBuffer output{out->data(), out->size(), produced};
        const std::size_t consumed = input.pos;
        const std::size_t left = ZSTD_decompressStream(stream.get(), &output, &input);
        if (ZSTD_isError(left) != 0) {
            return Fail(error, "savestate payload could not be decompressed");
        }
        const bool progressed = output.pos != produced || input.pos != consumed;
        produced = output.pos;
        if (left == 0) {
            break;  // the frame is complete
        }
        if (!progressed) {
            return Fail(error, "savestate payload could not be decompressed");  // cut short, or longer than declared
        }
    }
    if (produced != size || input.pos != input.size) {
        return Fail(error, "savestate payload could not be decompressed");
    }
    return true;
}

bool DecodeContainer(std::span<const std::uint8_t> file, nlohmann::json& document, NativeA32SavestateIoResult* io,
                     std::string* error, const NativeA32StateHeadCheck& check_head) {
    const Clock::time_point start = Clock::now();
    if (file.size() < kStateHeaderSize || std::uint64_t{file.size()} > kStateMaxFileBytes) {
        return Fail(error, "savestate file size is invalid");
    }
    std::uint32_t version = 0;
    std::uint64_t uncompressed = 0;
    std::span<const std::uint8_t> payload;
    if (!CheckHeader(file, &version, &uncompressed, &payload, error)) {
        return false;
    }
    const double checked_seconds = SecondsSince(start);
    const Clock::time_point decode_start = Clock::now();
    std::vector<std::uint8_t> decompressed;
    if (version == kStateCompressedVersion) {
        if (!Decompress(payload, uncompressed, &decompressed, error)) {
            return false;
        }
        payload = decompressed;
    }
    const StateMessagePackBounds bounds = DocumentBounds(payload.size());
    // Every bound, then the format and the caller's check on the first members, before the document is
    // built; bytes that are no well-formed document go to the decoder, which words their fault.
    if (const std::optional<nlohmann::json> head =
            PeekStateMessagePackMembers(payload, bounds, {"compatibility", "format"})) {
        if (!SupportedFormat(*head)) {
            return Fail(error, "savestate document format is not supported");
        }
        if (check_head && !check_head(*head, error)) {
            return false;
        }
    }
    document = DecodeStateMessagePack(payload, bounds);
    if (!SupportedFormat(document)) {
        return Fail(error, "savestate document format is not supported");
    }
    if (io != nullptr) {
        io->file_bytes = file.size();
        io->payload_bytes = payload.size();
        io->io_seconds += checked_seconds;
        io->decode_seconds = SecondsSince(decode_start);
    }
    return true;
}

// Opens only a regular file: a FIFO or device named as a state would block the read or never end. The
// open itself does not block (O_NONBLOCK), and the type is taken from the opened descriptor. -1 with the
// reason on failure.
int OpenRegularFile(const std::filesystem::path& path, std::uint64_t* length, std::string* reason) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *reason = std::strerror(errno);
        return -1;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        *reason = S_ISDIR(status.st_mode) ? "it is a folder" : "it is not a regular file";
        ::close(fd);
        return -1;
    }
    *length = static_cast<std::uint64_t>(status.st_size);
    return fd;
}

// False with errno set by the failed read, or 0 when the file ended early.
bool ReadAll(int fd, std::vector<std::uint8_t>* bytes) {
    errno = 0;
    std::size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t got = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;  // an error, or the file shrank under the reader
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool ReadStateFile(const std::filesystem::path& path, std::vector<std::uint8_t>* file, std::string* error) {
    std::uint64_t length = 0;
    std::string reason;
    const int fd = OpenRegularFile(path, &length, &reason);
    if (fd < 0) {
        return Fail(error, "could not open savestate file: " + path.string() + ": " + reason);
    }
    if (length < kStateHeaderSize || length > kStateMaxFileBytes) {
        ::close(fd);
        return Fail(error, "savestate file size is invalid");
    }
    file->resize(static_cast<std::size_t>(length));
    const bool read = ReadAll(fd, file);
    const int read_error = errno;
    ::close(fd);
    return read ||
           Fail(error, std::string("could not read savestate file: ") +
                           (read_error != 0 ? std::strerror(read_error) : "it became shorter while it was read"));
}

}  // namespace

std::uint64_t StateExpansionLimit(std::uint64_t stored) {
    return Vuri::ExpansionLimit(stored, kStateMaxPayloadBytes);
}

std::uint64_t StateDocumentMemoryLimit(std::uint64_t messagepack) {
    return std::max(kStateDocumentFloorBytes, kStateDocumentExpansion * std::min(messagepack, kStateMaxPayloadBytes));
}

void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
    for (int k = 0; k < 4; ++k) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
}

void AppendLittleEndian(std::vector<std::uint8_t>& bytes, std::uint64_t value) {
    for (int k = 0; k < 8; ++k) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
}

bool ReadU64(std::span<const std::uint8_t> bytes, std::size_t offset, std::uint64_t* value) {
    if (offset > bytes.size() || bytes.size() - offset < 8) {
        return false;
    }
    *value = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        *value |= std::uint64_t{bytes[offset + k]} << (8 * k);
    }
    return true;
}

std::uint64_t StateFileChecksum(std::span<const std::uint8_t> bytes) {
    std::uint64_t hash = kFnvOffsetBasis;
    for (const std::uint8_t byte : bytes) {
        hash = (hash ^ byte) * kFnvPrime;
    }
    return hash;
}

bool EncodeNativeA32StateContainer(std::span<const std::uint8_t> messagepack, std::vector<std::uint8_t>* file,
                                   std::string* error) {
    if (messagepack.empty() || std::uint64_t{messagepack.size()} > kStateMaxPayloadBytes) {
        return Fail(error, "savestate payload exceeds the supported size");
    }
    // The frame goes straight behind the room for the header: the file is built in one buffer.
    file->resize(kStateHeaderSize + ZSTD_compressBound(messagepack.size()));
    const std::size_t compressed = ZSTD_compress(file->data() + kStateHeaderSize, file->size() - kStateHeaderSize,
                                                 messagepack.data(), messagepack.size(), kStateCompressionLevel);
    if (ZSTD_isError(compressed) != 0) {
        file->clear();
        return Fail(error, std::string("savestate compression failed: ") + ZSTD_getErrorName(compressed));
    }
    // A frame that compresses better than readers allow (a state of mostly empty memory) is stored raw:
    // larger, but read back within every bound.
    const bool raw = std::uint64_t{messagepack.size()} > StateExpansionLimit(compressed);
    const std::size_t stored = raw ? messagepack.size() : compressed;
    file->resize(kStateHeaderSize + stored);
    if (raw) {
        std::memcpy(file->data() + kStateHeaderSize, messagepack.data(), messagepack.size());
    }
    const std::span<const std::uint8_t> payload(file->data() + kStateHeaderSize, stored);
    std::vector<std::uint8_t> header(kStateMagic.begin(), kStateMagic.end());
    AppendLittleEndian(header, raw ? kStateRawVersion : kStateCompressedVersion);
    AppendLittleEndian(header, kStateHeaderSize);
    AppendLittleEndian(header, std::uint64_t{stored});
    AppendLittleEndian(header, StateFileChecksum(payload));
    AppendLittleEndian(header, std::uint64_t{messagepack.size()});
    if (header.size() != kStateHeaderSize) {
        file->clear();
        return Fail(error, "internal savestate header size mismatch");
    }
    std::memcpy(file->data(), header.data(), header.size());
    return true;
}

bool ReplaceStateFile(const std::filesystem::path& path, std::span<const std::uint8_t> file, std::string* error,
                      SavestatePublish publish) {
    const std::filesystem::path parent = path.parent_path();
    if (!parent.empty()) {
        std::error_code failure;
        std::filesystem::create_directories(parent, failure);
        if (failure) {
            return Fail(error, "could not create savestate directory: " + failure.message());
        }
    }
    const std::string_view contents(reinterpret_cast<const char*>(file.data()), file.size());
    const Vuri::AtomicWriteOutcome outcome = Vuri::WriteFileAtomically(
        path, contents, Vuri::ProcessTemporaryName,
        publish == SavestatePublish::NewName ? Vuri::AtomicPublish::KeepExisting : Vuri::AtomicPublish::Replace);
    switch (outcome.stage) {
        case Vuri::AtomicWriteStage::Done:
            return true;
        case Vuri::AtomicWriteStage::Resolve:
        case Vuri::AtomicWriteStage::Open:
        case Vuri::AtomicWriteStage::Write:
            return Fail(error, "could not write savestate file: " + outcome.error.message());
        case Vuri::AtomicWriteStage::Sync:
            return Fail(error, "could not flush savestate file: " + outcome.error.message());
        case Vuri::AtomicWriteStage::Replace:
            break;
    }
    if (publish == SavestatePublish::NewName && outcome.error == std::errc::file_exists) {
        return Fail(error, kSavestateNameTaken);
    }
    return Fail(error, "could not atomically replace savestate file: " + outcome.error.message());
}

bool WriteNativeA32StateFile(const nlohmann::json& document, const std::filesystem::path& path,
                             NativeA32SavestateIoResult* io, std::string* error, SavestatePublish publish) {
    const Clock::time_point encode_start = Clock::now();
    std::vector<std::uint8_t> file;
    std::uint64_t payload_bytes = 0;
    {
        const std::vector<std::uint8_t> messagepack = EncodeStateMessagePack(document);
        payload_bytes = messagepack.size();
        // A state the reader would refuse for its memory is not written as if it could be loaded.
        if (StateMessagePackMemoryBytes(document) > StateDocumentMemoryLimit(messagepack.size())) {
            return Fail(error, "savestate payload exceeds the supported size");
        }
        if (!EncodeNativeA32StateContainer(messagepack, &file, error)) {
            return false;
        }
    }
    const double encode_seconds = SecondsSince(encode_start);
    const Clock::time_point io_start = Clock::now();
    if (!ReplaceStateFile(path, file, error, publish)) {
        return false;
    }
    if (io != nullptr) {
        io->file_bytes = file.size();
        io->payload_bytes = payload_bytes;
        io->encode_seconds = encode_seconds;
        io->io_seconds = SecondsSince(io_start);
    }
    return true;
}

bool DecodeNativeA32StateContainer(std::span<const std::uint8_t> file, nlohmann::json& document,
                                   NativeA32SavestateIoResult* io, std::string* error,
                                   const NativeA32StateHeadCheck& check_head) {
    try {
        return DecodeContainer(file, document, io, error, check_head);
    } catch (const std::exception& exception) {
        return Fail(error, std::string("savestate read failed: ") + exception.what());
    }
}

bool ReadNativeA32StateDocument(const std::filesystem::path& path, nlohmann::json& document,
                                NativeA32SavestateIoResult* io, std::string* error,
                                const NativeA32StateHeadCheck& check_head) {
    if (io != nullptr) {
        *io = NativeA32SavestateIoResult{};
    }
    const Clock::time_point start = Clock::now();
    NativeA32SavestateIoResult read;
    try {
        std::vector<std::uint8_t> file;
        if (!ReadStateFile(path, &file, error)) {
            return false;
        }
        read.io_seconds = SecondsSince(start);
        if (!DecodeContainer(file, document, &read, error, check_head)) {
            return false;
        }
    } catch (const std::exception& exception) {
        return Fail(error, std::string("savestate read failed: ") + exception.what());
    }
    if (io != nullptr) {
        *io = read;
    }
    return true;
}

std::string SavestateFailureMessage(const std::string& what, const std::filesystem::path& path,
                                    const std::string& reason) {
    const std::string file = path.string();
    const std::string named = reason.empty()                                            ? file
                              : !file.empty() && reason.find(file) != std::string::npos ? reason
                                                                                        : file + ": " + reason;
    return what.empty() ? named : what + ": " + named;
}

}  // namespace WexorNativeGame
