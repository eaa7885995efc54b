// Counting of the native PICA draws skipped for a guest state.
#include "frelk/backends/vulkan/PicaGuestStateRefusal.h"

namespace Frelk {

bool NativePicaDrawSkips::Count(std::string_view message) {
    ++total;
    const auto found = byMessage.find(message);
    if (found != byMessage.end()) {
        ++found->second;
        return false;
    }
    byMessage.emplace(std::string(message), 1);
    return true;
}

}  // namespace Frelk
