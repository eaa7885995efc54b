// Reading a grass block's placement and mask rule arrays, capped at 256 entries each.

#include "GrassRuleDecoding.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "frelk/wexor/settings/json/GrassSettingsJson.h"
#include "frelk/wexor/settings/json/SettingsNames.h"

namespace Frelk::Wexor {
namespace {

using nlohmann::json;
using Reader = SettingsObjectReader;

// Versions 10 and 11 change different things, so they are tested apart: a version 9 block has its
// placement rules under "Rules", a version 10 block under "Sources" but still with the older level
// keys, and a version 11 block has both the new array key and the new level keys.
constexpr std::uint32_t kFirstSchemaWithSources = 10;
constexpr std::uint32_t kFirstSchemaWithOutputLevels = 11;

// Mask elements are read as patches over a current rule object, whatever the document's schema.
constexpr std::uint32_t kMaskRuleSchema = kFirstSchemaWithOutputLevels;

// The array test must come first: an object with four numeric members also has size 4 and would
// pass the element test, but indexing it by position would throw. The number test lets
// RectangleCoordinate call get<double>() without a type error.
bool IsRectangle(const json& element) {
    return element.is_array() && element.size() == 4 &&
           std::ranges::all_of(element, [](const json& value) { return value.is_number(); });
}

// Rectangles take any number, without a range test.
float RectangleCoordinate(const json& value) {
    return SaturatedFloat(value.get<double>());
}

// Absent or null: nothing. All elements rectangles: appended after those the rule holds. Anything else
// removes every rectangle of the rule.
void ReadActiveRects(const Reader& rule, std::vector<GrassMaskRect>& rects) {
    // The whole list is tested before the first push, so one bad element cannot leave half of the
    // list appended. An empty array passes the test and appends nothing, which keeps the
    // rectangles already held; a rule holding 2 that reads 3 ends with 5.
    const json* member = rule.Member("ActiveRects");
    if (member == nullptr || member->is_null()) return;
    if (member->is_array() && std::ranges::all_of(*member, IsRectangle)) {
        for (const json& element : *member) {
            rects.push_back({RectangleCoordinate(element[0]), RectangleCoordinate(element[1]),
                             RectangleCoordinate(element[2]), RectangleCoordinate(element[3])});
        }
        return;
    }
    rects.clear();
    Correct(rule.Result(), rule.PathOf("ActiveRects"), "invalid active rectangles removed");
}

// Without a usable "Target" object the selector keeps the values it came in with.
void ReadTarget(const Reader& rule, GrassTextureSelector& target) {
    const std::optional<Reader> reader = rule.Child("Target");
    if (!reader) return;
    reader->Scalar("AssetName", target.AssetName);
    reader->Hash("Rgba8Hash", target.Rgba8Hash);
    reader->Scalars<std::uint16_t>({{"Width", &target.Width}, {"Height", &target.Height}});
    reader->Scalar("MapperSlotMask", target.MapperSlotMask);
}

// The element is laid over the JSON of a new rule, and the merged object goes through the same
// reader as placement rules. That reader takes the current level keys here, so "Minimum" in a mask
// has no effect even in an old block.
GrassMaskRule ReadMaskRule(const Reader& grass, const json& element, std::size_t index, std::string elementPath) {
    GrassMaskRule mask;
    json merged = SerializeGrassRule(mask.Rule);
    // A merge patch descends into nested objects, so a "Target" giving only "Width" keeps the
    // other target members. Arrays are replaced whole, and a null member removes its key.
    merged.merge_patch(element);
    mask.Rule = DeserializeGrassRule(merged, index, grass.Path(), "Masks", kMaskRuleSchema, grass.Result(),
                                     std::move(mask.Rule));
    // Mode and strength belong to the mask, not to the rule inside it, so they are read from the
    // element itself. An absent key leaves the mask's starting value.
    const Reader own(element, std::move(elementPath), grass.Result());
    own.EnumIfPresent("Mode", mask.Mode, kGrassMaskModeNames, WhenAbsent::Silent);
    own.ScalarIfPresent("Strength", mask.Strength, WhenAbsent::Silent);
    // Has to stay after the last read, so that it works on the values the document gave.
    NormalizeGrassMaskRule(mask);
    return mask;
}

}  // namespace

std::string_view GrassPlacementRulesKey(std::uint32_t version) {
    return version >= kFirstSchemaWithSources ? "Sources" : "Rules";
}

// The rule is taken by value and handed back, so a key that gives no value leaves what the caller
// put in `start`. Mask rules and placement rules both come through here.
GrassPlacementRule DeserializeGrassRule(const json& rule, std::size_t index, std::string_view basePath,
                                        std::string_view arrayKey, std::uint32_t version,
                                        GraphicsSettingsLoadResult& result, GrassPlacementRule start) {
    const Reader reader(rule, ElementPath(MemberPath(basePath, arrayKey), index), result);
    reader.Scalar("RuleId", start.RuleId);
    ReadTarget(reader, start.Target);
    reader.Enum("Channel", start.Channel, kGrassChannelNames);
    reader.Enum("Wrap", start.Wrap, kGrassWrapNames);
    reader.Scalar("Invert", start.Invert);
    // The old names fill the same fields: in a version 10 block "Minimum" becomes InputBlack and
    // "Gamma" becomes ResponseExponent. The output levels are not read and stay as in `start`.
    if (version < kFirstSchemaWithOutputLevels) {
        reader.Scalars<float>(
            {{"Minimum", &start.InputBlack}, {"Maximum", &start.InputWhite}, {"Gamma", &start.ResponseExponent}});
    } else {
        reader.Scalars<float>({{"InputBlack", &start.InputBlack},
                               {"InputWhite", &start.InputWhite},
                               {"ResponseExponent", &start.ResponseExponent},
                               {"OutputBlack", &start.OutputBlack},
                               {"OutputWhite", &start.OutputWhite}});
    }
    reader.Scalars<float>({{"MaximumSlopeDegrees", &start.MaximumSlopeDegrees}, {"NormalOffset", &start.NormalOffset}});
    ReadActiveRects(reader, start.ActiveRects);
    return start;
}

// Clearing comes before the lookup, so masks of the base record do not survive a block that has
// none. Placement rules are treated the other way round.
void ReadGrassMaskRules(const Reader& grass, std::vector<GrassMaskRule>& masks) {
    masks.clear();
    const json* array = FindRuleArray(grass.Object(), "Masks");
    if (array == nullptr) return;
    const std::string path = grass.PathOf("Masks");
    if (!array->is_array()) {
        Correct(grass.Result(), path, "invalid mask array ignored");
        return;
    }
    // The cap counts positions, not accepted rules: of 300 elements the first 256 are looked at,
    // and if 10 of those are not objects, 246 masks result. Later elements do not fill the gaps.
    const std::size_t count = std::min(array->size(), kMaximumGrassMaskRules);
    masks.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const json& element = (*array)[index];
        // The index is the position in the document, so paths stay right after skipped elements.
        std::string elementPath = ElementPath(path, index);
        if (!element.is_object()) {
            Correct(grass.Result(), std::move(elementPath), "non-object mask rule ignored");
            continue;
        }
        masks.push_back(ReadMaskRule(grass, element, index, std::move(elementPath)));
    }
    if (array->size() > kMaximumGrassMaskRules) Correct(grass.Result(), path, "mask rules truncated to 256 entries");
}

