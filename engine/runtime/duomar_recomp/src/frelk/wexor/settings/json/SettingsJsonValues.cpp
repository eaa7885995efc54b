// Field-to-JSON conversions shared by the settings writers: floats, enumerations and hashes.

#include "SettingsJsonValues.h"

#include <cstdio>

namespace Frelk::Wexor {

std::string FormatTextureHash(std::uint64_t hash) {
    char text[17];
    std::snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace Frelk::Wexor
