// The effects record of a variant request recording: a complete "Graphics" object, accepted back only
// when this build reads and writes its "Effects" member unchanged.
#include <exception>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "frelk/wexor/settings/decoding/GraphicsSettingsDecoding.h"
#include "frelk/wexor/settings/json/GraphicsSettingsJson.h"
#include "frelk/wexor/shaders/PicaVariantRequestRecord.h"
#include "runtime/guest/common/ErrorText.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;

// Cap, in bytes, on the JSON patch quoted in a decode error, so that a large mismatch still gives
// a short message.
constexpr std::size_t kPatchExcerpt = 600;

using WexorNativeGame::Fail;

// A missing member comes back as a null document. A copy is returned, so the result outlives the
// document passed in, which for one caller is a temporary.
json EffectsMember(const json& graphics) {
    const auto found = graphics.find("Effects");
    return found == graphics.end() ? json() : *found;
}

}  // namespace

// The effects argument replaces whatever effects the graphics copy held, and the caller's settings
// stay as they were.
json EncodePicaVariantEffects(const EffectsSettings& effects, const GraphicsSettings& graphics) {
    GraphicsSettings recorded = graphics;
    recorded.Preset = GraphicsPreset::Custom;
    recorded.Effects = effects;
    return SerializeGraphicsSettings(recorded);
}

// Decodes, encodes the result again and compares both "Effects" members. Just an exact match is
// assigned to the output; on failure it keeps its old value and the error says why.
bool DecodePicaVariantEffects(const json& graphics, EffectsSettings& effects, std::string* error) {
    try {
        if (!graphics.is_object()) {
            // A value that cannot hold "Effects" fails with the library's own type error.
            (void)graphics.at("Effects");
        }
        const GraphicsSettingsLoadResult decoded = DeserializeGraphicsSettingsFields(graphics, GraphicsSettings());
        if (decoded.NewerSchemaPreserved) {
            return Fail(error, "recorded effects use a future settings schema");
        }
        const json recorded = EffectsMember(graphics);
        const json rewritten = EffectsMember(SerializeGraphicsSettings(decoded.Settings));
        // Two absent members would compare equal as nulls, hence the null tests ahead of the
        // comparison.
        if (!recorded.is_null() && !rewritten.is_null() && recorded == rewritten) {
            effects = decoded.Settings.Effects;
            return true;
        }
        // The patch lists the operations that turn the recorded member into the rewritten one,
        // which names the fields that differ.
        std::string patch = json::diff(recorded, rewritten).dump(-1, ' ', false, json::error_handler_t::replace);
        if (patch.size() > kPatchExcerpt) {
            patch.resize(kPatchExcerpt);
        }
        return Fail(error, "recorded effects do not decode exactly with this build: " + patch);
    } catch (const std::exception& failure) {
        return Fail(error, failure.what());
    }
}

}  // namespace Frelk::Wexor
