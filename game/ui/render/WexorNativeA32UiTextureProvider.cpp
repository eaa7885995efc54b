#include "game/ui/render/WexorNativeA32UiTextureProvider.h"

namespace WexorNativeGame {

bool WexorNativeA32UiTextureProvider::Resolve(const wexor::ui::UiTextureIdentity&, wexor::ui::UiTexturePixels&,
                                              std::string* error) const {
    if (error != nullptr) {
        *error = "UI textures are not available in this build";
    }
    return false;
}

}  // namespace WexorNativeGame
