#pragma once

// What the window session tells the console services at construction: the process manifest's limits,
// heaps and RomFS view, the front-end callbacks, and the switches of the individual services.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>

#include "runtime/services/image/NativeA32ProcessImageManifest.h"

namespace WexorNativeGame {

class NativeA32DmrFileBackend;

// What the save-data archive holds in all unless the configuration says otherwise.
inline constexpr std::uint64_t kDefaultSaveDataCapacity = std::uint64_t{128} << 20;
class WexorNativePicaFrontend;
class WexorPicaCommandListCompositionProvider;

struct NativeA32DmrHostConfig {
    std::function<void()> open_frontend_settings;  // supervisor call 0x7E
    std::function<void()> show_pause_tab_hints;    // supervisor call 0x7D
    bool oxbrim_frontend = false;                  // the launch runs the Oxbrim front end's UI profile
    bool hid_shared_memory_writable = false;
    std::array<std::uint64_t, kNativeA32ResourceLimitCount> resource_limit_values{};
    std::array<std::uint64_t, kNativeA32ResourceLimitCount> resource_limit_initial_values{};
    std::uint32_t linear_heap_base = 0;
    std::uint64_t linear_heap_size = 0;
    std::uint32_t heap_base = 0;
    std::uint64_t heap_size = 0;
    std::filesystem::path romfs_image_path;
    std::uint64_t romfs_service_offset = 0;
    std::uint64_t romfs_service_size = 0;
    NativeA32DmrFileBackend* file_backend = nullptr;  // not owned; may be null
    std::filesystem::path file_backend_romfs_path;
    WexorNativePicaFrontend* pica_frontend = nullptr;                         // not owned; may be null
    std::uint8_t* composition_domain = nullptr;                               // not owned; may be null
    WexorPicaCommandListCompositionProvider* composition_provider = nullptr;  // not owned; may be null
    std::filesystem::path save_data_directory;
    std::function<void()> save_data_committed;
    std::uint64_t save_data_capacity = kDefaultSaveDataCapacity;  // bytes of all save files together
    bool headphones_connected = false;
    std::uint8_t cfg_block_00070001 = 0;
    std::uint8_t cfg_system_language = 0;
    std::uint8_t cfg_region = 0;
    std::array<std::uint8_t, 32> cfg_block_00050005{};
    float gyroscope_coefficient = 0.0f;
    bool verbose_gsp_events = false;
    bool collect_service_profile = false;
    std::array<std::uint8_t, 18> gyroscope_calibration{};
    bool retain_full_svc_history = false;

    // Copies every member; callbacks are copied as callables, pointers as pointers.
    NativeA32DmrHostConfig() = default;
    NativeA32DmrHostConfig(const NativeA32DmrHostConfig&) = default;
    NativeA32DmrHostConfig(NativeA32DmrHostConfig&&) = default;
    NativeA32DmrHostConfig& operator=(const NativeA32DmrHostConfig&) = default;
    NativeA32DmrHostConfig& operator=(NativeA32DmrHostConfig&&) = default;
};

}  // namespace WexorNativeGame
