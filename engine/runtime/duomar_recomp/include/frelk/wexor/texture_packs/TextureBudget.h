#pragma once
// The process-wide texture memory budget shared by the texture-pack runtime and the renderer, and the
// front end's list of interface textures, which both keep out of every eviction. The budget is built
// once, on first use, from the machine's memory: the cap is 1 GiB when physical memory is unknown, else
// physical / 8 within [512 MiB, 4 GiB]; the budget is half of the cap, or half of the smaller of the cap
// and max(available / 4, 256 MiB) when available memory is known. The renderer may later lower it.
// Everything here is thread-safe: the figures are atomics, the interface list has its own mutex.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/TextureMemorySnapshot.h"

namespace SolvaneFrontend {

struct TextureBudgetState {
    std::atomic<std::uint64_t> decodedBudget{0};  // decoded replacement images in the pack caches
    std::atomic<std::uint64_t> gpuBudget{0};      // replacement textures on the GPU
    std::atomic<std::uint64_t> available{TextureMemorySnapshot::kUnknownAvailable};  // last sampled
};

// The one budget of the process, built from ReadTextureMemorySnapshot on the first call.
TextureBudgetState& TextureBudgetConfiguration();
// The budget a snapshot gives (both halves are this value).
std::uint64_t InitialTextureBudget(const TextureMemorySnapshot& snapshot);

// Bytes held by the texture-pack runtime's caches after its last trim.
extern std::atomic<std::uint64_t> DecodedTextureBytes;

// The content hashes of interface (HUD and menu) textures, read and replaced under the mutex.
extern std::vector<std::uint64_t> InterfaceTextureHashes;
extern std::mutex InterfaceTextureMutex;
// Whether the hash is an interface texture's; takes the mutex for the search only.
bool IsInterfaceTexture(std::uint64_t hash);
// The interface hashes sorted, copied under the mutex once, for callers that test many hashes in one go
// (a search per texture of a large cache would take the mutex and scan the list each time).
std::vector<std::uint64_t> SortedInterfaceTextureHashes();

// Every 120th frame: "SOLVANE_TEXTURE_MEMORY ..." with the decoded bytes, the renderer's GPU bytes and
// texture count, a fresh snapshot's footprint and available memory and the two budgets; flushed.
void ReportTextureMemory(std::uint64_t frame, std::uint64_t gpuBytes, std::size_t textureCount);
// The report line itself, with the given snapshot.
void WriteTextureMemoryReport(std::uint64_t gpuBytes, std::size_t textureCount, const TextureMemorySnapshot& snapshot,
                              std::FILE* out);

}  // namespace SolvaneFrontend
