/*
 * Saves a variable's value before its first change and puts it back in the destructor, so a test
 * can set or clear the same name repeatedly and leave the process as it found it.
 */
#pragma once
// Sets environment variables for its lifetime (nullopt: unset) and restores the earlier values.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace wexor::test {

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const std::string& name, std::optional<std::string> value) {
        // Only the first Set of a name saves: with A=1 at the start, setting 2 and then 3 still
        // restores 1.
        if (saved_.count(name) == 0) {
            const char* previous = std::getenv(name.c_str());
            saved_[name] = previous == nullptr ? std::nullopt : std::optional<std::string>(previous);
        }
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

private:
    // A stored nullopt means the variable was absent, which is kept apart from an empty value.
    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace wexor::test
