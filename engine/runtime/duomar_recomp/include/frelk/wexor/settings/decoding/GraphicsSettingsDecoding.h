#pragma once
// Reads a stored "Graphics" object back into a settings record. Decoding never refuses a document and
// never throws on its content: it starts from a complete base record the caller supplies, overwrites
// a field only where the document holds a usable value, and reports every problem as an issue at the
// value's key path ("Graphics.Effects.AO.Radius", "Graphics.Grass.Sources[3].Channel"). Older schemas
// are migrated on the way in. A document of a newer schema than this system writes is not read at all:
// the result is the base record, and its owner must leave the stored block as it is.
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "frelk/wexor/settings/records/GraphicsSettings.h"
#include "frelk/wexor/settings/validation/GraphicsSettingsValidation.h"

namespace Frelk::Wexor {

struct GraphicsSettingsLoadResult {
    GraphicsSettings Settings;  // starts as the base record
    // One per problem, migration or correction, in the order they arose; all accepted except the
    // newer-schema notice.
    std::vector<GraphicsSettingsIssue> Issues;
    bool Loaded = false;  // a "Graphics" block was decoded, or legacy keys were imported
    // A fresh write of Settings would state something differently from the stored block (a correction,
    // an older schema, a missing optional key, a numeric hash): its owner writes the settings back.
    bool Changed = false;
    bool NewerSchemaPreserved = false;  // nothing was read; the stored block must not be overwritten
    bool LegacyMigrated = false;        // imported from the configuration keys of older versions
};

// Decodes, then passes the settings through validation with every capability available, so that
// only range and consistency repairs apply ("out-of-range settings normalized" when any did).
GraphicsSettingsLoadResult DeserializeGraphicsSettings(const nlohmann::json& block, GraphicsSettings base);

// The same decoding, migrations and newer-schema check, without the validation: for callers that need
// the values exactly as stored.
GraphicsSettingsLoadResult DeserializeGraphicsSettingsFields(const nlohmann::json& block, GraphicsSettings base);

}  // namespace Frelk::Wexor
