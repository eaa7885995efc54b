#pragma once

// A fresh folder under the system's temporary directory for one test, removed with everything in it when
// the test is done. Names carry the run's random seed and a serial, so parallel entries never share one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace WexorPicaTest {

class PicaTempFolder {
public:
    explicit PicaTempFolder(const std::string& prefix) {
        static int serial = 0;
        path_ = std::filesystem::temp_directory_path() /
                (prefix + "_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "_" + std::to_string(++serial));
        std::filesystem::create_directories(path_);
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
