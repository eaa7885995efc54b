#include "frelk/wexor/shaders/CacheFileWriter.h"

#include <exception>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace Frelk::Renderer {
namespace {

std::filesystem::path TemporaryName(const std::filesystem::path& target) {
    std::random_device device("/dev/urandom");
    const std::uint32_t first = device();
    const std::uint32_t second = device();
    std::filesystem::path temporary = target;
    temporary += "." + std::to_string(first) + "." + std::to_string(second) + ".tmp";
    return temporary;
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
            std::filesystem::create_directories(target.parent_path());
        }
        temporary = TemporaryName(target);
        WriteThroughTemporary(target, temporary, header, payload);
    } catch (const std::exception& failure) {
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
