/*
 * Scans the source text of a fragment shader and records byte offsets of points in and around
 * main, together with facts about its outputs, its texture sampling and the names it uses.
 * AnalyzePicaFragmentShaderHooks drives the work: it reads the output declarations from the whole
 * text, finds the braces of main, then passes one layout through the helpers, which add hooks,
 * samplers and feature bits to it. Without a complete main only the length and the outputs are
 * filled in. The matching is textual and no GLSL parse, so the spelling of the searched lines
 * matters.
 */
#include "frelk/wexor/shaders/PicaFragmentShaderHookAnalysis.h"

#include <cstddef>
#include <string>

namespace Frelk::Wexor {

using RendererDuomar::kPicaShaderHookAbsent;
using RendererDuomar::PicaFragmentDepthOutput;
using RendererDuomar::PicaFragmentOutputContract;
using RendererDuomar::PicaShaderHookFeature;
using RendererDuomar::PicaShaderHookLayout;
using RendererDuomar::PicaShaderHookPoint;
using RendererDuomar::PicaTextureSamplingKind;

namespace {

// This marker and the next are comments in the shader, so the searches for them need text that
// still has its comments.
constexpr std::string_view kMaterialToonMarker = "    // WEXOR_PICA_MATERIAL_TOON_POINT";
constexpr std::string_view kLightingExtensionMarker = "    // WEXOR_PICA_LIGHTING_EXTENSION_POINT";
// The four leading spaces are part of the match, so the hook lies at the start of the indentation
// and not at the keyword.
constexpr std::string_view kDepthEpilogueLine = "    float pica_z_over_w = -gl_FragCoord.z;";
// Ends at the equals sign so that any right-hand side matches; "pica_color.rgb =" does not.
constexpr std::string_view kColorWriteLine = "    pica_color =";
// This line reads secondary_fragment_color itself, so its start serves as the end of the range in
// which other reads are looked for.
constexpr std::string_view kSpecularSignalLine =
    "    float wexor_specular_signal = clamp(max(max(secondary_fragment_color.r, secondary_fragment_color.g), "
    "secondary_fragment_color.b) * 4.0, 0.0, 1.0);\n";
// Written without blanks because it is compared with the output of WithoutBlanks; a blank in it
// would never match.
constexpr std::string_view kProjectiveSampling =
    "textureProj(pica_texture0,vec3(pica_texcoord0.x,pica_texcoord0_w-pica_texcoord0.y,pica_texcoord0_w))";

// The underscore counts as part of a name, which keeps "normal" apart from "pica_normal_guide".
bool IsIdentifierByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Words run together too: "out vec4" becomes "outvec4". The result suits comparison with fixed
// spellings, not whole-word searches.
std::string WithoutBlanks(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (!IsBlank(c)) result.push_back(c);
    }
    return result;
}

// One declaration of the scan: the qualifier list between "(" and ")" and the text between ")" and ";".
struct LayoutDeclaration {
    // Both views point into the scanned text and own nothing, so they last only as long as it
    // does.
    std::string_view qualifiers;
    std::string_view declaration;
};

// Calls `visit` for every "layout(...) ...;" of the text, in order, until it returns false.
template <typename Visit>
void ScanLayoutDeclarations(std::string_view text, Visit&& visit) {
    std::size_t from = 0;
    while (true) {
        const std::size_t layout = text.find("layout", from);
        if (layout == std::string_view::npos) return;
        // The 6 is the length of "layout". For "layout(location = 0) out vec4 pica_color;" the
        // visitor gets "location = 0" and " out vec4 pica_color".
        const std::size_t open = text.find('(', layout + 6);
        if (open == std::string_view::npos) return;
        const std::size_t close = text.find(')', open + 1);
        if (close == std::string_view::npos) return;
        // For an interface block this is the semicolon after its first member, so the declaration
        // holds the block's head and that member; the scan goes on behind it.
        const std::size_t end = text.find(';', close + 1);
        if (end == std::string_view::npos) return;
        if (!visit(LayoutDeclaration{text.substr(open + 1, close - open - 1), text.substr(close + 1, end - close - 1)}))
            return;
        from = end + 1;
    }
}

// The offset of the "}" that closes the "{" at `open`, skipping comments and string literals; npos when
// the text ends first.
std::size_t MatchingBrace(std::string_view text, std::size_t open) {
    enum class State { Code, LineComment, BlockComment, String };
    State state = State::Code;
    // The brace at `open` is already counted, so the first return to zero is its partner.
    std::size_t depth = 1;
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        const char c = text[i];
        // The zero byte stands in at the end of the text, so the lookahead never reads past the
        // view.
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (state) {
            case State::Code:
                if (c == '/' && next == '/') {
                    state = State::LineComment;
                    ++i;
                } else if (c == '/' && next == '*') {
                    state = State::BlockComment;
                    ++i;
                } else if (c == '"') {
                    state = State::String;
                } else if (c == '{') {
                    ++depth;
                } else if (c == '}') {
                    if (--depth == 0) return i;
                }
                break;
            case State::LineComment:
                if (c == '\n') state = State::Code;
                break;
            case State::BlockComment:
                if (c == '*' && next == '/') {
                    state = State::Code;
                    ++i;
                }
                break;
            case State::String:
                if (c == '\\') {
                    ++i;  // the escaped byte, whatever it is
                } else if (c == '"') {
                    state = State::Code;
                }
                break;
        }
    }
    return std::string_view::npos;
}

