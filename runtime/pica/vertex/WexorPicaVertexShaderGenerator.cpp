// Vertex shader generation: validation, translation, the wrapper text with its hook offsets, and the
// temporal program.

#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "runtime/guest/common/ErrorText.h"
#include "runtime/pica/shaders/VertexProgramDecompiler.h"
#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"
#include "runtime/pica/vertex/WexorPicaModelProgram.h"
#include "runtime/pica/vertex/WexorPicaVertexLayoutAnalysis.h"
#include "runtime/pica/vertex/WexorPicaVertexSemantics.h"
#include "runtime/pica/vertex/WexorPicaVertexShaderStateKey.h"

namespace WexorNativeGame {

namespace {

namespace Hooks = Frelk::RendererDuomar;
using Semantic = WexorPicaSemantic;

// Turns the vertex program of a draw into one GLSL text plus the records that locate parts of it.
// GenerateWexorPicaVertexShader checks the program's range, translates it, fills a shared temporal
// program, then has WriteShader append the text and note byte offsets as it grows. Those offsets
// feed the validity check and the two excerpts, so the text must not change once written. The
// table built from the output maps decides which register component each stage output reads.
constexpr std::uint64_t kMaxProgramWords = nihstro::kProgramMemoryWords;
constexpr std::uint32_t kRegisterCount = 16;
constexpr char kComponentLetters[] = "xyzw";

// Under std140 `b` sits at byte 0, `flip_viewport` at 4, `i` at 16 and `f` at 80, 1616 bytes in
// all; the buffer bound here has to match. The position fixup reads `flip_viewport` through the
// instance name `uniforms`.
constexpr std::string_view kOutputDeclarations =
    "layout(location=0) out vec4 pica_primary_color;\n"
    "layout(location=1) out vec2 pica_texcoord0;\n"
    "layout(location=2) out vec2 pica_texcoord1;\n"
    "layout(location=3) out vec2 pica_texcoord2;\n"
    "layout(location=4) out float pica_texcoord0_w;\n"
    "layout(location=5) out vec4 pica_normquat;\n"
    "layout(location=6) out vec3 pica_view;\n"
    "layout(set=0,binding=0,std140) uniform PicaVertexUniforms {\n"
    "    uint b;\n"
    "    int flip_viewport;\n"
    "    uvec4 i[4];\n"
    "    vec4 f[96];\n"
    "} uniforms;\n";

// The PICA clip volume is -w <= z <= 0; depths a hair outside it (what the console still draws) are moved
// onto its faces before z is negated into Vulkan's 0 <= z <= w.
constexpr std::string_view kPositionFixup =
    "    float pica_ndc_z = pica_position.z / pica_position.w;\n"
    "    if (pica_ndc_z > 0.0 && pica_ndc_z < 0.000001) {\n"
    "        pica_position.z = 0.0;\n"
    "    }\n"
    "    if (pica_ndc_z < -1.0 && pica_ndc_z > -1.00001) {\n"
    "        pica_position.z = -pica_position.w;\n"
    "    }\n"
    "    if (uniforms.flip_viewport != 0) {\n"
    "        pica_position.y = -pica_position.y;\n"
    "    }\n"
    "    gl_Position = vec4(pica_position.x, pica_position.y, -pica_position.z, pica_position.w);\n";

// A program needs at least one word, while zero descriptors are accepted. The entry is an index,
// so ten words allow 0 to 9.
bool ProgramInRange(const WexorPicaShaderState& shader, std::uint32_t entry) {
    return shader.program_word_count >= 1 && shader.program_word_count <= kMaxProgramWords &&
           shader.swizzle_word_count <= kMaxProgramWords && entry < shader.program_word_count;
}

// The translator reads the whole program memory; a moved-from array reads as zeros.
nihstro::ProgramWords Memory(const WexorPicaSharedWordArray& words) {
    // Static storage, so a result that refers to the zeros stays valid after the return.
    static constexpr std::array<std::uint32_t, nihstro::kProgramMemoryWords> kZeros{};
    const std::span<const std::uint32_t> values = words.Values();
    // `first<N>()` needs at least N elements, hence the size test before it.
    return values.size() == kZeros.size() ? nihstro::ProgramWords(values.first<nihstro::kProgramMemoryWords>())
                                          : nihstro::ProgramWords(kZeros);
}

// S(k): the output register component carrying semantic k, or 1.0 when no register carries it.
std::string Source(const SemanticSourceTable& table, std::uint8_t code) {
    // The index is unchecked: callers must pass a code below kWexorPicaSemanticCount.
    const SemanticSource& source = table[code];
    // An unmapped position w thus becomes 1.0, which keeps the depth division in the position
    // fixup defined.
    if (!source.present) {
        return "1.0";
    }
    // Register 2 with component 1 gives "pica_output2.y".
    return fmt::format("{}.{}", OutputRegisterName(source.output_register), kComponentLetters[source.component]);
}

// S(first), S(first + 1), ... for `count` consecutive codes.
std::string Sources(const SemanticSourceTable& table, Semantic first, std::uint8_t count) {
    std::string list;
    for (std::uint8_t k = 0; k < count; ++k) {
        // ViewX with a count of 3 reads codes 18, 19 and 20; if just 18 is mapped, to x of
        // register 3, the list is "pica_output3.x, 1.0, 1.0".
        list += (k == 0 ? "" : ", ") + Source(table, static_cast<std::uint8_t>(first) + k);
    }
    return list;
}

std::string Pair(const SemanticSourceTable& table, Semantic u, Semantic v) {
    return Source(table, static_cast<std::uint8_t>(u)) + ", " + Source(table, static_cast<std::uint8_t>(v));
}

void WriteDeclarations(std::string& text) {
    // GLSL allows nothing but white space and comments ahead of the version directive.
    text += "#version 450\n";
    for (std::uint32_t r = 0; r < kRegisterCount; ++r) {
        text += fmt::format("layout(location={}) in vec4 {};\n", r, InputRegisterName(r));
    }
    text += kOutputDeclarations;
}

// These are globals because both the translated program and main use them. The zero start means a
// mapped component the program never writes reads 0.0, unlike an unmapped semantic, which reads
// 1.0.
void WriteOutputRegisters(std::string& text) {
    for (std::uint32_t r = 0; r < kRegisterCount; ++r) {
        text += fmt::format("vec4 {} = vec4(0.0);\n", OutputRegisterName(r));
    }
}

// The statements of main after the call: the outputs by semantic, in their fixed order.
void WriteOutputMapping(const SemanticSourceTable& table, std::string& text) {
    // The fixup text names `pica_position`, so this declaration has to come directly before it.
    text += fmt::format("    vec4 pica_position = vec4({});\n", Sources(table, Semantic::PositionX, 4));
    text += kPositionFixup;
    text += fmt::format("    pica_normquat = vec4({});\n", Sources(table, Semantic::NormalQuaternionX, 4));
    text += fmt::format("    vec4 pica_raw_primary_color = vec4({});\n", Sources(table, Semantic::PrimaryColorR, 4));
    // The absolute value is taken before the limit: -0.25 becomes 0.25 and -1.5 becomes 1.0.
    text += "    pica_primary_color = min(abs(pica_raw_primary_color), vec4(1.0));\n";
    text += fmt::format("    pica_texcoord0 = vec2({});\n",
                        Pair(table, Semantic::TextureCoordinate0U, Semantic::TextureCoordinate0V));
    text += fmt::format("    pica_texcoord1 = vec2({});\n",
                        Pair(table, Semantic::TextureCoordinate1U, Semantic::TextureCoordinate1V));
    text += fmt::format("    pica_texcoord0_w = {};\n",
                        Source(table, static_cast<std::uint8_t>(Semantic::TextureCoordinate0W)));
    text += fmt::format("    pica_view = vec3({});\n", Sources(table, Semantic::ViewX, 3));
    text += fmt::format("    pica_texcoord2 = vec2({});\n",
                        Pair(table, Semantic::TextureCoordinate2U, Semantic::TextureCoordinate2V));
}

// The whole text, with the four hook offsets recorded into `layout`.
std::string WriteShader(const std::string& program, const SemanticSourceTable& table,
                        Hooks::PicaVertexShaderHookLayout& layout) {
    std::string text;
    WriteDeclarations(text);
    // Both offsets mark the same byte, ahead of the output registers, so the program section
    // carries those globals along with the code that uses them.
    layout.declarations_end = layout.program_begin = text.size();
    WriteOutputRegisters(text);
    text += program;
    text += '\n';
    layout.program_end = text.size();
    text += "void main() {";
    // Taken after the opening brace, as main_end is taken before the closing one: the range holds
    // the statements of main without its braces.
    layout.main_begin = text.size();
    // The mapping below reads the output registers, so the program has to run first.
    text += "\n    exec_shader();\n";
    WriteOutputMapping(table, text);
    layout.main_end = text.size();
    text += "}\n";
    return text;
}

// All three components are required, since a partly mapped vector would be filled up with 1.0.
bool ViewVectorMapped(const SemanticSourceTable& table) {
    return table[static_cast<std::size_t>(Semantic::ViewX)].present &&
           table[static_cast<std::size_t>(Semantic::ViewY)].present &&
           table[static_cast<std::size_t>(Semantic::ViewZ)].present;
}

// `substr` throws if `begin` lies past the text, and `end - begin` is unsigned, so the offsets
// must be in the order WriteShader records them.
std::string Excerpt(const std::string& text, std::uint64_t begin, std::uint64_t end) {
    return PreviousScopedSource(std::string_view(text).substr(begin, end - begin));
}

}  // namespace

// Used for the declarations and also handed to the translator, so both sides of the text agree on
// the name.
std::string InputRegisterName(std::uint32_t n) {
    return fmt::format("pica_input{}", n);
}

std::string OutputRegisterName(std::uint32_t n) {
    return fmt::format("pica_output{}", n);
}

bool GenerateWexorPicaVertexShader(const WexorPicaDrawPacket& packet, const WexorPicaDecodedDrawState& decoded,
                                   WexorPicaGeneratedVertexShader& shader, std::string* error) {
    // Clears the results of an earlier call, so a failed one cannot leave them behind.
    shader = WexorPicaGeneratedVertexShader{};
    const WexorPicaShaderState& vertex = packet.vertex_shader;
    if (!ProgramInRange(vertex, decoded.vertex_shader_main_offset)) {
        return Fail(error, "PICA vertex program or entrypoint is invalid");
    }
    const std::string program = Pica::Shader::Generator::GLSL::DecompileProgram(
        Memory(vertex.program), Memory(vertex.swizzles), decoded.vertex_shader_main_offset, InputRegisterName,
        OutputRegisterName, true);
    if (program.empty()) {
        return Fail(error, "PICA vertex program could not be decompiled");
    }

    // The recognisers of the game's programs fill the uniform groups, the model program's texture
    // coordinates and the layout records; what they do not find stays in its not-found state.
    auto temporal = std::make_shared<WexorPicaTemporalVertexProgram>();
    DescribeWexorPicaModelProgram(packet, decoded, *temporal);
    // Refers into the object `temporal` owns, so whatever is written through it ends up in the
    // shared program.
    Hooks::PicaVertexShaderHookLayout& layout = temporal->hook_layout;
    layout.tag = Hooks::kPicaVertexHookLayoutTag;
    // A plain assignment, so it has to precede the view vector bit added below.
    layout.flags = Hooks::kPicaVertexHookAlways;
    const SemanticSourceTable table = BuildSemanticSourceTable(packet, decoded.vertex_shader_output_mask);
    if (ViewVectorMapped(table)) {
        layout.flags |= Hooks::kPicaVertexHookViewVector;
    }
    AnalyseWexorPicaVertexLayouts(PicaLoadedVertexProgram::Of(packet), table, layout);

    shader.source = WriteShader(program, table, layout);
    shader.key = ComputeWexorPicaVertexShaderStateKey(packet);
    // The identity is computed from the finished text and so has to follow WriteShader.
    shader.source_identity = Hooks::ComputePicaShaderSourceIdentity(shader.source);
    layout.source_size = shader.source.size();
    // On this failure the source, key and identity are already set while the temporal program and
    // uniforms are still in their reset state; callers have to go by the return value.
    if (!layout.ValidFor(shader.source)) {
        return Fail(error, "generated PICA vertex hook layout is invalid");
    }

    // Starts where the declarations end, so the excerpt leaves out the version line, the inputs
    // and the uniform block.
    temporal->previous_program_source = Excerpt(shader.source, layout.declarations_end, layout.program_end);
    temporal->previous_main_source = Excerpt(shader.source, layout.main_begin, layout.main_end);
    // The move empties `temporal`, so the excerpts have to be stored before it.
    shader.temporal_program = std::move(temporal);
    shader.uniforms = BuildWexorPicaVertexUniformState(packet);
    return true;
}

}  // namespace WexorNativeGame
