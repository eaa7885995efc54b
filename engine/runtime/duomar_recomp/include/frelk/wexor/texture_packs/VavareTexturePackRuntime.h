#pragma once
// The process-wide texture-pack runtime, reduced to what the graphics settings and the renderer's frame
// start need: a reload request, the configuration the renderer hands over, the texture generation and
// material revision, and a status snapshot. No pack is indexed or loaded yet, so the generation and the
// material revision stay 0 and the snapshot reports the configured options with nothing indexed and no
// directories; a reload request is counted and answered at once. Thread-safe: every call takes the
// runtime's own lock and returns without waiting for work.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// What the renderer configures the runtime with: the two options, the title and the pack folders.
struct VavareTexturePackConfiguration {
    bool dumpTextures = false;
    bool loadCustomTextures = false;
    uint64_t titleIdentifier = 0;  // the build's fixed identifier of the game
    std::string rootDirectory;     // empty: next to the title
    std::string loadDirectory;     // empty: the default folder
    std::string dumpDirectory;     // empty: the default folder
};

// One texture asked for by the UI: its two identity values, a reserved word and its texture description.
struct VavareTextureRequest {
    uint32_t identity0 = 0;
    uint32_t identity1 = 0;
    uint32_t reserved = 0;
    std::array<uint8_t, 32> description{};
};

struct VavareTextureImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::shared_ptr<const std::vector<uint8_t>> pixels;  // RGBA8
};

// 2: the texture is being loaded, ask again later; 3: resolved with its image. Any other kind: the packs
// hold no replacement.
struct VavareTextureResult {
    uint8_t kind = 0;
    std::optional<VavareTextureImage> image;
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
    // The replacement of a texture; with no pack loaded there is none (kind 0).
    VavareTextureResult ResolveOrQueue(const VavareTextureRequest& request) const;

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace Wexor::Renderer
