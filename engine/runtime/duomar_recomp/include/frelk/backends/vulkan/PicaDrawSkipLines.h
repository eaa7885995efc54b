#pragma once
// The end-of-run lines of the draws the native PICA path skipped. The run summary has no member for these
// tallies, so the backend prints them when it shuts down.
#include <cstdio>

#include "frelk/backends/vulkan/PicaGuestStateRefusal.h"

namespace Frelk {

// One line per message with a non-zero count, in byte order of the messages:
// "KESTROWE_SKIPPED_DRAWS source=renderer count=<n> reason=<message>".
void WriteNativePicaDrawSkipLines(std::FILE* out, const NativePicaDrawSkips& skips);

}  // namespace Frelk
