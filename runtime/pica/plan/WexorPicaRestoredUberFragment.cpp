#include "runtime/pica/plan/WexorPicaRestoredUberFragment.h"

#include <array>
#include <memory>
#include <string>
#include <utility>

namespace WexorNativeGame {

namespace {

// One prebuilt variant: the shader record without its text, and the text to share. A variant that failed
// to build has no text.
struct UberFragmentVariant {
    WexorPicaGeneratedFragmentShader shader;
    std::shared_ptr<const std::string> source;
};

using UberFragmentVariants = std::array<UberFragmentVariant, 4>;

// Variant i has fragment lighting when bit 0 is set and a shadow texture 0 when bit 1 is.
const UberFragmentVariants& Variants() {
    static const UberFragmentVariants variants = [] {
        UberFragmentVariants built;
        for (std::size_t i = 0; i < built.size(); ++i) {
            WexorPicaGeneratedFragmentShader shader;
            if (!GenerateWexorPicaParametricBaseFragmentShader((i & 1) != 0, i >= 2, shader, nullptr)) {
                continue;
            }
            built[i].source = std::make_shared<const std::string>(std::exchange(shader.source, {}));
            built[i].shader = std::move(shader);
        }
        return built;
    }();
    return variants;
}

}  // namespace

void AttachWexorPicaRestoredUberFragment(WexorPicaVulkanDrawPlan& plan) {
    if (plan.drawState.fragment_operation_mode == WexorPicaFragmentOperationMode::Shadow) {
        return;
    }
    const WexorPicaTextureState& texture0 = plan.drawState.textures[0];
    const bool shadow_texture0 = texture0.enabled && texture0.type == WexorPicaTextureType::Shadow2D;
    const std::size_t index = (plan.fragmentFeatures.fragment_lighting ? 1u : 0u) + (shadow_texture0 ? 2u : 0u);
    const UberFragmentVariant& variant = Variants()[index];
    if (!variant.source) {
        return;
    }
    plan.uberFragmentShader = variant.shader;
    plan.sharedUberFragmentSource = variant.source;
}

}  // namespace WexorNativeGame
