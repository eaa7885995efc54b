// Texture resources of the display-list texture side, through the engine's resource manager.
#include "frelk/interpreter/TextureResources.h"

#include <exception>
#include <string_view>

#include <spdlog/spdlog.h>

#include "frelk/interpreter/Interpreter.h"
#include "frelk/resource/Texture.h"
#include "vuri/Context.h"
#include "vuri/resource/ResourceManager.h"
#include "vuri/resource/archive/ArchiveManager.h"

namespace Frelk {

namespace {

// Turns command words, paths and hashes into texture resources, and describes what a loaded one
// offers to an import. The resource manager is fetched through the engine context on each lookup,
// and a missing context or manager gives null instead of a failure. A loaded texture is carried on
// as metadata holding a reference to it, from which its name can be derived later. Names lose the
// alternate-asset prefix, so a texture and its alternate version share one name.
constexpr std::uintptr_t kLowestTextPointer = 0x10000;
// The shift requires a 64-bit std::uintptr_t.
constexpr std::uintptr_t kPointerLimit = std::uintptr_t{1} << 48;

std::shared_ptr<Vuri::ResourceManager> EngineResources() {
    Vuri::Context* context = Vuri::Context::GetRawInstance();
    return context == nullptr ? nullptr : context->GetResourceManager();
}

}  // namespace

// Null falls below the lower bound and returns false before the signature check receives the
// pointer. Odd addresses are refused too, so a text is recognised only when it starts at an even
// address.
bool gfx_check_image_signature(const char* text) {
    const auto value = reinterpret_cast<std::uintptr_t>(text);
    // Command words that are numbers or segmented addresses are never texts, and must not be read as one.
    if (value < kLowestTextPointer || value >= kPointerLimit || (value & 1) != 0) {
        return false;
    }
    return Vuri::ResourceManager::VrsSignatureCheck(text);
}

// Strips the prefix once and only from the front; null becomes an empty name.
std::string GetBaseTexturePath(const char* text) {
    const std::string path = text == nullptr ? std::string() : std::string(text);
    return path.starts_with(Vuri::IResource::gAltAssetPrefix) ? path.substr(Vuri::IResource::gAltAssetPrefix.size())
                                                              : path;
}

std::shared_ptr<Texture> LoadTextureResource(const char* path) {
    const auto resources = EngineResources();
    if (resources == nullptr || path == nullptr) {
        return nullptr;
    }
    // A texture file cut short fails inside its reader; to a display list that is a missing texture.
    try {
        // The cast gives null for a resource of another type, so callers see the same result as
        // for a missing texture.
        return std::dynamic_pointer_cast<Texture>(resources->LoadResourceProcess(std::string(path)));
    } catch (const std::exception& error) {
        SPDLOG_ERROR("Texture resource {} could not be read: {}", path, error.what());
        return nullptr;
    }
}

const char* TexturePathOfHash(std::uint64_t hash) {
    const auto resources = EngineResources();
    const auto archives = resources == nullptr ? nullptr : resources->GetArchiveManager();
    return archives == nullptr ? nullptr : archives->HashToCString(hash);
}

// The texture must not be null; it is read without a test.
RawTexMetadata TextureMetadataOf(const std::shared_ptr<Texture>& texture) {
    RawTexMetadata metadata;
    metadata.width = texture->Width;
    metadata.height = texture->Height;
    metadata.h_byte_scale = texture->HByteScale;
    metadata.v_pixel_scale = texture->VPixelScale;
    metadata.resource = texture;
    // The raw flag wins over the type: a 32-bit texture loaded as raw gets kRawTexFlagRawRgba
    // alone. Other textures keep the default flags.
    if ((texture->Flags & kTextureFlagLoadAsRaw) != 0) {
        metadata.flags = kRawTexFlagRawRgba;
    } else if (texture->Type == static_cast<std::uint32_t>(TextureType::RGBA32bpp)) {
        // Already RGBA8 at its own size: uploaded as it is rather than converted tile by tile.
        metadata.flags = kRawTexFlagImageResource;
    }
    return metadata;
}

std::string TextureResourceName(const RawTexMetadata& metadata) {
    if (metadata.resource == nullptr || metadata.resource->GetInitData() == nullptr) {
        return {};
    }
    return GetBaseTexturePath(metadata.resource->GetInitData()->Path.c_str());
}

std::string TextureResourceName(const char* path) {
    if (path == nullptr) {
        return {};
    }
    // The resource prefix has to go first, because the alternate prefix is looked for at the start
    // of what remains: "__VRS__alt/x" becomes "x".
    constexpr std::string_view kPrefix = "__VRS__";
    const std::string_view text(path);
    return GetBaseTexturePath(std::string(text.starts_with(kPrefix) ? text.substr(kPrefix.size()) : text).c_str());
}

std::optional<std::size_t> ResourceBytesFrom(const std::shared_ptr<Vuri::IResource>& resource,
                                             const std::uint8_t* addr) {
    if (resource == nullptr) {
        return std::nullopt;
    }
    const auto* begin = static_cast<const std::uint8_t*>(resource->GetRawPointer());
    const std::size_t size = resource->GetPointerSize();
    const auto at = reinterpret_cast<std::uintptr_t>(addr);
    const auto first = reinterpret_cast<std::uintptr_t>(begin);
    // The addresses are compared as integers, since ordering pointers into unrelated objects is
    // not defined. The end address is accepted and yields 0 like an outside one; 40 bytes into a
    // 100-byte resource leaves 60.
    if (begin == nullptr || at < first || at > first + size) {
        return 0;
    }
    return first + size - at;
}

}  // namespace Frelk
