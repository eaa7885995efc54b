#pragma once

// Process manifests with the front end's section for the front-end tests: the game's title functions at
// fixed guest addresses in the code region of the test image, the context word in its globals and the
// save context on its heap.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace WexorTestSupport {

inline constexpr std::uint32_t kFrontendContextPointer = 0x004F0000;
inline constexpr std::uint32_t kFrontendSaveContext = 0x08000000;

// Title function -> entry, in the test image's executable code region.
inline const std::vector<std::pair<const char*, std::uint32_t>>& FrontendFunctions() {
    static const std::vector<std::pair<const char*, std::uint32_t>> functions = {
        {"NativeHud_GetScalePercent", 0x00200000},
        {"NativeHud_SetScalePercent", 0x00200010},
        {"Camera_GetDistanceOption", 0x00200020},
        {"Camera_SetDistanceOption", 0x00200030},
        {"Camera_GetControlMode", 0x00200040},
        {"Camera_SetControlMode", 0x00200050},
        {"MovementOptions_Get", 0x00200060},
        {"MovementOptions_Set", 0x00200070},
        {"ManualJump_Set", 0x00200080},
        {"InputRemap_IsVelloruUiOpen", 0x00200090},
        {"InputRemap_IsVelloruUiReady", 0x002000A0},
        {"InputRemap_CloseVelloruUi", 0x002000B0},
    };
    return functions;
}

inline std::uint32_t FrontendFunction(const std::string& name) {
    for (const auto& [function, entry] : FrontendFunctions()) {
        if (name == function) {
            return entry;
        }
    }
    return 0;
}

// The section with the eight functions every game has; `extra` names optional ones to add as well.
inline nlohmann::json FrontendSection(const std::vector<std::string>& extra = {}) {
    nlohmann::json functions = nlohmann::json::object();
    for (const auto& [name, entry] : FrontendFunctions()) {
        const std::string function = name;
        const bool optional = function == "ManualJump_Set" || function.rfind("InputRemap_", 0) == 0;
        bool wanted = !optional;
        for (const std::string& name : extra) {
            wanted = wanted || name == function;
        }
        if (wanted) {
            functions[function] = entry;
        }
    }
    return {{"context_pointer", kFrontendContextPointer},
            {"save_context", kFrontendSaveContext},
            {"functions", functions},
            {"presentation", nlohmann::json::object()}};
}

inline void WriteFrontendManifest(const std::filesystem::path& path, const nlohmann::json& section) {
    std::ofstream(path)
        << nlohmann::json{{"format", "wexor_native_process_manifest_v1"}, {"oxbrim_frontend", section}}.dump(2);
}

}  // namespace WexorTestSupport
