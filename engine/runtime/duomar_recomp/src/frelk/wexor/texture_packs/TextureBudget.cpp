/*
 * Sizes the decoded and GPU texture budgets from a memory snapshot, keeps the shared list of
 * interface texture hashes and prints memory figures. The budgets are set on the first call to
 * TextureBudgetConfiguration, which a report can also trigger. Counters and budgets are atomics,
 * while the hash list needs its mutex for every access.
 */
#include "frelk/wexor/texture_packs/TextureBudget.h"

#include <algorithm>

namespace SolvaneFrontend {
namespace {

constexpr std::uint64_t kMiB = 1ull << 20;
constexpr std::uint64_t kGiB = 1ull << 30;

}  // namespace

std::atomic<std::uint64_t> DecodedTextureBytes{0};
std::vector<std::uint64_t> InterfaceTextureHashes;
std::mutex InterfaceTextureMutex;

// Returns half the cap because the caller gives the result to two budgets. With 16 GiB physical
// and 4 GiB available, the cap is 2 GiB, a quarter of the available memory is 1 GiB, and each
// budget gets 512 MiB. Scarce memory bottoms out at 128 MiB each; a physical size of 0 means
// unknown.
std::uint64_t InitialTextureBudget(const TextureMemorySnapshot& snapshot) {
    const std::uint64_t cap =
        snapshot.physicalBytes == 0 ? kGiB : std::clamp(snapshot.physicalBytes / 8, 512 * kMiB, 4 * kGiB);
    if (snapshot.availableBytes == TextureMemorySnapshot::kUnknownAvailable) {
        return cap / 2;
    }
    return std::min(cap, std::max(snapshot.availableBytes / 4, 256 * kMiB)) / 2;
}

// The snapshot is read once; threads that arrive during the first call wait for the static to be
// initialised.
TextureBudgetState& TextureBudgetConfiguration() {
    static TextureBudgetState* const state = [] {
        auto* built = new TextureBudgetState;  // never destroyed: other threads may read it during exit
        const TextureMemorySnapshot snapshot = ReadTextureMemorySnapshot();
        const std::uint64_t budget = InitialTextureBudget(snapshot);
        built->available.store(snapshot.availableBytes, std::memory_order_release);
        built->decodedBudget.store(budget, std::memory_order_release);
        built->gpuBudget.store(budget, std::memory_order_release);
        return built;
    }();
    return *state;
}

bool IsInterfaceTexture(std::uint64_t hash) {
    const std::lock_guard lock(InterfaceTextureMutex);
    return std::find(InterfaceTextureHashes.begin(), InterfaceTextureHashes.end(), hash) !=
           InterfaceTextureHashes.end();
}

std::vector<std::uint64_t> SortedInterfaceTextureHashes() {
    std::vector<std::uint64_t> hashes;
    {
        // Only the copy is made under the lock, so sorting does not hold up IsInterfaceTexture.
        const std::lock_guard lock(InterfaceTextureMutex);
        hashes = InterfaceTextureHashes;
    }
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

void WriteTextureMemoryReport(std::uint64_t gpuBytes, std::size_t textureCount, const TextureMemorySnapshot& snapshot,
                              std::FILE* out) {
    TextureBudgetState& budget = TextureBudgetConfiguration();
    std::fprintf(out,
                 "SOLVANE_TEXTURE_MEMORY decoded=%llu gpu=%llu textures=%zu footprint=%llu available=%llu "
                 "decoded_budget=%llu gpu_budget=%llu adaptive=%d\n",
                 static_cast<unsigned long long>(DecodedTextureBytes.load(std::memory_order_acquire)),
                 static_cast<unsigned long long>(gpuBytes), textureCount,
                 static_cast<unsigned long long>(snapshot.footprintBytes),
                 static_cast<unsigned long long>(snapshot.availableBytes),
                 static_cast<unsigned long long>(budget.decodedBudget.load(std::memory_order_acquire)),
                 static_cast<unsigned long long>(budget.gpuBudget.load(std::memory_order_acquire)), 1);
    std::fflush(out);
}

void ReportTextureMemory(std::uint64_t frame, std::uint64_t gpuBytes, std::size_t textureCount) {
    // Frame 0 reports too, and skipped frames return before the cost of a snapshot.
    if (frame % 120 != 0) {
        return;
    }
    WriteTextureMemoryReport(gpuBytes, textureCount, ReadTextureMemorySnapshot(), stderr);
}

}  // namespace SolvaneFrontend
