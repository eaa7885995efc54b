#pragma once

// The single-screen texture override pack "WXTU": replacement payloads for game textures, found by the hash of
// the game's own payload, and named profile textures such as the native UI atlas the HD atlas stands for.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace WexorNativeGame {

class NativeA32Memory;

struct TopScreenTextureOverrideEntry {
    std::uint64_t source_hash = 0;       // FNV-1a-64 of the game payload this entry replaces
    std::uint64_t replacement_hash = 0;  // FNV-1a-64 of replacement
    std::vector<std::uint8_t> replacement;
};

struct TopScreenProfileTextureAsset {
    std::string semantic;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint8_t format = 0;  // PICA texture format code of the payload
    std::vector<std::uint8_t> payload;
};

// FNV-1a-64 over the bytes, the hash the pack names payloads by.
std::uint64_t TopScreenTextureOverrideHash(std::span<const std::uint8_t> bytes);

class TopScreenTextureOverridePack {
public:
    // Files above this size are refused before they are read.
    static constexpr std::uint64_t kMaxFileBytes = 256ull * 1024 * 1024;

    // Reads the whole file and parses it as LoadBytes does.
    bool Load(const std::filesystem::path& path, std::string* error);
    // Parses a whole pack; the pack changes only when every record passed, else it is left as it was.
    bool LoadBytes(std::span<const std::uint8_t> bytes, std::string* error);

    // 0 no entry applies, 1 the payload already is a replacement, 2 the payload was replaced in place.
    int Apply(std::span<std::uint8_t> payload) const;
    // The same for a payload in guest memory; 0 also on failure, with a message.
    int Apply(NativeA32Memory& memory, std::uint32_t address, std::uint32_t size, std::string* error) const;

    bool Empty() const { return entries.empty() && profile_textures.empty(); }
    // The profile texture whose name equals the argument byte for byte, or null.
    const TopScreenProfileTextureAsset* FindProfileTexture(std::string_view semantic) const;

    std::vector<TopScreenTextureOverrideEntry> entries;
    std::vector<TopScreenProfileTextureAsset> profile_textures;
};

}  // namespace WexorNativeGame