// The enum value is the array index. A point that is not set keeps the layout's default.
void SetHook(PicaShaderHookLayout& layout, PicaShaderHookPoint point, std::uint64_t offset) {
    layout.hooks[static_cast<std::size_t>(point)] = offset;
}

// Bits are only added: a false `present` leaves the word as it was and clears nothing.
void SetFeature(PicaShaderHookLayout& layout, PicaShaderHookFeature feature, bool present = true) {
    if (present) layout.features |= static_cast<std::uint32_t>(feature);
}

// Texture units sampled at a flipped coordinate set, lowest set first, and unit 0's projective form.
void AnalyzeSampling(std::string_view body, PicaShaderHookLayout& layout) {
    const std::string compact = WithoutBlanks(body);
    for (int unit = 0; unit < 3; ++unit) {
        const std::string t = std::to_string(unit);
        for (int set = 0; set < 3; ++set) {
            const std::string k = std::to_string(set);
            // Unit 1 with set 0 matches
            // "texture(pica_texture1,vec2(pica_texcoord0.x,1.0-pica_texcoord0.y))" or the same
            // coordinate passed to pica_sample_texture1.
            const std::string coordinate = "vec2(pica_texcoord" + k + ".x,1.0-pica_texcoord" + k + ".y)";
            if (compact.find("pica_sample_texture" + t + "(" + coordinate + ")") != std::string::npos ||
                compact.find("texture(pica_texture" + t + "," + coordinate + ")") != std::string::npos) {
                layout.sampled_units |= static_cast<std::uint8_t>(1u << unit);
                layout.samplers[unit] = {static_cast<std::uint8_t>(set), PicaTextureSamplingKind::FlippedPlanar};
                // A unit has one sampler entry, so a higher set must not overwrite the match.
                break;
            }
        }
    }
    // Runs after the loop so that a projective match replaces a planar entry of unit 0.
    if (compact.find(kProjectiveSampling) != std::string::npos) {
        layout.sampled_units |= 1u;
        layout.samplers[0] = {0, PicaTextureSamplingKind::Projective};
    }
}

// Searches of the text from main's opening brace that count only before main's closing brace.
class BodySearch {
public:
    // `text` is the whole source and both offsets count from its start, so results can be stored
    // as hooks unchanged.
    BodySearch(std::string_view text, std::size_t open, std::size_t end) : text_(text), open_(open), end_(end) {}

