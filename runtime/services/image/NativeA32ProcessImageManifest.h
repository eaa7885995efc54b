#pragma once

// The prepared process package: its JSON manifest (format "wexor_native_process_manifest_v1"), the code
// image it describes and the RomFS image beside it. The loaders validate the whole manifest before
// anything uses it; mounting maps the system regions and segments into a guest process and creates its
// primary thread. None of these functions throws: failures come back as an empty result plus a message.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "runtime/guest/memory/ZeroedBytes.h"
#include "runtime/guest/process/NativeA32Process.h"

namespace WexorNativeGame {

inline constexpr const char* kNativeA32ProcessManifestFormat = "wexor_native_process_manifest_v1";
inline constexpr std::size_t kNativeA32ResourceLimitCount = 10;
// All the memory the console has (FCRAM of the larger model, VRAM, DSP and AXI memory): the system
// regions of one manifest together never map more.
inline constexpr std::uint64_t kNativeA32ConsoleMemoryBytes =
    (std::uint64_t{256} << 20) + (std::uint64_t{6} << 20) + (std::uint64_t{512} << 10) + (std::uint64_t{512} << 10);

// Resource-limit slots, in the console's order of resource types.
enum class NativeA32ResourceLimitSlot : std::uint8_t {
    Priority = 0,
    Commit = 1,
    Threads = 2,
    Events = 3,
    Mutexes = 4,
    Semaphores = 5,
    Timers = 6,
    SharedMemory = 7,
    AddressArbiters = 8,
    CpuTime = 9,
};

struct NativeA32ProcessImageHeap {
    std::uint32_t base_address = 0;
    std::uint64_t size = 0;
};

struct NativeA32ProcessImageSegment {
    std::string name;
    std::uint32_t address = 0;
    std::uint64_t mapped_size = 0;
    std::uint64_t declared_code_size = 0;  // validated and kept; the mapping does not use it
    std::uint64_t file_offset = 0;
    std::uint64_t file_size = 0;  // leading bytes taken from the code image; the rest is zero
    bool writable = false;
    bool executable = false;
};

struct NativeA32ProcessSystemRegion {
    std::string name;
    std::uint32_t address = 0;
    std::uint64_t mapped_size = 0;
    bool writable = false;
    bool executable = false;
    ZeroedBytes initial_bytes;         // exactly mapped_size bytes; pages without an initial value stay unwritten
    std::uint64_t initial_extent = 0;  // end of the last initial value: every byte from here on is zero
};

struct NativeA32ProcessImageManifest {
    std::filesystem::path manifest_path;
    std::filesystem::path code_bin_path;
    std::string code_bin_sha256;  // 64 characters; carried, never compared with the image
    std::uint64_t code_bin_size = 0;
    std::filesystem::path romfs_image_path;
    std::uint64_t romfs_image_file_size = 0;
    std::uint64_t romfs_service_offset = 0;
    std::uint64_t romfs_service_size = 0;
    std::string process_name;
    std::uint32_t entrypoint = 0;
    std::uint32_t page_size = 0;
    std::vector<NativeA32ProcessImageSegment> segments;
    std::vector<NativeA32ProcessSystemRegion> system_regions;  // in manifest order
    std::array<std::uint64_t, kNativeA32ResourceLimitCount> resource_limit_values{};
    std::array<std::uint64_t, kNativeA32ResourceLimitCount> resource_limit_initial_values{};
    NativeA32ProcessImageHeap linear_heap;
    NativeA32ProcessImageHeap heap;
    NativeA32PrimaryThreadConfig primary_thread;
};

// Reads the manifest file and validates it, checking that the RomFS image exists with its declared size.
std::optional<NativeA32ProcessImageManifest> LoadNativeA32ProcessImageManifest(
    const std::filesystem::path& manifest_path, std::string* error = nullptr);
// Validates manifest bytes already in memory (as if read from "process_manifest" in the current
// directory); the RomFS image is not looked at.
std::optional<NativeA32ProcessImageManifest> LoadNativeA32ProcessImageManifest(std::span<const std::uint8_t> bytes,
                                                                               std::string* error = nullptr);

// Reads the code image from code_bin_path (the manifest's own when empty) and mounts it.
bool MountNativeA32ProcessImage(NativeA32Process& process, const NativeA32ProcessImageManifest& manifest,
                                const std::filesystem::path& code_bin_path, std::string* error = nullptr);
bool MountNativeA32ProcessImage(NativeA32Process& process, const NativeA32ProcessImageManifest& manifest,
                                std::span<const std::uint8_t> code_bin, std::string* error = nullptr);

}  // namespace WexorNativeGame
