#pragma once

// Call recording shared by the renderer-host fakes: each call is kept as text "Slot(arg,arg)", so a
// test states an expected sequence in one readable list; and failures are scripted per slot.

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace wexor::test {

namespace detail {

template <typename T>
void AppendArgument(std::ostringstream& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        out << (value ? "true" : "false");
    } else if constexpr (std::is_enum_v<T>) {
        out << static_cast<std::int64_t>(value);
    } else if constexpr (std::is_same_v<T, unsigned char> || std::is_same_v<T, signed char>) {
        out << static_cast<int>(value);
    } else if constexpr (std::is_pointer_v<T>) {
        if (value == nullptr) {
            out << "null";
        } else {
            out << static_cast<const void*>(value);
        }
    } else {
        out << value;
    }
}

}  // namespace detail

// "Slot(a,b,c)" with booleans as true/false, enumerations and bytes as numbers, pointers as addresses.
template <typename... Args>
std::string CallText(std::string_view slot, const Args&... args) {
    std::ostringstream out;
    out << slot << '(';
    bool first = true;
    ((out << (first ? "" : ","), detail::AppendArgument(out, args), first = false), ...);
    out << ')';
    return out.str();
}

// Failures queued per slot name. FailNext fails the slot's next call; FailCall fails its n-th call from
// now on (1 the next), so a test can let earlier calls of the same slot pass.
class ScriptedFailures {
public:
    void FailNext(std::string slot, std::string message) { FailCall(std::move(slot), 1, std::move(message)); }
    void FailCall(std::string slot, int call, std::string message) {
        pending_.push_back({std::move(slot), call, std::move(message)});
    }

    std::optional<std::string> Take(std::string_view slot) {
        for (auto& failure : pending_) {
            if (failure.slot == slot) {
                --failure.callsLeft;
            }
        }
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->slot == slot && it->callsLeft <= 0) {
                std::string message = std::move(it->message);
                pending_.erase(it);
                return message;
            }
        }
        return std::nullopt;
    }

private:
    struct Failure {
        std::string slot;
        int callsLeft = 0;  // calls of the slot still to come up to and including the failing one
        std::string message;
    };
    std::vector<Failure> pending_;
};

}  // namespace wexor::test
