// Loops over ranges and array views, and the reads of array accesses.

#include <cstdint>
#include <type_traits>
#include <vector>

#include "prism/Errors.h"
#include "prism/Processor.h"

namespace prism {
namespace {

template <typename T>
Value element_value(T value) {
    if constexpr (std::is_same_v<T, bool>) {
        return Value(value ? 1 : 0);
    } else {
        return Value(value);
    }
}

void check_passes(std::uint64_t passes) {
    if (passes > Processor::kMaxLoopPasses) {
        throw SyntaxError("Range too large");
    }
}

}  // namespace

void Processor::count_pass() {
    // Nested loops multiply their passes; the whole rendering has a budget too.
    if (++passes_ > kMaxRenderPasses) {
        throw SyntaxError("Range too large");
    }
}

void Processor::render_loop(const ForNode& for_node) {
    const ForContext context = std::get<ForContext>(evaluate(for_node.expression));
    if (const auto* range = std::get_if<GeneratedRange>(&context.iterable)) {
        // Sign-extended bounds compared unsigned: a bound of a negative int is enormous.
        check_passes(range->start < range->end ? range->end - range->start : 0);
        for (std::uint64_t counter = range->start; counter < range->end; ++counter) {
            count_pass();
            variables[context.name] = static_cast<int>(static_cast<std::uint32_t>(counter));
            evaluate_node(for_node.children);
        }
        variables.erase(context.name);
    } else if (std::holds_alternative<MTDArray<bool>>(context.iterable)) {
        array_iterate<bool>(for_node, context);
    } else if (std::holds_alternative<MTDArray<int>>(context.iterable)) {
        array_iterate<int>(for_node, context);
    } else {
        array_iterate<float>(for_node, context);
    }
}

template <typename T>
void Processor::array_iterate(const ForNode& for_node, const ForContext& context) {
    const MTDArray<T> view = std::get<MTDArray<T>>(context.iterable);
    // The first extent's count of elements from the start of the storage: the rows of a matrix view are
    // not bound, its first elements are. A view of a single element has no extent and no pass.
    const std::uint64_t count = view.shape.empty() ? 0 : view.shape[0];
    check_passes(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        count_pass();
        variables[context.name] = element_value<T>(view.data[i]);
        evaluate_node(for_node.children);
    }
    variables.erase(context.name);
}

template void Processor::array_iterate<bool>(const ForNode&, const ForContext&);
template void Processor::array_iterate<int>(const ForNode&, const ForContext&);
template void Processor::array_iterate<float>(const ForNode&, const ForContext&);

template <typename T>
Value read_array(Processor& processor, const ast::ArrayAccessNode& node) {
    std::vector<int> indices;
    for (const ast::NodePtr& index : *node.indices) {
        indices.push_back(std::get<int>(processor.evaluate(index)));
    }
    const MTDArray<T> view = std::get<MTDArray<T>>(processor.variables.at(node.variable->name));
    const std::size_t n = indices.size();
    if (n == view.shape.size()) {
        switch (n) {
            case 1:
                if (indices[0] < 0 || static_cast<std::uint64_t>(indices[0]) >= view.shape[0]) {
                    throw RuntimeError("Index out of bounds");
                }
                return element_value<T>(view.data[indices[0]]);
            case 2:
                return element_value<T>(*view.at(indices[0], indices[1]));
            case 3:
                return element_value<T>(*view.at(indices[0], indices[1], indices[2]));
            case 4:
                return element_value<T>(*view.at(indices[0], indices[1], indices[2], indices[3]));
            default:
                throw SyntaxError("We dont support array indexes bigger than 4");
        }
    }
    switch (n) {
        case 1:
            return view.get(indices[0]);
        case 2:
            return view.get(indices[0], indices[1]);
        case 3:
            return view.get(indices[0], indices[1], indices[2]);
        default:
            throw SyntaxError("We dont support array indexes bigger than 3");
    }
}

template Value read_array<bool>(Processor&, const ast::ArrayAccessNode&);
template Value read_array<int>(Processor&, const ast::ArrayAccessNode&);
template Value read_array<float>(Processor&, const ast::ArrayAccessNode&);

}  // namespace prism
