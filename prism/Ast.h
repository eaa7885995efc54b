#pragma once

// The expression trees the parser builds: an ASTNode holds one of 19 kinds, in a fixed order that is the
// kind's index. Nodes are shared and immutable once parsed; children are shared pointers to ASTNode.
//
// print_ast_node is a diagnostic dump to standard output: one line per node, `indent` spaces then a label,
// children at indent + 1. Only the kinds that have a label are printed (variables, integers, floats, array
// accesses, OR, AND, EQUAL, IN, RANGE, IF, NOT); the others print nothing, children included.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace prism::ast {

struct ASTNode;
struct ElseIfNode;
using NodePtr = std::shared_ptr<ASTNode>;
using NodeList = std::shared_ptr<std::vector<NodePtr>>;

struct VariableNode {
    std::string name;
};
struct IntegerNode {
    std::int32_t value = 0;
};
struct FloatNode {
    float value = 0.0f;
};
struct ArrayAccessNode {
    std::shared_ptr<VariableNode> variable;
    NodeList indices;  // at least one
};
struct FunctionCallNode {
    std::shared_ptr<VariableNode> function;
    NodeList arguments;  // possibly empty
};
struct AssignNode {
    std::string name;
    NodePtr value;
};
struct OrNode {
    NodePtr left, right;
};
struct AndNode {
    NodePtr left, right;
};
struct IfNode {
    NodePtr condition, then_value;
    std::shared_ptr<std::vector<std::shared_ptr<ElseIfNode>>> elseifs;
    NodePtr else_value;
};
// Occurs only in an IfNode's list.
struct ElseIfNode {
    NodePtr condition, value;
};
struct EqualNode {
    NodePtr left, right;
};
struct AddNode {
    NodePtr left, right;
};
struct SubNode {
    NodePtr left, right;
};
struct DivNode {
    NodePtr left, right;
};
struct MulNode {
    NodePtr left, right;
};
struct InNode {
    NodePtr left, right;
};
struct RangeNode {
    NodePtr left, right;
};
struct NotNode {
    NodePtr operand;
};
struct QuoteNode {
    std::string text;
};

struct ASTNode {
    std::variant<VariableNode, IntegerNode, FloatNode, ArrayAccessNode, FunctionCallNode, AssignNode, OrNode, AndNode,
                 IfNode, ElseIfNode, EqualNode, AddNode, SubNode, DivNode, MulNode, InNode, RangeNode, NotNode,
                 QuoteNode>
        value;
};

void print_ast_node(const NodePtr& node, int indent);

}  // namespace prism::ast
