#pragma once
// Texture resources as the display-list texture side reads them: loading by path or hash through the
// engine's resource manager, the metadata a loaded texture carries into the pending image, and the
// bytes a resource lets an import read. Private to the interpreter's texture sources.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "frelk/interpreter/DisplayListState.h"

namespace Vuri {
class IResource;
}

namespace Frelk {

class Texture;

// The texture resource at the path (with or without the resource prefix), or empty when the engine has
// no resource manager, the resource is missing or it is not a texture.
std::shared_ptr<Texture> LoadTextureResource(const char* path);
// The path registered for the hash in the engine's archives, or null.
const char* TexturePathOfHash(std::uint64_t hash);
// Width, height, scale factors, the owning reference and the image flags of a loaded texture.
RawTexMetadata TextureMetadataOf(const std::shared_ptr<Texture>& texture);
// The texture resource's name as masks and replacement images are registered under: its path without
// a leading "alt/"; empty when there is no resource.
std::string TextureResourceName(const RawTexMetadata& metadata);
// A registered name as given by a command: the path without the resource prefix and a leading "alt/".
std::string TextureResourceName(const char* path);
// How many bytes may be read from `addr` inside the resource's data; nullopt when there is no resource
// (plain memory the program handed over), 0 when the address is outside the resource.
std::optional<std::size_t> ResourceBytesFrom(const std::shared_ptr<Vuri::IResource>& resource,
                                             const std::uint8_t* addr);

// Image flags of RawTexMetadata.
inline constexpr std::uint8_t kRawTexFlagRawRgba = 1 << 0;
inline constexpr std::uint8_t kRawTexFlagImageResource = 1 << 1;

}  // namespace Frelk
