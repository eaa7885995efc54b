#include "prism/Parser.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <variant>

#include "prism/Errors.h"
#include "prism/Lexer.h"
#include "tests/prism/support/ExpressionFuzzDriver.h"
#include "tests/prism/support/ExpressionRows.h"

namespace {

using namespace prism::ast;

// The whole tree as an s-expression: the printer leaves most kinds out, so the precedence rows need their
// own view of the shape.
std::string render(const NodePtr& node);

std::string render_list(const std::string& head, const NodeList& nodes) {
    std::string text = "(" + head;
    for (const NodePtr& node : *nodes) {
        text += " " + render(node);
    }
    return text + ")";
}

std::string render_pair(const char* op, const NodePtr& left, const NodePtr& right) {
    return std::string("(") + op + " " + render(left) + " " + render(right) + ")";
}

std::string render(const NodePtr& node) {
    return std::visit(
        [](const auto& kind) -> std::string {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, VariableNode>) {
                return kind.name;
            } else if constexpr (std::is_same_v<Kind, IntegerNode>) {
                return std::to_string(kind.value);
            } else if constexpr (std::is_same_v<Kind, FloatNode>) {
                std::ostringstream text;
                text << kind.value << 'f';
                return text.str();
            } else if constexpr (std::is_same_v<Kind, ArrayAccessNode>) {
                return render_list("index " + kind.variable->name, kind.indices);
            } else if constexpr (std::is_same_v<Kind, FunctionCallNode>) {
                return render_list("call " + kind.function->name, kind.arguments);
            } else if constexpr (std::is_same_v<Kind, AssignNode>) {
                return "(= " + kind.name + " " + render(kind.value) + ")";
            } else if constexpr (std::is_same_v<Kind, IfNode>) {
                std::string text = "(if " + render(kind.condition) + " " + render(kind.then_value);
                for (const auto& elseif : *kind.elseifs) {
                    text += " (elseif " + render(elseif->condition) + " " + render(elseif->value) + ")";
                }
                return text + " " + render(kind.else_value) + ")";
            } else if constexpr (std::is_same_v<Kind, NotNode>) {
                return "(! " + render(kind.operand) + ")";
            } else if constexpr (std::is_same_v<Kind, QuoteNode>) {
                return "\"" + kind.text + "\"";
            } else if constexpr (std::is_same_v<Kind, ElseIfNode>) {
                return "(stray elseif)";
            } else {
                const char* op = std::is_same_v<Kind, OrNode>      ? "||"
                                 : std::is_same_v<Kind, AndNode>   ? "&&"
                                 : std::is_same_v<Kind, EqualNode> ? "=="
                                 : std::is_same_v<Kind, AddNode>   ? "+"
                                 : std::is_same_v<Kind, SubNode>   ? "-"
                                 : std::is_same_v<Kind, DivNode>   ? "/"
                                 : std::is_same_v<Kind, MulNode>   ? "*"
                                 : std::is_same_v<Kind, InNode>    ? "in"
                                                                   : "..";
                return render_pair(op, kind.left, kind.right);
            }
        },
        node->value);
}

std::string printed(const NodePtr& node, int indent) {
    std::ostringstream captured;
    std::streambuf* const previous = std::cout.rdbuf(captured.rdbuf());
    print_ast_node(node, indent);
    std::cout.rdbuf(previous);
    return captured.str();
}

NodePtr parse(const std::string& source) {
    prism::lexer::Lexer lexer(source);
    Parser parser(lexer.tokenize());
    return parser.parse();
}

std::string shown(const std::string& source) {
    return source.size() > 60 ? source.substr(0, 60) + "..." : source;
}

TEST(PrismParser, BuildsAndPrintsEveryRowOfTheTable) {
    for (const auto& row : prism_rows::parser_rows()) {
        SCOPED_TRACE("source: \"" + shown(row.source) + "\"");
        const NodePtr tree = parse(row.source);
        ASSERT_TRUE(tree);
        EXPECT_EQ(render(tree), row.tree);
        EXPECT_EQ(printed(tree, 0), row.printed);
    }
}

