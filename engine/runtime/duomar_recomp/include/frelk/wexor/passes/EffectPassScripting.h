#pragma once
// What a test scripts for an effect pass in place of its real work, so the display graph's executor can be
// driven through every answer a pass may give without a GPU result to depend on. While a script is set it
// answers for the pass: availability (and the reason reported when unavailable or failing), the answers of
// Configure and Execute (a clear answers as Execute), the output a successful Execute leaves (without one,
// the transient image Configure was given, in `encoding`) and the barrier records it reports. Without a
// script the pass does its own work. Render thread only.
#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>
#include <string>

#include "frelk/wexor/effects/EffectImageConventions.h"
#include "frelk/wexor/effects/EffectPassBarrierPlan.h"

namespace Frelk::Wexor {

struct NriEffectGraphTransientImageBinding;

// What an effect pass's Execute left: its output image with view, format, extent and colour encoding.
struct EffectPassOutput {
    VkImage image = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    SceneColorEncoding encoding{};
};

struct EffectPassScript {
    bool available = true;
    std::string reason;
    bool configures = true;
    bool executes = true;
    std::optional<EffectPassOutput> output;
    SceneColorEncoding encoding = SceneColorEncoding::HighDynamicRange;
    bool outputOwnedByNri = true;
    EffectPassBarrierExecution barriers;
};

// How often a scripted pass was asked to work.
struct EffectPassCalls {
    std::uint32_t configures = 0;
    std::uint32_t executes = 0;
    std::uint32_t clears = 0;
};

class EffectPassScripting {
public:
    // Sets or removes the script; the calls, the configuration and the output start afresh.
    void Set(std::optional<EffectPassScript> script);
    bool Active() const { return script_.has_value(); }
    bool Available() const { return script_.has_value() && script_->available; }
    // The script's reason; empty without a script or when the script names none.
    const std::string& Reason() const;

    // Configure's answer; `output` is the transient image the pass writes (null: none of the graph's).
    bool Configure(const NriEffectGraphTransientImageBinding* output);
    // Execute's answer; on success the output is what the script names or the configured image. A pass
    // without a Configure of its own runs unconfigured.
    bool Execute(bool needsConfiguration = true);
    bool Clear();
    // Drops the configuration and the output, as a pass drops its screen-size objects.
    void Invalidate();

    const std::optional<EffectPassOutput>& Output() const { return output_; }
    bool OutputOwnedByNri() const { return output_.has_value() && script_ && script_->outputOwnedByNri; }
    const EffectPassBarrierExecution& Barriers() const { return barriers_; }
    const EffectPassCalls& Calls() const { return calls_; }

private:
    std::optional<EffectPassScript> script_;
    std::optional<EffectPassOutput> configured_;
    std::optional<EffectPassOutput> output_;
    EffectPassBarrierExecution barriers_;
    EffectPassCalls calls_;
};

}  // namespace Frelk::Wexor
