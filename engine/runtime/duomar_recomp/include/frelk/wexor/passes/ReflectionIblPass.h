#pragma once
// The image-based reflection images and their kernels: a 32 x 32 environment cube prefiltered per mip (one
// roughness level each, six mips) from the target's sky model, and the 64 x 64 split-sum BRDF lookup table.
// The table's integral is also given on the CPU for one texel, so the baked table can be checked against
// plain arithmetic.
//   - Both images belong to the pass (created through the interop context) and are baked on the frame
//     slot's NRI command buffer: the cube when the profile's signature differs from the baked one (or after
//     InvalidateProfile), the table once. A steady scene records nothing.
//   - Every failure sets UnavailableReason and answers false; a failed Execute keeps the baked flags it
//     found, so half-recorded work is never taken for a bake.
//   - While a test scripted the pass, every answer comes from the script instead.
// Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "frelk/wexor/effects/EffectPassBarrierPlan.h"
#include "frelk/wexor/passes/EffectPassScriptHolder.h"

namespace Frelk::Wexor {

inline constexpr const char* kReflectionEnvironmentShaderName = "wexor_reflection_environment.comp";
inline constexpr const char* kReflectionBrdfShaderName = "wexor_reflection_brdf.comp";
inline constexpr std::uint32_t kReflectionEnvironmentExtent = 32;
inline constexpr std::uint32_t kReflectionEnvironmentMips = 6;
inline constexpr std::uint32_t kReflectionBrdfExtent = 64;

class NriInteropContext;
struct ReflectionEnvironmentProfile;

// Push constants of the environment kernel: the sky model's colours (w = 1), then the mip's size and level,
// the mip count and the prefilter's sample count.
struct ReflectionEnvironmentState {
    float sky[4] = {};
    float horizon[4] = {};
    float ground[4] = {};
    std::uint32_t extent = 0;
    std::uint32_t mip_level = 0;
    std::uint32_t mip_count = 6;
    std::uint32_t sample_count = 64;
};
static_assert(sizeof(ReflectionEnvironmentState) == 64, "the environment push block is 64 bytes");

struct ReflectionBrdfState {
    std::uint32_t extent[2] = {64, 64};
    std::uint32_t sample_count = 256;
    std::uint32_t reserved = 0;
};
static_assert(sizeof(ReflectionBrdfState) == 16, "the BRDF push block is 16 bytes");

// Binding 0: the cube's mip as an rgba16f 2D array of six layers, one invocation per texel and face.
std::string BuildReflectionEnvironmentComputeShader();
// Binding 0: the rg16f lookup table; x is n·v, y is 1 - roughness.
std::string BuildReflectionBrdfComputeShader();

// The split-sum terms (scale, bias) of the lookup table at (n·v, roughness), both clamped (n·v to
// 0.0001..1, roughness to 0..1), integrated over `sample_count` GGX samples (at least one) of the low-
// discrepancy sequence the shaders use.
std::pair<float, float> IntegrateReflectionBrdf(float n_dot_v, float roughness, std::uint32_t sample_count);

class ReflectionIblPass {
public:
    ReflectionIblPass();
    ~ReflectionIblPass();
    ReflectionIblPass(const ReflectionIblPass&) = delete;
    ReflectionIblPass& operator=(const ReflectionIblPass&) = delete;

    bool Initialize(VkPhysicalDevice physicalDevice, VkDevice device, NriInteropContext& context);
    // Bakes what the profile needs into the images and leaves both sampled-readable.
    bool Execute(std::uint32_t frameSlot, const ReflectionEnvironmentProfile& profile);
    // The next Execute bakes the cube again (the table stays baked).
    void InvalidateProfile();
    void Shutdown();

    bool Available() const;
    bool ComputeOwnedByNri() const;
    bool BarriersOwnedByNri() const;
    const EffectPassBarrierExecution& LastBarrierExecution() const;
    const std::string& UnavailableReason() const;
    // The cube (R16G16B16A16_SFLOAT, six layers, six mips) and the table (R16G16_SFLOAT).
    VkImage EnvironmentImage() const;
    VkImage BrdfImage() const;
    bool EnvironmentOwnedByNri() const;
    bool BrdfOwnedByNri() const;
    bool ProfileUpdatedLastExecute() const;
    bool PicaDerivedLastExecute() const;

    // Test hooks: while a script is set it answers in place of the pass (see EffectPassScriptHolder);
    // the calls it answered.
    void SetScriptForTesting(std::optional<EffectPassScript> script);
    const EffectPassCalls& CallsForTesting() const { return script_.Calls(); }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    EffectPassScriptHolder script_;
};

}  // namespace Frelk::Wexor
