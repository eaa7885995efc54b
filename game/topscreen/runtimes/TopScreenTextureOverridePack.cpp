#include "game/topscreen/runtimes/TopScreenTextureOverridePack.h"

namespace WexorNativeGame {

bool TopScreenTextureOverridePack::Load(const std::filesystem::path&, std::string* error) {
    if (error != nullptr) {
        *error = "--topscreen-texture-overrides is not available in this build";
    }
    return false;
}

const TopScreenProfileTexture* TopScreenTextureOverridePack::FindProfileTexture(std::string_view) const {
    return nullptr;
}

}  // namespace WexorNativeGame
