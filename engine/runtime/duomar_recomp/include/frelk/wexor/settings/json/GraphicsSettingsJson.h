#pragma once
// The one writer of the "Graphics" JSON object. Every key is always present; objects list their
// members in byte order of their keys; floats are written as their exact 64-bit widening (a
// non-finite one as null); enumerations by name, a value outside its table as the name of value 0;
// texture hashes as 16 lower-case hex digits. Equal records give equal objects, so callers may
// compare records by their objects. Keys without a place in the block (the MXAO debug view) and
// obsolete spellings are never written.
#include <cstdint>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/records/GraphicsSettings.h"

namespace Frelk::Wexor {

// The schema of the "Graphics" object this system writes.
inline constexpr std::uint32_t kGraphicsSettingsSchemaVersion = 15;

nlohmann::json SerializeGraphicsSettings(const GraphicsSettings& settings);

}  // namespace Frelk::Wexor