    std::size_t Find(std::string_view needle, std::size_t from) const {
        const std::size_t found = text_.find(needle, from);
        // npos is the largest size_t, so this one comparison turns both a miss and a match behind
        // main into npos.
        return found < end_ ? found : std::string_view::npos;
    }
    std::size_t Find(std::string_view needle) const { return Find(needle, open_); }
    std::size_t End() const { return end_; }

private:
    std::string_view text_;
    std::size_t open_;
    std::size_t end_;
};

// The first match wins: the toon marker, then the general marker, then the end of the
// rounded_primary_color declaration for text without markers. The last two set the same feature
// bit.
void AnalyzeLightingExtension(const BodySearch& body, PicaShaderHookLayout& layout) {
    if (const std::size_t toon = body.Find(kMaterialToonMarker); toon != std::string_view::npos) {
        // The offset is right behind the marker's last character and so still inside a line
        // comment; text inserted there needs a line break first to count as code.
        SetHook(layout, PicaShaderHookPoint::LightingExtension, toon + kMaterialToonMarker.size());
        SetFeature(layout, PicaShaderHookFeature::MaterialToonPoint);
    } else if (const std::size_t marker = body.Find(kLightingExtensionMarker); marker != std::string_view::npos) {
        SetHook(layout, PicaShaderHookPoint::LightingExtension, marker + kLightingExtensionMarker.size());
        SetFeature(layout, PicaShaderHookFeature::LightingExtensionPoint);
    } else if (const std::size_t rounded = body.Find("vec4 rounded_primary_color"); rounded != std::string_view::npos) {
        // The hook goes behind the statement, where the variable is already declared. With no
        // semicolon before main's end, neither hook nor feature is set.
        if (const std::size_t semicolon = body.Find(";", rounded); semicolon != std::string_view::npos) {
            SetHook(layout, PicaShaderHookPoint::LightingExtension, semicolon + 1);
            SetFeature(layout, PicaShaderHookFeature::LightingExtensionPoint);
        }
    }
}

// "secondary_fragment_color" read between its declaration and the specular signal line (or main's end).
bool SecondaryColorFeedsSpecular(std::string_view text, const BodySearch& body) {
    const std::size_t declaration = body.Find("vec4 secondary_fragment_color");
    if (declaration == std::string_view::npos) return false;
    const std::size_t semicolon = body.Find(";", declaration);
    if (semicolon == std::string_view::npos) return false;
    // Starting behind the declaration keeps its own name from counting. Any later mention counts,
    // an assignment included.
    const std::size_t start = semicolon + 1;
    // Searched from `start`, so `end` is never below it and the length passed to substr cannot
    // wrap.
    std::size_t end = body.Find(kSpecularSignalLine, start);
    if (end == std::string_view::npos) end = body.End();
    return ContainsIdentifier(text.substr(start, end - start), "secondary_fragment_color");
}

// The first occurrence is taken as the declaration and a second one as a use, so a shader that
// only declares the color gives false.
bool ReadsRoundedPrimaryColor(std::string_view text) {
    constexpr std::string_view kName = "rounded_primary_color";
    const std::size_t first = text.find(kName);
    return first != std::string_view::npos && text.find(kName, first + kName.size()) != std::string_view::npos;
}

