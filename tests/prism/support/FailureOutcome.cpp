#include "tests/prism/support/FailureOutcome.h"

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

}  // namespace prism_fuzz
