#include "game/ui/render/NativeHdFontRuntime.h"

namespace WexorNativeGame {

bool NativeHdFontRuntime::Load(const std::filesystem::path&, std::string* error, const std::string*) {
    if (error != nullptr) {
        *error = "HD font coverage packs are not available in this build";
    }
    return false;
}

void NativeHdFontRuntime::Resolve(const WexorPicaPhysicalMemoryView&, const WexorPicaTextureState&,
                                  WexorPicaResourceSnapshot&) const {}

}  // namespace WexorNativeGame