// The name checks cover the whole text, since declarations and helper functions stand outside
// main. Only the specular check is limited to main's body.
void AnalyzeFeatures(std::string_view text, const BodySearch& body, PicaShaderHookLayout& layout) {
    SetFeature(layout, PicaShaderHookFeature::UsesNormalQuaternion, ContainsIdentifier(text, "pica_normquat"));
    // An output counts only when name and location both fit: pica_normal_guide at location 3 sets
    // no bit.
    SetFeature(layout, PicaShaderHookFeature::WritesColorAtLocation0, HasOutputAtLocation(text, 0, "pica_color"));
    SetFeature(layout, PicaShaderHookFeature::WritesNormalGuide, HasOutputAtLocation(text, 1, "pica_normal_guide"));
    SetFeature(layout, PicaShaderHookFeature::WritesMaterialGuide, HasOutputAtLocation(text, 2, "pica_material_guide"));
    SetFeature(layout, PicaShaderHookFeature::WritesAmbientGuide, HasOutputAtLocation(text, 4, "pica_ambient_guide"));
    // The marker alone is not enough; the response variable must be named in the text as well.
    SetFeature(layout, PicaShaderHookFeature::AmbientOcclusionGuideReady,
               text.find("// WEXOR_PICA_AMBIENT_OCCLUSION_GUIDE_READY") != std::string_view::npos &&
                   ContainsIdentifier(text, "wexor_ao_response_rgb"));
    const bool secondary = ContainsIdentifier(text, "secondary_fragment_color");
    SetFeature(layout, PicaShaderHookFeature::UsesSecondaryColor, secondary);
    SetFeature(layout, PicaShaderHookFeature::UsesPrimaryColor, ContainsIdentifier(text, "pica_primary_color"));
    SetFeature(layout, PicaShaderHookFeature::UsesView, ContainsIdentifier(text, "pica_view"));
    SetFeature(layout, PicaShaderHookFeature::UsesCombinerOutput, ContainsIdentifier(text, "combiner_output"));
    SetFeature(layout, PicaShaderHookFeature::ReadsRoundedPrimaryColor, ReadsRoundedPrimaryColor(text));
    SetFeature(layout, PicaShaderHookFeature::UsesNormal, ContainsIdentifier(text, "normal"));
    SetFeature(layout, PicaShaderHookFeature::SecondaryColorFeedsSpecular,
               secondary && SecondaryColorFeedsSpecular(text, body));
    SetFeature(layout, PicaShaderHookFeature::HasFog,
               ContainsIdentifier(text, "fog_factor") && ContainsIdentifier(text, "fragment_uniforms"));
}

}  // namespace

// A hit counts only if neither neighbour is an identifier byte; the ends of the text count as
// clear. In "pica_normal normal" the hit at 5 fails on the underscore before it and the one at 12
// is accepted.
bool ContainsIdentifier(std::string_view text, std::string_view name) {
    std::size_t from = 0;
    while (true) {
        const std::size_t found = text.find(name, from);
        if (found == std::string_view::npos) return false;
        const std::size_t after = found + name.size();
        const bool clear_before = found == 0 || !IsIdentifierByte(text[found - 1]);
        const bool clear_after = after >= text.size() || !IsIdentifierByte(text[after]);
        if (clear_before && clear_after) return true;
        // For a name made of identifier bytes, an occurrence starting inside the rejected hit
        // could not be a whole word, so skipping all of it loses nothing.
        from = after;
    }
}

