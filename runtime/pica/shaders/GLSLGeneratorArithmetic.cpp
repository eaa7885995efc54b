// Arithmetic, multiply-add and comparison instructions of the vertex-program translator.

#include <array>
#include <optional>

#include "runtime/pica/shaders/GLSLGenerator.h"

namespace Pica::Shader::Generator::GLSL {
namespace {

using OpId = nihstro::OpCode::Id;
using nihstro::SwizzlePattern;

// How one arithmetic opcode becomes a value: format strings with and without `sanitize_mul` (filled with
// the first and second source), the component counts for SetDest, and for `rcp` and `rsq` the guard that
// keeps a destination unchanged without `sanitize_mul`.
struct ArithmeticForm {
    OpId op;
    const char* sanitized;
    const char* plain;
    // Number of components, counted from x, that the write mask is read for. `mova` has 2, so the
    // z and w bits of its mask have no effect.
    unsigned dest_count;
    // Components in the formatted value: 1 is a scalar that gets spread over the mask, any other
    // count is a vector that gets cut down to it.
    unsigned value_count;
    // Printed as its own line, an `if` without braces, so the assignment has to be the very next
    // line written.
    const char* plain_guard = nullptr;
};

// Rows are found by `op`, so their order is free. Both sources are passed to whichever string is
// chosen, and fmt ignores an argument that no placeholder uses, which lets one-source rows such as
// `floor({})` share the path. The sanitized dot products multiply through the helper first and
// then sum with a dot against ones, because `dot` gives no access to its single products. In the
// sanitized MAX and MIN a false comparison selects the second source.
constexpr std::array kArithmeticForms = {
    ArithmeticForm{OpId::ADD, "{} + {}", "{} + {}", 4, 4},
    ArithmeticForm{OpId::DP3, "dot(vec3(sanitize_mul({}, {})), vec3(1.0))", "dot(vec3({}), vec3({}))", 4, 1},
    ArithmeticForm{OpId::DP4, "dot(sanitize_mul({}, {}), vec4(1.0))", "dot({}, {})", 4, 1},
    ArithmeticForm{OpId::DPH, "dot(sanitize_mul({}, {}), vec4(1.0))", "dot({}, {})", 4, 1},
    ArithmeticForm{OpId::DPHI, "dot(sanitize_mul({}, {}), vec4(1.0))", "dot({}, {})", 4, 1},
    ArithmeticForm{OpId::MUL, "sanitize_mul({}, {})", "{} * {}", 4, 4},
    ArithmeticForm{OpId::SGE, "vec4(greaterThanEqual({}, {}))", "vec4(greaterThanEqual({}, {}))", 4, 4},
    ArithmeticForm{OpId::SGEI, "vec4(greaterThanEqual({}, {}))", "vec4(greaterThanEqual({}, {}))", 4, 4},
    ArithmeticForm{OpId::SLT, "vec4(lessThan({}, {}))", "vec4(lessThan({}, {}))", 4, 4},
    ArithmeticForm{OpId::SLTI, "vec4(lessThan({}, {}))", "vec4(lessThan({}, {}))", 4, 4},
    ArithmeticForm{OpId::FLR, "floor({})", "floor({})", 4, 4},
    ArithmeticForm{OpId::MAX, "mix({1}, {0}, greaterThan({0}, {1}))", "max({}, {})", 4, 4},
    ArithmeticForm{OpId::MIN, "mix({1}, {0}, lessThan({0}, {1}))", "min({}, {})", 4, 4},
    ArithmeticForm{OpId::EXP, "exp2({}.x)", "exp2({}.x)", 4, 1},
    ArithmeticForm{OpId::LOG, "log2({}.x)", "log2({}.x)", 4, 1},
    ArithmeticForm{OpId::RCP, "(1.0 / {}.x)", "(1.0 / {}.x)", 4, 1, "if ({}.x != 0.0)"},
    ArithmeticForm{OpId::RSQ, "inversesqrt({}.x)", "inversesqrt({}.x)", 4, 1, "if ({}.x > 0.0)"},
    ArithmeticForm{OpId::MOVA, "ivec2({})", "ivec2({})", 2, 2},
    ArithmeticForm{OpId::MOV, "{}", "{}", 4, 4},
};

// Scalar operator and vector function of each `cmp` comparison; 6 and 7 are not comparisons.
struct Comparison {
    const char* scalar;
    const char* vector;
};
// Indexed directly by the comparison number in the instruction, so the order is fixed: 2 gives `<`
// and `lessThan`.
constexpr std::array<Comparison, 6> kComparisons = {{
    {"==", "equal"},
    {"!=", "notEqual"},
    {"<", "lessThan"},
    {"<=", "lessThanEqual"},
    {">", "greaterThan"},
    {">=", "greaterThanEqual"},
}};

constexpr char kComponentLetters[] = "xyzw";

// GetSelectorSrc for source 1, 2 or 3: the four selector letters, x component first.
template <int Source>
std::string GetSelectorSrc(SwizzlePattern descriptor) {
    // The cast below relies on the selectors x, y, z, w being numbered 0 to 3; selectors 3, 2, 1,
    // 0 give "wzyx".
    std::string letters;
    for (unsigned component = 0; component < 4; ++component) {
        SwizzlePattern::Selector selector;
        if constexpr (Source == 1) {
            selector = descriptor.GetSelectorSrc1(component);
        } else if constexpr (Source == 2) {
            selector = descriptor.GetSelectorSrc2(component);
        } else {
            selector = descriptor.GetSelectorSrc3(component);
        }
        letters += kComponentLetters[static_cast<unsigned>(selector)];
    }
    return letters;
}

// All four letters are written even when nothing is reordered, so the result is a vec4 expression
// that other text can extend. A negated reg_tmp3 becomes `-reg_tmp3.xyzw`; a `.x` appended to it
// binds before the minus and yields the negated x.
std::string SourceText(bool negate, const std::string& reg, const std::string& selectors) {
    return fmt::format("{}{}.{}", negate ? "-" : "", reg, selectors);
}

// The assignment SetDest writes, or nothing when the write is dropped.
std::optional<std::string> DestAssignment(SwizzlePattern descriptor, const std::string& reg, const std::string& value,
                                          unsigned dest_count, unsigned value_count) {
    std::string mask = ".";
    unsigned letters = 0;
    for (unsigned component = 0; component < dest_count; ++component) {
        if (descriptor.DestComponentEnabled(component)) {
            mask += kComponentLetters[component];
            ++letters;
        }
    }
    // GLSL has no empty swizzle, so a mask with nothing enabled cannot be written. An empty name
    // from the output register callback drops the write in the same way.
    if (reg.empty() || letters == 0) {
        return std::nullopt;
    }
    const std::string dest = dest_count == 1 ? reg : reg + mask;
    // A scalar has to be widened to the number of enabled components: mask xyz gives `reg_tmp0.xyz
    // = vec3(...);`. With one enabled component it is assigned as it is.
    if (value_count == 1 && letters != 1) {
        return fmt::format("{} = vec{}({});", dest, letters, value);
    }
    // A vector value is cut by the same mask as the destination, so components stay aligned: mask
    // xz gives `reg_tmp0.xz = (a + b).xz;`. The parentheses make the swizzle apply to the whole
    // expression, not just its last operand.
    if (value_count != 1 && letters != value_count) {
        return fmt::format("{} = ({}){};", dest, value, mask);
    }
    return fmt::format("{} = {};", dest, value);
}

}  // namespace

std::string GLSLGenerator::GetSourceRegister(nihstro::SourceRegister source,
                                             std::uint32_t address_register_index) const {
    switch (source.GetRegisterType()) {
        case nihstro::SourceRegister::Type::Input:
            return input_register_name(source.GetIndex());
        case nihstro::SourceRegister::Type::Temporary:
            return fmt::format("reg_tmp{}", source.GetIndex());
        case nihstro::SourceRegister::Type::FloatUniform:
            break;
    }
    // Address index 0 means no offset. Index 1 reads address_registers.x, so the letter is looked
    // up at index minus one: uniform 5 with index 2 gives `get_offset_register(5,
    // address_registers.y)`. Inputs and temporaries have returned above and ignore the index.
    if (address_register_index == 0) {
        return fmt::format("uniforms.f[{}]", source.GetIndex());
    }
    return fmt::format("get_offset_register({}, address_registers.{})", source.GetIndex(),
                       kComponentLetters[address_register_index - 1]);
}

void GLSLGenerator::SetDest(SwizzlePattern descriptor, const std::string& reg, const std::string& value,
                            unsigned dest_count, unsigned value_count) {
    if (const auto assignment = DestAssignment(descriptor, reg, value, dest_count, value_count)) {
        writer.AddLine("{}", *assignment);
    }
}

// Destinations 0 to 15 are outputs named by the callback, and 16 upwards are temporaries: 18 is
// reg_tmp2.
std::string GLSLGenerator::DestRegister(std::uint32_t dest) const {
    return dest >= 16 ? fmt::format("reg_tmp{}", dest - 16) : output_register_name(dest);
}

void GLSLGenerator::CompileArithmetic(nihstro::Instruction instr) {
    const auto common = instr.common();
    const bool inverted = (instr.opcode().GetInfo().flags & nihstro::OpCode::kSrcInversed) != 0;
    const std::uint32_t address = common.address_register_index();
    const SwizzlePattern descriptor{operand_descriptors[common.operand_desc_id()]};
    // The address register offsets the 7-bit source: the first one, or the second in the inverted form.
    const std::string src1 =
        SourceText(descriptor.negate_src1(), GetSourceRegister(common.src1(inverted), inverted ? 0 : address),
                   GetSelectorSrc<1>(descriptor));
    const std::string src2 =
        SourceText(descriptor.negate_src2(), GetSourceRegister(common.src2(inverted), inverted ? address : 0),
                   GetSelectorSrc<2>(descriptor));
    const std::string dest = DestRegister(common.dest());

    const OpId op = instr.opcode().EffectiveOpCode();
    // `cmp` writes conditional_code instead of a register and has no row in the table, so it must
    // leave before the lookup, which would throw.
    if (op == OpId::CMP) {
        CompileCompare(instr, src1, src2);
        return;
    }
    const ArithmeticForm* form = nullptr;
    for (const ArithmeticForm& candidate : kArithmeticForms) {
        if (candidate.op == op) {
            form = &candidate;
        }
    }
    // The lookup comes before the mask is examined, so an opcode without a row is refused even if
    // its result would be dropped.
    if (form == nullptr) {
        throw DecompileFail("Unhandled instruction");  // dst, dsti, lit
    }
    const bool homogeneous = op == OpId::DPH || op == OpId::DPHI;
    // The homogeneous dot product takes 1.0 as the w of its first source. The constant is added
    // outside the source text, so a negated source flips x, y and z but leaves the 1.0 positive.
    const std::string first = homogeneous ? fmt::format("vec4({}.xyz, 1.0)", src1) : src1;
    const std::string value = fmt::format(fmt::runtime(sanitize_mul ? form->sanitized : form->plain), first, src2);
    // `mova` ignores its destination field; the result goes to the address registers that later
    // offset sources read.
    const std::string reg = op == OpId::MOVA ? std::string("address_registers") : dest;
    const auto assignment = DestAssignment(descriptor, reg, value, form->dest_count, form->value_count);
    // This return must stay ahead of the guard. A guard printed without its assignment would take
    // the next statement of the program as its body.
    if (!assignment) {
        return;
    }
    if (form->plain_guard != nullptr && !sanitize_mul) {
        writer.AddLine("{}", fmt::format(fmt::runtime(form->plain_guard), src1));
    }
    writer.AddLine("{}", *assignment);
}

// Only the product goes through sanitize_mul; the third source is added as it is. The first source
// never takes an address offset.
void GLSLGenerator::CompileMultiplyAdd(nihstro::Instruction instr) {
    const auto mad = instr.mad();
    const std::uint32_t address = mad.address_register_index();
    const SwizzlePattern descriptor{operand_descriptors[mad.operand_desc_id()]};
    // The address register offsets the 7-bit source: the second for `mad`, the third for `madi`.
    const std::string src1 =
        SourceText(descriptor.negate_src1(), GetSourceRegister(mad.src1(), 0), GetSelectorSrc<1>(descriptor));
    const std::string src2 =
        SourceText(descriptor.negate_src2(), GetSourceRegister(mad.src2(), mad.inverted() ? 0 : address),
                   GetSelectorSrc<2>(descriptor));
    const std::string src3 =
        SourceText(descriptor.negate_src3(), GetSourceRegister(mad.src3(), mad.inverted() ? address : 0),
                   GetSelectorSrc<3>(descriptor));
    const std::string value = sanitize_mul ? fmt::format("sanitize_mul({}, {}) + {}", src1, src2, src3)
                                           : fmt::format("{} * {} + {}", src1, src2, src3);
    SetDest(descriptor, DestRegister(mad.dest()), value, 4, 4);
}

void GLSLGenerator::CompileCompare(nihstro::Instruction instr, const std::string& src1, const std::string& src2) {
    const std::uint32_t op_x = instr.common().compare_op_x();
    const std::uint32_t op_y = instr.common().compare_op_y();
    // One number outside the table is enough to write neither component, so conditional_code keeps
    // both of its previous values.
    if (op_x >= kComparisons.size() || op_y >= kComparisons.size()) {
        return;
    }
    // With equal comparisons one vector call covers both components, taking the first two selected
    // letters of each source. Otherwise x and y need separate scalar operators.
    if (op_x == op_y) {
        writer.AddLine("conditional_code = {}(vec2({}), vec2({}));", kComparisons[op_x].vector, src1, src2);
        return;
    }
    writer.AddLine("conditional_code.x = {}.x {} {}.x;", src1, kComparisons[op_x].scalar, src2);
    writer.AddLine("conditional_code.y = {}.y {} {}.y;", src1, kComparisons[op_y].scalar, src2);
}

}  // namespace Pica::Shader::Generator::GLSL
