// Building the temporal and surface-lighting vertex variants.

#include <string>

#include "frelk/wexor/shaders/PicaVertexVariant.h"
#include "runtime/pica/shaders/PicaVertexSurfaceShader.h"
#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"

namespace Frelk::Wexor {

namespace {

using RendererDuomar::PicaTemporalVertexProgramView;

// Inserted ahead of the program's own globals, so the previous-frame copy placed after them can
// read uniforms_previous. The size assertion below makes any edit to this text fail to compile
// until the length is updated with it.
constexpr std::string_view kTemporalDeclarations =
    "layout(location=7) out vec4 wexor_current_clip;\n"
    "layout(location=8) out vec4 wexor_previous_clip;\n"
    "layout(set=0,binding=6,std140) uniform PicaPreviousVertexUniforms {\n"
    "    uint b; int flip_viewport; uvec4 i[4]; vec4 f[96];\n"
    "} uniforms_previous;\n"
    "layout(push_constant) uniform WexorDrawState { vec4 rigid_motion; vec4 jitter; } wexor_draw;\n";
static_assert(kTemporalDeclarations.size() == 334);

// Runs after both bodies. Scaling the jitter by w cancels the later perspective divide: jitter
// 0.001 at w 10 adds 0.01 to clip x, which divides back to 0.001. The clip outputs are copied
// afterwards, so both carry their frame's jitter.
constexpr std::string_view kTemporalEpilogue =
    "    gl_Position.xy += wexor_draw.jitter.xy * gl_Position.w;\n"
    "    wexor_previous_position.xy += wexor_draw.jitter.zw * wexor_previous_position.w;\n"
    "    wexor_current_clip = gl_Position;\n"
    "    wexor_previous_clip = wexor_previous_position;\n";
static_assert(kTemporalEpilogue.size() == 233);

// The previous-frame body leaves its result in gl_Position, so it is saved here before the current
// body overwrites it.
constexpr std::string_view kSavePreviousPosition = "    vec4 wexor_previous_position = gl_Position;\n";

// Where the pieces go: g the program's global state, e "void main()", f the first byte of main's body, b
// main's closing brace; and the two previous-frame texts.
struct Splice {
    std::size_t g = 0;
    std::size_t e = 0;
    std::size_t f = 0;
    std::size_t b = 0;
    // Both views borrow their text, either from the caller's program view or from the storage
    // strings, which must outlive the splice.
    std::string_view previous_declarations;
    std::string_view previous_body;
};

// The text search over the generator's layout; the renamed copies are kept in `storage`.
bool FindByText(std::string_view source, Splice& splice, std::string (&storage)[2]) {
    const std::size_t main = source.find("void main()");
    const std::size_t globals = source.find("vec4 pica_output0 =");
    if (main == std::string_view::npos || globals == std::string_view::npos) return false;
    const std::size_t open = source.find('{', main);
    // The last closing brace in the whole source is taken as main's, so this search relies on main
    // being the final function.
    const std::size_t last = source.rfind('}');
    if (open == std::string_view::npos || last == std::string_view::npos || last < open || globals > main) {
        return false;
    }
    storage[0] = WexorNativeGame::PreviousScopedSource(source.substr(globals, main - globals));
    // Takes the body without its braces: with the braces at 10 and 20 it copies the 9 bytes from
    // 11 to 19.
    storage[1] = WexorNativeGame::PreviousScopedSource(source.substr(open + 1, last - open - 1));
    splice = {globals, main, open + 1, last, storage[0], storage[1]};
    return true;
}

// Emits the header, the new declarations, the globals, their previous-frame copy, and then one
// main that runs the previous body before the current one. The source's own main header, from e to
// f, and everything from b on are replaced by the fixed text here.
std::string Assemble(std::string_view source, const Splice& s, bool temporal,
                     const RendererDuomar::PicaVertexSurfaceShader& surface) {
    std::string out;
    // The extra 1024 bytes cover the fixed pieces, which come to 631 bytes with the temporal edit,
    // so the appends need no reallocation.
    out.reserve(source.size() + s.previous_declarations.size() + s.previous_body.size() + surface.declarations.size() +
                surface.body.size() + 1024);
    out.append(source.substr(0, s.g)).append(surface.declarations);
    if (temporal) out.append(kTemporalDeclarations);
    out.append(source.substr(s.g, s.e - s.g));
    if (temporal) out.append(s.previous_declarations);
    out.append("void main() {\n");
    if (temporal) out.append(s.previous_body).append(kSavePreviousPosition);
    out.append(source.substr(s.f, s.b - s.f)).append(surface.body);
    if (temporal) out.append(kTemporalEpilogue);
    out.append("}\n");
    return out;
}

// Shared by both public builders. Each early return hands back the source key without an assembled
// source; from_hook_layout may already be set by then, so only applied tells that a variant was
// built.
PicaVertexVariant BuildTemporalVertexVariantImpl(std::string_view source, std::uint64_t source_key,
                                                 const PicaTemporalVertexProgramView* view, bool allow_fallback,
                                                 bool temporal, bool surface) {
    PicaVertexVariant result;
    result.key = source_key;
    Splice splice;
    std::string storage[2];
    if (view != nullptr && PicaTemporalVertexViewUsable(source, *view)) {
        const RendererDuomar::PicaVertexShaderHookLayout& layout = view->hook_layout;
        splice = {layout.declarations_end,       layout.program_end,        layout.main_begin, layout.main_end,
                  view->previous_program_source, view->previous_main_source};
        result.from_hook_layout = true;
    } else if (!allow_fallback || !FindByText(source, splice, storage)) {
        return result;
    }
    // The subtractions in Assemble are unsigned, so offsets out of order would wrap to huge
    // lengths, and one past the end would make substr throw.
    if (!(splice.g <= splice.e && splice.e <= splice.f && splice.f <= splice.b && splice.b <= source.size())) {
        return result;
    }
    RendererDuomar::PicaVertexSurfaceShader pieces;
    if (surface && view != nullptr) {
        pieces = RendererDuomar::BuildPicaVertexSurfaceShader(view->hook_layout);
    }
    if (!temporal && !pieces.available) {
        return result;
    }
    result.source = Assemble(source, splice, temporal, pieces);
    // The tags follow what was really added: a surface request that yields no pieces leaves the
    // surface tag out, so the key equals that of a purely temporal variant.
    result.key =
        source_key ^ (temporal ? kPicaTemporalVertexKeyTag : 0) ^ (pieces.available ? kPicaSurfaceVertexKeyTag : 0);
    result.applied = true;
    result.temporal = temporal;
    result.surface = pieces.available;
    return result;
}

}  // namespace

// Every bit of kPicaVertexHookAlways must be set, while extra flags are accepted. Both
// previous-frame texts must be present, since Assemble pastes them unchecked.
bool PicaTemporalVertexViewUsable(std::string_view source, const PicaTemporalVertexProgramView& view) {
    const RendererDuomar::PicaVertexShaderHookLayout& layout = view.hook_layout;
    return layout.ValidFor(source) &&
           (layout.flags & RendererDuomar::kPicaVertexHookAlways) == RendererDuomar::kPicaVertexHookAlways &&
           !view.previous_program_source.empty() && !view.previous_main_source.empty();
}

// Never falls back to the text search, so an unusable view gives an unapplied result.
PicaVertexVariant BuildPicaVertexInstrumentation(std::string_view source, std::uint64_t source_key,
                                                 const PicaTemporalVertexProgramView& view, bool temporal,
                                                 bool surface) {
    return BuildTemporalVertexVariantImpl(source, source_key, &view, false, temporal, surface);
}

// A null or unusable view is accepted here and leads to the text search.
PicaVertexVariant BuildPicaTemporalVertexVariant(std::string_view source, std::uint64_t source_key,
                                                 const PicaTemporalVertexProgramView* view) {
    return BuildTemporalVertexVariantImpl(source, source_key, view, true, true, false);
}

}  // namespace Frelk::Wexor
