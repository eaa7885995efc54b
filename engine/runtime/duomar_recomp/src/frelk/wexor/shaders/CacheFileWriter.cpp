/*
 * Writes a cache file so that a reader of the target path finds either the old file or the
 * complete new one. Missing folders are created first, then header and payload go to a randomly
 * named neighbour, which is renamed over the target. The helpers report failure by throwing, and
 * the public function turns that into false plus an optional message after removing the temporary
 * file.
 */
#include "frelk/wexor/shaders/CacheFileWriter.h"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace Frelk::Renderer {
namespace {

std::filesystem::path TemporaryName(const std::filesystem::path& target) {
    std::random_device device("/dev/urandom");
    const std::uint32_t first = device();
    const std::uint32_t second = device();
    std::filesystem::path temporary = target;
    // The suffix is appended to the full target path, so the temporary lies in the same folder and
    // the rename stays within one file system. For example, a.bin may become a.bin.17.42.tmp.
    temporary += "." + std::to_string(first) + "." + std::to_string(second) + ".tmp";
    return temporary;
}

// Creates every missing folder of `directory` readable by the user alone: the cache holds compiled code
// the renderer hands to the driver, so nobody else may put files there.
void CreateUserOnlyDirectories(const std::filesystem::path& directory) {
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = directory; !at.empty(); at = at.parent_path()) {
        std::error_code code;
        if (std::filesystem::exists(at, code)) {
            break;
        }
        // Folders are collected from the deepest upwards and created in reverse. If only a exists,
        // a/b/c yields a/b/c and then a/b, and a/b is made first.
        missing.push_back(at);
        // The root is its own parent, so without this test the walk would not end there.
        if (at == at.parent_path()) {
            break;
        }
    }
    for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder) {
        if (::mkdir(folder->c_str(), 0700) == 0) {
            continue;
        }
        // errno is saved before is_directory can overwrite it. EEXIST is accepted when the path is
        // a directory, as happens when another process creates it after the walk above.
        const int failure = errno;
        if (failure != EEXIST || !std::filesystem::is_directory(*folder)) {
            throw std::filesystem::filesystem_error("cannot create directory", *folder,
                                                    std::error_code(failure, std::generic_category()));
        }
    }
    // Catches an existing path that is not a directory: the walk stops at once there and leaves
    // nothing to create.
    if (!std::filesystem::is_directory(directory)) {
        throw std::filesystem::filesystem_error("cannot create directory", directory,
                                                std::make_error_code(std::errc::not_a_directory));
    }
}

void WriteBytes(std::ofstream& stream, std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) {
        stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
}

// Throws std::runtime_error or std::system_error with the message the caller reports.
void WriteThroughTemporary(const std::filesystem::path& target, const std::filesystem::path& temporary,
                           std::span<const std::uint8_t> header, std::span<const std::uint8_t> payload) {
    std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
    WriteBytes(stream, header);
    WriteBytes(stream, payload);
    // Flushing pushes buffered bytes out, so the single check below covers the open and both
    // writes. Closing can fail as well and is checked separately before the rename.
    stream.flush();
    if (!stream) {
        throw std::runtime_error("cache write failed");
    }
    stream.close();
    if (!stream) {
        throw std::runtime_error("cache close failed");
    }
    std::filesystem::rename(temporary, target);
}

}  // namespace

bool WriteCacheFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> header,
                              std::span<const std::uint8_t> payload, std::string* error) {
    std::filesystem::path temporary;
    try {
        if (target.empty()) {
            throw std::runtime_error("empty cache path");
        }
        if (target.has_parent_path()) {
            CreateUserOnlyDirectories(target.parent_path());
        }
        temporary = TemporaryName(target);
        WriteThroughTemporary(target, temporary, header, payload);
    } catch (const std::exception& failure) {
        // The name is still empty if the failure came before it was chosen, and then there is
        // nothing to remove.
        if (!temporary.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        }
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
    if (error != nullptr) {
        error->clear();
    }
    return true;
}

}  // namespace Frelk::Renderer
