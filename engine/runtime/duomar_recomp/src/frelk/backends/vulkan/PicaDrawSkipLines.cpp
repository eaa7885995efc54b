// The end-of-run lines of the skipped native PICA draws.
#include "frelk/backends/vulkan/PicaDrawSkipLines.h"

namespace Frelk {

void WriteNativePicaDrawSkipLines(std::FILE* out, const NativePicaDrawSkips& skips) {
    for (const auto& [message, count] : skips.byMessage) {
        if (count != 0) {
            std::fprintf(out, "KESTROWE_SKIPPED_DRAWS source=renderer count=%llu reason=%s\n",
                         static_cast<unsigned long long>(count), message.c_str());
        }
    }
}

}  // namespace Frelk
