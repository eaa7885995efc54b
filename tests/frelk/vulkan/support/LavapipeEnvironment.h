#pragma once
// What every test of the Vulkan renderer runs in:
//   - LavapipeEnvironment: Mesa's lavapipe as the only driver (VK_ICD_FILENAMES), two rasteriser
//     threads, SDL on X11, a fresh absolute renderer cache folder and synchronous shader preparation
//     unless the test names another mode; the previous values come back at the end.
//   - ValidationGuard: the Khronos validation layer forced into every instance the renderer creates
//     (VK_INSTANCE_LAYERS), with warnings and errors logged to a file (VK_LAYER_SETTINGS_PATH); any line
//     logged while the guard lives fails the test. The renderer's own messenger stays off. The layer
//     reads its settings once per process, so the log file is the process's and each guard checks only
//     what was logged after it was made.
//   - StderrCapture: everything written to file descriptor 2 while it lives, for the trace lines.
// Vulkan's headers stay out of this header.
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ScopedEnvironment.h"
#include "tests/vuri/support/TempDir.h"

namespace wexor::test::vulkan {

using wexor::test::ScopedEnvironment;

class LavapipeEnvironment {
public:
    explicit LavapipeEnvironment(std::optional<std::string> shaderPreparation = "sync");
    const std::string& CacheDirectory() const { return cacheDirectory_; }
    ScopedEnvironment& Environment() { return environment_; }

private:
    vuri_test::TempDir cache_;
    std::string cacheDirectory_;
    ScopedEnvironment environment_;
};

class ValidationGuard {
public:
    ValidationGuard();
    ~ValidationGuard();
    ValidationGuard(const ValidationGuard&) = delete;
    ValidationGuard& operator=(const ValidationGuard&) = delete;
    // The lines logged since the guard was made (or last taken); each one fails the test.
    std::vector<std::string> Check();
    // The same lines without failing the test, for tests that provoke a message.
    std::vector<std::string> Take();

private:
    std::string logPath_;
    long offset_ = 0;
    ScopedEnvironment environment_;
    std::set<std::string> librariesBefore_;
};

class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    // Stops capturing (once) and returns what was written.
    std::string Finish();
    // The captured lines that start with the topic.
    std::vector<std::string> Lines(const std::string& topic);

private:
    std::FILE* file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

}  // namespace wexor::test::vulkan
