#pragma once

// The growing text of a generated shader, one formatted line at a time. Every line ends with one newline;
// a non-empty line starts with four spaces per indent level, an empty line gets no spaces.

#include <fmt/format.h>

#include <string>
#include <string_view>
#include <utility>

namespace Pica::Shader::Generator::GLSL {

struct ShaderWriter {
    int indent_level = 0;
    std::string text;

    template <typename... Args>
    void AddLine(fmt::format_string<Args...> format, Args&&... args) {
        AppendIndented(fmt::format(format, std::forward<Args>(args)...));
        text += '\n';
    }

    // Appends `expression` with indentation but without a newline.
    void AddExpression(std::string_view expression) { AppendIndented(expression); }

private:
    void AppendIndented(std::string_view line) {
        if (!line.empty()) {
            text.append(static_cast<std::size_t>(indent_level > 0 ? indent_level : 0) * 4, ' ');
        }
        text += line;
    }
};

}  // namespace Pica::Shader::Generator::GLSL
