#pragma once
// The process-wide texture-pack runtime, reduced to what the graphics settings need: a reload request
// and a status snapshot. No pack is indexed or loaded yet, so the snapshot reports nothing indexed and
// no directories; a reload request is counted and answered at once. Thread-safe: every call takes the
// runtime's own lock and returns without waiting for work.
#include <cstdint>
#include <memory>
#include <string>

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

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

}  // namespace Wexor::Renderer
