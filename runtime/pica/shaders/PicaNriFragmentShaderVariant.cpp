/*
 * Rewrites generated GLSL so that combined samplers become separate textures and samplers at the
 * bindings of one fixed table. Each replaced declaration ends in a macro that rebuilds the
 * combined sampler under its old name, so the sampling code after it needs no change. The build
 * checks the table, then handles the built-in samplers, then up to three extension samplers given
 * by name. Declarations are matched as exact text, so the strings here must equal the generator's
 * output character for character. The work is done on a copy, and the first failure returns the
 * input text with an error.
 */
#include "runtime/pica/shaders/PicaNriFragmentShaderVariant.h"

#include <bitset>
#include <utility>

namespace Frelk::RendererDuomar {

namespace {

using Kind = PicaNriDescriptorKind;
constexpr PicaNriDescriptorStage kVertex = PicaNriDescriptorStage::Vertex;
constexpr PicaNriDescriptorStage kFragment = PicaNriDescriptorStage::Fragment;

// One combined sampler the generator may declare, with where its halves go in the NRI layout.
struct CombinedSamplerDeclaration {
    // Both forms are search text and carry the binding the generator writes, which can differ from
    // the output bindings below.
    std::string_view floatForm;    // "sampler2D" declaration, empty when the generator never writes one
    std::string_view integerForm;  // "usampler2D" declaration, likewise
    std::string_view name;
    std::uint32_t textureBinding = 0;
    std::uint32_t samplerBinding = 0;
    // When set, a missing declaration is an error; otherwise the row is skipped.
    bool required = false;
};

// The height map is declared at binding 21 but moves to 24/25: binding 21 is the normal map's sampler.
constexpr std::array<CombinedSamplerDeclaration, 8> kCombinedSamplers{{
    {"layout(set=0,binding=1) uniform sampler2D pica_texture0;",
     "layout(set=0,binding=1) uniform usampler2D pica_texture0;", "pica_texture0", 1, 7, true},
    {"layout(set=0,binding=2) uniform sampler2D pica_texture1;", "", "pica_texture1", 2, 8, true},
    {"layout(set=0,binding=3) uniform sampler2D pica_texture2;", "", "pica_texture2", 3, 9, true},
    {"", "layout(set=0,binding=13) uniform usampler2D pica_lighting_lut;", "pica_lighting_lut", 13, 14, false},
    {"layout(set=0,binding=18) uniform sampler2D pbr_normal_map;", "", "pbr_normal_map", 18, 21, false},
    {"layout(set=0,binding=19) uniform sampler2D pbr_orm_map;", "", "pbr_orm_map", 19, 22, false},
    {"layout(set=0,binding=20) uniform sampler2D pbr_emissive_map;", "", "pbr_emissive_map", 20, 23, false},
    {"layout(set=0,binding=21) uniform sampler2D pbr_height_map;", "", "pbr_height_map", 24, 25, false},
}};

bool Contains(std::string_view text, std::string_view needle) {
    // Searching for an empty string would succeed at position 0, so a form the generator never
    // writes has to be ruled out first.
    return !needle.empty() && text.find(needle) != std::string_view::npos;
}

// Replaces the one occurrence of `needle`; false when it is absent or occurs again after the first.
bool ReplaceOnce(std::string& text, std::string_view needle, const std::string& replacement) {
    if (needle.empty()) {
        return false;
    }
    const std::size_t first = text.find(needle);
    // The second search starts behind the first match. On a repeat nothing is replaced, because a
    // remaining declaration of the same name would be garbled by the macro.
    if (first == std::string::npos || text.find(needle, first + needle.size()) != std::string::npos) {
        return false;
    }
    text.replace(first, needle.size(), replacement);
    return true;
}

// For pica_texture1 this gives `texture2D pica_texture1_image` at binding 2, `sampler
// pica_texture1_sampler` at binding 8 and a macro joining them. A macro is needed because Vulkan
// GLSL lets the two be combined only where they are used, not stored in a variable. The text ends
// in the macro without a line break, so the replaced declaration must be the last thing on its
// line, or what follows becomes part of the macro.
std::string BuildSeparateDeclaration(const CombinedSamplerDeclaration& row, bool integer) {
    const std::string name(row.name);
    const std::string textureType = integer ? "utexture2D" : "texture2D";
    const std::string samplerType = integer ? "usampler2D" : "sampler2D";
    return "layout(set=0,binding=" + std::to_string(row.textureBinding) + ") uniform " + textureType + " " + name +
           "_image;\nlayout(set=0,binding=" + std::to_string(row.samplerBinding) + ") uniform sampler " + name +
           "_sampler;\n#define " + name + " " + samplerType + "(" + name + "_image," + name + "_sampler)";
}

// Takes the caller's original text, so a half-rewritten shader is never returned.
PicaNriFragmentShaderVariant Failure(std::string_view input, std::string error) {
    return {std::string(input), std::move(error), false};
}

}  // namespace

// The texture and sampler rows must agree with the bindings used for the rewrite: pbr_normal_map,
// for example, needs a texture at 18 and a sampler at 21. Validation looks at the numbers only, so
// kinds and stages have to be kept in step by hand.
const std::array<PicaNriDescriptorBinding, 31> kPicaNriDescriptorBindings{{
    {0, Kind::UniformBuffer, kVertex},    {1, Kind::Texture, kFragment},        {2, Kind::Texture, kFragment},
    {3, Kind::Texture, kFragment},        {4, Kind::UniformBuffer, kFragment},  {5, Kind::StorageImage, kFragment},
    {6, Kind::UniformBuffer, kVertex},    {7, Kind::Sampler, kFragment},        {8, Kind::Sampler, kFragment},
    {9, Kind::Sampler, kFragment},        {10, Kind::Texture, kFragment},       {11, Kind::Sampler, kFragment},
    {12, Kind::UniformBuffer, kFragment}, {13, Kind::Texture, kFragment},       {14, Kind::Sampler, kFragment},
    {15, Kind::UniformBuffer, kFragment}, {16, Kind::UniformBuffer, kFragment}, {17, Kind::UniformBuffer, kFragment},
    {18, Kind::Texture, kFragment},       {19, Kind::Texture, kFragment},       {20, Kind::Texture, kFragment},
    {21, Kind::Sampler, kFragment},       {22, Kind::Sampler, kFragment},       {23, Kind::Sampler, kFragment},
    {24, Kind::Texture, kFragment},       {25, Kind::Sampler, kFragment},       {26, Kind::StructuredBuffer, kFragment},
    {27, Kind::Texture, kFragment},       {28, Kind::Sampler, kFragment},       {29, Kind::Texture, kFragment},
    {30, Kind::Sampler, kFragment},
}};

bool ValidatePicaNriDescriptorContract() {
    std::bitset<31> seen;
    for (const PicaNriDescriptorBinding& entry : kPicaNriDescriptorBindings) {
        // The range test runs first because bitset::test throws for a position outside the set.
        if (entry.binding > 30 || seen.test(entry.binding)) {
            return false;
        }
        seen.set(entry.binding);
    }
    // With 31 entries, no repeats and nothing above 30, the bindings fill 0 to 30 without a gap.
    return seen.all();
}

PicaNriFragmentShaderVariant BuildPicaNriFragmentShaderVariant(std::string_view glsl,
                                                               const PicaNriFragmentShaderExtensions& extensions) {
    if (!ValidatePicaNriDescriptorContract()) {
        return Failure(glsl, "invalid internal PICA NRI descriptor contract");
    }
    std::string source(glsl);
    for (const CombinedSamplerDeclaration& row : kCombinedSamplers) {
        const bool floatPresent = Contains(source, row.floatForm);
        const bool integerPresent = Contains(source, row.integerForm);
        if (!floatPresent && !integerPresent && !row.required) {
            continue;
        }
        // Equal flags mean either that a required sampler has no declaration or that both forms
        // are present, so neither can be chosen. Only pica_texture0 has two forms.
        if (floatPresent == integerPresent) {
            return Failure(glsl, "missing or ambiguous combined sampler declaration: " + std::string(row.name));
        }
        const std::string_view form = integerPresent ? row.integerForm : row.floatForm;
        if (!ReplaceOnce(source, form, BuildSeparateDeclaration(row, integerPresent))) {
            return Failure(glsl, "combined sampler declaration is not unique: " + std::string(row.name));
        }
    }
    // Each extension takes two neighbouring bindings, the texture at the listed number and the
    // sampler one above: 10 and 11, 27 and 28, 29 and 30.
    const std::array<std::pair<std::string_view, std::uint32_t>, 3> extensionBindings{
        {{extensions.first, 10}, {extensions.second, 27}, {extensions.third, 29}}};
    for (const auto& [name, binding] : extensionBindings) {
        if (name.empty()) {
            continue;
        }
        // The closing semicolon is part of the search text, so a name does not match a longer name
        // that starts with it.
        const std::string declaration =
            "layout(set=0,binding=" + std::to_string(binding) + ") uniform sampler2D " + std::string(name) + ";";
        // An extension that is named but not declared in the shader is passed over without an
        // error.
        if (!Contains(source, declaration)) {
            continue;
        }
        // The row only views `declaration` and `name`, so it must not be kept beyond this loop
        // pass; the replacement text is a copy.
        const CombinedSamplerDeclaration row{declaration, "", name, binding, binding + 1, false};
        if (!ReplaceOnce(source, declaration, BuildSeparateDeclaration(row, false))) {
            return Failure(glsl, "combined extension sampler declaration is not unique: " + std::string(name));
        }
    }
    return {std::move(source), {}, true};
}

}  // namespace Frelk::RendererDuomar
