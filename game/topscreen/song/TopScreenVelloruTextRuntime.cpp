#include "game/topscreen/song/TopScreenVelloruTextRuntime.h"

namespace WexorNativeGame {

bool TopScreenVelloruTextRuntime::Resolve(const wexor::ui::UiTextureIdentity& identity,
                                          wexor::ui::UiTexturePixels& pixels, std::string* error) const {
    if (mWrapped == nullptr) {
        if (error != nullptr) {
            *error = "no UI texture provider for " + identity.key;
        }
        return false;
    }
    return mWrapped->Resolve(identity, pixels, error);
}

void TopScreenVelloruTextRuntime::Append(std::vector<wexor::ui::UiPrimitive>&) const {}

}  // namespace WexorNativeGame
