// Instruction-idiom recognisers over the loaded words of a PICA vertex program.

#include "runtime/pica/vertex/WexorPicaVertexRecognisers.h"

#include <algorithm>

namespace WexorNativeGame {

namespace {

namespace Op = PicaVertexOpcode;

// Decodes single instruction words and short runs of them into small records, and returns nothing
// when a word lacks the expected shape. DecodeArithmeticInstruction checks the index and extracts
// the fields, and the other arithmetic recognisers build on its view; flow instructions are read
// from the word after IsFlow has checked the index. Callers can therefore probe positions past the
// program's end. Views and chains keep raw source and destination numbers, while uniform numbers
// in the results are counted from zero.
constexpr std::uint8_t kIdentitySelector = 0x1B;

std::uint32_t Bits(std::uint32_t word, unsigned first, unsigned count) {
    return word >> first & ((1u << count) - 1u);
}

// MAD and MADI, from 0x30 up, are left out because their register fields lie elsewhere in the
// word; a caller that cares about them has to read the word itself. 0x18 to 0x1B are the forms
// with swapped source widths.
bool IsArithmeticOpcode(std::uint8_t opcode) {
    return opcode <= 0x0F || opcode == 0x12 || opcode == 0x13 || (opcode >= 0x18 && opcode <= 0x1B) || opcode == 0x2E ||
           opcode == 0x2F;
}

// EX2, LG2, LIT, FLR, RCP, RSQ, MOVA and MOV read one source.
bool HasSecondSource(std::uint8_t opcode) {
    return !((opcode >= 0x05 && opcode <= 0x07) || opcode == 0x0B || opcode == 0x0E || opcode == 0x0F ||
             opcode == 0x12 || opcode == 0x13);
}

bool IsInput(std::uint8_t raw) {
    return raw < kPicaTemporaryBase;
}
bool IsTemporary(std::uint8_t raw) {
    return raw >= kPicaTemporaryBase && raw < kPicaUniformBase;
}
bool IsUniform(std::uint8_t raw) {
    return raw >= kPicaUniformBase;
}
// Callers must have checked IsUniform; a smaller raw number would wrap around in 8 bits.
std::uint8_t Uniform(std::uint8_t raw) {
    return static_cast<std::uint8_t>(raw - kPicaUniformBase);
}

bool NoNegation(const ArithmeticInstructionView& view) {
    return !view.Negated(1) && !view.Negated(2);
}

// Whether every written component reads one component of `source`; that component.
std::optional<std::uint8_t> SingleComponent(const ArithmeticInstructionView& view, int source) {
    // Components outside the write mask are ignored. An instruction that writes xy and reads yy
    // gives y; one that reads xy gives nothing, and so does an empty mask.
    std::optional<std::uint8_t> read;
    for (std::uint8_t c = 0; c < 4; ++c) {
        if (!view.Writes(c)) {
            continue;
        }
        const std::uint8_t selector = SourceComponent(view, source, c);
        if (read && *read != selector) {
            return std::nullopt;
        }
        read = selector;
    }
    return read;
}

std::optional<ArithmeticInstructionView> DecodeOpcode(const PicaLoadedVertexProgram& program, std::uint32_t i,
                                                      std::uint8_t opcode) {
    auto view = DecodeArithmeticInstruction(program, i);
    if (!view || view->opcode != opcode) {
        return std::nullopt;
    }
    return view;
}

// The uniform and the other source of a two-source instruction with exactly one uniform source.
struct UniformPair {
    std::uint8_t uniform_source = 0;  // 1 or 2
    std::uint8_t other = 0;           // raw
};
// Two uniforms or none give nothing, so `other` is an input or a temporary and callers need to
// test just which of the two.
std::optional<UniformPair> SplitUniform(const ArithmeticInstructionView& view) {
    if (IsUniform(view.source1) && !IsUniform(view.source2)) {
        return UniformPair{1, view.source2};
    }
    if (IsUniform(view.source2) && !IsUniform(view.source1)) {
        return UniformPair{2, view.source1};
    }
    return std::nullopt;
}

bool IsFlow(const PicaLoadedVertexProgram& program, std::uint32_t i, std::uint8_t opcode) {
    return i < program.Size() && Bits(program.words[i], 26, 6) == opcode;
}

}  // namespace

// Both arrays are cut to the smaller of their size and the loaded count, so entries past the count
// are not decoded and a count that is too large does not reach past the array.
PicaLoadedVertexProgram PicaLoadedVertexProgram::Of(const WexorPicaDrawPacket& packet) {
    const auto words = packet.vertex_shader.program.Values();
    const auto descriptors = packet.vertex_shader.swizzles.Values();
    return {words.first(std::min<std::uint64_t>(words.size(), packet.vertex_shader.program_word_count)),
            descriptors.first(std::min<std::uint64_t>(descriptors.size(), packet.vertex_shader.swizzle_word_count))};
}

bool ArithmeticInstructionView::Negated(int source) const {
    return Bits(descriptor, source == 1 ? 4 : 13, 1) != 0;
}
// Two bits per component with x in the highest pair, so the unswizzled xyzw is 00 01 10 11, or
// 0x1B.
std::uint8_t ArithmeticInstructionView::Selector(int source) const {
    return static_cast<std::uint8_t>(Bits(descriptor, source == 1 ? 5 : 14, 8));
}
std::uint8_t ArithmeticInstructionView::Mask() const {
    return static_cast<std::uint8_t>(Bits(descriptor, 0, 4));
}
// The mask keeps x in bit 3 and w in bit 0, hence 3 - component. The range test comes first
// because a larger component would wrap the shift.
bool ArithmeticInstructionView::Writes(std::uint8_t component) const {
    return component < 4 && Bits(descriptor, 3 - component, 1) != 0;
}

// `start` is not compared, so the same matrix multiplication found at two places counts as equal.
bool DotMatrixChain::SameRegisters(const DotMatrixChain& other) const {
    return first_row == other.first_row && address_index == other.address_index && destination == other.destination &&
           source == other.source;
}

std::optional<ArithmeticInstructionView> DecodeArithmeticInstruction(const PicaLoadedVertexProgram& program,
                                                                     std::uint32_t i) {
    if (i >= program.Size()) {
        return std::nullopt;
    }
    const std::uint32_t word = program.words[i];
    const auto opcode = static_cast<std::uint8_t>(Bits(word, 26, 6));
    const std::uint32_t descriptor_index = Bits(word, 0, 7);
    if (!IsArithmeticOpcode(opcode) || descriptor_index >= program.descriptors.size()) {
        return std::nullopt;
    }
    ArithmeticInstructionView view;
    // The lowest opcode bit of a CMP belongs to the x operator in bits 24-26, so 0x2E and 0x2F are
    // one instruction. LE is 3 (011) and shows as 0x2E, GE is 5 (101) and shows as 0x2F.
    view.opcode = opcode >= 0x30 ? static_cast<std::uint8_t>(opcode & 0x38) : opcode == 0x2F ? Op::kCmp : opcode;
    view.word = word;
    view.descriptor = program.descriptors[descriptor_index];
    // For a CMP these bits hold comparison operators, so `destination` names no register there.
    view.destination = static_cast<std::uint8_t>(Bits(word, 21, 5));
    // One source field has 7 bits and can name a uniform; the other has 5 and cannot. The wide
    // field is source 1 in the normal form and source 2 in the inverted form.
    const bool inverted = opcode >= 0x18 && opcode <= 0x1B;
    view.source1 = static_cast<std::uint8_t>(inverted ? Bits(word, 14, 5) : Bits(word, 12, 7));
    view.source2 = static_cast<std::uint8_t>(inverted ? Bits(word, 7, 7) : Bits(word, 7, 5));
    view.has_source2 = HasSecondSource(opcode);
    view.address_index = static_cast<std::uint8_t>(Bits(word, 19, 2));
    return view;
}

std::uint8_t SourceComponent(const ArithmeticInstructionView& view, int source, std::uint8_t component) {
    // For source 1 and component 1 the shift is 5 + 2 * 2 = 9, where the identity selector holds
    // 1.
    const unsigned shift = (source == 1 ? 5u : 14u) + 2u * (3u - (component & 3u));
    return static_cast<std::uint8_t>(Bits(view.descriptor, shift, 2));
}

std::optional<PicaMatrixFeed> DecodeMatrixFeed(const PicaLoadedVertexProgram& program, std::uint32_t i,
                                               CoordinateFeed feed) {
    const auto view = DecodeOpcode(program, i, Op::kDp4);
    // The row must be a plain dot product without swizzle, sign or relative address. Other
    // components may be written as well, since only the fed one is tested.
    if (!view || view->address_index != 0 || view->destination != kPicaTemporaryBase + feed.temporary ||
        !view->Writes(feed.component) || !NoNegation(*view) || view->Selector(1) != kIdentitySelector ||
        view->Selector(2) != kIdentitySelector) {
        return std::nullopt;
    }
    const auto pair = SplitUniform(*view);
    if (!pair || !IsTemporary(pair->other)) {
        return std::nullopt;
    }
    return PicaMatrixFeed{Uniform(view->Source(pair->uniform_source)),
                          static_cast<std::uint8_t>(pair->other - kPicaTemporaryBase)};
}

std::optional<PicaUniformBroadcast> DecodeUniformBroadcastMove(const PicaLoadedVertexProgram& program, std::uint32_t i,
                                                               std::uint8_t c1, std::uint8_t c2) {
    const auto view = DecodeOpcode(program, i, Op::kMov);
    // c1 and c2 must read the same uniform component, so one scalar is copied into both. The
    // coordinate search uses this for selectors in xy and for offsets in zw.
    if (!view || view->address_index != 0 || view->Negated(1) || !IsTemporary(view->destination) ||
        !IsUniform(view->source1) || !view->Writes(c1) || !view->Writes(c2) ||
        SourceComponent(*view, 1, c1) != SourceComponent(*view, 1, c2)) {
        return std::nullopt;
    }
    return PicaUniformBroadcast{static_cast<std::uint8_t>(view->destination - kPicaTemporaryBase),
                                Uniform(view->source1), SourceComponent(*view, 1, c1)};
}

std::optional<PicaUniformComparison> DecodeEqualUniformComparison(const PicaLoadedVertexProgram& program,
                                                                  std::uint32_t i, std::uint8_t temporary) {
    const auto view = DecodeOpcode(program, i, Op::kCmp);
    if (!view || Bits(view->word, 24, 3) != 0 || Bits(view->word, 21, 3) != 0 || view->address_index != 0 ||
        !NoNegation(*view)) {
        return std::nullopt;
    }
    const auto pair = SplitUniform(*view);
    if (!pair || pair->other != kPicaTemporaryBase + temporary) {
        return std::nullopt;
    }
    // x and y may name different components, so one CMP can test the temporary against two
    // constants.
    return PicaUniformComparison{Uniform(view->Source(pair->uniform_source)),
                                 SourceComponent(*view, pair->uniform_source, 0),
                                 SourceComponent(*view, pair->uniform_source, 1)};
}

bool IsConditionalBranch(const PicaLoadedVertexProgram& program, std::uint32_t i, bool rx, bool ry) {
    if (!IsFlow(program, i, Op::kIfc)) {
        return false;
    }
    const std::uint32_t word = program.words[i];
    // Condition mode 1 is AND: both flags must equal their reference bits, x in bit 25 and y in
    // bit 24.
    return Bits(word, 22, 2) == 1 && (Bits(word, 25, 1) != 0) == rx && (Bits(word, 24, 1) != 0) == ry;
}

std::optional<std::uint8_t> FindEnclosingBooleanUniform(const PicaLoadedVertexProgram& program, std::uint32_t i,
                                                        std::uint32_t start) {
    std::optional<std::uint8_t> boolean;
    // An IFU whose target lies after `i` has `i` in its then part; else parts are not considered.
    // Later matches overwrite earlier ones, so the innermost wins: with IFUs at 10 (target 50) and
    // 20 (target 40), position 30 gets the one at 20.
    for (std::uint32_t j = start; j < i && j < program.Size(); ++j) {
        if (IsFlow(program, j, Op::kIfu) && Bits(program.words[j], 10, 12) > i) {
            boolean = static_cast<std::uint8_t>(Bits(program.words[j], 22, 4));
        }
    }
    return boolean;
}

std::optional<PicaCoordinateSourceRoute> DecodeCoordinateSourceRoute(const PicaLoadedVertexProgram& program,
                                                                     std::uint32_t start, std::uint32_t end,
                                                                     std::uint8_t temporary) {
    for (std::uint32_t i = start; i < end && i < program.Size(); ++i) {
        const auto view = DecodeOpcode(program, i, Op::kMul);
        if (!view || view->address_index != 0 || view->destination != kPicaTemporaryBase + temporary ||
            !view->Writes(0) || !view->Writes(1) || !NoNegation(*view)) {
            continue;
        }
        const auto pair = SplitUniform(*view);
        if (!pair || !IsInput(pair->other)) {
            continue;
        }
        const int input_source = pair->uniform_source == 1 ? 2 : 1;
        const std::uint8_t scale_x = SourceComponent(*view, pair->uniform_source, 0);
        if (SourceComponent(*view, input_source, 0) != 0 || SourceComponent(*view, input_source, 1) != 1 ||
            scale_x != SourceComponent(*view, pair->uniform_source, 1)) {
            continue;
        }
        // Starting at `start` keeps the boolean to this route. Once a scale is found, a missing
        // boolean or offset move ends the route instead of trying a later MUL.
        const auto boolean = FindEnclosingBooleanUniform(program, i, start);
        const auto offset = DecodeUniformBroadcastMove(program, i + 1, 2, 3);
        if (!boolean || !offset || offset->temporary != temporary) {
            return std::nullopt;
        }
        return PicaCoordinateSourceRoute{pair->other,     Uniform(view->Source(pair->uniform_source)),
                                         scale_x,         *boolean,
                                         offset->uniform, offset->component};
    }
    return std::nullopt;
}

std::optional<std::uint8_t> DecodeMovaTemporary(const PicaLoadedVertexProgram& program, std::uint32_t i) {
    const auto view = DecodeOpcode(program, i, Op::kMova);
    if (!view || !IsTemporary(view->source1) || view->Negated(1)) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(view->source1 - kPicaTemporaryBase);
}

std::optional<PicaInputMultiplyFeed> DecodeInputMultiplyFeed(const PicaLoadedVertexProgram& program, std::uint32_t i,
                                                             std::uint8_t temporary) {
    const auto view = DecodeOpcode(program, i, Op::kMul);
    if (!view || view->address_index != 0 || view->destination != kPicaTemporaryBase + temporary ||
        !NoNegation(*view)) {
        return std::nullopt;
    }
    const auto pair = SplitUniform(*view);
    if (!pair || !IsInput(pair->other)) {
        return std::nullopt;
    }
    const auto component = SingleComponent(*view, pair->uniform_source == 1 ? 2 : 1);
    if (!component) {
        return std::nullopt;
    }
    // Turns the mask around so that x becomes bit 0: a write to xy is 1100 in the descriptor and
    // 0011 here.
    std::uint8_t written = 0;
    for (std::uint8_t c = 0; c < 4; ++c) {
        written |= static_cast<std::uint8_t>(view->Writes(c) ? 1u << c : 0u);
    }
    return PicaInputMultiplyFeed{pair->other, *component, written};
}

std::optional<PicaUniformBranch> DecodeUniformBranch(const PicaLoadedVertexProgram& program, std::uint32_t i) {
    if (!IsFlow(program, i, Op::kIfu)) {
        return std::nullopt;
    }
    const std::uint32_t word = program.words[i];
    const std::uint32_t destination = Bits(word, 10, 12);
    const std::uint32_t count = Bits(word, 0, 8);
    // Targets that do not lie ahead and else parts that pass the program's end are refused, so
    // callers can walk both ranges without bounds checks of their own.
    if (destination <= i || destination + count > program.Size()) {
        return std::nullopt;
    }
    // The ranges are half-open. An IFU at 20 with target 30 and count 5 gives then [21, 30) and
    // else [30, 35); a count of 0 gives an empty else part.
    return PicaUniformBranch{i + 1, destination, destination, destination + count,
                             static_cast<std::uint8_t>(Bits(word, 22, 4))};
}

std::optional<DotMatrixChain> DecodeDotMatrixChain(const PicaLoadedVertexProgram& program, std::uint32_t i,
                                                   std::uint8_t opcode, std::uint32_t n) {
    std::optional<DotMatrixChain> chain;
    for (std::uint32_t k = 0; k < n; ++k) {
        const auto view = DecodeOpcode(program, i + k, opcode);
        // Row k must write exactly one component, x for k = 0 up to w for k = 3. This fixes where
        // a chain begins: a window shifted by one row starts with y and fails. A three-row search
        // also matches the first rows of a four-row matrix.
        if (!view || !NoNegation(*view) || view->Selector(1) != kIdentitySelector ||
            view->Selector(2) != kIdentitySelector || view->Mask() != (1u << (3 - k % 4))) {
            return std::nullopt;
        }
        const auto pair = SplitUniform(*view);
        if (!pair) {
            return std::nullopt;
        }
        // Subtracting k maps every row back to the first uniform: 20, 21 and 22 all give 20. Rows
        // that are not consecutive give another first_row and fail SameRegisters.
        const DotMatrixChain link{i, static_cast<std::uint8_t>(Uniform(view->Source(pair->uniform_source)) - k),
                                  view->address_index, view->destination, pair->other};
        if (chain && !chain->SameRegisters(link)) {
            return std::nullopt;
        }
        if (!chain && Uniform(view->Source(pair->uniform_source)) < k) {
            return std::nullopt;
        }
        chain = link;
    }
    return chain;
}

std::optional<DotMatrixChain> FindConsistentDotMatrixChain(const PicaLoadedVertexProgram& program, std::uint8_t opcode,
                                                           std::uint32_t n,
                                                           const std::function<bool(const DotMatrixChain&)>& keep) {
    // Disagreement and absence both return nothing. `keep` runs before the comparison, so a chain
    // it refuses cannot cause a disagreement.
    std::optional<DotMatrixChain> first;
    for (std::uint32_t i = 0; i + n <= program.Size(); ++i) {
        const auto chain = DecodeDotMatrixChain(program, i, opcode, n);
        if (!chain || !keep(*chain)) {
            continue;
        }
        if (first && !first->SameRegisters(*chain)) {
            return std::nullopt;
        }
        if (!first) {
            first = chain;
        }
    }
    return first;
}

// Gives the uniform component that scales `input`. The uniform must supply one scalar to all
// written components, while the input's own swizzle is not restricted.
std::optional<PicaScalarUniform> DecodeInputScale(const ArithmeticInstructionView& view, std::uint8_t input) {
    if (view.opcode != Op::kMul || view.address_index != 0 || !NoNegation(view)) {
        return std::nullopt;
    }
    const auto pair = SplitUniform(view);
    if (!pair || pair->other != input || !IsInput(input)) {
        return std::nullopt;
    }
    const auto component = SingleComponent(view, pair->uniform_source);
    if (!component) {
        return std::nullopt;
    }
    return PicaScalarUniform{Uniform(view.Source(pair->uniform_source)), *component};
}

// The opcode is not checked here, so the caller has to do that.
std::optional<PicaScalarUniform> DecodeScalarUniform(const ArithmeticInstructionView& view, int source) {
    const std::uint8_t raw = view.Source(source);
    if (!IsUniform(raw) || view.Negated(source) || view.address_index != 0) {
        return std::nullopt;
    }
    const auto component = SingleComponent(view, source);
    if (!component) {
        return std::nullopt;
    }
    return PicaScalarUniform{Uniform(raw), *component};
}

}  // namespace WexorNativeGame
