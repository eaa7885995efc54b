#pragma once

// The Oxbrim front end's texture compatibility list: the process manifest may tie the hash under which
// this runtime sees a texture ("native") to the hash a texture pack names it by ("original"). The native
// hashes are published as the interface textures, which the renderer's texture budget leaves out of its
// accounting (SolvaneFrontend::InterfaceTextureHashes, beside that budget), and the whole list goes to the
// texture-pack runtime for its lookups.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "frelk/wexor/texture_packs/VavareTexturePackRuntime.h"

namespace SolvaneFrontend {

using TextureHashAlias = Wexor::Renderer::TextureHashAlias;

// At most this many aliases in a manifest.
inline constexpr std::size_t kMaxTextureHashAliases = 256;

// Replaces InterfaceTextureHashes with the non-zero native hash of every alias, in order (duplicates kept).
void PublishInterfaceTextureHashes(const std::vector<TextureHashAlias>& aliases);

// Reads "texture_hash_aliases" of the manifest at `manifestPath` (none: an empty list), publishes it and
// hands it to the texture-pack runtime, replacing any earlier list.
// Throws "Invalid texture compatibility manifest" when the member is not an array of at most 256 entries,
// "Cannot read process manifest: <path>" for a file that cannot be opened, and the JSON library's error for
// text that is not JSON or a missing member of an entry.
void LoadTextureAliases(const std::filesystem::path& manifestPath);

}  // namespace SolvaneFrontend
