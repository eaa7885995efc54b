#include "prism/Node.h"

#include <iostream>
#include <type_traits>

#include "prism/Errors.h"

namespace prism {
namespace {

void release_children(const NodeList& children) {
    if (children) {
        for (NodePtr& child : *children) {
            delete_node(child);
        }
    }
}

std::string marks(int depth) {
    return std::string(static_cast<std::size_t>(depth > 0 ? depth : 0), '>');
}

void print_block(const char* label, const ast::NodePtr& expression, const NodeList& children, int depth) {
    std::cout << label << '\n';
    ast::print_ast_node(expression, depth + 1);
    if (children) {
        for (const NodePtr& child : *children) {
            print_node(child, depth + 1);
        }
    }
    std::cout << marks(depth) << "End\n";
}

}  // namespace

NodeList get_children(const Node& node) {
    return std::visit(
        [](const auto& kind) -> NodeList {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, TextNode> || std::is_same_v<Kind, VariableNode> ||
                          std::is_same_v<Kind, EndNode>) {
                throw SyntaxError("Unsupported node type");
            } else {
                return kind.children;
            }
        },
        node.value);
}

void delete_node(NodePtr& node) {
    if (!node) {
        return;
    }
    std::visit(
        [](auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, IfNode>) {
                release_children(kind.children);
                for (NodePtr& elseif : kind.elseif_nodes) {
                    delete_node(elseif);
                }
                delete_node(kind.else_node);
            } else if constexpr (std::is_same_v<Kind, RootNode> || std::is_same_v<Kind, ElseIfNode> ||
                                 std::is_same_v<Kind, ElseNode> || std::is_same_v<Kind, ForNode>) {
                release_children(kind.children);
            }
        },
        node->value);
    node.reset();
}

void print_node(const NodePtr& node, int depth) {
    if (!node) {
        return;
    }
    std::cout << marks(depth);
    std::visit(
        [depth](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, TextNode>) {
                std::cout << kind.text << '\n';
            } else if constexpr (std::is_same_v<Kind, VariableNode>) {
                std::cout << "Variable\n";
                ast::print_ast_node(kind.expression, depth + 1);
            } else if constexpr (std::is_same_v<Kind, IfNode>) {
                print_block("If", kind.condition, kind.children, depth);
            } else if constexpr (std::is_same_v<Kind, ElseIfNode>) {
                print_block("ElseIf", kind.condition, kind.children, depth);
            } else if constexpr (std::is_same_v<Kind, ElseNode>) {
                print_block("Else", nullptr, kind.children, depth);
            } else if constexpr (std::is_same_v<Kind, ForNode>) {
                print_block("For", kind.expression, kind.children, depth);
            }
        },
        node->value);
}

}  // namespace prism
