#include "tests/prism/support/FailureOutcome.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <typeinfo>
#include <variant>

#include "prism/Errors.h"

namespace prism_fuzz {

bool classify_failure(const std::exception& error, Outcome* outcome) {
    if (typeid(error) == typeid(prism::SyntaxError)) {
        *outcome = Outcome::SyntaxError;
    } else if (typeid(error) == typeid(prism::RuntimeError)) {
        *outcome = Outcome::RuntimeError;
    } else if (typeid(error) == typeid(std::runtime_error)) {
        *outcome = Outcome::StdRuntimeError;
    } else if (typeid(error) == typeid(std::bad_variant_access)) {
        *outcome = Outcome::BadVariantAccess;
    } else if (typeid(error) == typeid(std::out_of_range)) {
        *outcome = Outcome::OutOfRange;
    } else if (typeid(error) == typeid(std::invalid_argument)) {
        *outcome = Outcome::InvalidArgument;
    } else {
        return false;
    }
    return true;
}

std::string escaped_exception() {
    try {
        throw;
    } catch (const std::exception& exception) {
        return std::string("an unnamed exception escaped: ") + typeid(exception).name() + ": " + exception.what();
    } catch (...) {
        return "an exception of no standard type escaped";
    }
}

void abort_on_fault(const char* target, const std::string& fault) {
    if (!fault.empty()) {
        std::fprintf(stderr, "prism %s fuzz: %s\n", target, fault.c_str());
        std::abort();
    }
}

}  // namespace prism_fuzz
