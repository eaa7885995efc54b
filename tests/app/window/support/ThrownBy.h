#pragma once

// The message of the std::runtime_error a call throws, or "(nothing thrown)", so tables of cases can compare
// messages byte for byte.

#include <functional>
#include <stdexcept>
#include <string>

namespace session_test {

inline std::string ThrownBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

}  // namespace session_test
