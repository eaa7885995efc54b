#pragma once
// The PBR material files of a texture pack: how a file name is recognised as a material map or
// descriptor, how a material's files resolve and validate into one index entry per texture hash, and the
// canonical descriptor text the material editor writes. A bad material never fails the index: its entry
// carries the first failure in `error`.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "frelk/wexor/texture_packs/VavareTexturePackRecords.h"

namespace Wexor::Renderer {

// Descriptors larger than this are refused.
inline constexpr std::uintmax_t kPbrMaterialJsonMaxBytes = 1048576;

struct PbrFileDescription {
    std::uint64_t hash = 0;
    bool hashValid = false;
    std::int32_t kind = -1;  // PbrMapKind of a map, -1 for no map
    bool isMaterialJson = false;
    bool legacyNormSuffix = false;  // the stem ends in ".norm"
    bool vavareNamed = false;       // a suffixed map whose hash came only from a full replacement name
};

// What the index groups for one hash before it validates it.
struct Candidate {
    IndexedVavarePbrMaterial material;
    std::array<bool, kPbrMapKinds> duplicateMap{};
    std::array<bool, kPbrMapKinds> vavareNamedMap{};
    bool duplicateJson = false;
};

// Recognises a file by its name alone (ASCII case ignored).
PbrFileDescription Describe(const std::filesystem::path& path);

// 1 to 16 hexadecimal digits and nothing else.
std::optional<std::uint64_t> ParseHash(std::string_view text);

// The weakly-canonical form of `path`; throws "material path escapes the pack directory" unless it lies
// inside the weakly-canonical `root`.
std::filesystem::path Sandboxed(const std::filesystem::path& root, const std::filesystem::path& path);

// Throws unless `value` is an object whose keys are all in `allowed`.
void Fields(const nlohmann::json& value, std::span<const std::string_view> allowed);

// The float under `key` of `object` (the fallback when absent), which must be finite and in 0..maximum.
float Number(const nlohmann::json& object, std::string_view key, float fallback, float maximum);

// Completes and validates a candidate in place; throws with the first failure.
void Finish(const std::filesystem::path& root, Candidate& candidate);

// One entry per texture hash from the pack's regular files (sorted) and the pack.json file-name table
// (lower-case file name -> hashes).
std::unordered_map<std::uint64_t, IndexedVavarePbrMaterial> IndexVavarePbrMaterials(
    const std::filesystem::path& root, std::span<const std::filesystem::path> files,
    const std::map<std::string, std::vector<std::uint64_t>>& fileHashes);

// The slots of a descriptor's image paths: the four maps by PbrMapKind, then the base colour.
inline constexpr std::size_t kPbrBaseColorTextureSlot = 4;
inline constexpr std::size_t kPbrDescriptorTextureSlots = 5;

// The canonical descriptor text of a material: every key present (textureSlot only when 0..2), floats
// in their shortest round-trip form, keys in ascending order, two-space indent, one final newline. Each
// texture is a path relative to the descriptor's folder with "/" separators, or empty for null.
std::string CanonicalPbrMaterialDescriptor(const Frelk::RendererDuomar::PicaPbrMaterialParameters& parameters,
                                           const std::array<std::string, kPbrDescriptorTextureSlots>& textures);

}  // namespace Wexor::Renderer
