#pragma once
// What a test scripts for an effect pass in place of its real work, and the small holder that answers a
// pass's Configure and Execute from the script. The backend's stand-ins for passes this build lacks answer
// only through it; a real pass answers through it while a test set a script and works as itself otherwise,
// so the display-graph tests that script a pass run the same against either. Render thread only.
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

// What a test scripts for an effect pass: its availability (and the reason it reports when unavailable or
// failing), the answers of Configure and Execute (ClearOutput answers as Execute), the output a successful
// Execute leaves (without one, the transient image Configure was given, in `encoding`) and the barrier
// records it reports.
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

class EffectPassScriptHolder {
public:
    // Replaces the script (none: unscripted) and forgets the calls, the configuration and the output.
    void Set(std::optional<EffectPassScript> script);
    bool Scripted() const { return script_.has_value(); }
    bool ScriptAvailable() const { return script_.has_value() && script_->available; }
    const std::optional<EffectPassScript>& Script() const { return script_; }

    // Configure's answer; `output` is the transient image the pass writes (null: none of the graph's).
    // `available` is the pass's availability under the script.
    bool Configure(const NriEffectGraphTransientImageBinding* output, bool available);
    // Execute's answer; on success the output is what the script names or the configured image. A pass
    // without a Configure of its own runs unconfigured.
    bool Execute(bool available, bool needsConfiguration = true);
    bool Clear(bool available);
    void Invalidate() {
        output_.reset();
        configured_.reset();
    }

    const std::optional<EffectPassOutput>& Output() const { return output_; }
    // What a scripted pass's accessors answer: the output, or null handles before a successful Execute.
    EffectPassOutput OutputOrNone() const { return output_.value_or(EffectPassOutput{}); }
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
