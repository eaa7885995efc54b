#include "tests/prism/support/IncludeFiles.h"

#include <utility>

namespace prism_test {
namespace {

struct Files {
    std::map<std::string, std::string> by_path;
    std::optional<std::string> fallback;
};

Files& files() {
    static Files instance;
    return instance;
}

}  // namespace

std::optional<std::string> load_include(const std::string& path) {
    const auto found = files().by_path.find(path);
    if (found != files().by_path.end()) {
        return found->second;
    }
    return files().fallback;
}

ScopedIncludeFiles::ScopedIncludeFiles(std::map<std::string, std::string> by_path,
                                       std::optional<std::string> fallback) {
    files() = Files{std::move(by_path), std::move(fallback)};
}

ScopedIncludeFiles::~ScopedIncludeFiles() {
    files() = Files{};
}

}  // namespace prism_test
