#pragma once

// A fresh folder under the system's temporary directory for one test, removed with everything in it when
// the test is done. The system picks the name: parallel entries of one binary see the same object addresses
// (fixed load address, the sanitizer's deterministic heap), so no name made from them is unique.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace WexorPicaTest {

class PicaTempFolder {
public:
    explicit PicaTempFolder(const std::string& prefix) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder from " + pattern);
        }
        path_ = pattern;
    }
    ~PicaTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PicaTempFolder(const PicaTempFolder&) = delete;
    PicaTempFolder& operator=(const PicaTempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path File(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace WexorPicaTest
