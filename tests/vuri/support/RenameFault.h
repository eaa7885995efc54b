#pragma once
// Makes rename() fail for one source path while the object lives, for the faults a real disk cannot
// show to a test running as root (a folder where nothing may be renamed). The test binary exports
// its own rename, which the engine's and the standard library's calls reach before the C library's;
// with no fault armed it forwards every call unchanged.
#include <string>

namespace vuri_test {

class RenameFault {
public:
    // Renames whose source is exactly `from` fail with `error` (an errno value).
    RenameFault(std::string from, int error);
    ~RenameFault();
    RenameFault(const RenameFault&) = delete;
    RenameFault& operator=(const RenameFault&) = delete;

    // How many renames failed because of this fault.
    int Hits() const;
};

}  // namespace vuri_test
