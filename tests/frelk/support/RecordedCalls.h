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

// Failures queued per slot name; each is taken by the next call of that slot.
class ScriptedFailures {
public:
    void FailNext(std::string slot, std::string message) { pending_.emplace_back(std::move(slot), std::move(message)); }

    std::optional<std::string> Take(std::string_view slot) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->first == slot) {
                std::string message = std::move(it->second);
                pending_.erase(it);
                return message;
            }
        }
        return std::nullopt;
    }

private:
    std::vector<std::pair<std::string, std::string>> pending_;
};

}  // namespace wexor::test
