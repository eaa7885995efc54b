#pragma once

// The Oxbrim front end's texture compatibility list: the process manifest may tie the hash under which
// this runtime sees a texture ("native") to the hash a texture pack names it by ("original"). The native
// hashes are published as the interface textures, which the renderer's texture budget leaves out of its
// accounting (SolvaneFrontend::InterfaceTextureHashes, beside that budget). The texture-pack runtime of this
// build cannot take the list yet, so only the hashes are kept.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace SolvaneFrontend {

struct TextureHashAlias {
    std::uint64_t native = 0;
    std::uint64_t original = 0;
    bool modern = false;
};

// At most this many aliases in a manifest.
inline constexpr std::size_t kMaxTextureHashAliases = 256;

// Replaces InterfaceTextureHashes with the non-zero native hash of every alias, in order (duplicates kept).
void PublishInterfaceTextureHashes(const std::vector<TextureHashAlias>& aliases);

// Reads "texture_hash_aliases" of the manifest at `manifestPath` (none: an empty list) and publishes it.
// Throws "Invalid texture compatibility manifest" when the member is not an array of at most 256 entries,
// and the JSON library's error for an unreadable file or a missing member of an entry.
void LoadTextureAliases(const std::filesystem::path& manifestPath);

}  // namespace SolvaneFrontend
