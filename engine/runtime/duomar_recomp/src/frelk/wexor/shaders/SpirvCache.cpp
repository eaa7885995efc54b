/*
 * Answers a request for SPIR-V from an entry on disk, or runs the caller's compile function and
 * stores what it returns. Resolve drives this: it derives the entry's path from the identity,
 * stage and source, tries to load it, and after a miss compiles, checks and stores the words. One
 * mutex guards the configuration, the last error and the statistics; it is held for short steps,
 * not during file access or compilation. Until Configure has supplied both a directory and an
 * identity, requests go straight to the compile function.
 */
#include "frelk/wexor/shaders/SpirvCache.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "frelk/wexor/shaders/CacheFileWriter.h"

namespace Frelk::Renderer {
namespace {

constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// Can be chained: hashing "ab" and then "c" from that result equals hashing "abc", so the boundary
// between two texts leaves no trace in the hash.
std::uint64_t Step(std::uint64_t hash, std::string_view bytes) {
    for (const char byte : bytes) {
        hash = (hash ^ static_cast<std::uint8_t>(byte)) * kFnvPrime;
    }
    return hash;
}

class Stopwatch {
public:
    std::uint64_t Nanoseconds() const {
        return static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_).count());
    }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// An empty buffer succeeds without touching the stream; a short read fails.
bool ReadExactly(std::ifstream& stream, std::vector<std::uint8_t>& bytes) {
    return bytes.empty() ||
           stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void SpirvCache::Configure(std::filesystem::path directory, std::string identity) {
    // An empty directory must stay empty, because appending to it would give the relative path
    // "spirv-v2" and switch the cache on.
    if (!directory.empty()) {
        directory /= "spirv-v2";
    }
    const std::lock_guard lock(mutex_);
    directory_ = std::move(directory);
    identity_ = std::move(identity);
    lastError_.clear();
    stats_ = {};
}

// Copies the configuration under the lock and hashes outside it, since the source can be long.
std::filesystem::path SpirvCache::EntryPath(std::string_view source, SpirvStage stage) const {
    std::filesystem::path directory;
    std::string key;
    {
        const std::lock_guard lock(mutex_);
        directory = directory_;
        key = identity_;
    }
    // The stage is part of the key, so the same source compiled for two stages gets two files.
    key += "/" + std::to_string(static_cast<std::uint32_t>(stage));
    const std::uint64_t h1 = Step(Step(kFnvBasis, key), source);
    // The second hash has another start value and takes the parts in the opposite order, so a
    // shared file name needs both to collide. Even then Load refuses the foreign entry, because
    // identity and source are stored in it and compared.
    const std::uint64_t h2 = Step(Step(kFnvPrime, source), key);
    char name[48];
    std::snprintf(name, sizeof(name), "%llx_%llx.spvc", static_cast<unsigned long long>(h1),
                  static_cast<unsigned long long>(h2));
    return directory / name;
}

// `words` is emptied first and filled only by an accepted entry. A file whose size cannot be read
// is a plain miss; one that is there but fails a check also counts as rejected.
bool SpirvCache::Load(const std::filesystem::path& file, std::string_view source, SpirvStage stage,
                      std::vector<std::uint32_t>& words) {
    words.clear();
    std::error_code code;
    const std::uintmax_t size = std::filesystem::file_size(file, code);
    if (code) {
        return false;  // no entry yet
    }
    const std::string identity = Identity();
    const bool accepted = [&] {
        // The size limits come before the payload buffer is allocated, and the header must agree
        // with this size, so a damaged length cannot ask for a huge buffer.
        if (size < kSpirvCacheHeaderBytes || size > kSpirvCacheMaxFileBytes) {
            return false;
        }
        std::ifstream stream(file, std::ios::binary);
        std::vector<std::uint8_t> header(kSpirvCacheHeaderBytes);
        if (!stream || !ReadExactly(stream, header)) {
            return false;
        }
        const std::optional<SpirvCacheEntryHeader> decoded =
            DecodeSpirvCacheHeader(header, size, identity, source, stage);
        if (!decoded) {
            return false;
        }
        std::vector<std::uint8_t> payload(static_cast<std::size_t>(decoded->payload_size));
        // The peek catches a file that has grown since its size was taken.
        if (!ReadExactly(stream, payload) || stream.peek() != std::ifstream::traits_type::eof()) {
            return false;
        }
        return DecodeSpirvCachePayload(payload, *decoded, identity, source, words);
    }();
    if (!accepted) {
        const std::lock_guard lock(mutex_);
        ++stats_.rejected;
    }
    return accepted;
}

bool SpirvCache::Store(const std::filesystem::path& file, std::string_view source, SpirvStage stage,
                       const std::vector<std::uint32_t>& words) {
    const std::string identity = Identity();
    // Measured before encoding, so an oversized entry costs no allocation and leaves the disk
    // untouched.
    if (SpirvCachePayloadSize(identity, source, words.size()) > kSpirvCacheMaxPayloadBytes) {
        const std::lock_guard lock(mutex_);
        lastError_ = "shader cache entry exceeds storage limit";
        return false;
    }
    const std::vector<std::uint8_t> payload = EncodeSpirvCachePayload(identity, source, words);
    const std::vector<std::uint8_t> header = EncodeSpirvCacheHeader(stage, identity, source, payload, words.size());
    std::string message;
    const bool written = WriteCacheFileAtomically(file, header, payload, &message);
    const std::lock_guard lock(mutex_);
    // Replaces the earlier text after a success as well, so the error describes the latest store.
    lastError_ = std::move(message);
    return written;
}

// Each request ends up as a hit or a miss, and with the cache disabled it is a miss. The lock is
// not held across the compile, so two threads missing the same entry both compile it.
std::vector<std::uint32_t> SpirvCache::Resolve(std::string_view source, SpirvStage stage, const Compile& compile) {
    bool enabled = false;
    {
        const std::lock_guard lock(mutex_);
        ++stats_.requests;
        enabled = !directory_.empty() && !identity_.empty();
    }
    const std::filesystem::path entry = enabled ? EntryPath(source, stage) : std::filesystem::path();
    std::vector<std::uint32_t> words;
    const Stopwatch reading;
    const bool loaded = enabled && Load(entry, source, stage, words);
    {
        const std::lock_guard lock(mutex_);
        stats_.read_ns += reading.Nanoseconds();
        if (loaded) {
            ++stats_.hits;
            return words;
        }
        ++stats_.misses;
    }
    {
        const std::lock_guard lock(mutex_);
        // Counts attempts: a compile that throws is in here and in compile_failed.
        ++stats_.compiled;
    }
    const Stopwatch compiling;
    try {
        words = compile();
        // Fresh words pass the same structural check as loaded ones, with or without a cache
        // directory, so malformed output is neither stored nor returned.
        if (!ValidWords(words)) {
            throw std::runtime_error("compiler returned malformed SPIR-V");
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        stats_.compile_ns += compiling.Nanoseconds();
        ++stats_.compile_failed;
        // The caller gets the original exception; the time and the failure are already booked.
        throw;
    }
    {
        const std::lock_guard lock(mutex_);
        stats_.compile_ns += compiling.Nanoseconds();
    }
    if (enabled) {
        const Stopwatch writing;
        // A failed store is counted but not raised: the compiled words are still good and are
        // returned.
        const bool stored = Store(entry, source, stage, words);
        const std::lock_guard lock(mutex_);
        ++(stored ? stats_.writes : stats_.write_failed);
        stats_.write_ns += writing.Nanoseconds();
    }
    return words;
}

SpirvCacheStats SpirvCache::Stats() const {
    const std::lock_guard lock(mutex_);
    return stats_;
}

// Includes the "spirv-v2" part that Configure appended.
std::filesystem::path SpirvCache::Directory() const {
    const std::lock_guard lock(mutex_);
    return directory_;
}

std::string SpirvCache::Identity() const {
    const std::lock_guard lock(mutex_);
    return identity_;
}

std::string SpirvCache::LastError() const {
    const std::lock_guard lock(mutex_);
    return lastError_;
}

bool SpirvCache::Enabled() const {
    const std::lock_guard lock(mutex_);
    return !directory_.empty() && !identity_.empty();
}

}  // namespace Frelk::Renderer