void ReadGrassPlacementRules(const Reader& grass, std::string_view key, const json* rules, std::uint32_t version,
                             std::vector<GrassPlacementRule>& sources) {
    const std::string path = grass.PathOf(key);
    if (rules == nullptr || !rules->is_array()) {
        Correct(grass.Result(), path, "missing or invalid grass source array restored from defaults");
        return;
    }
    // Cleared only once the array is known to be usable; moving this above the test would lose the
    // rules that the early return keeps. A usable but empty array does leave the list empty.
    sources.clear();
    const std::size_t count = std::min(rules->size(), kMaximumGrassSourceRules);
    sources.reserve(count);
    for (std::size_t index = 0; index < count; ++index) {
        const json& element = (*rules)[index];
        if (!element.is_object()) {
            Correct(grass.Result(), ElementPath(path, index), "non-object grass source discarded");
            continue;
        }
        // Every source starts from a new rule, so a key it lacks takes that rule's value and not
        // the one from the base record's rule at the same index.
        sources.push_back(DeserializeGrassRule(element, index, grass.Path(), key, version, grass.Result(), {}));
    }
    if (rules->size() > kMaximumGrassSourceRules) {
        Correct(grass.Result(), path, "grass sources truncated to 256 entries");
    }
}

}  // namespace Frelk::Wexor
