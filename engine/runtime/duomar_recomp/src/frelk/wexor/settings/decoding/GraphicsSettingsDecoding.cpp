// Entry point of the "Graphics" reader: the block's schema version, a newer block kept unread, the field
// decoders over the caller's base record, and the optional normalisation by validation.

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"

#include <optional>
#include <string>
#include <utility>

#include "GraphicsFieldDecoding.h"
#include "GraphicsSettingsDecoder.h"
#include "SettingsFieldReaders.h"
#include "frelk/wexor/settings/records/GraphicsCapabilities.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/settings/service/GraphicsSettingsService.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// The schema version of the block, or no value when it is newer than the one this system writes. Any
// integer above the current version counts as newer, and so do negative ones and those beyond 32 bits:
// such a block was not written by this system, so it is kept rather than read as some current version.
// A missing or non-integer version reads as 0, the oldest schema.
std::optional<std::uint32_t> ReadSchemaVersion(const json& block, GraphicsSettingsLoadResult& result) {
    const json* member = FindMember(block, "SchemaVersion");
    if (member == nullptr || !member->is_number_integer()) {
        Correct(result, "Graphics.SchemaVersion", "missing or invalid schema version");
        return 0;
    }
    const bool newer = member->is_number_unsigned() ? member->get<std::uint64_t>() > kGraphicsSettingsSchemaVersion
                                                    : member->get<std::int64_t>() < 0 ||
                                                          member->get<std::int64_t>() > kGraphicsSettingsSchemaVersion;
    if (newer) return std::nullopt;
    const std::uint32_t version = member->get<std::uint32_t>();
    if (version < kGraphicsSettingsSchemaVersion) result.Changed = true;
    return version;
}

}  // namespace

GraphicsSettingsLoadResult DecodeGraphicsSettings(const json& block, GraphicsSettings base, bool normalize) {
    GraphicsSettingsLoadResult result;
    result.Settings = std::move(base);
    result.Loaded = true;
    if (!block.is_object()) {
        Correct(result, "Graphics", "graphics settings block is not an object");
        if (normalize) Normalize(result);
        return result;
    }
    const std::optional<std::uint32_t> version = ReadSchemaVersion(block, result);
    if (!version) {
        // Neither read nor normalised: the settings stay exactly the base record.
        result.NewerSchemaPreserved = true;
        result.Issues.push_back({"Graphics.SchemaVersion", "newer schema preserved without loading", false});
        return result;
    }
    DecodeGraphicsFields(block, *version, result);
    if (normalize) Normalize(result);
    return result;
}

// The written documents are compared as text: a NaN (written as null) never equals itself as a JSON
// value, which would report a change in a record that validation left alone (the saved grass block
// is not validated).
void Normalize(GraphicsSettingsLoadResult& result) {
    const std::string before = SerializeGraphicsSettings(result.Settings).dump();
    GraphicsSettingsValidation validation =
        GraphicsSettingsService::Validate(result.Settings, AllAvailableGraphicsCapabilities());
    result.Settings = std::move(validation.Settings);
    if (SerializeGraphicsSettings(result.Settings).dump() != before) {
        Correct(result, "Graphics", "out-of-range settings normalized");
    }
    if (!validation.Issues.empty()) result.Changed = true;
    for (GraphicsSettingsIssue& issue : validation.Issues)
        result.Issues.push_back(std::move(issue));
}

GraphicsSettingsLoadResult DeserializeGraphicsSettings(const json& block, GraphicsSettings base) {
    return DecodeGraphicsSettings(block, std::move(base), true);
}

GraphicsSettingsLoadResult DeserializeGraphicsSettingsFields(const json& block, GraphicsSettings base) {
    return DecodeGraphicsSettings(block, std::move(base), false);
}

}  // namespace Frelk::Wexor
