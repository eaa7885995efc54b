#pragma once
// The process-wide texture-pack runtime: answers the renderer's question "is there a replacement image
// (and a PBR material) for this texture, and may it be used now?" at once from memory, with a status, and
// queues whatever takes time (indexing the pack, decoding images, building materials, writing dumps) to
// its one worker thread; callers ask again on a later frame. A pack generation counts every stored
// configuration change and committed rebuild, so results of an older pack are told apart; a material
// revision also counts preview changes. Thread-safe: the runtime's lock is held only for bookkeeping,
// never for file access, hashing or decoding; lock order is the runtime's lock, then the interface
// texture mutex. Only WaitForPendingLoads, WaitForPendingDumps and ResolveAndMaybeDump wait for the worker.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frelk/wexor/texture_packs/TextureBudget.h"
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

// The answer of every lookup; callers compare the numbers.
enum class VavareResolveStatus : uint8_t { Disabled = 0, Missing = 1, Pending = 2, Ready = 3, Failed = 4 };

// The answer of ResolveOrQueue and PollQueued. `hash` is the texture's hash in the pack's variant
// (`newHash`), usable when `hashValid`; `replacement` is set only with Ready.
struct VavareTextureResolveResult {
    VavareResolveStatus status = VavareResolveStatus::Disabled;
    uint64_t hash = 0;
    std::shared_ptr<const VavareTextureReplacement> replacement;
    bool hashValid = false;
    bool newHash = true;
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

// The bytes a loaded material holds: its base colour and its maps.
inline std::uint64_t CacheEntryBytes(const std::shared_ptr<const VavarePbrMaterial>& material) {
    std::uint64_t bytes = 0;
    if (material != nullptr) {
        for (std::size_t slot = 0; slot < VavarePbrMaterial::kImageSlots; ++slot) {
            const auto& image = material->Image(slot);
            bytes += image != nullptr && image->pixels != nullptr ? image->pixels->size() : 0;
        }
    }
    return bytes;
}

// The answer of ResolveMaterialOrQueue. `material` is set only with Ready; `previewParameters` is engaged
// when the material editor previews this very hash, and the renderer then draws with them.
struct VavareMaterialResolveResult {
    VavareResolveStatus status = VavareResolveStatus::Disabled;
    std::shared_ptr<const VavarePbrMaterial> material;
    std::optional<Frelk::RendererDuomar::PicaPbrMaterialParameters> previewParameters;
};

struct VavareMaterialParameterPreview {
    uint64_t hash = 0;
    Frelk::RendererDuomar::PicaPbrMaterialParameters parameters;
};

// What an image the material editor opens becomes: the image, or the reason it failed.
struct VavareImageLoadResult {
    std::shared_ptr<const VavareTextureReplacement> image;
    std::string error;
};

struct VavareMaterialCatalogEntry {
    uint64_t hash = 0;
    IndexedVavarePbrMaterial material;
};

// What the runtime reads from outside; tests inject their own. Empty members take the process-wide ones.
struct VavareTexturePackRuntimeOptions {
    SolvaneFrontend::TextureBudgetState* budget = nullptr;
    std::function<std::vector<uint64_t>()> sortedInterfaceHashes;
};

// Test-only overrides of the lookups, used by the renderer's tests to drive its replacement paths without
// a pack on disk. A set function answers in place of the runtime, outside the runtime's lock.
struct VavareTexturePackScript {
    std::function<VavareTextureResolveResult(const VavareTextureRequest&)> resolve;
    std::function<VavareTextureResolveResult(uint64_t hash)> poll;
    // A material answers Ready, none Missing.
    std::function<std::shared_ptr<const VavarePbrMaterial>(uint64_t textureHash, uint64_t generation)> material;
    std::function<void(uint64_t hash, uint64_t generation, const std::string& status)> seams;
};

class VavareTexturePackRuntime {
public:
    // Created on first use with the process-wide budget and interface list, destroyed at exit.
    static VavareTexturePackRuntime& Instance();

    explicit VavareTexturePackRuntime(VavareTexturePackRuntimeOptions options = {});
    // Finishes every queued rebuild, load and dump, then stops the worker.
    ~VavareTexturePackRuntime();
    VavareTexturePackRuntime(const VavareTexturePackRuntime&) = delete;
    VavareTexturePackRuntime& operator=(const VavareTexturePackRuntime&) = delete;

    // Stores a changed configuration (folders resolved against the environment), empties the indexes and
    // caches and requests a rebuild; an unchanged one changes nothing.
    void Configure(VavareTexturePackConfiguration configuration);
    // The stored (resolved) configuration.
    VavareTexturePackConfiguration Configuration() const;
    void SetHashAliases(std::vector<TextureHashAlias> aliases);
    std::vector<TextureHashAlias> HashAliases() const;
    // Requests a rebuild once configured; returns at once.
    void Reload();
    // How many times Reload was called since the runtime was created, configured or not.
    uint64_t ReloadRequests() const;

    VavareTextureResolveResult ResolveOrQueue(const VavareTextureRequest& request);
    VavareTextureResolveResult PollQueued(uint64_t hash) const;
    // Blocking form of ResolveOrQueue for tools: waits until the worker is idle before and after.
    std::shared_ptr<const VavareTextureReplacement> ResolveAndMaybeDump(const VavareTextureRequest& request);
    VavareMaterialResolveResult ResolveMaterialOrQueue(uint64_t hash, uint64_t generation);
    void ReportMaterialUploadFailure(uint64_t hash, uint64_t generation, std::string message);

    VavareTexturePackStatus Snapshot() const;
    uint64_t Generation() const;
    uint64_t MaterialRevision() const;
    // Block until no rebuild is requested or running and no dump (load) job is queued or running.
    void WaitForPendingDumps() const;
    void WaitForPendingLoads() const;

    // Every material index entry (also those with errors), ascending by hash.
    std::vector<VavareMaterialCatalogEntry> MaterialCatalog() const;
    // Decodes an image for the material editor on the worker, whether or not packs are on.
    std::future<VavareImageLoadResult> LoadEditorImage(std::filesystem::path path);
    void SetMaterialPreview(std::optional<VavareMaterialParameterPreview> preview);
    void ReportMaterialSeams(uint64_t hash, uint64_t generation, std::string_view status);
    std::string MaterialSeamStatus(uint64_t hash) const;

    // Replaces the test-only overrides (an empty script lets the runtime answer).
    void InstallScript(VavareTexturePackScript script);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace Wexor::Renderer
