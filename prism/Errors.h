#pragma once

// The two failures every stage of the template processor throws. A SyntaxError reports a malformed
// template, a name the variable table lacks or a type error; its message is built at run time and may quote
// template text, so it owns it. A RuntimeError reports only fixed conditions ("No data to process",
// "Include loader not set", "Index out of bounds"): it keeps a pointer to that statically stored text and
// never copies or frees it, so throwing one allocates nothing.

#include <exception>
#include <string>
#include <utility>

namespace prism {

class SyntaxError : public std::exception {
public:
    explicit SyntaxError(std::string message) : message(std::move(message)) {}

    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
};

class RuntimeError : public std::exception {
public:
    // `message` must be a text of static storage duration (a string literal).
    explicit RuntimeError(const char* message) noexcept : message(message) {}

    const char* what() const noexcept override { return message; }

    const char* message;
};

}  // namespace prism
