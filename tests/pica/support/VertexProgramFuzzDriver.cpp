// The vertex-program fuzz driver: program words from the input, translated and checked for its promises.

#include "tests/pica/support/VertexProgramFuzzDriver.h"

#include <algorithm>
#include <bit>
#include <array>
#include <stdexcept>

#include <fmt/format.h>

#include "runtime/pica/decoding/WexorPicaDecodedDrawState.h"
#include "runtime/pica/shaders/VertexProgramDecompiler.h"
#include "runtime/pica/vertex/WexorPicaGeneratedVertexShader.h"
#include "runtime/pica/vertex/WexorPicaVertexLayoutAnalysis.h"
#include "tests/pica/support/FuzzCorpusMutator.h"
#include "tests/pica/support/PicaRegisterStateBuilder.h"
#include "tests/pica/support/VertexProgramAssembler.h"
#include "tests/pica/support/VertexProgramSamples.h"

namespace wexor::test {
namespace {

using nihstro::kProgramMemoryWords;
using Words = std::array<std::uint32_t, kProgramMemoryWords>;

// Turns arbitrary bytes into a vertex program and checks what must hold of its translation,
// whatever the bytes are. An input is a flags byte, a little-endian 16-bit entry, a descriptor
// count, then descriptor words and program words; Encode writes this format and
// DecodeVertexProgramFuzzInput reads it, so the two must change together.
// RunVertexProgramFuzzInput decodes, translates twice, and then checks the text, the layout
// analysis and the whole generator, keeping the first violation. BuildVertexProgramFuzzCorpus
// supplies hand-written, random and mutated inputs, and the libFuzzer entry, when enabled, feeds
// the same checks.
constexpr std::uint8_t kSanitizeMul = 1;
// Leaves the memory behind the loaded words unfilled, so control that runs off the program does
// not meet an `end` there.
constexpr std::uint8_t kZeroRest = 2;
// Wraps the entry and the flow-control destinations into the loaded words, so that arbitrary bytes
// more often give connected control flow.
constexpr std::uint8_t kFoldDestinations = 4;
constexpr std::uint32_t kEndWord = static_cast<std::uint32_t>(nihstro::OpCode::Id::END) << 26;

// The top byte is widened to unsigned before its shift; promoted to int, a value of 0x80 or more
// would reach the sign bit.
std::uint32_t ReadWord(const std::uint8_t* bytes) {
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The opcode table decides which words hold a destination in the 12 bits from bit 10. In other
// words those bits are operands, and folding them would change the instruction.
bool HasDestination(std::uint32_t word) {
    const auto type = nihstro::OpCode{word >> 26}.GetInfo().type;
    return type == nihstro::OpCode::Type::Conditional || type == nihstro::OpCode::Type::UniformFlowControl;
}

// The callbacks name registers by number alone, so they cannot make two translations of one
// program differ.
std::string Translate(const Words& program, const Words& descriptors, std::uint32_t entry, bool sanitize_mul) {
    return Pica::Shader::Generator::GLSL::DecompileProgram(
        program, descriptors, entry, [](std::uint32_t n) { return fmt::format("pica_input{}", n); },
        [](std::uint32_t n) { return fmt::format("pica_output{}", n); }, sanitize_mul);
}

// What must hold of every non-empty translation; empty when it does.
std::string CheckShape(const std::string& text) {
    if (text.find("\nbool exec_shader() {\n") == std::string::npos) {
        return "no exec_shader";
    }
    // A plain count over the whole text: it catches a block left open or closed twice, not a wrong
    // order.
    if (std::count(text.begin(), text.end(), '{') != std::count(text.begin(), text.end(), '}')) {
        return "unbalanced braces";
    }
    // Declarations "bool sub_<begin>_<end>();" come before exec_shader.
    const std::string declaration = "\nbool sub_";
    const auto declarations_end = text.find("\nbool exec_shader() {\n");
    // A failed search yields npos, which is larger than any position, so this one comparison ends
    // the loop both at exec_shader and when no declaration is left.
    for (auto at = text.find(declaration); at < declarations_end; at = text.find(declaration, at + 1)) {
        const auto name_end = text.find("();", at);
        // The 6 skips the newline and "bool ". For "\nbool sub_0_5();" the name is the 7
        // characters "sub_0_5".
        const std::string name = text.substr(at + 6, name_end - at - 6);
        const std::string definition = "\nbool " + name + "() {\n";
        // Starting behind the declarations means a function defined ahead of exec_shader would not
        // count.
        const auto start = text.find(definition, declarations_end);
        if (start == std::string::npos) {
            return name + " is declared but not defined";
        }
        // The function's last line before its closing brace returns, or closes a block whose paths return.
        const auto close = text.find("\n}\n", start + definition.size() - 1);
        // For an empty body, `close` is the newline ending the header, so the line found is the
        // header itself and the check below reports it.
        const auto last_line = text.rfind('\n', close - 1);
        const std::string last = text.substr(last_line + 1, close - last_line - 1);
        // The four spaces matter: a return nested deeper is indented further and does not count as
        // the function's own last line.
        if (last != "    return true;" && last != "    return false;" && last != "    }") {
            return name + " ends with \"" + last + "\"";
        }
    }
    return {};
}

// Writes up to the program's extent, so gaps between routines placed with At() go out as zero
// words. Two descriptors and three words make 4 + 8 + 12 = 24 bytes.
std::vector<std::uint8_t> Encode(std::uint8_t flags, std::uint16_t entry, const VertexProgramAssembler& program) {
    std::vector<std::uint8_t> input = {flags, static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(entry >> 8)};
    // The count has one byte in the format; descriptors past the 255th are dropped.
    const std::uint32_t descriptors = std::min<std::uint32_t>(program.DescriptorCount(), 255);
    input.push_back(static_cast<std::uint8_t>(descriptors));
    // Low byte first, as ReadWord expects.
    const auto append = [&input](std::uint32_t word) {
        for (int k = 0; k < 4; ++k) {
            input.push_back(static_cast<std::uint8_t>(word >> (8 * k)));
        }
    };
    for (std::uint32_t i = 0; i < descriptors; ++i) {
        append(program.Descriptors()[i]);
    }
    for (std::uint32_t i = 0; i < program.Extent(); ++i) {
        append(program.Program()[i]);
    }
    return input;
}

// A xorshift generator. The state must not be zero, because zero maps to itself, and `bound` must
// not be zero, because it is a divisor. Results lie in 0 to bound - 1.
struct Random {
    std::uint64_t state;
    std::uint32_t operator()(std::uint32_t bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state % bound);
    }
};

// Draws from the full range of the 7-bit source, so the result passes Long(). A quarter of the
// operands are negated and a third are read through an address register.
VertexOperand LongSource(Random& random) {
    const std::uint32_t kind = random(3);
    VertexOperand operand = kind == 0 ? In(random(16)) : kind == 1 ? Tmp(random(16)) : Uni(random(96));
    operand.swizzle.clear();
    for (int i = 0; i < 4; ++i) {
        operand.swizzle += "xyzw"[random(4)];
    }
    operand.negate = random(4) == 0;
    operand.address = random(3) == 0 ? 1 + random(3) : 0;
    return operand;
}

VertexOperand ShortSource(Random& random) {
    VertexOperand operand = LongSource(random);
    // Uniforms fold onto registers the 5-bit field can name: Uni(5), index 0x25, becomes In(5),
    // and Uni(20), index 0x34, becomes Tmp(4). The address register must go too, or Short() would
    // throw.
    operand.index &= 0x1F;
    operand.address = 0;
    return operand;
}

VertexDestination Destination(Random& random) {
    VertexDestination dest = random(2) == 0 ? Out(random(16)) : TmpDst(random(16));
    dest.mask.clear();
    // Bit 3 stands for x, as in the descriptor: 0b1010 gives "xz". Zero gives an empty mask, an
    // instruction that writes nothing.
    const std::uint32_t mask = random(16);
    for (unsigned i = 0; i < 4; ++i) {
        if (mask & (8u >> i)) {
            dest.mask += "xyzw"[i];
        }
    }
    return dest;
}

VertexCondition Condition(Random& random) {
    return {random(4), random(2) == 0, random(2) == 0};
}

// Places one instruction at the assembler's current offset, or throws before placing it. `length`
// is where the caller will put the final `end`.
void RandomInstruction(VertexProgramAssembler& a, Random& random, std::uint32_t length) {
    static constexpr VertexOp kArithmetic[] = {
        VertexOp::ADD,  VertexOp::DP3, VertexOp::DP4,  VertexOp::DPH,  VertexOp::MUL, VertexOp::SGE, VertexOp::SLT,
        VertexOp::FLR,  VertexOp::MAX, VertexOp::MIN,  VertexOp::EXP,  VertexOp::LOG, VertexOp::RCP, VertexOp::RSQ,
        VertexOp::MOVA, VertexOp::MOV, VertexOp::DPHI, VertexOp::SGEI, VertexOp::SLTI};
    // Reaches up to three words past the final `end`, so some jumps and calls leave the program.
    const std::uint32_t dest = random(length + 4);
    // Half the called ranges end where the program ends, so that ranges share their rests.
    const std::uint32_t count = dest < length && random(2) == 0 ? std::min(length - dest, 255u) : random(6);
    // Repeated cases are weights: arithmetic gets 5 of the 16 draws, ifs get 2.
    switch (random(16)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4: {
            const VertexOp op = kArithmetic[random(std::size(kArithmetic))];
            // The same test as in Arith(), which throws when the wide operand lands on the 5-bit
            // source.
            const bool inverted =
                (nihstro::OpCode{static_cast<std::uint32_t>(op)}.GetInfo().flags & nihstro::OpCode::kSrcInversed) != 0;
            if (inverted) {
                a.Arith(op, Destination(random), ShortSource(random), LongSource(random));
            } else {
                a.Arith(op, Destination(random), LongSource(random), ShortSource(random));
            }
            return;
        }
        case 5:
            // The wide operand is the second source of mad and the third of madi.
            if (random(2) == 0) {
                a.Mad(Destination(random), ShortSource(random), LongSource(random), ShortSource(random));
            } else {
                a.Madi(Destination(random), ShortSource(random), ShortSource(random), LongSource(random));
            }
            return;
        case 6:
            a.Cmp(LongSource(random), random(8), random(8), ShortSource(random));
            return;
        case 7:
            a.Call(dest, count);
            return;
        case 8:
            random(2) == 0 ? a.CallC(Condition(random), dest, count) : a.CallU(random(16), dest, count);
            return;
        case 9:
        case 10:
            // The last argument is the length of the else part, so 0 gives an if without one.
            random(2) == 0 ? a.IfC(Condition(random), dest, random(3)) : a.IfU(random(16), dest, random(3));
            return;
        case 11:
            a.Loop(random(4), dest);
            return;
        case 12:
            random(2) == 0 ? a.JmpC(Condition(random), dest) : a.JmpU(random(16), dest, random(2) == 0);
            return;
        case 13:
            a.End();
            return;
        case 14:
            random(2) == 0 ? a.Nop() : a.Emit();
            return;
        default:
            a.SetEmit(random(4));
            return;
    }
}

// A program of 4 to 40 instructions ending in `end`, whose destinations stay near it.
std::vector<std::uint8_t> RandomProgramInput(Random& random) {
    VertexProgramAssembler a;
    // At most 40 instructions, and one adds at most one descriptor, so the arithmetic layout's 128
    // are never exhausted while the multiply-add layout's 32 can be.
    const std::uint32_t length = 4 + random(37);
    for (std::uint32_t offset = 0; offset < length; ++offset) {
        a.At(offset);
        // The throw comes before a word is stored, so the slot is still free for the replacement.
        // A nop needs no descriptor and cannot fail in the same way.
        try {
            RandomInstruction(a, random, length);
        } catch (const std::invalid_argument&) {
            a.At(offset).Nop();  // the multiply-add layout reaches only the first 32 descriptors
        }
    }
    a.At(length).End();
    // kZeroRest is not among the flags drawn, so memory behind these programs is filled with
    // `end`.
    return Encode(static_cast<std::uint8_t>(random(2) | (random(8) == 0 ? kFoldDestinations : 0)), 0, a);
}

// Every construct once: calls of each kind, ifs with and without else, a loop with a relative read,
// jumps both ways and a routine that ends sometimes.
std::vector<std::uint8_t> ConstructsInput(std::uint8_t flags) {
    // Destinations below are literal offsets. Inserting or removing an instruction shifts those
    // after it up to the next At(), and the numbers must follow.
    VertexProgramAssembler a;
    a.Cmp(Uni(0), 2, 4, In(0));
    // Stands at 1: the first part is word 2, and the else part is the two words from 3.
    a.IfC(CondAny(true, false), 3, 2);
    a.Arith(VertexOp::MOV, Out(0), Uni(1));
    a.Arith(VertexOp::MOV, Out(0), Uni(2));
    a.Nop();
    // Stands at 5, with words 6 and 7 as its body; the addition at 7 reads its uniform through the
    // loop counter.
    a.Loop(1, 7);
    a.Nop();
    a.Arith(VertexOp::ADD, TmpDst(0), Uni(10).Relative(3), Tmp(0));
    // Runs the three words from 20, which are placed further down.
    a.CallU(3, 20, 3);
    a.CallC(CondX(false), 30, 2);
    // Stands at 10 and jumps forward over the multiply-add at 11.
    a.JmpU(1, 12, true);
    a.Mad(Out(1), In(1), Uni(5).Relative(1), Tmp(0));
    a.Call(40, 1);
    a.At(20).Arith(VertexOp::MOVA, TmpDst(0).Mask("xy"), In(2));
    // Jumps from 21 to 22, the next word, so both outcomes of the condition meet at once.
    a.JmpC(CondY(true), 22);
    a.Arith(VertexOp::RCP, Out(2).Mask("x"), Tmp(1));
    // With its target at 32 and no else part, the if guards just the `end` at 31. The routine
    // called from 9 therefore ends the program or returns, depending on the boolean.
    a.At(30).IfU(0, 32, 0);
    a.End();
    a.At(40).End();
    return Encode(flags, 0, a);
}

}  // namespace

// Accepts any bytes. Fewer than the four header bytes return an input not marked valid, which the
// caller must test before using it.
VertexProgramFuzzInput DecodeVertexProgramFuzzInput(const std::uint8_t* data, std::size_t size) {
    VertexProgramFuzzInput input;
    if (size < 4) {
        return input;
    }
    input.valid = true;
    const std::uint8_t flags = data[0];
    input.entry = data[1] | data[2] << 8;
    // The count byte is a wish, limited by what follows: 14 bytes with a count of 200 give (14 -
    // 4) / 4 = 2 descriptors, and the 2 bytes left over make no program word.
    input.descriptor_count = std::min<std::size_t>(data[3], (size - 4) / 4);
    for (std::size_t i = 0; i < input.descriptor_count; ++i) {
        input.descriptors[i] = ReadWord(data + 4 + 4 * i);
    }
    const std::size_t program_start = 4 + 4 * input.descriptor_count;
    input.program_count = std::min<std::size_t>((size - program_start) / 4, kProgramMemoryWords);
    // Must come before the copy below, which overwrites the front of the memory.
    if (!(flags & kZeroRest)) {
        input.program.fill(kEndWord);
    }
    for (std::size_t i = 0; i < input.program_count; ++i) {
        std::uint32_t word = ReadWord(data + program_start + 4 * i);
        if ((flags & kFoldDestinations) && HasDestination(word)) {
            // The divisor is not zero here, since the loop runs over that same count. In a program
            // of 10 words, destination 291 becomes 1.
            const std::uint32_t dest = ((word >> 10) & 0xFFF) % input.program_count;
            word = (word & ~(0xFFFu << 10)) | dest << 10;
        }
        input.program[i] = word;
    }
    // An input without program words would divide by zero. Without folding the entry keeps its 16
    // bits and may lie past the memory.
    if ((flags & kFoldDestinations) && input.program_count != 0) {
        input.entry %= input.program_count;
    }
    input.sanitize_mul = (flags & kSanitizeMul) != 0;
    return input;
}

namespace {

namespace Hooks = Frelk::RendererDuomar;

// Every layout a hook layout publishes passes its availability check, and skeleton and surface come only
// with the transform they are read through.
bool PublishedLayoutsAvailable(const Hooks::PicaVertexShaderHookLayout& layout) {
    // Each line reads as "not published, or available". A layout whose flag is clear is not looked
    // at, so publishing nothing passes.
    return ((layout.flags & Hooks::kPicaVertexHookTextureCoordinates) == 0 ||
            layout.texture_coordinates[0].Available()) &&
           ((layout.flags & Hooks::kPicaVertexHookTransform) == 0 || layout.transform.Available()) &&
           ((layout.flags & Hooks::kPicaVertexHookSkeleton) == 0 || layout.skeleton.Available()) &&
           ((layout.flags & Hooks::kPicaVertexHookSurface) == 0 || layout.surface.Available()) &&
           ((layout.flags & (Hooks::kPicaVertexHookSkeleton | Hooks::kPicaVertexHookSurface)) == 0 ||
            (layout.flags & Hooks::kPicaVertexHookTransform) != 0);
}

// The layout analysis over the input's loaded words, with position in o0 and texture coordinate 0 in o2 so
// that every stage runs: whatever it publishes must pass its availability check.
std::string CheckLayouts(const VertexProgramFuzzInput& input) {
    // The spans end with the loaded words, so the analysis does not see the filler behind them.
    const WexorNativeGame::PicaLoadedVertexProgram program{
        std::span(input.program).first(std::min<std::size_t>(input.program_count, input.program.size())),
        std::span(input.descriptors).first(std::min<std::size_t>(input.descriptor_count, input.descriptors.size()))};
    WexorNativeGame::SemanticSourceTable table{};
    // Entries 0 to 3 are the position, read from o0.x to o0.w; 12 and 13 below are the texture
    // coordinate, from o2.x and o2.y.
    for (std::uint8_t k = 0; k < 4; ++k) {
        table[k] = {true, 0, k};
    }
    table[12] = {true, 2, 0};
    table[13] = {true, 2, 1};
    Hooks::PicaVertexShaderHookLayout layout;
    WexorNativeGame::AnalyseWexorPicaVertexLayouts(program, table, layout);
    return PublishedLayoutsAvailable(layout) ? std::string() : "a published layout is not available";
}

// The whole generator, recognisers included, over the input's program with output registers and maps drawn
// from the input's words: it either refuses with a message or builds a shader whose hook layout publishes
// only available layouts.
std::string CheckGenerator(const VertexProgramFuzzInput& input) {
    // The seed comes from the input alone, so a failing input fails again when replayed. The
    // entry, both counts and up to 16 program words go into it.
    std::uint64_t state =
        0x9E3779B97F4A7C15ull ^ input.entry ^ (input.program_count << 16) ^ (input.descriptor_count << 32);
    for (std::size_t i = 0; i < std::min<std::size_t>(input.program_count, 16); ++i) {
        state = (state ^ input.program[i]) * 0x100000001B3ull;
    }
    const auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // Returns the upper 31 bits, because the low bits of a linear congruential generator
        // repeat after short periods.
        return static_cast<unsigned>(state >> 33);
    };
    PicaRegisterStateBuilder registers;
    registers.SetColorBuffer(0x18000000, 0).SetDepthBuffer(0x18100000, 3).SetFramebufferSize(16, 16, false);
    const unsigned mask = next() & 0xFFFF;
    // One map for an enabled output, up to 7: a mask of 0x00FF enables 8 outputs but gets 7 maps,
    // and an empty mask gets none.
    const unsigned maps = std::min(static_cast<unsigned>(std::popcount(mask)), 7u);
    for (unsigned n = 0; n < maps; ++n) {
        // Codes 0..31 reach every semantic, the ignored ones and "none".
        registers.SetOutputMap(n, {next() % 32, next() % 32, next() % 32, next() % 32});
    }
    registers.SetVertexShaderOutputMask(mask).SetOutputMapTotal(maps).SetVertexShaderEntry(input.entry);
    WexorNativeGame::WexorPicaDrawPacket packet = registers.Packet();
    // The arrays are handed over whole, filler included; the word counts below tell how much of
    // them was loaded.
    packet.vertex_shader.program = WexorNativeGame::WexorPicaSharedWordArray(input.program);
    packet.vertex_shader.swizzles = WexorNativeGame::WexorPicaSharedWordArray(input.descriptors);
    packet.vertex_shader.program_word_count = input.program_count;
    packet.vertex_shader.swizzle_word_count = input.descriptor_count;
    WexorNativeGame::WexorPicaDecodedDrawState decoded;
    std::string error;
    // Random registers may describe a draw the decoder refuses. That is an accepted outcome, not a
    // violation.
    if (!WexorNativeGame::DecodeWexorPicaDrawState(packet, decoded, &error)) {
        return {};
    }
    WexorNativeGame::WexorPicaGeneratedVertexShader shader;
    // Refusing is allowed here too, but it must come with a message.
    if (!WexorNativeGame::GenerateWexorPicaVertexShader(packet, decoded, shader, &error)) {
        return error.empty() ? "the generator refused without a message" : std::string();
    }
    if (shader.temporal_program == nullptr) {
        return "a generated shader has no temporal program";
    }
    return PublishedLayoutsAvailable(shader.temporal_program->hook_layout)
               ? std::string()
               : "a generated shader publishes a layout that is not available";
}

}  // namespace

