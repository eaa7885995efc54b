/*
 * Holds the title's grass rules as one JSON text and hands them out in two forms. The first
 * accessor returns the text itself, which KesTroweDefaultGraphicsConfig parses and merges over a
 * serialized preset. The second parses the text and returns just the rule list and a mask list,
 * without the enclosing "Grass" key. Both read the same constant, so an edited rule reaches both.
 * The rules stay plain JSON here; turning them into settings values is left to the settings
 * decoder that the product information code calls.
 */
#include "app/product/TitleGrassRuleDefaults.h"

#include <nlohmann/json.hpp>

namespace WexorNativeGame {

namespace {

// Every fractional number is the exact double of the single-precision value the rule was tuned with.
constexpr std::string_view kTitleGrassRuleText = R"json({"Grass": {"Sources": [
{"RuleId": 1, "Channel": "Green", "InputBlack": 0.0, "InputWhite": 0.25200000405311584,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 65.0,
 "NormalOffset": -0.15000000596046448, "Invert": false, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "be15aff93dfdcd88"}},
{"RuleId": 2, "Channel": "Green", "InputBlack": 0.7590000033378601, "InputWhite": 0.8360000252723694,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 1.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 128, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "2321986eb9820c29"}},
{"RuleId": 3, "Channel": "Green", "InputBlack": 0.0, "InputWhite": 0.5720000267028809,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": false, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "4b8941fd174516b0"}},
{"RuleId": 4, "Channel": "Green", "InputBlack": 0.48399999737739563, "InputWhite": 0.48500001430511475,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "0a29e93a3b0742b3"}},
{"RuleId": 5, "Channel": "Green", "InputBlack": 0.49799999594688416, "InputWhite": 0.49900001287460327,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "bd769b9ce136d73a"}},
{"RuleId": 6, "Channel": "Green", "InputBlack": 0.503000020980835, "InputWhite": 0.5040000081062317,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 128, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "d13528cd4896c851"}},
{"RuleId": 8, "Channel": "Green", "InputBlack": 0.3499999940395355, "InputWhite": 0.45899999141693115,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 1.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": false, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "98d219f9acce7e31"}},
{"RuleId": 9, "Channel": "Green", "InputBlack": 0.46000000834465027, "InputWhite": 0.6399999856948853,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 0.05000000074505806, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "cc0f3ad3756aa28b"}},
{"RuleId": 10, "Channel": "Luminance", "InputBlack": 0.6399999856948853, "InputWhite": 0.8420000076293945,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "7a41e65008d2ea50"}},
{"RuleId": 11, "Channel": "Luminance", "InputBlack": 0.5879999995231628, "InputWhite": 0.8199999928474426,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "abc341818083dec7"}},
{"RuleId": 12, "Channel": "Luminance", "InputBlack": 0.5830000042915344, "InputWhite": 0.6600000262260437,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 2.0299999713897705, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "a580b32083237f97"}},
{"RuleId": 13, "Channel": "Green", "InputBlack": 0.5009999871253967, "InputWhite": 0.6119999885559082,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 3.630000114440918, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": false, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "887ffba709e21b96"}},
{"RuleId": 14, "Channel": "Green", "InputBlack": 0.6539999842643738, "InputWhite": 0.9359999895095825,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 0.05000000074505806, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "fa7cfd29f3dcdaba"}},
{"RuleId": 15, "Channel": "Green", "InputBlack": 0.5019999742507935, "InputWhite": 0.6140000224113464,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": false, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 128, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "c62b9d278e8bd285"}},
{"RuleId": 16, "Channel": "Blue", "InputBlack": 0.8230000138282776, "InputWhite": 0.8240000009536743,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 0.05000000074505806, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 128, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "a35e3fe6f83ca9c2"}},
{"RuleId": 17, "Channel": "Green", "InputBlack": 0.43799999356269836, "InputWhite": 0.4390000104904175,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 3.6600000858306885, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": false, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 128, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "d19ab95b18fb3495"}},
{"RuleId": 18, "Channel": "Green", "InputBlack": 0.7350000143051147, "InputWhite": 0.8330000042915344,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 128, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "a475bf5c5bbd4ff8"}},
{"RuleId": 19, "Channel": "Green", "InputBlack": 0.45500001311302185, "InputWhite": 1.0,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 0.05000000074505806, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 128, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "4e80b26cfb20ea87"}},
{"RuleId": 20, "Channel": "Luminance", "InputBlack": 0.5730000138282776, "InputWhite": 0.6259999871253967,
 "OutputBlack": 0.0, "OutputWhite": 0.5659999847412109, "ResponseExponent": 0.05000000074505806,
 "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "72471d7a6540e0cc"}},
{"RuleId": 21, "Channel": "Luminance", "InputBlack": 0.6549999713897705, "InputWhite": 0.656000018119812,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "c09d75caf61cc19c"}},
{"RuleId": 22, "Channel": "Blue", "InputBlack": 0.859000027179718, "InputWhite": 0.8600000143051147,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "62d5ae1053b31e2e"}},
{"RuleId": 23, "Channel": "Green", "InputBlack": 0.5270000100135803, "InputWhite": 0.5569999814033508,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": false, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "7e5075b79d5c5dcd"}},
{"RuleId": 24, "Channel": "Green", "InputBlack": 0.0, "InputWhite": 0.5879999995231628,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": false, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "86f3d2415641fc84"}},
{"RuleId": 25, "Channel": "Luminance", "InputBlack": 0.6470000147819519, "InputWhite": 0.800000011920929,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 2.0399999618530273, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": [[0.5, 0.0, 1.0, 0.5]],
 "Target": {"AssetName": "", "Width": 256, "Height": 128, "MapperSlotMask": 7, "Rgba8Hash": "14dd64ec10e5bbd6"}},
{"RuleId": 7, "Channel": "Green", "InputBlack": 0.35499998927116394, "InputWhite": 0.46700000762939453,
 "OutputBlack": 0.0, "OutputWhite": 1.0, "ResponseExponent": 8.0, "MaximumSlopeDegrees": 48.0,
 "NormalOffset": 0.5, "Invert": true, "Wrap": "Material", "ActiveRects": null,
 "Target": {"AssetName": "", "Width": 256, "Height": 256, "MapperSlotMask": 7, "Rgba8Hash": "8bbe4b35b0af27a9"}}
]}})json";

}  // namespace

