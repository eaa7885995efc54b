#pragma once

// An in-memory include loader for template tests. The processor's loader is a plain function pointer, so the
// files it serves live in a static map; a test fills it through ScopedIncludeFiles, which empties it again
// when the test ends.

#include <map>
#include <optional>
#include <string>

namespace prism_test {

// The text of the file at `path`, else the fallback text when one is set, else nothing.
std::optional<std::string> load_include(const std::string& path);

class ScopedIncludeFiles {
public:
    explicit ScopedIncludeFiles(std::map<std::string, std::string> files,
                                std::optional<std::string> fallback = std::nullopt);
    ~ScopedIncludeFiles();
    ScopedIncludeFiles(const ScopedIncludeFiles&) = delete;
    ScopedIncludeFiles& operator=(const ScopedIncludeFiles&) = delete;
};

}  // namespace prism_test
