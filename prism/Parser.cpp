#include "prism/Parser.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "prism/Errors.h"

namespace prism::ast {
namespace {

using lexer::TokenType;

template <typename Kind>
NodePtr make(Kind kind) {
    return std::make_shared<ASTNode>(ASTNode{std::move(kind)});
}

[[noreturn]] void unexpected_primary() {
    throw std::runtime_error("Unexpected token");
}

// Counts one level of primary nesting for as long as it lives.
class NestingGuard {
public:
    explicit NestingGuard(std::size_t& depth) : depth_(depth) {
        if (++depth_ > Parser::kMaxNesting) {
            --depth_;
            throw SyntaxError("Expression nested too deeply");
        }
    }
    ~NestingGuard() { --depth_; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    std::size_t& depth_;
};

}  // namespace

NodePtr Parser::parse() {
    return parseAssign();
}

NodePtr Parser::built(NodePtr node, std::size_t height) {
    if (height > kMaxHeight) {
        throw SyntaxError("Expression nested too deeply");
    }
    height_ = height;
    return node;
}

template <typename Kind, typename Operand>
NodePtr Parser::binaryLevel(TokenType op, Operand operand) {
    NodePtr left = operand();
    std::size_t left_height = height_;
    while (match(op)) {
        NodePtr right = operand();
        left = built(make(Kind{std::move(left), std::move(right)}), 1 + std::max(left_height, height_));
        left_height = height_;
    }
    height_ = left_height;
    return left;
}

NodePtr Parser::parseAssign() {
    NodePtr left = parseOr();
    while (match(TokenType::Assign)) {
        NodePtr value = parseOr();
        const std::size_t value_height = height_;
        // Only a plain variable can be assigned; anything else (an earlier assignment among them) fails here
        // with the value representation's own error.
        std::string name = std::get<VariableNode>(left->value).name;
        left = built(make(AssignNode{std::move(name), std::move(value)}), 1 + value_height);
    }
    return left;
}

NodePtr Parser::parseOr() {
    return binaryLevel<OrNode>(TokenType::Or, [this] { return parseAnd(); });
}
NodePtr Parser::parseAnd() {
    return binaryLevel<AndNode>(TokenType::And, [this] { return parseEqual(); });
}
NodePtr Parser::parseEqual() {
    return binaryLevel<EqualNode>(TokenType::Equal, [this] { return parseMul(); });
}
NodePtr Parser::parseMul() {
    return binaryLevel<MulNode>(TokenType::Star, [this] { return parseDiv(); });
}
NodePtr Parser::parseDiv() {
    return binaryLevel<DivNode>(TokenType::Slash, [this] { return parseAdd(); });
}
NodePtr Parser::parseAdd() {
    return binaryLevel<AddNode>(TokenType::Plus, [this] { return parseSub(); });
}
NodePtr Parser::parseSub() {
    return binaryLevel<SubNode>(TokenType::Minus, [this] { return parseIn(); });
}
NodePtr Parser::parseIn() {
    return binaryLevel<InNode>(TokenType::In, [this] { return parseRange(); });
}
NodePtr Parser::parseRange() {
    return binaryLevel<RangeNode>(TokenType::Range, [this] { return parsePrimary(); });
}

NodePtr Parser::parsePrimary() {
    const NestingGuard guard(depth_);
    if (current >= tokens.size()) {
        unexpected_primary();
    }
    const lexer::Token token = tokens[current++];
    switch (token.type) {
        case TokenType::Identifier: {
            auto variable = std::make_shared<VariableNode>(VariableNode{token.value});
            if (isNext(TokenType::LeftParen)) {
                return parseCall(std::move(variable));
            }
            if (isNext(TokenType::LeftBracket)) {
                return parseArrayAccess(std::move(variable));
            }
            return built(make(VariableNode{token.value}), 1);
        }
        case TokenType::Integer:
            return built(make(IntegerNode{std::stoi(token.value, nullptr, 10)}), 1);
        case TokenType::Float:
            return built(make(FloatNode{std::stof(token.value)}), 1);
        case TokenType::LeftParen: {
            NodePtr inner = parseAssign();
            expect(TokenType::RightParen);
            return inner;
        }
        case TokenType::Not: {
            NodePtr operand = parsePrimary();
            return built(make(NotNode{std::move(operand)}), 1 + height_);
        }
        case TokenType::String:
            return built(make(QuoteNode{token.value}), 1);
        case TokenType::If:
            return parseInlineIf();
        case TokenType::True:
            return built(make(IntegerNode{1}), 1);
        case TokenType::False:
            return built(make(IntegerNode{0}), 1);
        default:
            unexpected_primary();
    }
}

NodePtr Parser::parseCall(std::shared_ptr<VariableNode> function) {
    expect(TokenType::LeftParen);
    auto arguments = std::make_shared<std::vector<NodePtr>>();
    std::size_t height = 1;  // the function's name
    if (!isNext(TokenType::RightParen)) {
        while (true) {
            arguments->push_back(parseAssign());
            height = std::max(height, height_);
            if (!match(TokenType::Comma) || isNext(TokenType::RightParen)) {
                break;
            }
        }
    }
    expect(TokenType::RightParen);
    return built(make(FunctionCallNode{std::move(function), std::move(arguments)}), 1 + height);
}

NodePtr Parser::parseArrayAccess(std::shared_ptr<VariableNode> variable) {
    auto indices = std::make_shared<std::vector<NodePtr>>();
    std::size_t height = 1;  // the variable's name
    while (match(TokenType::LeftBracket)) {
        indices->push_back(parsePrimary());
        height = std::max(height, height_);
        expect(TokenType::RightBracket);
    }
    return built(make(ArrayAccessNode{std::move(variable), std::move(indices)}), 1 + height);
}

NodePtr Parser::parseInlineIf() {
    IfNode node;
    node.condition = parseAssign();
    std::size_t height = height_;
    expect(TokenType::Then);
    node.then_value = parseAssign();
    height = std::max(height, height_);
    node.elseifs = std::make_shared<std::vector<std::shared_ptr<ElseIfNode>>>();
    while (match(TokenType::ElseIf)) {
        auto elseif = std::make_shared<ElseIfNode>();
        elseif->condition = parseAssign();
        std::size_t elseif_height = height_;
        expect(TokenType::Then);
        elseif->value = parseAssign();
        elseif_height = std::max(elseif_height, height_);
        height = std::max(height, 1 + elseif_height);
        node.elseifs->push_back(std::move(elseif));
    }
    if (!match(TokenType::Else)) {
        unexpected_primary();
    }
    node.else_value = parseAssign();
    height = std::max(height, height_);
    return built(make(std::move(node)), 1 + height);
}

bool Parser::match(TokenType type) {
    if (!isNext(type)) {
        return false;
    }
    ++current;
    return true;
}

bool Parser::isNext(TokenType type) const {
    return current < tokens.size() && tokens[current].type == type;
}

lexer::Token Parser::previous() const {
    return tokens.at(current - 1);
}

lexer::Token Parser::expect(TokenType type) {
    if (!isNext(type)) {
        throw SyntaxError("Unexpected token");
    }
    return tokens[current++];
}

}  // namespace prism::ast
