#pragma once
// Re-expresses a normal guide in another space: every normal of the input (rgb = n x 0.5 + 0.5) is rotated by
// the upper 3 x 3 of a matrix, renormalised and written, encoded the same way, into an RGBA16F image the pass
// owns, with the guide's alpha kept. Unlike the other effect passes it throws its failures as
// std::runtime_error, has one descriptor set, and counts its barriers into the caller's counters. The
// screen-space reflection pass owns one; nothing initialises or runs it in this build. Render thread only.
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "frelk/wexor/effects/EffectPassBarrierPlan.h"

namespace Frelk::Wexor {

class NriInteropContext;

inline constexpr const char* kNormalSpaceShaderName = "normal_space.comp";

std::string BuildNormalSpaceComputeShader();

class NormalSpacePass {
public:
    NormalSpacePass();
    ~NormalSpacePass();
    NormalSpacePass(const NormalSpacePass&) = delete;
    NormalSpacePass& operator=(const NormalSpacePass&) = delete;

    void Initialize(NriInteropContext& context);
    // Releases the previous output first, so a failed Configure leaves no output.
    void Configure(std::uint32_t width, std::uint32_t height, VkImage input, VkFormat format);
    void Execute(std::uint32_t frameSlot, const std::array<float, 16>& normalToOutput,
                 EffectPassBarrierExecution& execution);
    void Invalidate();
    VkImage OutputImage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace Frelk::Wexor
