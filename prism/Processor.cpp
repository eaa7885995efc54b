// The processor's life cycle: the variable table, the template source, rendering block lists into the
// output and the normalised answer.

#include "prism/Processor.h"

#include <array>
#include <type_traits>

#include "prism/Errors.h"
#include "prism/TextFunctions.h"

namespace prism {

void Processor::populate(const VariableTable& table) {
    static constexpr std::array<std::pair<const char*, const char*>, 6> kReserved{{
        {"@if", "Reserved keyword if"},
        {"@else", "Reserved keyword else"},
        {"@elseif", "Reserved keyword elseif"},
        {"@for", "Reserved keyword for"},
        {"@end", "Reserved keyword end"},
        {"@prism", "Reserved keyword prism"},
    }};
    for (const auto& [name, message] : kReserved) {
        if (table.count(name) != 0) {
            throw SyntaxError(message);
        }
    }
    variables = table;
}

void Processor::load(const std::string& text) {
    source = parse_header(text);
}

std::string Processor::process() {
    NodePtr root = parse(source);
    passes_ = 0;
    try {
        evaluate_node(get_children(*root));
    } catch (...) {
        delete_node(root);
        throw;
    }
    delete_node(root);

    std::string normalised;
    for (const std::string& line : gv::new_line_split(output.str())) {
        std::string trimmed = gv::trim(line);
        if (!trimmed.empty()) {
            normalised += trimmed;
            normalised += '\n';
        }
    }
    return normalised;
}

void Processor::evaluate_node(const NodeList& children) {
    for (const NodePtr& child : *children) {
        std::visit(
            [this](const auto& kind) {
                using Kind = std::decay_t<decltype(kind)>;
                if constexpr (std::is_same_v<Kind, TextNode>) {
                    output << kind.text;
                    check_output();
                } else if constexpr (std::is_same_v<Kind, VariableNode>) {
                    write(evaluate(kind.expression));
                } else if constexpr (std::is_same_v<Kind, IfNode>) {
                    render_chain(kind);
                } else if constexpr (std::is_same_v<Kind, ForNode>) {
                    render_loop(kind);
                }
                // Branches of a chain are reached through their IfNode; the other kinds render nothing.
            },
            child->value);
    }
}

void Processor::render_chain(const IfNode& chain) {
    const auto holds = [this](const ast::NodePtr& condition) {
        const Value value = evaluate(condition);
        const int* integer = std::get_if<int>(&value);
        return integer != nullptr && *integer == 1;
    };
    if (holds(chain.condition)) {
        evaluate_node(chain.children);
        return;
    }
    for (const NodePtr& elseif : chain.elseif_nodes) {
        const ElseIfNode& branch = std::get<ElseIfNode>(elseif->value);
        if (holds(branch.condition)) {
            evaluate_node(branch.children);
            return;
        }
    }
    if (chain.else_node) {
        evaluate_node(std::get<ElseNode>(chain.else_node->value).children);
    }
}

void Processor::write(const Value& value) {
    if (const int* integer = std::get_if<int>(&value)) {
        output << *integer;
    } else if (const float* number = std::get_if<float>(&value)) {
        output << *number;  // the stream's general notation, six significant digits
    } else if (const std::string* text = std::get_if<std::string>(&value)) {
        output << *text;
    } else if (!std::holds_alternative<Void>(value)) {
        throw SyntaxError("Unsupported type");
    }
    check_output();
}

void Processor::check_output() {
    if (static_cast<std::size_t>(output.tellp()) > kMaxOutputSize) {
        throw SyntaxError("Output too large");
    }
}

}  // namespace prism
