#pragma once
// Metal text checked by clang's C++ front end against our stand-in of the Metal standard library: undeclared
// names and mixed vector widths fail; the rules of Metal's own compiler are not checked.
#include <string>
#include <vector>

namespace wexor::test::combiner {

struct MetalSyntaxResult {
    bool accepted = false;
    std::string log;
};

MetalSyntaxResult CheckMetalSyntax(const std::string& text);

// The "[[attribute(n)]]" declarations in text order: index, type name, member name.
struct DeclaredAttribute {
    int index;
    std::string type;
    std::string name;
};
std::vector<DeclaredAttribute> DeclaredAttributes(const std::string& text);

}  // namespace wexor::test::combiner
