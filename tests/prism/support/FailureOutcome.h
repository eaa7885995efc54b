#pragma once

// How a run of the template processor's stages ended: a result (a tree, or rendered text), or one of the
// exception types their contracts name. Both fuzz drivers and the tests' failure tables use it.

#include <exception>
#include <string>

namespace prism_fuzz {

// Tree: the stage answered its result (an expression tree, or the rendered text of a template).
enum class Outcome { Tree, SyntaxError, RuntimeError, StdRuntimeError, BadVariantAccess, OutOfRange, InvalidArgument };

// Sorts a caught exception into the outcome of its type; false for a type no contract names. Types match
// exactly: a subclass of std::runtime_error is not the parser's failure.
bool classify_failure(const std::exception& error, Outcome* outcome);

// The fault text for the exception being handled, of a type no contract names; call it in a catch block.
std::string escaped_exception();

// A fuzz entry's verdict on one input: with a fault text, reports it as "prism <target> fuzz: <fault>" and
// aborts, so libFuzzer keeps the input.
void abort_on_fault(const char* target, const std::string& fault);

}  // namespace prism_fuzz
