#include "game/ui/render/NativeHdFontRuntime.h"

namespace WexorNativeGame {

bool NativeHdFontRuntime::Load(const std::filesystem::path& path, std::string* error, const std::string* weight) {
    std::optional<NativeHdFontPack> pack = ReadNativeHdFontPack(path, weight != nullptr ? *weight : "", error);
    if (!pack) {
        return false;
    }
    fonts_ = std::move(pack->fonts);
    nativeSources_ = std::move(pack->native_sources);
    selected_ = pack->selected;
    styleChoice_ = pack->style_choice;
    surfaces_.clear();
    return true;
}

void NativeHdFontRuntime::Resolve(const WexorPicaPhysicalMemoryView&, const WexorPicaTextureState&,
                                  WexorPicaResourceSnapshot&) const {}

}  // namespace WexorNativeGame