// "location = 3, index = 1" is compacted to "location=3,index=1" and gives 3. A value that does
// not start with a digit, such as a named constant, gives nullopt.
std::optional<std::uint32_t> ParseLayoutLocation(std::string_view qualifiers) {
    constexpr std::string_view kKey = "location=";
    const std::string compact = WithoutBlanks(qualifiers);
    const std::size_t key = compact.find(kKey);
    if (key == std::string::npos) return std::nullopt;
    std::size_t i = key + kKey.size();
    if (i >= compact.size() || compact[i] < '0' || compact[i] > '9') return std::nullopt;
    std::uint32_t value = 0;
    for (; i < compact.size() && compact[i] >= '0' && compact[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(compact[i] - '0');  // wraps, as unsigned arithmetic does
    }
    // The digits must run up to a comma or the end, so "0x1" and "2u" give no location instead of
    // 0 and 2.
    if (i != compact.size() && compact[i] != ',') return std::nullopt;
    return value;
}

// An empty `name` accepts any output at the location.
bool HasOutputAtLocation(std::string_view text, std::uint32_t location, std::string_view name) {
    bool found = false;
    ScanLayoutDeclarations(text, [&](const LayoutDeclaration& declaration) {
        const std::optional<std::uint32_t> parsed = ParseLayoutLocation(declaration.qualifiers);
        // An empty optional never equals `location`, so declarations without one fail here.
        // `found` is overwritten on each visit, which works because the scan stops at the first
        // true.
        found = parsed == location && ContainsIdentifier(declaration.declaration, "out") &&
                (name.empty() || ContainsIdentifier(declaration.declaration, name));
        return !found;
    });
    return found;
}

// Visits every declaration instead of stopping at a match, because duplicates show only once all
// outputs have been seen.
PicaFragmentOutputContract AnalyzePicaFragmentOutputContract(std::string_view text) {
    PicaFragmentOutputContract contract;
    contract.depth_output = ContainsIdentifier(text, "gl_FragDepth") ? PicaFragmentDepthOutput::ShaderWritten
                                                                     : PicaFragmentDepthOutput::FixedFunction;
    ScanLayoutDeclarations(text, [&](const LayoutDeclaration& declaration) {
        const std::optional<std::uint32_t> location = ParseLayoutLocation(declaration.qualifiers);
        if (!location || !ContainsIdentifier(declaration.declaration, "out")) return true;
        // Shifting a 32-bit value by 32 or more is undefined, so larger locations only raise a
        // flag. Outputs at 0, 1, 2 and 4 give the mask 1 + 2 + 4 + 16 = 23.
        if (*location < 32) {
            const std::uint32_t bit = std::uint32_t{1} << *location;
            if (contract.output_mask & bit) contract.duplicate_location = true;
            contract.output_mask |= bit;
        } else {
            contract.location_out_of_range = true;
        }
        if (ContainsIdentifier(declaration.declaration, "pica_color")) {
            // 255 stands for "none recorded yet". Once a location is recorded it stays, and a
            // further pica_color raises the duplicate flag even at a different location.
            if (contract.primary_location == 255) {
                if (*location < 32) contract.primary_location = static_cast<std::uint8_t>(*location);
            } else {
                contract.duplicate_location = true;
            }
        }
        return true;
    });
    // Set after every scan, even one that found no outputs; duplicates and large locations are
    // told by their own flags.
    contract.valid = true;
    return contract;
}

PicaShaderHookLayout AnalyzePicaFragmentShaderHooks(std::string_view text) {
    PicaShaderHookLayout layout;
    layout.source_length = text.size();
    layout.outputs = AnalyzePicaFragmentOutputContract(text);
    const std::size_t declaration = text.find("void main()");
    // The length and outputs are already stored, so the early returns below still hand back those,
    // with no hooks or features set.
    if (declaration == std::string_view::npos) return layout;
    const std::size_t open = text.find('{', declaration);
    if (open == std::string_view::npos) return layout;
    const std::size_t close = MatchingBrace(text, open);
    if (close == std::string_view::npos) return layout;

    SetHook(layout, PicaShaderHookPoint::MainDeclaration, declaration);
    SetHook(layout, PicaShaderHookPoint::MainBodyBegin, open + 1);
    // For "void main(){a;}" the declaration is at 0, the body begins at 12 and ends at 14, the
    // closing brace itself, so text inserted there still belongs to main.
    SetHook(layout, PicaShaderHookPoint::MainBodyEnd, close);
    AnalyzeSampling(text.substr(open + 1, close - open - 1), layout);

    // Starts at main's brace so that equal lines in earlier functions are not taken for hooks.
    const BodySearch body(text, open, close);
    AnalyzeLightingExtension(body, layout);
    if (const std::size_t depth = body.Find(kDepthEpilogueLine); depth != std::string_view::npos)
        SetHook(layout, PicaShaderHookPoint::DepthEpilogue, depth);
    // Only the first write in main is recorded.
    if (const std::size_t color = body.Find(kColorWriteLine); color != std::string_view::npos)
        SetHook(layout, PicaShaderHookPoint::ColorWrite, color);
    AnalyzeFeatures(text, body, layout);
    return layout;
}

}  // namespace Frelk::Wexor
