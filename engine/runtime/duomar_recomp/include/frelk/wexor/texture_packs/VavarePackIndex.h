#pragma once
// The file-system side of a texture-pack rebuild, run by the runtime's worker without its lock: the
// configuration's folders resolved against the environment, the walk of the load folder, the texture
// index built from the sorted file list, the hash aliases applied to it, and the dump folder prepared
// with its default "pack.json". Failures throw std::runtime_error with the message the runtime shows.
#include <cstdint>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "frelk/wexor/texture_packs/VavareTexturePackRecords.h"

namespace Wexor::Renderer {

inline constexpr std::size_t kVavarePackMaxFiles = 1000000;

// A configuration with its user, load and dump folders and its title id resolved (environment first,
// normal forms), and the load and dump folders the runtime uses (the defaults under the user folder when
// the configuration names none).
struct VavareResolvedConfiguration {
    VavareTexturePackConfiguration configuration;
    std::filesystem::path loadPath;
    std::filesystem::path dumpPath;
};
VavareResolvedConfiguration ResolveVavareTexturePackConfiguration(VavareTexturePackConfiguration configuration);

// Every regular file below `loadDirectory`, ascending by path comparison; an empty list when the folder
// does not exist. Folder links are not followed, folders that cannot be entered are skipped, and file
// links are followed only when their real location lies inside the load folder.
std::vector<std::filesystem::path> ScanVavarePack(const std::filesystem::path& loadDirectory);

struct VavareTextureIndex {
    std::unordered_map<std::uint64_t, IndexedTexture> textures;
    std::uint64_t compressedCount = 0;  // DDS/KTX files, recognised but not served
};
// The index of the sorted `files`: each PNG under every hash its name or the pack's file table gives it,
// the first file in order keeping a hash.
VavareTextureIndex BuildVavareTextureIndex(const std::vector<std::filesystem::path>& files, const PackState& pack);

// Adds, for each alias of the pack's hash scheme, the entry of its original hash under its native one,
// unless the pack provides the native hash itself. Aliases never chain.
void ApplyVavareTextureHashAliases(std::unordered_map<std::uint64_t, IndexedTexture>& textures,
                                   const std::vector<TextureHashAlias>& aliases, bool useNewHash);

// Reads the dump folder's "pack.json", creates the folder and writes the default "pack.json" when there
// is none; returns whether dumps are named by the new hash.
bool PrepareVavareDumpDirectory(const std::filesystem::path& dumpDirectory);

}  // namespace Wexor::Renderer