TEST(PrismParser, FailsWithTheExceptionTypeOfEachRule) {
    using prism_fuzz::Outcome;
    using prism_rows::Failure;
    for (const auto& row : prism_rows::parser_failure_rows()) {
        SCOPED_TRACE("source: \"" + shown(row.source) + "\"");
        const prism_fuzz::ExpressionResult result = prism_fuzz::run_expression(row.source);
        const Outcome expected = row.failure == Failure::SyntaxError        ? Outcome::SyntaxError
                                 : row.failure == Failure::StdRuntimeError  ? Outcome::StdRuntimeError
                                 : row.failure == Failure::BadVariantAccess ? Outcome::BadVariantAccess
                                                                            : Outcome::OutOfRange;
        EXPECT_EQ(result.outcome, expected);
        EXPECT_FALSE(result.tree);
        if (!row.message.empty()) {
            EXPECT_EQ(result.message, row.message);
        }
    }
}

TEST(PrismParser, NodeKindsKeepTheirIndexOrder) {
    const std::pair<const char*, std::size_t> rows[] = {
        {"a", 0},       {"1", 1},      {"1.5", 2},
        {"m[1]", 3},    {"f()", 4},    {"x = 1", 5},
        {"a || b", 6},  {"a && b", 7}, {"if a then 1 else 2", 8},
        {"a == b", 10}, {"a + b", 11}, {"a - b", 12},
        {"a / b", 13},  {"a * b", 14}, {"a in b", 15},
        {"a..b", 16},   {"!a", 17},    {"\"s\"", 18},
    };
    for (const auto& [source, index] : rows) {
        SCOPED_TRACE(source);
        EXPECT_EQ(parse(source)->value.index(), index);
    }
    const NodePtr chain = parse("if a then 1 elseif b then 2 else 3");
    const auto& elseifs = *std::get<IfNode>(chain->value).elseifs;
    ASSERT_EQ(elseifs.size(), 1u);
    EXPECT_EQ(ASTNode{*elseifs[0]}.value.index(), 9u);
}

TEST(PrismParser, PrintsChildrenOneSpaceDeeperThanTheirParent) {
    EXPECT_EQ(printed(parse("!(a || m[2])"), 2),
              "  NOT\n   OR\n    Variable: a\n    Array Access: m\n     Integer: 2\n");
    EXPECT_EQ(printed(nullptr, 0), "");
}

TEST(PrismParser, TokenHelpersMatchAndExpectOnlyTheNextToken) {
    using prism::lexer::TokenType;
    Parser parser(prism::lexer::Lexer("a , b").tokenize());
    EXPECT_FALSE(parser.match(TokenType::Comma));
    EXPECT_EQ(parser.current, 0u);
    EXPECT_TRUE(parser.isNext(TokenType::Identifier));
    EXPECT_EQ(parser.current, 0u);
    EXPECT_TRUE(parser.match(TokenType::Identifier));
    EXPECT_EQ(parser.previous().value, "a");
    EXPECT_THROW(parser.expect(TokenType::Identifier), prism::SyntaxError);
    EXPECT_EQ(parser.current, 1u);
    EXPECT_EQ(parser.expect(TokenType::Comma).value, ",");
    EXPECT_EQ(parser.expect(TokenType::Identifier).value, "b");
    EXPECT_TRUE(parser.match(TokenType::EndOfInput));
    // Past the last token nothing is next, and a primary has nothing to read.
    EXPECT_FALSE(parser.isNext(TokenType::EndOfInput));
    EXPECT_THROW(parser.expect(TokenType::EndOfInput), prism::SyntaxError);
    try {
        parser.parsePrimary();
        ADD_FAILURE() << "parsed a primary past the end";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(typeid(error), typeid(std::runtime_error));
        EXPECT_STREQ(error.what(), "Unexpected token");
    }

    Parser empty({});
    EXPECT_THROW(empty.parse(), std::runtime_error);
    EXPECT_THROW(empty.previous(), std::out_of_range);
}

TEST(PrismParser, EveryTableRowIsATreeOrANamedFailureThroughTheFuzzDriver) {
    for (const std::string& source : prism_rows::all_sources()) {
        SCOPED_TRACE("source: \"" + shown(source) + "\"");
        EXPECT_EQ(
            prism_fuzz::RunExpressionFuzzInput(reinterpret_cast<const std::uint8_t*>(source.data()), source.size()),
            "");
        // Every prefix too: the cut-off texts reach the failures the rows themselves do not.
        for (std::size_t length = 0; length < source.size() && length < 80; ++length) {
            EXPECT_EQ(prism_fuzz::RunExpressionFuzzInput(reinterpret_cast<const std::uint8_t*>(source.data()), length),
                      "");
        }
    }
}

}  // namespace
