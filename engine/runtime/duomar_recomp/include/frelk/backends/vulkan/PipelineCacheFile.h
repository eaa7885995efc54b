#pragma once
// The renderer's pipeline cache files: a driver's pipeline cache blob wrapped in a 56-byte header that
// names the device it was made on, so that a blob never reaches another GPU or driver and a damaged one
// never reaches the driver at all. Little-endian layout: "PVXW", format version 2, the device header
// (header version 1, vendor id, device id, driver version, pipeline cache UUID), the payload size and
// the payload's FNV-1a 64 (this system's basis), then the payload unchanged.
// Loading never throws and never says why a file was refused: a missing, truncated, oversized, foreign
// or corrupt file is simply absent. Storing replaces the file atomically and reports why it could not.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Frelk::RendererDuomar {

inline constexpr std::string_view kVulkanPipelineCacheFilename = "pipeline_cache.bin";
inline constexpr std::string_view kNriPipelineCacheFilename = "nri_pipeline_cache.bin";
// The largest payload accepted, on load and on store.
inline constexpr std::uint64_t kVulkanPipelineCacheLimit = 64ull << 20;
inline constexpr std::uint64_t kNriPipelineCacheLimit = 512ull << 20;
inline constexpr std::size_t kPipelineCacheFileHeaderBytes = 56;

struct VulkanPipelineCacheHeader {
    std::uint32_t headerVersion = 1;
    std::uint32_t vendorId = 0;
    std::uint32_t deviceId = 0;
    std::uint32_t driverVersion = 0;
    std::array<std::uint8_t, VK_UUID_SIZE> pipelineCacheUuid{};

    bool operator==(const VulkanPipelineCacheHeader&) const = default;
};

VulkanPipelineCacheHeader MakePipelineCacheHeader(const VkPhysicalDeviceProperties& properties);

// True with the payload when the file is one this device wrote; otherwise false with `bytes` empty.
bool LoadPipelineCacheData(const std::filesystem::path& path, const VulkanPipelineCacheHeader& expected,
                           std::vector<std::uint8_t>& bytes, std::uint64_t limit);

// False with the reason in `error` (when given): "invalid pipeline cache path or size" for an empty
// path, an empty payload or one above the limit, else the cache writer's message.
bool StorePipelineCacheData(const std::filesystem::path& path, const VulkanPipelineCacheHeader& header,
                            std::span<const std::uint8_t> payload, std::string* error, std::uint64_t limit);

// The 56 header bytes of a file holding the payload.
std::array<std::uint8_t, kPipelineCacheFileHeaderBytes> EncodePipelineCacheFileHeader(
    const VulkanPipelineCacheHeader& header, std::span<const std::uint8_t> payload);

}  // namespace Frelk::RendererDuomar
