#include "game/savestate/SavestateLibrary.h"

#include <ctime>
#include <system_error>
#include <utility>

namespace WexorNativeGame {

std::filesystem::path DefaultSavestateDirectory(bool, const std::filesystem::path&,
                                                const std::filesystem::path& saveDataDirectory) {
    return saveDataDirectory / "savestates";
}

SavestateLibrary::SavestateLibrary(std::filesystem::path preferencesPath, std::filesystem::path defaultDirectory,
                                   std::filesystem::path quickStatePath)
    : preferencesPath_(std::move(preferencesPath)),
      directory_(std::move(defaultDirectory)),
      quickStatePath_(std::move(quickStatePath)) {}

void SavestateLibrary::Request(SavestateRequest request) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = std::move(request);
}

std::optional<SavestateRequest> SavestateLibrary::TakeRequest() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<SavestateRequest> request = std::move(pending_);
    pending_.reset();
    return request;
}

std::optional<std::filesystem::path> SavestateLibrary::LastState() const {
    if (!quickStatePath_.empty()) {
        return quickStatePath_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return lastState_;
}

void SavestateLibrary::SetLastState(const std::filesystem::path& path) {
    if (!quickStatePath_.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    lastState_ = path;
}

std::filesystem::path SavestateLibrary::NewStatePath(bool withSettings,
                                                     std::chrono::system_clock::time_point now) const {
    if (!quickStatePath_.empty()) {
        return quickStatePath_;
    }
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
    const std::string base = std::string("state-") + stamp + (withSettings ? "-settings" : "");
    std::filesystem::path candidate = directory_ / (base + ".state");
    std::error_code error;
    for (unsigned counter = 2; std::filesystem::exists(candidate, error); ++counter) {
        candidate = directory_ / (base + "-" + std::to_string(counter) + ".state");
    }
    return candidate;
}

void SavestateLibrary::Report(bool succeeded, std::string message) {
    std::lock_guard<std::mutex> lock(mutex_);
    outcome_ = Outcome{succeeded, std::move(message), std::chrono::system_clock::now()};
}

std::optional<SavestateLibrary::Outcome> SavestateLibrary::LastOutcome() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcome_;
}

std::shared_ptr<Frelk::Wexor::GraphicsSettingsPanelTab> CreateSavestatePanel(std::shared_ptr<SavestateLibrary>) {
    return nullptr;
}

}  // namespace WexorNativeGame
