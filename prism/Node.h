#pragma once

// The block tree of a template body: a Node holds one of eight kinds, in a fixed order that is the kind's
// index. Text between directives is kept verbatim; substitutions and block conditions hold expression trees.
//
// Every branch of an if-chain sits twice in the tree: as a sibling after its IfNode in the enclosing child
// list, and in the IfNode's `elseif_nodes` or `else_node`. Rendering reaches branches only through the
// IfNode. The references that point back up the tree (`parent`, an ElseIfNode's `if_node`) do not own what
// they point to, so the tree has no reference cycle and is freed whole when its root goes, after a failed
// parse as much as after a rendering.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "prism/Ast.h"

namespace prism {

struct Node;
using NodePtr = std::shared_ptr<Node>;
using NodeList = std::shared_ptr<std::vector<NodePtr>>;

struct RootNode {
    NodeList children;
};
struct TextNode {
    std::string text;
};
struct VariableNode {
    ast::NodePtr expression;
};
struct IfNode {
    ast::NodePtr condition;
    NodeList children;  // the branch taken when the condition holds
    NodePtr else_node;  // the chain's ElseNode, or empty
    std::vector<NodePtr> elseif_nodes;
};
struct ElseIfNode {
    ast::NodePtr condition;
    NodeList children;
    std::weak_ptr<Node> if_node;  // the IfNode that heads the chain
};
struct ElseNode {
    NodeList children;
};
struct ForNode {
    ast::NodePtr expression;  // must evaluate to a loop context
    NodeList children;
};
// Never produced by the parser.
struct EndNode {};

struct Node {
    std::variant<RootNode, TextNode, VariableNode, IfNode, ElseIfNode, ElseNode, ForNode, EndNode> value;
    std::weak_ptr<Node> parent;  // empty for the root
};

// The child list of a RootNode, IfNode, ElseIfNode, ElseNode or ForNode; prism::SyntaxError "Unsupported node
// type" for the other kinds.
NodeList get_children(const Node& node);

// Releases a subtree depth-first and resets `node`; an empty reference is left alone.
void delete_node(NodePtr& node);

// A diagnostic dump to standard output: `depth` ">" characters, then a text's text; "Variable" and its
// expression; or the block's label ("If", "ElseIf", "Else", "For"), its condition, its children at depth + 1
// and a closing "End" line. A RootNode or EndNode prints only the ">" characters.
void print_node(const NodePtr& node, int depth);

}  // namespace prism
