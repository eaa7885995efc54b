// Whole-file reads, atomic whole-file writes and the link resolution that decides where a write lands.

#include "vuri/utils/filesystemtools/FileHelper.h"

#include <atomic>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <spdlog/spdlog.h>

#include "vuri/utils/filesystemtools/AtomicFile.h"
#include "vuri/utils/filesystemtools/Directory.h"

namespace Vuri {

namespace {

// The limit the system itself puts on a chain of links.
constexpr int kMaxLinkHops = 40;

// A relative target counts from the folder of the link, not from the working directory: the link
// "a/l" with target "b.txt" leads to "a/b.txt". When reading the link fails, the returned path
// means nothing, so callers check the error first.
std::filesystem::path NextLinkHop(const std::filesystem::path& link, std::error_code& error) {
    const std::filesystem::path target = std::filesystem::read_symlink(link, error);
    return target.is_absolute() ? target : link.parent_path() / target;
}

// The status is taken without following the link, so a dangling link still counts as one. A path
// whose status cannot be read counts as no link.
bool IsLink(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ignored));
}

}  // namespace

// An empty result stands for a missing file, an empty file and a refused size alike. A read that
// fails after the size is known throws instead.
std::vector<char> FileHelper::ReadAllBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return {};
    }
    // The stream was opened at its end, so this position is the file size; -1 means it could not
    // be told.
    const std::streamoff end = in.tellg();
    if (end < 0 || end > std::numeric_limits<std::int32_t>::max()) {
        SPDLOG_ERROR("Cannot read {}: not a readable file below 2 GiB", path);
        return {};
    }
    std::vector<char> bytes(static_cast<std::size_t>(end));
    in.seekg(0, std::ios::beg);
    if (!bytes.empty() && !in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error("Failed to read " + path);
    }
    return bytes;
}

// Missing parent folders are created first. A failure there is logged but not returned; it shows
// up when the write itself fails.
bool FileHelper::WriteAllBytes(const std::string& path, const std::vector<std::uint8_t>& data) {
    const std::filesystem::path target(path);
    const std::filesystem::path parent = target.parent_path();
    if (!parent.empty() && !std::filesystem::exists(parent)) {
        Directory::CreateDirectory(parent.string());
    }

    // The process id keeps two processes apart and the counter keeps two threads of this process
    // apart, so simultaneous writes of one file get different temporary names.
    static std::atomic<std::uint64_t> sequence{0};
    const auto nameTemporary = [](const std::filesystem::path& resolved) {
        return resolved.string() + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(sequence.fetch_add(1));
    };
    const AtomicWriteOutcome outcome = WriteFileAtomically(
        target, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), nameTemporary);
    if (!outcome.Succeeded()) {
        SPDLOG_ERROR("Failed to write {}: {}", path, outcome.error.message());
        return false;
    }
    return true;
}

// Follows links in the last component of the path. A path that is no link, even one that does not
// exist, comes back unchanged.
std::filesystem::path FileHelper::ResolveLinks(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    std::filesystem::path current = path;
    for (int hop = 0; hop < kMaxLinkHops && IsLink(current); ++hop) {
        current = NextLinkHop(current, error);
        if (error) {
            return {};
        }
    }
    // Still a link after 40 hops means a loop or an overlong chain.
    if (IsLink(current)) {
        error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
        return {};
    }
    return current;
}

// Unlike ResolveLinks, this makes the path absolute and resolves links in its folders too. A file
// that does not exist yet still gets a path.
std::filesystem::path FileHelper::RealPath(const std::filesystem::path& path, std::error_code& error) {
    error.clear();
    std::filesystem::path current = std::filesystem::absolute(path, error);
    // One pass more than the hop limit: the first looks at the path before any hop, the others
    // follow one hop each.
    for (int hop = 0; !error && hop <= kMaxLinkHops; ++hop) {
        // Every link that leads somewhere is resolved here; a dangling last one is left as written.
        current = std::filesystem::weakly_canonical(current, error);
        if (error || !IsLink(current)) {
            return error ? std::filesystem::path() : current;
        }
        current = NextLinkHop(current, error);
    }
    if (!error) {
        error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    }
    return {};
}

}  // namespace Vuri
