#include "prism/Ast.h"

#include <iostream>
#include <sstream>
#include <string>
#include <type_traits>

namespace prism::ast {
namespace {

void print_line(int indent, const std::string& label) {
    std::cout << std::string(static_cast<std::size_t>(indent > 0 ? indent : 0), ' ') << label << '\n';
}

}  // namespace

void print_ast_node(const NodePtr& node, int indent) {
    if (!node) {
        return;
    }
    const auto pair = [indent](const char* label, const NodePtr& left, const NodePtr& right) {
        print_line(indent, label);
        print_ast_node(left, indent + 1);
        print_ast_node(right, indent + 1);
    };
    std::visit(
        [&](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, VariableNode>) {
                print_line(indent, "Variable: " + kind.name);
            } else if constexpr (std::is_same_v<Kind, IntegerNode>) {
                print_line(indent, "Integer: " + std::to_string(kind.value));
            } else if constexpr (std::is_same_v<Kind, FloatNode>) {
                std::ostringstream label;
                label << "Float: " << kind.value;
                print_line(indent, label.str());
            } else if constexpr (std::is_same_v<Kind, ArrayAccessNode>) {
                print_line(indent, "Array Access: " + (kind.variable ? kind.variable->name : std::string()));
                if (kind.indices) {
                    for (const NodePtr& index : *kind.indices) {
                        print_ast_node(index, indent + 1);
                    }
                }
            } else if constexpr (std::is_same_v<Kind, OrNode>) {
                pair("OR", kind.left, kind.right);
            } else if constexpr (std::is_same_v<Kind, AndNode>) {
                pair("AND", kind.left, kind.right);
            } else if constexpr (std::is_same_v<Kind, EqualNode>) {
                pair("EQUAL", kind.left, kind.right);
            } else if constexpr (std::is_same_v<Kind, InNode>) {
                pair("IN", kind.left, kind.right);
            } else if constexpr (std::is_same_v<Kind, RangeNode>) {
                pair("RANGE", kind.left, kind.right);
            } else if constexpr (std::is_same_v<Kind, IfNode>) {
                print_line(indent, "IF");
                print_ast_node(kind.condition, indent + 1);
                print_ast_node(kind.then_value, indent + 1);
                if (kind.elseifs) {
                    for (const auto& elseif : *kind.elseifs) {
                        if (elseif) {
                            print_ast_node(elseif->condition, indent + 1);
                            print_ast_node(elseif->value, indent + 1);
                        }
                    }
                }
                print_ast_node(kind.else_value, indent + 1);
            } else if constexpr (std::is_same_v<Kind, NotNode>) {
                print_line(indent, "NOT");
                print_ast_node(kind.operand, indent + 1);
            }
            // Every other kind has no label and prints nothing.
        },
        node->value);
}

}  // namespace prism::ast
