#pragma once

// The single-screen texture override pack: replacement textures for the HUD and pause pages, and profile
// textures such as the native UI atlas the HD atlas stands for. This build reads no packs: Load refuses
// every path, so no pack texture exists.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace WexorNativeGame {

struct TopScreenProfileTexture {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> bytes;
};

class TopScreenTextureOverridePack {
public:
    // False with "--topscreen-texture-overrides is not available in this build".
    bool Load(const std::filesystem::path& path, std::string* error);
    // The profile texture of that name, or null.
    const TopScreenProfileTexture* FindProfileTexture(std::string_view name) const;
};

}  // namespace WexorNativeGame
