// The template file's header and the block parser of its body.

#include <cstring>
#include <stdexcept>
#include <utility>

#include "prism/Errors.h"
#include "prism/Lexer.h"
#include "prism/Parser.h"
#include "prism/Processor.h"
#include "prism/TextFunctions.h"

namespace prism {
namespace {

ast::NodePtr parse_expression(std::string text) {
    lexer::Lexer lexer{std::move(text)};
    ast::Parser parser(lexer.tokenize());
    return parser.parse();
}

bool is_whitespace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Moves past the group at the cursor, counting `open` and `close` only: to the close that balances the
// opening one, or past the single character when the cursor is not at `open`. False at the end of the text;
// `unterminated` when the text ends inside the group.
bool skip_group(TextCursor& cursor, TextCursor end, char open, char close, const char* unterminated) {
    int depth = 0;
    while (cursor != end) {
        const char c = *cursor++;
        depth += c == open ? 1 : c == close ? -1 : 0;
        if (depth <= 0) {
            return true;
        }
    }
    if (depth > 0) {
        throw SyntaxError(unterminated);
    }
    return false;
}

template <typename Kind>
bool holds(const NodePtr& node) {
    return node && std::holds_alternative<Kind>(node->value);
}

// The IfNode heading the chain that `node` (an IfNode or ElseIfNode) belongs to, or empty.
NodePtr chain_head(const NodePtr& node) {
    if (holds<IfNode>(node)) {
        return node;
    }
    if (holds<ElseIfNode>(node)) {
        return std::get<ElseIfNode>(node->value).if_node.lock();
    }
    return nullptr;
}

// The state of one parse: the text being read (includes are inserted into it), the block being filled and
// where the text not yet stored in a TextNode begins.
class BlockParser {
public:
    BlockParser(Processor& processor, std::string text) : processor_(processor), text_(std::move(text)) {
        root_ = std::make_shared<Node>(Node{RootNode{std::make_shared<std::vector<NodePtr>>()}, {}});
        current_ = root_;
        list_ = get_children(*root_);
    }

    NodePtr run() {
        while (position_ < text_.size()) {
            step();
        }
        append_text(text_.size());
        if (current_ != root_) {
            throw SyntaxError("Unterminated block");
        }
        return root_;
    }

private:
    void step() {
        const char c = text_[position_];
        if (one_line_ && is_whitespace(c) && !content_) {
            if (c == '\n') {
                one_line_ = false;  // a block that needs "@end"; the line feed is ordinary text
            } else {
                ++position_;
            }
            return;
        }
        if (one_line_ && c == '\n') {
            // The line end closes the one-line block; the feed is stored with the block's text and starts
            // the pending text again.
            append_text(position_ + 1);
            close_block();
            pending_ = position_;
            one_line_ = false;
            ++position_;
            return;
        }
        if (one_line_) {
            content_ = true;
        }
        if (c != '@') {
            ++position_;
            return;
        }
        append_text(position_);
        directive();
    }

    void directive() {
        TextCursor cursor = text_.cbegin() + static_cast<std::ptrdiff_t>(position_ + 1);
        const TextCursor end = text_.cend();
        if (cursor != end && *cursor == '{') {
            ast::NodePtr expression = parse_accolade(cursor, end);
            list_->push_back(std::make_shared<Node>(Node{VariableNode{std::move(expression)}, current_}));
            skip_one_after(cursor);
            return;
        }
        const std::string name = get_keyword(cursor, end);
        move_to(cursor);
        if (name == "if" || name == "for") {
            ast::NodePtr expression = parse_parenthesis(cursor, end);
            NodePtr block = name == "if" ? make_block(IfNode{std::move(expression), new_list(), nullptr, {}})
                                         : make_block(ForNode{std::move(expression), new_list()});
            list_->push_back(block);
            open_block(block, cursor);
        } else if (name == "elseif" || name == "else") {
            else_branch(name == "elseif", cursor);
        } else if (name == "end") {
            if (current_ == root_) {
                throw SyntaxError("Unmatched end at " + text_.substr(position_));
            }
            close_block();
            skip_one_after(cursor);
        } else if (name == "include") {
            include(cursor);
        } else {
            skip_one_after(cursor);  // an unknown name, or none: "@" and the name are dropped
        }
    }

    void else_branch(bool is_elseif, TextCursor& cursor) {
        NodePtr head = chain_head(current_);
        if (!head) {
            // The chain's last branch was a one-line block that its line end closed: it is the entry before
            // the text just stored. Fewer than two entries is the list's own range error.
            const NodePtr& previous = list_->at(list_->size() - 2);
            head = content_ ? chain_head(previous) : nullptr;
            if (!head) {
                throw SyntaxError("Else without if");
            }
        }
        enter(head->parent.lock());
        IfNode& chain = std::get<IfNode>(head->value);
        NodePtr branch;
        if (is_elseif) {
            ast::NodePtr condition = parse_parenthesis(cursor, text_.cend());
            branch = make_block(ElseIfNode{std::move(condition), new_list(), head});
            chain.elseif_nodes.push_back(branch);
        } else {
            branch = make_block(ElseNode{new_list()});
            chain.else_node = branch;
        }
        list_->push_back(branch);
        open_block(branch, cursor);
    }

