#pragma once

// The savestate section "native_pica_texture_cache": the renderer's decoded PICA textures with their
// pixels, and for textures a display transfer made on the GPU, the copy producer that made them. A save
// and a load check every entry the same way, in list order; the first entry that fails ends the whole
// save or load. The section holds at most 4096 entries and 512 MiB of pixels, and no two entries of one
// key: (namespace, completion id, after-draw submission id) for copy-producer entries, the sixteen
// members "content_hash" to "custom_replacement" for the others; the two key spaces are apart.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "frelk/interfaces/PicaRenderTypes.h"

namespace WexorNativeGame {

inline constexpr std::size_t kMaxSavestateTextureCacheEntries = 4096;
inline constexpr std::uint64_t kMaxSavestateTextureCacheBytes = std::uint64_t{1} << 29;

// The bytes of a decoded chain of `levels` levels at 4 bytes per texel (level i is max(1, width >> i) x
// max(1, height >> i)); nothing for a zero extent or level count, more than 32 levels, or a sum beyond
// 64 bits.
std::optional<std::uint64_t> PicaDecodedMipChainBytes(std::uint32_t width, std::uint32_t height, std::uint32_t levels);

// An entry without a copy producer passes; one with a producer needs a completion id, a source of 1 to
// 65535 pixels a side in colour format 0 to 4 ending at most at 2^32, encoding 0 to 2, one level of
// format 0, and 1 to 4096 non-empty spans inside the source whose destinations ascend without overlap.
bool ValidCopyProducer(const Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot& entry);

// Builds the section from the cache in list order. False with the save's message for more than 4096
// entries or the first entry that fails its check.
bool EncodeTextureCacheSection(bool available,
                               const std::vector<Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot>& entries,
                               nlohmann::json* section, std::string* error);

// Reads the section into `available` and `entries` (appended in file order). False with the load's
// message; throws for a missing required member or one of the wrong type.
bool DecodeTextureCacheSection(const nlohmann::json& section, bool* available,
                               std::vector<Frelk::RendererDuomar::PicaTextureCacheEntrySnapshot>* entries,
                               std::string* error);

}  // namespace WexorNativeGame
