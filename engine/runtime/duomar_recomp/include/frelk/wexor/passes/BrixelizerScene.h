#pragma once
// The scene distance field the Brixelizer GI pass would trace. This build has no backend for it: it is
// never available and never accepts work. Supported and Initialize say "FidelityFX Brixelizer is not built
// into this renderer"; before Initialize the reason is "Brixelizer is not initialized". Nothing here
// creates a GPU object.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <string>

namespace Frelk::Wexor {

struct PicaGiInstance;       // a GI instance the scene would hold; none is ever submitted here
struct BrixelizerDebugView;  // a debug visualisation request

struct BrixelizerSceneStats {
    std::string unavailableReason = "Brixelizer is not initialized";
    bool available = false;
};

class BrixelizerScene {
public:
    static constexpr const char* kNotBuiltReason = "FidelityFX Brixelizer is not built into this renderer";

    // Writes the not-built reason into `reason` (when given); false.
    static bool Supported(VkInstance instance, VkPhysicalDevice physicalDevice, std::string* reason);

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, std::uint32_t frameSlots);
    bool AcceptsExecution(std::uint64_t frameSerial, std::uint64_t completedSerial) const;
    void Submit(const PicaGiInstance& instance);
    bool Update(VkCommandBuffer commandBuffer, std::uint32_t frameSlot, const std::array<float, 3>& cameraPosition,
                const BrixelizerDebugView* debugView = nullptr);
    void Reset() {}
    void Shutdown() {}
    bool Available() const { return false; }
    const BrixelizerSceneStats& Stats() const { return stats_; }
    const std::string& UnavailableReason() const { return stats_.unavailableReason; }

private:
    BrixelizerSceneStats stats_;
};

}  // namespace Frelk::Wexor