VertexProgramFuzzResult RunVertexProgramFuzzInput(const std::uint8_t* data, std::size_t size) {
    VertexProgramFuzzResult result;
    const VertexProgramFuzzInput input = DecodeVertexProgramFuzzInput(data, size);
    // Too short an input has nothing to check, so it passes with empty text.
    if (!input.valid) {
        return result;
    }
    result.text = Translate(input.program, input.descriptors, input.entry, input.sanitize_mul);
    // Catches output that depends on anything besides the arguments, such as pointer order or
    // state kept between calls.
    if (Translate(input.program, input.descriptors, input.entry, input.sanitize_mul) != result.text) {
        result.violation = "two translations differ";
    } else if (!result.text.empty()) {
        result.violation = CheckShape(result.text);
    }
    // An empty translation skips the shape check, yet the layouts and the generator still run on
    // that program. An earlier violation is kept and ends the checks.
    if (result.violation.empty()) {
        result.violation = CheckLayouts(input);
    }
    if (result.violation.empty()) {
        result.violation = CheckGenerator(input);
    }
    return result;
}

std::vector<std::vector<std::uint8_t>> BuildVertexProgramFuzzCorpus(std::size_t random_programs,
                                                                    std::size_t mutations) {
    std::vector<std::vector<std::uint8_t>> corpus;
    // Multiplication handling and folding in all four combinations: 1 is kSanitizeMul, 4 is
    // kFoldDestinations and 5 is both.
    for (const std::uint8_t flags : {0, 1, 4, 5}) {
        corpus.push_back(ConstructsInput(flags));
    }
    corpus.push_back(Encode(1, 0, SharedRestProgram()));
    corpus.push_back(Encode(1, 0, RecursionThroughRestProgram()));
    // A fixed seed, so that a failure in an ordinary run can be repeated.
    Random random{0x5DEECE66Dull};
    for (std::size_t i = 0; i < random_programs; ++i) {
        corpus.push_back(RandomProgramInput(random));
    }
    // Taken before the mutations are appended, so the loop below touches them and not the inputs
    // built above.
    const std::size_t seeds = corpus.size();
    AppendFuzzMutations(corpus, mutations);
    // Mutations keep the rest of memory filled with `end`: over zero words a translation runs on for
    // thousands of instructions, too large to compile in an ordinary run. The fuzz target explores it.
    for (std::size_t i = seeds; i < corpus.size(); ++i) {
        // An empty input has no flags byte to clear.
        if (!corpus[i].empty()) {
            corpus[i][0] &= static_cast<std::uint8_t>(~kZeroRest);
        }
    }
    return corpus;
}

}  // namespace wexor::test

#if defined(WEXOR_LIBFUZZER_ENTRY)
#include <cstdio>
#include <cstdlib>

// Aborting is what makes libFuzzer report a crash and keep the input, so the message has to be
// printed first.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto result = wexor::test::RunVertexProgramFuzzInput(data, size);
    if (!result.violation.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", result.violation.c_str());
        std::abort();
    }
    return 0;
}
#endif
