/*
 * Saves Vulkan pipeline cache data behind a header that ties it to one device and driver, and
 * loads it back only if everything agrees. Store and Load share EncodePipelineCacheFileHeader, so
 * both sides use the same layout. Load checks the file size, the identity fields, the payload
 * length and finally the payload hash before handing anything out. Both report failure by
 * returning false; only Store can also give a reason.
 */
#include "frelk/backends/vulkan/PipelineCacheFile.h"

#include <cstring>
#include <exception>
#include <fstream>
#include <system_error>

#include "frelk/wexor/shaders/CacheFileWriter.h"
#include "runtime/pica/decoding/WexorPicaCanonicalHash.h"

namespace Frelk::RendererDuomar {
namespace {

// A change to the header layout needs a new format version, since older files are refused only
// when their first 40 bytes differ from the expected ones.
constexpr std::array<std::uint8_t, 4> kMagic{'P', 'V', 'X', 'W'};
constexpr std::uint32_t kFileFormatVersion = 2;

// Writes the lowest byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
void Put32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void Put64(std::uint8_t* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Starts at the highest byte and shifts down, undoing Put64.
std::uint64_t Get64(const std::uint8_t* in) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | in[i];
    }
    return value;
}

}  // namespace

VulkanPipelineCacheHeader MakePipelineCacheHeader(const VkPhysicalDeviceProperties& properties) {
    VulkanPipelineCacheHeader header;
    header.vendorId = properties.vendorID;
    header.deviceId = properties.deviceID;
    header.driverVersion = properties.driverVersion;
    std::memcpy(header.pipelineCacheUuid.data(), properties.pipelineCacheUUID, VK_UUID_SIZE);
    return header;
}

// The magic is at 0, the format version at 4, the device fields from 8 and the 16-byte UUID at 24,
// so bytes 0 to 39 say who may use the file. The payload length at 40 and its hash at 48 describe
// the content. Load uses the same offsets, so both must change together.
std::array<std::uint8_t, kPipelineCacheFileHeaderBytes> EncodePipelineCacheFileHeader(
    const VulkanPipelineCacheHeader& header, std::span<const std::uint8_t> payload) {
    std::array<std::uint8_t, kPipelineCacheFileHeaderBytes> bytes{};
    std::memcpy(bytes.data(), kMagic.data(), kMagic.size());
    Put32(bytes.data() + 4, kFileFormatVersion);
    Put32(bytes.data() + 8, header.headerVersion);
    Put32(bytes.data() + 12, header.vendorId);
    Put32(bytes.data() + 16, header.deviceId);
    Put32(bytes.data() + 20, header.driverVersion);
    std::memcpy(bytes.data() + 24, header.pipelineCacheUuid.data(), VK_UUID_SIZE);
    Put64(bytes.data() + 40, payload.size());
    Put64(bytes.data() + 48, WexorNativeGame::HashWexorPicaSnapshotBytes(payload));
    return bytes;
}

bool LoadPipelineCacheData(const std::filesystem::path& path, const VulkanPipelineCacheHeader& expected,
                           std::vector<std::uint8_t>& bytes, std::uint64_t limit) {
    // Cleared first, so every false return leaves the output empty.
    bytes.clear();
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, error);
    // A file with nothing after the header is refused. That test comes first because the
    // subtraction would otherwise wrap around for shorter files.
    if (error || fileSize <= kPipelineCacheFileHeaderBytes || fileSize - kPipelineCacheFileHeaderBytes > limit) {
        return false;
    }
    std::ifstream stream(path, std::ios::binary);
    std::array<std::uint8_t, kPipelineCacheFileHeaderBytes> header{};
    if (!stream.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()))) {
        return false;
    }
    // The comparison covers magic, format version and the whole device header; the checksum field is
    // checked against the payload below.
    const std::uint64_t payloadSize = fileSize - kPipelineCacheFileHeaderBytes;
    // Encoded with an empty payload because only the first 40 bytes are compared; the length and
    // hash fields would not match a real file.
    std::array<std::uint8_t, kPipelineCacheFileHeaderBytes> wanted = EncodePipelineCacheFileHeader(expected, {});
    if (std::memcmp(header.data(), wanted.data(), 40) != 0 || Get64(header.data() + 40) != payloadSize) {
        return false;
    }
    // The limit was checked above, so a huge file cannot cause a huge allocation here.
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(payloadSize));
    if (!stream.read(reinterpret_cast<char*>(payload.data()), static_cast<std::streamsize>(payload.size()))) {
        return false;
    }
    // More bytes than the size said: the file grew while it was read.
    if (stream.peek() != std::ifstream::traits_type::eof()) {
        return false;
    }
    // The payload moves to the caller only after its hash matches, so damaged data never reaches
    // the output.
    if (WexorNativeGame::HashWexorPicaSnapshotBytes(payload) != Get64(header.data() + 48)) {
        return false;
    }
    bytes = std::move(payload);
    return true;
}

bool StorePipelineCacheData(const std::filesystem::path& path, const VulkanPipelineCacheHeader& header,
                            std::span<const std::uint8_t> payload, std::string* error, std::uint64_t limit) {
    // Applies the same bounds as loading, so a payload that Load would refuse for its size is not
    // written in the first place.
    if (path.empty() || payload.empty() || payload.size() > limit) {
        if (error != nullptr) {
            *error = "invalid pipeline cache path or size";
        }
        return false;
    }
    // Standard exceptions become a false return with their text in error, if the caller asked for
    // it.
    try {
        const auto bytes = EncodePipelineCacheFileHeader(header, payload);
        return Renderer::WriteCacheFileAtomically(path, bytes, payload, error);
    } catch (const std::exception& failure) {
        if (error != nullptr) {
            *error = failure.what();
        }
        return false;
    }
}

}  // namespace Frelk::RendererDuomar
