#pragma once
// The plain records the texture-pack runtime holds and hands between its pieces: its configuration, the
// options of a loaded pack, entries of the texture and material indexes, hash aliases, decoded
// replacement images and the numeric parameters of a PBR material. They carry no behaviour beyond copying
// and comparison.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Frelk::RendererDuomar {

// A resolved PBR material. The defaults are those of a material without a descriptor; metallicFactor and
// emissiveFactor change with the maps the material has.
struct PicaPbrMaterialParameters {
    std::array<float, 4> baseColorFactor{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 3> emissiveFactor{0.0f, 0.0f, 0.0f};
    float normalScale = 1.0f;
    float normalConvention = 1.0f;  // +1 for "+Y" normal maps, -1 for "-Y"
    float occlusionStrength = 1.0f;
    float roughnessFactor = 1.0f;
    float metallicFactor = 0.0f;
    float glossinessStrength = 1.0f;
    float specularLevel = 1.0f;
    float specularWeight = 1.0f;
    float screenSpaceReflectionWeight = 1.0f;
    bool seamSofteningEnabled = false;
    float seamStrength = 1.0f;
    float seamWidth = 0.05f;
    std::uint32_t seamChannels = 0x2F;  // bits: normal, occlusion, roughness, metallic, emissive, height
    float minimumRoughness = 0.045f;
    std::uint8_t previewView = 0;  // the editor's preview of the selected material; never stored in a file
    float heightScale = 0.02f;
    std::uint8_t textureSlot = 255;  // 0..2, or 255: whichever slot the draw colours from

    // Floats compare as floats: +0 equals -0, and a NaN equals nothing, itself included.
    bool operator==(const PicaPbrMaterialParameters&) const = default;
};

}  // namespace Frelk::RendererDuomar

namespace Wexor::Renderer {

struct VavareTexturePackConfiguration {
    bool dumpTextures = false;
    bool loadCustomTextures = false;
    std::uint64_t titleId = 0;
    std::filesystem::path userDirectory;  // empty: resolved from the environment
    std::filesystem::path loadDirectory;  // empty: the default under the user directory
    std::filesystem::path dumpDirectory;  // empty: the default under the user directory

    // Paths compare element by element, as the filesystem library compares them, not as raw text.
    bool operator==(const VavareTexturePackConfiguration&) const = default;
};

// The options of one pack as its "pack.json" gives them.
struct PackState {
    bool hasPackJson = false;
    bool skipMipmap = false;
    bool flipPngFiles = true;
    bool useNewHash = true;
    std::map<std::string, std::vector<std::uint64_t>> fileHashes;  // lower-case file name -> texture hashes
};

// One entry of the texture index.
struct IndexedTexture {
    std::filesystem::path path;
    bool flipPngFiles = true;  // the load pack's option when the index was built
};

// Ties the hash the renderer computes for a texture ("native") to the hash whose pack file serves it
// ("original"), for packs whose "use_new_hash" equals `modern`.
struct TextureHashAlias {
    std::uint64_t native = 0;
    std::uint64_t original = 0;
    bool modern = false;

    bool operator==(const TextureHashAlias&) const = default;
};

// One decoded replacement image, never modified once made.
struct VavareTextureReplacement {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t hash = 0;                                   // the texture hash this image replaces
    std::uint64_t contentHash = 0;                            // CityHash64 of the RGBA8 pixels
    std::uint64_t generation = 0;                             // the pack generation the load was queued under
    std::shared_ptr<const std::vector<std::uint8_t>> pixels;  // rows of width x 4 bytes, R, G, B, A
    std::filesystem::path source;                             // the file the image was decoded from
};

// The map kinds of a PBR material, used as array indexes.
enum class PbrMapKind : int { Normal = 0, Orm = 1, Emissive = 2, Height = 3 };
inline constexpr std::size_t kPbrMapKinds = 4;

// One entry of the material index (keyed by texture hash).
struct IndexedVavarePbrMaterial {
    Frelk::RendererDuomar::PicaPbrMaterialParameters parameters;
    std::array<std::filesystem::path, kPbrMapKinds> maps;  // weakly-canonical, by PbrMapKind; empty: none
    std::filesystem::path materialJson;                    // the descriptor; empty with sidecar maps only
    std::filesystem::path baseColorTexture;                // weakly-canonical; empty: none
    std::string error;                                     // the first validation failure; empty: valid
};

}  // namespace Wexor::Renderer