    void include(TextCursor& cursor) {
        if (processor_.include_loader == nullptr) {
            throw RuntimeError("Include loader not set");
        }
        const ast::NodePtr expression = parse_parenthesis(cursor, text_.cend());
        const std::string path = std::get<std::string>(processor_.evaluate(expression));
        const std::optional<std::string> loaded = processor_.include_loader(path);
        if (!loaded) {
            throw SyntaxError("Failed to load include from" + path);
        }
        const std::string body = Processor::parse_header(*loaded);
        // Includes have no natural end (a file may include itself), so a parse stops expanding them at a
        // count and a size no real template set reaches.
        if (++includes_ > Processor::kMaxIncludes || text_.size() + body.size() > Processor::kMaxBodySize) {
            throw SyntaxError("Too many includes from" + path);
        }
        move_to(cursor);
        text_.insert(position_, body);  // examined next, like the text around it
    }

    template <typename Kind>
    NodePtr make_block(Kind kind) {
        return std::make_shared<Node>(Node{std::move(kind), current_});
    }

    static NodeList new_list() { return std::make_shared<std::vector<NodePtr>>(); }

    // The block's argument has been read up to `cursor`; the character there is examined next.
    void open_block(const NodePtr& block, const TextCursor& cursor) {
        // Rendering, releasing and destroying the tree recurse once per level.
        std::size_t depth = 0;
        for (NodePtr above = current_; above != root_; above = above->parent.lock()) {
            ++depth;
        }
        if (depth >= Processor::kMaxBlockNesting) {
            throw SyntaxError("Blocks nested too deeply");
        }
        enter(block);
        move_to(cursor);
        one_line_ = true;
        content_ = false;
    }

    void close_block() {
        NodePtr parent = current_->parent.lock();
        if (!parent) {
            // Only a one-line block closed early by "@end" leaves its flag set for a line feed to find the
            // root as the current block; that "@end" closed one block too many.
            throw SyntaxError("Unmatched end at " + text_.substr(position_));
        }
        enter(std::move(parent));
    }

    void enter(NodePtr block) {
        current_ = std::move(block);
        list_ = get_children(*current_);
    }

    void append_text(std::size_t until) {
        list_->push_back(std::make_shared<Node>(Node{TextNode{text_.substr(pending_, until - pending_)}, current_}));
    }

    // The pending text starts at `cursor`, and the character there is passed over unexamined.
    void skip_one_after(const TextCursor& cursor) {
        move_to(cursor);
        if (position_ < text_.size()) {
            ++position_;
        }
    }

    void move_to(const TextCursor& cursor) {
        position_ = static_cast<std::size_t>(cursor - text_.cbegin());
        pending_ = position_;
    }

    Processor& processor_;
    std::string text_;
    NodePtr root_;
    NodePtr current_;
    NodeList list_;
    std::size_t position_ = 0;
    std::size_t pending_ = 0;
    std::size_t includes_ = 0;
    bool one_line_ = false;
    bool content_ = false;
};

}  // namespace

std::string Processor::parse_header(const std::string& text) {
    std::vector<std::string> lines = gv::new_line_split(text);
    if (lines.empty()) {
        throw RuntimeError("No data to process");
    }
    static constexpr const char* kMagic = "@prism";
    if (lines[0].compare(0, std::strlen(kMagic), kMagic) != 0) {
        throw SyntaxError("Invalid prism file");
    }
    const std::vector<std::string> groups = gv::parenthesis(lines[0].substr(std::strlen(kMagic)));
    const auto items = groups.empty() ? decltype(gv::il_args("")){} : gv::il_args(groups[0]);
    if (items.find("type") == items.end()) {
        throw SyntaxError("Type not specified");
    }
    std::size_t first = 1;
    if (lines.size() > 1 && lines[1].empty()) {
        first = 2;
    }
    std::string body;
    for (std::size_t i = first; i < lines.size(); ++i) {
        body += lines[i];
        body += '\n';
    }
    return body;
}

NodePtr Processor::parse(const std::string& text) {
    return BlockParser(*this, text).run();
}

std::string get_parenthesis(TextCursor& cursor, TextCursor end) {
    const TextCursor start = cursor;
    return skip_group(cursor, end, '(', ')', "Unterminated parenthesis") ? std::string(start, cursor) : std::string();
}

ast::NodePtr parse_parenthesis(TextCursor& cursor, TextCursor end) {
    return parse_expression(get_parenthesis(cursor, end));
}

std::string get_accolade(TextCursor& cursor, TextCursor end) {
    const TextCursor start = cursor;
    // Between the outer braces; a group that does not open with "{" has none.
    if (!skip_group(cursor, end, '{', '}', "Unterminated accolade") || cursor - start < 2) {
        return std::string();
    }
    return std::string(start + 1, cursor - 1);
}

ast::NodePtr parse_accolade(TextCursor& cursor, TextCursor end) {
    return parse_expression(get_accolade(cursor, end));
}

std::string get_keyword(TextCursor& cursor, TextCursor end) {
    const TextCursor start = cursor;
    while (cursor != end &&
           ((*cursor >= 'a' && *cursor <= 'z') || (*cursor >= 'A' && *cursor <= 'Z') || *cursor == '_')) {
        ++cursor;
    }
    return std::string(start, cursor);
}

bool is_on_the_same_line(TextCursor& cursor, TextCursor end) {
    while (cursor != end) {
        if (*cursor == ';') {
            return true;
        }
        if (*cursor == '\n') {
            return false;
        }
        ++cursor;
    }
    return false;
}

}  // namespace prism
