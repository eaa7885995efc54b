#pragma once

// The one way an operation of this runtime reports why it failed: a boundary that answers false, null or
// empty also writes one message into an optional error text, which the caller may leave null.

#include <string>
#include <string_view>

namespace WexorNativeGame {

// Writes `message` into `*error` when the caller asked for the text, and returns false, so that a
// failing path reads `return Fail(error, "...");`.
inline bool Fail(std::string* error, std::string_view message) {
    if (error != nullptr) {
        error->assign(message);
    }
    return false;
}

}  // namespace WexorNativeGame
