// The values of expressions: operators, variables, array reads and native calls.

#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "prism/Errors.h"
#include "prism/Processor.h"

namespace prism {
namespace {

bool holds_one(const Value& value) {
    const int* integer = std::get_if<int>(&value);
    return integer != nullptr && *integer == 1;
}

// Ints wrap modulo 2^32: the arithmetic runs in unsigned form, where overflow is defined.
int wrap(std::uint32_t value) {
    return static_cast<int>(value);
}

enum class Arithmetic { Add, Sub, Mul, Div };

float apply(Arithmetic op, float left, float right) {
    switch (op) {
        case Arithmetic::Add:
            return left + right;
        case Arithmetic::Sub:
            return left - right;
        case Arithmetic::Mul:
            return left * right;
        case Arithmetic::Div:
            return left / right;
    }
    return 0.0f;
}

int apply(Arithmetic op, int left, int right) {
    const auto l = static_cast<std::uint32_t>(left);
    const auto r = static_cast<std::uint32_t>(right);
    switch (op) {
        case Arithmetic::Add:
            return wrap(l + r);
        case Arithmetic::Sub:
            return wrap(l - r);
        case Arithmetic::Mul:
            return wrap(l * r);
        case Arithmetic::Div:
            if (right == 0) {
                return 0;
            }
            // The one quotient that does not fit traps on x86-64; it wraps like the other operators.
            if (left == INT_MIN && right == -1) {
                return INT_MIN;
            }
            return left / right;
    }
    return 0;
}

bool is_number(const Value& value) {
    return std::holds_alternative<int>(value) || std::holds_alternative<float>(value);
}

float as_float(const Value& value) {
    const int* integer = std::get_if<int>(&value);
    return integer != nullptr ? static_cast<float>(*integer) : std::get<float>(value);
}

// Int with int stays int; an int meeting a float becomes the nearest float first.
std::optional<Value> arithmetic(Arithmetic op, const Value& left, const Value& right) {
    if (!is_number(left) || !is_number(right)) {
        return std::nullopt;
    }
    if (std::holds_alternative<int>(left) && std::holds_alternative<int>(right)) {
        return Value(apply(op, std::get<int>(left), std::get<int>(right)));
    }
    return Value(apply(op, as_float(left), as_float(right)));
}

// Evaluated operands of an arithmetic operator: a number pair gives its value, anything else the message.
Value arithmetic_or_fail(Arithmetic op, const Value& left, const Value& right, const char* message) {
    std::optional<Value> result = arithmetic(op, left, right);
    if (!result) {
        throw SyntaxError(message);
    }
    return *std::move(result);
}

Value equal(const Value& left, const Value& right) {
    if (!is_number(left) || !is_number(right)) {
        throw SyntaxError("Invalid EQUAL operation");
    }
    if (std::holds_alternative<int>(left) && std::holds_alternative<int>(right)) {
        return std::get<int>(left) == std::get<int>(right) ? 1 : 0;
    }
    return as_float(left) == as_float(right) ? 1 : 0;
}

bool has_float(const Value& left, const Value& right) {
    return std::holds_alternative<float>(left) || std::holds_alternative<float>(right);
}

}  // namespace

Value Processor::call(const ast::FunctionCallNode& node) {
    const auto entry = variables.find(node.function->name);
    if (entry == variables.end() || !std::holds_alternative<NativeFunction>(entry->second)) {
        throw SyntaxError("Unsupported function call " + node.function->name);
    }
    const NativeFunction function = std::get<NativeFunction>(entry->second);
    // Each argument is a value of its own for the length of the call; the function sees the processor first.
    std::vector<std::unique_ptr<Value>> arguments;
    for (const ast::NodePtr& argument : *node.arguments) {
        arguments.push_back(std::make_unique<Value>(evaluate(argument)));
    }
    std::vector<NativeWord> words{reinterpret_cast<NativeWord>(this)};
    for (const std::unique_ptr<Value>& argument : arguments) {
        words.push_back(reinterpret_cast<NativeWord>(argument.get()));
    }
    // More words than a call can carry: invoke calls nothing and answers null, which is Void.
    const std::unique_ptr<Value> answer = adopt_native_result(invoke(function, words.data(), words.size()));
    if (!answer) {
        return Void{};
    }
    return std::move(*answer);
}

Value Processor::evaluate(const ast::NodePtr& expression) {
    if (!expression) {
        return Void{};  // the parser leaves no operand empty; a tree built by hand might
    }
    return std::visit(
        [this](const auto& kind) -> Value {
            using Kind = std::decay_t<decltype(kind)>;
            using namespace ast;
            if constexpr (std::is_same_v<Kind, ast::VariableNode>) {
                const auto entry = variables.find(kind.name);
                if (entry == variables.end()) {
                    throw SyntaxError("Unknown variable " + kind.name);
                }
                const Value& value = entry->second;
                if (std::holds_alternative<int>(value) || std::holds_alternative<float>(value) ||
                    std::holds_alternative<MTDArray<bool>>(value) || std::holds_alternative<MTDArray<int>>(value) ||
                    std::holds_alternative<MTDArray<float>>(value) || std::holds_alternative<std::string>(value)) {
                    return value;
                }
                throw SyntaxError("Unsupported type");
            } else if constexpr (std::is_same_v<Kind, IntegerNode> || std::is_same_v<Kind, FloatNode>) {
                return kind.value;
            } else if constexpr (std::is_same_v<Kind, QuoteNode>) {
                return kind.text;
            } else if constexpr (std::is_same_v<Kind, ArrayAccessNode>) {
                const auto entry = variables.find(kind.variable->name);
                if (entry == variables.end()) {
                    throw SyntaxError("Unknown variable " + kind.variable->name);
                }
                if (std::holds_alternative<MTDArray<bool>>(entry->second)) {
                    return read_array<bool>(*this, kind);
                }
                if (std::holds_alternative<MTDArray<int>>(entry->second)) {
                    return read_array<int>(*this, kind);
                }
                if (std::holds_alternative<MTDArray<float>>(entry->second)) {
                    return read_array<float>(*this, kind);
                }
                throw SyntaxError("Invalid array access");
            } else if constexpr (std::is_same_v<Kind, FunctionCallNode>) {
                return call(kind);
            } else if constexpr (std::is_same_v<Kind, AssignNode>) {
                Value value = evaluate(kind.value);
                if (std::holds_alternative<GeneratedRange>(value) || std::holds_alternative<std::string>(value) ||
                    std::holds_alternative<ForContext>(value)) {
                    throw SyntaxError("Invalid assign operation");
                }
                variables[kind.name] = std::move(value);
                return Void{};
            } else if constexpr (std::is_same_v<Kind, OrNode> || std::is_same_v<Kind, AndNode>) {
                const Value left = evaluate(kind.left);
                const Value right = evaluate(kind.right);
                if (has_float(left, right)) {
                    throw SyntaxError(std::is_same_v<Kind, OrNode> ? "Invalid OR operation, float are not supported"
                                                                   : "Invalid AND operation, float are not supported");
                }
                const bool holds = std::is_same_v<Kind, OrNode> ? holds_one(left) || holds_one(right)
                                                                : holds_one(left) && holds_one(right);
                return holds ? 1 : 0;
            } else if constexpr (std::is_same_v<Kind, EqualNode>) {
                const Value left = evaluate(kind.left);
                const Value right = evaluate(kind.right);
                return equal(left, right);
            } else if constexpr (std::is_same_v<Kind, AddNode>) {
                const Value left = evaluate(kind.left);
                const Value right = evaluate(kind.right);
                const auto* ls = std::get_if<std::string>(&left);
                const auto* rs = std::get_if<std::string>(&right);
                if (ls != nullptr && rs != nullptr) {
                    return *ls + *rs;
                }
                return arithmetic_or_fail(Arithmetic::Add, left, right, "Invalid ADD operation");
            } else if constexpr (std::is_same_v<Kind, SubNode>) {
                const Value left = evaluate(kind.left);
                return arithmetic_or_fail(Arithmetic::Sub, left, evaluate(kind.right), "Invalid SUB operation");
            } else if constexpr (std::is_same_v<Kind, MulNode>) {
                const Value left = evaluate(kind.left);
                return arithmetic_or_fail(Arithmetic::Mul, left, evaluate(kind.right), "Invalid MUL operation");
            } else if constexpr (std::is_same_v<Kind, DivNode>) {
                const Value left = evaluate(kind.left);
                return arithmetic_or_fail(Arithmetic::Div, left, evaluate(kind.right), "Invalid DIV operation");
            } else if constexpr (std::is_same_v<Kind, InNode>) {
                // The loop variable's name is taken as written, without looking it up.
                const std::string name = std::get<ast::VariableNode>(kind.left->value).name;
                Value right = evaluate(kind.right);
                ForContext context{name, {}};
                if (auto* range = std::get_if<GeneratedRange>(&right)) {
                    context.iterable = *range;
                } else if (auto* bools = std::get_if<MTDArray<bool>>(&right)) {
                    context.iterable = *bools;
                } else if (auto* ints = std::get_if<MTDArray<int>>(&right)) {
                    context.iterable = *ints;
                } else if (auto* floats = std::get_if<MTDArray<float>>(&right)) {
                    context.iterable = *floats;
                } else {
                    throw SyntaxError("Invalid IN operation");
                }
                return context;
            } else if constexpr (std::is_same_v<Kind, RangeNode>) {
                const Value left = evaluate(kind.left);
                const Value right = evaluate(kind.right);
                if (!std::holds_alternative<int>(left) || !std::holds_alternative<int>(right)) {
                    throw SyntaxError("Invalid range");
                }
                return GeneratedRange(std::get<int>(left), std::get<int>(right));
            } else if constexpr (std::is_same_v<Kind, NotNode>) {
                const Value operand = evaluate(kind.operand);
                if (!std::holds_alternative<int>(operand)) {
                    throw SyntaxError("Invalid NOT operation");
                }
                return std::get<int>(operand) == 0 ? 1 : 0;
            } else if constexpr (std::is_same_v<Kind, ast::IfNode>) {
                if (holds_one(evaluate(kind.condition))) {
                    return evaluate(kind.then_value);
                }
                if (kind.elseifs) {
                    for (const auto& elseif : *kind.elseifs) {
                        if (holds_one(evaluate(elseif->condition))) {
                            return evaluate(elseif->value);
                        }
                    }
                }
                return evaluate(kind.else_value);
            } else {
                // An ElseIfNode only ever sits in an inline if's list, which reads it there.
                return Void{};
            }
        },
        expression->value);
}

}  // namespace prism
