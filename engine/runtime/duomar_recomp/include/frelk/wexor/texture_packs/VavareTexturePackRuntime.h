#pragma once
// The process-wide texture-pack runtime, reduced to what the graphics settings and the renderer's frame
// start need: a reload request, the configuration the renderer hands over, the texture generation and
// material revision, a status snapshot and the renderer's replacement requests. No pack is indexed or
// loaded yet, so the generation and the material revision stay 0, the snapshot reports the configured
// options with nothing indexed and no directories, a reload request is counted and answered at once, and
// replacement and material requests answer "none" unless a script of answers is installed. Thread-safe: every call
// takes the runtime's own lock and returns without waiting for work.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "frelk/wexor/texture_packs/VavareTextureHash.h"
#include "frelk/wexor/texture_packs/VavareTexturePackRecords.h"

namespace Wexor::Renderer {

struct VavareTexturePackStatus {
    bool dumpTextures = false;
    bool loadCustomTextures = false;
    bool hasPackJson = false;
    bool useNewHash = false;
    uint64_t generation = 0;
    uint64_t indexedTextures = 0;
    uint64_t loadedTextures = 0;
    uint64_t dumpedTextures = 0;
    uint64_t pendingDumps = 0;
    uint64_t pendingLoads = 0;
    uint64_t failedTextures = 0;
    uint64_t compressedTextures = 0;
    bool indexing = false;  // a rebuild is requested or running
    uint64_t indexedMaterials = 0;
    uint64_t loadedMaterials = 0;
    uint64_t failedMaterials = 0;
    std::string loadPath;
    std::string dumpPath;
    std::string lastError;  // empty when none
};

// The game's title identifier handed to the runtime: fixed for the build, it names the per-title folder
// of the default pack directories.
inline constexpr uint64_t kVavareTitleIdentifier = 0x00040000D0A5E100ull;

inline constexpr uint8_t kVavareTextureQueued = 2;
inline constexpr uint8_t kVavareTextureReady = 3;

// 2: the texture is being loaded, ask again later (PollQueued with the pack hash); 3: resolved with its
// image. Any other kind: the packs hold no replacement. The pack hash names the texture in the packs (0
// when they do not know it); the second flag is what the texture catalogue records with the association.
struct VavareTextureResult {
    uint8_t kind = 0;
    std::optional<VavareTextureReplacement> image;
    uint64_t packHash = 0;
    std::array<bool, 2> flags{};
};

// One loaded PBR material of a replaced texture, immutable once published and shared with the renderer.
// Its identity is the title, the texture hash and the hash variant, compared together; the generation it
// was loaded for is its revision. Five image slots, each empty where the material has none: the four maps
// by kind, then the base colour.
struct VavarePbrMaterial {
    static constexpr std::size_t kNormal = 0;
    static constexpr std::size_t kOrm = 1;
    static constexpr std::size_t kEmissive = 2;
    static constexpr std::size_t kHeight = 3;
    static constexpr std::size_t kBaseColor = 4;
    static constexpr std::size_t kImageSlots = 5;

    uint64_t titleId = 0;
    uint64_t hash = 0;
    bool newHash = false;
    uint64_t generation = 0;
    uint8_t targetUnit = 255;  // the texture unit the material replaces; 255: whichever unit the draw colours from
    Frelk::RendererDuomar::PicaPbrMaterialParameters parameters;
    std::array<std::shared_ptr<const VavareTextureReplacement>, 4> maps{};
    std::shared_ptr<const VavareTextureReplacement> baseColor;

    // The image of slot 0..4 (the maps, then the base colour), empty when the material has none there.
    const std::shared_ptr<const VavareTextureReplacement>& Image(std::size_t slot) const {
        return slot < maps.size() ? maps[slot] : baseColor;
    }
    bool SameIdentity(const VavarePbrMaterial& other) const {
        return titleId == other.titleId && hash == other.hash && newHash == other.newHash;
    }
};

// Answers that stand in for the pack index, which does not exist yet: tests install them to drive the
// renderer's replacement paths. An empty function answers kind 0.
struct VavareTexturePackScript {
    std::function<VavareTextureResult(const VavareTextureRequest&)> resolve;
    std::function<VavareTextureResult(uint64_t packHash)> poll;
    std::function<std::shared_ptr<const VavarePbrMaterial>(uint64_t textureHash, uint64_t generation)> material;
    // Sees the seam status reports the renderer makes (the runtime itself keeps none).
    std::function<void(uint64_t hash, uint64_t generation, const std::string& status)> seams;
};

class VavareTexturePackRuntime {
public:
    // Created on first use, destroyed at exit.
    static VavareTexturePackRuntime& Instance();

    VavareTexturePackRuntime();
    ~VavareTexturePackRuntime();
    VavareTexturePackRuntime(const VavareTexturePackRuntime&) = delete;
    VavareTexturePackRuntime& operator=(const VavareTexturePackRuntime&) = delete;

    // Asks for the pack index to be rebuilt; returns at once. Callers may hold their own locks.
    void Reload();
    VavareTexturePackStatus Snapshot() const;
    // How many rebuilds were requested since the runtime was created.
    uint64_t ReloadRequests() const;

    void Configure(VavareTexturePackConfiguration configuration);
    VavareTexturePackConfiguration Configuration() const;
    // Changes whenever the loaded textures change, so cached textures of another generation are stale.
    uint64_t Generation() const;
    // Changes whenever a material of the loaded packs changes.
    uint64_t MaterialRevision() const;
    // The replacement of a texture (the renderer's and the UI's alike), and the state of one it was told is
    // queued; both answer kind 0 unless a script is installed. The script runs outside the runtime's lock.
    VavareTextureResult ResolveOrQueue(const VavareTextureRequest& request) const;
    VavareTextureResult PollQueued(uint64_t packHash) const;
    // The loaded PBR material of a texture by its content hash, or none (a material still loading is
    // queued and answered by a later call); none unless a script is installed.
    std::shared_ptr<const VavarePbrMaterial> ResolveMaterialOrQueue(uint64_t textureHash, uint64_t generation) const;
    // Replaces the scripted answers (an empty script restores kind 0).
    void InstallScript(VavareTexturePackScript script);
    // The renderer could not put a material on the GPU: the hash counts as a failed material and the
    // message becomes the last error the status shows. Without a pack index there is no older generation
    // to tell apart, so every report counts, whatever generation it names.
    void ReportMaterialUploadFailure(uint64_t hash, uint64_t generation, std::string message);
    // How the UV seams of a material fare in the renderer, for the material editor. The editor is not
    // part of this build: the report is dropped (a script sees it).
    void ReportMaterialSeams(uint64_t hash, uint64_t generation, const std::string& status) const;

    // Replaces the alias list that pack lookups use (the front end hands it over once at setup). No lookup
    // consults it yet: the pack index does not exist in this build.
    void SetHashAliases(std::vector<TextureHashAlias> aliases);
    std::vector<TextureHashAlias> HashAliases() const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace Wexor::Renderer
