#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "prism/Errors.h"
#include "prism/Node.h"
#include "prism/Processor.h"
#include "tests/prism/support/IncludeFiles.h"
#include "tests/prism/support/TemplateRows.h"

namespace {

using prism::NodePtr;

struct HeaderRow {
    std::string file;
    std::string body;      // when `error` is empty
    std::string error;     // the message of the failure
    bool runtime = false;  // the failure is a prism::RuntimeError rather than a prism::SyntaxError
};

TEST(BlockParserTest, HeaderChecksTheFirstLineAndAnswersTheBody) {
    const std::vector<HeaderRow> rows = {
        {"@prism(type=x)\n\ny", "y\n", ""},
        {"@prism (type=x)\ny\n", "y\n", ""},
        {"@prism(type = x)\ny\n", "", "Type not specified"},
        {"@prism\ny\n", "", "Type not specified"},
        {"# @prism(type=x)\ny\n", "", "Invalid prism file"},
        {"", "", "No data to process", true},
        {"@prism(type=x)", "", ""},
        {"@prism(type=x)\n\n\nz", "\nz\n", ""},
        {"@prism(other=1, type)\r\nq\r\n", "q\r\n", ""},
        {"@prismatic(type=glsl) (ignored)\nq", "q\n", ""},
    };
    for (const HeaderRow& row : rows) {
        SCOPED_TRACE(row.file);
        if (row.error.empty()) {
            EXPECT_EQ(prism::Processor::parse_header(row.file), row.body);
        } else if (row.runtime) {
            try {
                prism::Processor::parse_header(row.file);
                ADD_FAILURE() << "no failure";
            } catch (const prism::RuntimeError& error) {
                EXPECT_STREQ(error.what(), row.error.c_str());
            }
        } else {
            try {
                prism::Processor::parse_header(row.file);
                ADD_FAILURE() << "no failure";
            } catch (const prism::SyntaxError& error) {
                EXPECT_EQ(error.message, row.error);
            }
        }
    }
}

TEST(BlockParserTest, LoadKeepsTheSourceWhenTheHeaderFails) {
    prism::Processor processor;
    processor.load("@prism(type=x)\nfirst\n");
    EXPECT_THROW(processor.load("no header\n"), prism::SyntaxError);
    EXPECT_EQ(processor.source, "first\n");
}

// What print_node writes for every child of the root, each at depth 0.
std::string printed(const NodePtr& root) {
    std::ostringstream captured;
    std::streambuf* const previous = std::cout.rdbuf(captured.rdbuf());
    for (const NodePtr& child : *prism::get_children(*root)) {
        prism::print_node(child, 0);
    }
    std::cout.rdbuf(previous);
    return captured.str();
}

struct ParseRow {
    std::string body;
    std::string printed;
};

TEST(BlockParserTest, ParseBuildsTheBlockTree) {
    const std::vector<ParseRow> rows = {
        // Text, substitution, text: the character after "}" stays in the following text.
        {"a @{x} b\n", "a \nVariable\n Variable: x\n b\n\n"},
        // A one-line block ends at its line feed, which starts the following text again.
        {"@if(c) yes\nno\n", "\nIf\n Variable: c\n> yes\n\nEnd\n\nno\n\n"},
        {"@if(c)\nyes\n@end\n", "\nIf\n Variable: c\n>\nyes\n\nEnd\n\n\n"},
        // The line feed after "}" is passed over, so the one-line block takes the next line too.
        {"@if(c) x @{y}\nz\n", "\nIf\n Variable: c\n> x \n>Variable\n  Variable: y\n>\nz\n\nEnd\n\n\n"},
        {"@if(a)\nA\n@elseif(b)\nB\n@else\nC\n@end\n",
         "\nIf\n Variable: a\n>\nA\n\nEnd\nElseIf\n Variable: b\n>\nB\n\nEnd\nElse\n>\nC\n\nEnd\n\n\n"},
        {"@for(i in 0..n)\n@{i}\n@end\n",
         "\nFor\n IN\n  Variable: i\n  RANGE\n   Integer: 0\n   Variable: n\n>\n\n>Variable\n  Variable: "
         "i\n>\n\nEnd\n\n\n"},
        {"@if(c)\n@end@{x}\n", "\nIf\n Variable: c\n>\n\nEnd\n@{x}\n\n"},
        {"@foo bar\n", "\n bar\n\n"},
        {"x@@y", "x\n@y\n"},
        // The included body opens a block that the including text closes.
        {"@include(\"opener\")\ninside\n@end\n", "\n\nIf\n Variable: zero\n>\n\ninside\n\nEnd\n\n\n"},
    };
    const prism_test::ScopedIncludeFiles includes(prism_rows::include_files());
    for (const ParseRow& row : rows) {
        prism::Processor processor;
        processor.include_loader = &prism_test::load_include;
        EXPECT_EQ(printed(processor.parse(row.body)), row.printed) << row.body;
    }
}

TEST(BlockParserTest, ChainBranchesAreSiblingsAndListedByTheirIf) {
    prism::Processor processor;
    const NodePtr root = processor.parse("@if(a)\nA\n@elseif(b)\nB\n@elseif(c) C\n@else D\n");
    const std::vector<NodePtr>& children = *prism::get_children(*root);
    ASSERT_EQ(children.size(), 7u);  // text, if, elseif, elseif, text, else, text
    const auto& head = std::get<prism::IfNode>(children[1]->value);
    ASSERT_EQ(head.elseif_nodes.size(), 2u);
    EXPECT_EQ(head.elseif_nodes[0], children[2]);
    EXPECT_EQ(head.elseif_nodes[1], children[3]);
    EXPECT_EQ(head.else_node, children[5]);
    for (int branch : {2, 3}) {
        EXPECT_EQ(std::get<prism::ElseIfNode>(children[branch]->value).if_node.lock(), children[1]);
    }
    for (const NodePtr& child : children) {
        EXPECT_EQ(child->parent.lock(), root);
    }
    EXPECT_EQ(children[1]->value.index(), 3u);
    EXPECT_EQ(children[2]->value.index(), 4u);
    EXPECT_EQ(children[5]->value.index(), 5u);
}

// Parents and chain heads do not own: releasing the root frees every node, and so does dropping it.
TEST(BlockParserTest, ReleasingTheTreeFreesEveryNode) {
    prism::Processor processor;
    for (const bool release : {true, false}) {
        NodePtr root = processor.parse("@if(a)\n@for(i in 0..2) x\n@elseif(b) B\n@else\nC\n@end\n@{a}\n");
        std::vector<std::weak_ptr<prism::Node>> nodes;
        std::vector<NodePtr> pending{root};
        while (!pending.empty()) {
            NodePtr node = pending.back();
            pending.pop_back();
            nodes.push_back(node);
            if (!std::holds_alternative<prism::TextNode>(node->value) &&
                !std::holds_alternative<prism::VariableNode>(node->value)) {
                for (const NodePtr& child : *prism::get_children(*node)) {
                    pending.push_back(child);
                }
            }
        }
        EXPECT_EQ(nodes.size(), 15u);
        if (release) {
            prism::delete_node(root);
            EXPECT_EQ(root, nullptr);
        } else {
            root.reset();
        }
        for (const auto& node : nodes) {
            EXPECT_TRUE(node.expired());
        }
    }
    NodePtr empty;
    prism::delete_node(empty);  // an empty reference is left alone
    EXPECT_EQ(empty, nullptr);
}

TEST(BlockParserTest, GetChildrenRefusesLeafKinds) {
    for (const prism::Node& leaf : {prism::Node{prism::TextNode{"t"}, {}}, prism::Node{prism::VariableNode{}, {}},
                                    prism::Node{prism::EndNode{}, {}}}) {
        try {
            prism::get_children(leaf);
            ADD_FAILURE() << "kind " << leaf.value.index();
        } catch (const prism::SyntaxError& error) {
            EXPECT_EQ(error.message, "Unsupported node type");
        }
    }
}

struct ScanRow {
    std::string text;
    std::string group;    // what the scan answers
    std::size_t after;    // where the cursor is left
    std::string failure;  // the message when the scan fails
};

void expect_scan(const std::vector<ScanRow>& rows, std::string (*scan)(prism::TextCursor&, prism::TextCursor)) {
    for (const ScanRow& row : rows) {
        prism::TextCursor cursor = row.text.cbegin();
        if (!row.failure.empty()) {
            try {
                scan(cursor, row.text.cend());
                ADD_FAILURE() << row.text;
            } catch (const prism::SyntaxError& error) {
                EXPECT_EQ(error.message, row.failure) << row.text;
            }
            continue;
        }
        EXPECT_EQ(scan(cursor, row.text.cend()), row.group) << row.text;
        EXPECT_EQ(static_cast<std::size_t>(cursor - row.text.cbegin()), row.after) << row.text;
    }
}

TEST(BlockParserTest, GroupsCountTheirBracketsOnly) {
    expect_scan(
        {
            {"(a(b)c)d", "(a(b)c)", 7, ""},
            {"(\")\")", "(\")", 3, ""},  // quotes are not recognised
            {" (a)", " ", 1, ""},
            {"", "", 0, ""},
            {"(a(b)", "", 0, "Unterminated parenthesis"},
        },
        &prism::get_parenthesis);
    expect_scan(
        {
            {"{a{b}}c", "a{b}", 6, ""},
            {"{}", "", 2, ""},
            {"{a", "", 0, "Unterminated accolade"},
        },
        &prism::get_accolade);
    expect_scan(
        {
            {"if_x9(", "if_x", 4, ""},
            {"9a", "", 0, ""},
            {"elseif(", "elseif", 6, ""},
            {"", "", 0, ""},
        },
        &prism::get_keyword);
}

TEST(BlockParserTest, IsOnTheSameLineStopsAtTheFirstLineFeedOrSemicolon) {
    const std::vector<std::tuple<std::string, bool, std::size_t>> rows = {
        {"ab;c\n", true, 2},
        {"ab\n;", false, 2},
        {"ab", false, 2},
        {"", false, 0},
    };
    for (const auto& [text, same_line, stop] : rows) {
        prism::TextCursor cursor = text.cbegin();
        EXPECT_EQ(prism::is_on_the_same_line(cursor, text.cend()), same_line) << text;
        EXPECT_EQ(static_cast<std::size_t>(cursor - text.cbegin()), stop) << text;
    }
}

}  // namespace
