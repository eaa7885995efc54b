// What the frame start does besides the frame itself: the replacement texture budget over the native PICA
// texture cache and the automatic grass rules of the grass smoke test. The diagnostics they use are in
// FrameStartDiagnostics and TextureMemoryBudget.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "frelk/backends/vulkan/FrameStartDiagnostics.h"
#include "frelk/backends/vulkan/GfxRenderingAPIVulkan.h"
#include "frelk/backends/vulkan/TextureMemoryBudget.h"
#include "frelk/wexor/grass/scene/GrassSceneBridge.h"
#include "frelk/wexor/settings/runtime/GraphicsSettingsRuntime.h"
#include "frelk/wexor/texture_packs/ReplacementBudget.h"

namespace Frelk {

namespace {

// What the budget counts and may evict: replacement entries only (decoded guest textures are never
// trimmed), and of them only those holding their image: a restored entry holds nothing on the GPU until its
// first lookup.
bool Resident(const TextureRecord& record) {
    return record.isReplacement && record.uploaded && !record.externalImage;
}

}  // namespace

void GfxRenderingAPIVulkan::RetireNativePicaTexture(TextureRecord& record) {
    picaTextureCache_.RetireNativePicaTexture(record,
                                              commonResources_.frameResources_[frameState_.frameSlot].deferredTextures);
}

void GfxRenderingAPIVulkan::EnforceTextureBudget() {
    SolvaneFrontend::TextureBudgetState& budget = SolvaneFrontend::TextureBudgetConfiguration();
    const std::uint64_t frame = frameState_.frameNumber;
    if (frame % 120 == 0) {
        ApplyTextureMemorySnapshot(budget, SolvaneFrontend::ReadTextureMemorySnapshot());
    }
    const std::vector<std::uint64_t> interfaceHashes = SolvaneFrontend::SortedInterfaceTextureHashes();
    const auto isInterface = [&](std::uint64_t hash) {
        return std::binary_search(interfaceHashes.begin(), interfaceHashes.end(), hash);
    };
    // Most frames are within budget: one walk of the cache sums what it holds, and only a frame over budget
    // pays for the per-texture records the eviction plan needs.
    const bool refused = std::exchange(picaTextureCache_.budgetExceeded_, false);
    std::uint64_t usedBytes = 0;
    std::uint64_t interfaceBytes = 0;
    for (const auto& [key, record] : picaTextureCache_.textureCache_) {
        const std::uint64_t bytes = TextureBudgetEntry{record.width, record.height, Resident(record), false, 0}.Bytes();
        usedBytes += bytes;
        if (refused && bytes != 0 && isInterface(record.replacementHash)) {
            interfaceBytes += bytes;
        }
    }
    const std::uint64_t effective =
        EffectiveTextureBudget(budget.gpuBudget.load(std::memory_order_acquire), refused, interfaceBytes);
    if (usedBytes <= effective) {
        SolvaneFrontend::ReportTextureMemory(frame, usedBytes, picaTextureCache_.textureCache_.size());
        return;
    }
    std::vector<TextureBudgetEntry> entries;
    entries.reserve(picaTextureCache_.textureCache_.size());
    for (const auto& [key, record] : picaTextureCache_.textureCache_) {
        entries.push_back(TextureBudgetEntry{record.width, record.height, Resident(record),
                                             isInterface(record.replacementHash), record.lastUsedFrame});
    }
    const TextureEvictionPlan plan = PlanTextureEvictions(entries, frame, effective);
    if (!plan.evict.empty()) {
        std::vector<decltype(picaTextureCache_.textureCache_)::iterator> positions;
        positions.reserve(picaTextureCache_.textureCache_.size());
        for (auto it = picaTextureCache_.textureCache_.begin(); it != picaTextureCache_.textureCache_.end(); ++it) {
            positions.push_back(it);
        }
        for (const std::size_t index : plan.evict) {
            RetireNativePicaTexture(positions[index]->second);
            picaTextureCache_.textureCache_.erase(positions[index]);
        }
    }
    SolvaneFrontend::ReportTextureMemory(frame, plan.usedBytes, picaTextureCache_.textureCache_.size());
}

void GfxRenderingAPIVulkan::ApplyAutomaticGrassRules(Wexor::GraphicsSettingsRuntime& runtime) {
    const Wexor::GraphicsSettings settings = runtime.Snapshot();
    if (!settings.Grass.Sources.empty()) {
        return;
    }
    Wexor::GrassSceneBridge& bridge = Wexor::GrassSceneBridge::Instance();
    const std::vector<Wexor::GrassTextureSelector> selectors = bridge.AvailableTextures();
    static bool announced = false;
    if (!selectors.empty() && !announced) {
        announced = true;
        std::fprintf(stderr, "WEXOR grass smoke: %zu source meshes, %zu texture selectors\n", bridge.Size(),
                     selectors.size());
    }
    std::optional<Wexor::GraphicsSettings> automatic = Wexor::AutomaticGrassSettings(
        settings, selectors, Wexor::ParseGrassHashFilter(std::getenv("WEXOR_GRAPHICS_GRASS_HASH")));
    if (automatic) {
        runtime.Apply(std::move(*automatic), true);
    }
}

}  // namespace Frelk