// Returns a view of the constant, with no copy and no parsing. The literal lives as long as the
// program, so the view may be kept. The text is shaped as a merge patch: one "Grass" object whose
// single member is "Sources". Merged over a serialized preset it therefore exchanges the rule list
// and leaves the other members of the preset's grass block alone. A further member written next to
// "Sources" would override the preset's member of that name in the default configuration too.
std::string_view WexorTitleGrassRuleText() {
    // In a merge patch a null member normally deletes the key it names. That does not touch the
    // "ActiveRects": null entries, because they sit inside the "Sources" array, which is taken
    // over as a whole with its nulls. A null placed directly under "Grass" would act differently:
    // it would remove that member from the preset's block before decoding.
    return kTitleGrassRuleText;
}

// Gives the rules as a value of their own: an object that has both "Sources" and "Masks", whatever
// the text provides. The text has no "Masks" member at present, so the result is an empty mask
// list beside the 25 rules. Each call parses again and returns an independent object, so a caller
// may change its result without affecting later calls; one that needs the rules often should keep
// the result.
nlohmann::json WexorTitleGrassRuleDefaults() {
    // The compiler sees the rules only as a string, so a missing comma or bracket is not noticed
    // at build time. It surfaces as a parse exception at run time, here and in
    // KesTroweDefaultGraphicsConfig, which parses the same text.
    const nlohmann::json text = nlohmann::json::parse(kTitleGrassRuleText);
    // Refers into the parsed document and is valid only while that local exists; the values
    // returned below are copies, so nothing dangles. The checked lookup matters on a const
    // document: a renamed or missing key throws, whereas the subscript operator has undefined
    // behaviour for a key that is absent.
    const nlohmann::json& grass = text.at("Grass");
    // A braced list whose elements are all pairs beginning with a string becomes a JSON object,
    // not an array. "Sources" is required and throws when absent, while "Masks" is optional and
    // falls back to an explicit empty array, so readers need not test for the key. The rules keep
    // the order of the text, which is not the order of their ids: rule 7 comes last, so index 5 is
    // rule 6, index 6 is rule 8 and index 24 is rule 7. Find a rule by its "RuleId", not by its
    // position.
    return {
        {"Sources", grass.at("Sources")},
        {"Masks", grass.contains("Masks") ? grass.at("Masks") : nlohmann::json::array()},
    };
}

}  // namespace WexorNativeGame
