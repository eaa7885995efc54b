// The environment of Vulkan renderer tests: lavapipe, the validation guard and stderr capture.

#include "tests/frelk/vulkan/support/LavapipeEnvironment.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/vulkan/LoadedLibraries.h"

namespace wexor::test::vulkan {
namespace {

// The validation layer's settings and log live in one folder per process: the layer reads its
// settings file once.
const std::string& ProcessValidationFolder() {
    static vuri_test::TempDir folder;
    // Runs once, on the first call. The stream closes as the lambda returns, so the settings are
    // on disk before a caller can point the layer at them. `folder` is static too and keeps the
    // files until the process exits.
    static const std::string path = [] {
        std::ofstream settings(folder.Path() / "vk_layer_settings.txt");
        settings << "khronos_validation.report_flags = error,warn\n"
                 << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
                 << "khronos_validation.log_filename = " << (folder.Path() / "validation.log").string() << "\n";
        return folder.Path().string();
    }();
    return path;
}

// Opening at the end makes tellg the size. A log that does not exist yet counts as 0, so a first
// guard reads it from the start.
long FileSize(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return file ? static_cast<long>(file.tellg()) : 0;
}

}  // namespace

// cacheDirectory_ is taken from cache_, which is declared first. environment_ is declared last, so
// it is destroyed before the folder it points to.
LavapipeEnvironment::LavapipeEnvironment(std::optional<std::string> shaderPreparation)
    : cacheDirectory_(cache_.Path().string()) {
    environment_.Set("VK_ICD_FILENAMES", WEXOR_LAVAPIPE_ICD_PATH);
    // Mesa's disk cache in the build tree's folder that the lavapipe entries share, not the user's.
    environment_.Set("MESA_SHADER_CACHE_DIR", WEXOR_LAVAPIPE_SHADER_CACHE_PATH);
    environment_.Set("LP_NUM_THREADS", "2");
    environment_.Set("SDL_VIDEODRIVER", "x11");
    environment_.Set("KESTROWE_RENDERER_CACHE_DIR", cacheDirectory_);
    environment_.Set("KESTROWE_SHADER_PREPARATION", std::move(shaderPreparation));
}

// Must be made before the Vulkan instance it is to watch. If the log already holds 1200 bytes from
// earlier tests, offset_ starts at 1200 and those lines are not seen.
ValidationGuard::ValidationGuard()
    : logPath_(ProcessValidationFolder() + "/validation.log"),
      offset_(FileSize(logPath_)),
      librariesBefore_(LoadedLibraries()) {
    environment_.Set("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation");
    environment_.Set("VK_LAYER_SETTINGS_PATH", ProcessValidationFolder());
}

ValidationGuard::~ValidationGuard() {
    // Lines logged after this point are missed, so the renderer should be torn down before the
    // guard. environment_ is destroyed only after this body.
    Check();
    PinLibrariesLoadedSince(librariesBefore_);
}

std::vector<std::string> ValidationGuard::Check() {
    std::vector<std::string> lines = Take();
    for (const std::string& line : lines) {
        ADD_FAILURE() << "validation: " << line;
    }
    return lines;
}

std::vector<std::string> ValidationGuard::Take() {
    std::vector<std::string> lines;
    std::ifstream log(logPath_);
    if (!log) {
        return lines;
    }
    log.seekg(offset_);
    std::string line;
    while (std::getline(log, line)) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    // Measured afresh because tellg on `log` returns -1 once getline has failed at the end. Moving
    // the offset on is what keeps a line from being reported twice.
    offset_ = FileSize(logPath_);
    return lines;
}

StderrCapture::StderrCapture() : file_(std::tmpfile()) {
    // Text still buffered belongs to the old stderr and has to leave before descriptor 2 is
    // redirected.
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(fileno(file_), 2);
}

StderrCapture::~StderrCapture() {
    Finish();
    std::fclose(file_);
}

// saved_ doubles as the state: from 0 up capture is running, -1 means it has ended and text_ holds
// the result. Later calls, the destructor's included, therefore just return the same text.
std::string StderrCapture::Finish() {
    if (saved_ >= 0) {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
        // Descriptor 2 shared this file's position, which the captured writes left at the end.
        std::rewind(file_);
        std::ostringstream text;
        char buffer[4096];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, file_)) > 0) {
            text.write(buffer, static_cast<std::streamsize>(read));
        }
        text_ = text.str();
    }
    return text_;
}

std::vector<std::string> StderrCapture::Lines(const std::string& topic) {
    // Ends the capture as well, so stderr written after the first call to Lines is not included.
    std::istringstream text(Finish());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(text, line)) {
        if (line.rfind(topic, 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

}  // namespace wexor::test::vulkan
