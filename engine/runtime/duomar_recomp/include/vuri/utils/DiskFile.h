#pragma once

// Whole-file text reads for callers that treat an unreadable file as empty.

#include <string>
#include <vector>

class DiskFile {
public:
    // The whole file as text, up to its first NUL byte; empty when it cannot be read.
    static std::string ReadAllText(const std::string& path);
    // The text split at every "\n" (a trailing "\r" stays on its line).
    static std::vector<std::string> ReadAllLines(const std::string& path);
};
