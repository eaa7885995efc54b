// Whole-file text reads.

#include "vuri/utils/DiskFile.h"

#include <fstream>
#include <iterator>

#include "vuri/utils/StringHelper.h"

// A file that cannot be opened reads as empty text, just like an empty file.
std::string DiskFile::ReadAllText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (const std::size_t nul = text.find('\0'); nul != std::string::npos) {
        text.resize(nul);
    }
    return text;
}

std::vector<std::string> DiskFile::ReadAllLines(const std::string& path) {
    // A final newline yields a last empty line, and carriage returns stay in the lines.
    return StringHelper::Split(ReadAllText(path), "\n");
}
