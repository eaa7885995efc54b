#pragma once

// File-system helpers of the folder archives.

#include <string>
#include <vector>

class Directory {
public:
    // Full paths of every non-directory entry below dir, recursively, in listing order. Entries that
    // alias a directory are neither listed nor descended; a missing dir gives an empty list.
    static std::vector<std::string> ListFiles(const std::string& dir);
    // Creates the directory and its missing parents; a failure is logged, not raised.
    static void CreateDirectory(const std::string& path);
};
