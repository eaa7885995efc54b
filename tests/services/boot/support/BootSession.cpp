// The headless boot session of BootSession.h.

#include "tests/services/boot/support/BootSession.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tests/services/support/ServicesHarness.h"

namespace boot_test {

using namespace WexorNativeGame;

namespace {

constexpr std::uint32_t kBlockBudget = 100000;
constexpr std::uint32_t kHostTransitionLimit = 4096;
// A refresh that still yields after this many runs is a guest that never waits.
constexpr std::uint32_t kRunsPerRefresh = 64;

const wexor::recomp::a32::Registry& EmptyRegistry() {
    // Static, so the registry outlives every process constructed with it.
    static const wexor::recomp::a32::Registry registry{};
    return registry;
}

}  // namespace

std::filesystem::path BootPackageDir() {
    return WEXOR_BOOT_PACKAGE_DIR;
}

BootSession::BootSession(const std::filesystem::path& save_folder, const DuomarRecomp::Input::HidState& pad,
                         std::uint8_t language)
    : pad_(pad) {
    std::string error;
    const auto manifest = LoadNativeA32ProcessImageManifest(BootPackageDir() / "manifest.json", &error);
    if (!manifest) {
        throw std::runtime_error("boot manifest does not load: " + error);
    }
    config_ = services_harness::ConfigFromManifest(*manifest);
    // Set before the services are constructed from config_. The member is kept because Restore
    // builds its replacement services from the same settings.
    config_.save_data_directory = save_folder;
    config_.cfg_system_language = language;
    services_ = std::make_unique<NativeA32DmrHostServices>(config_);
    process_ = std::make_unique<NativeA32Process>(EmptyRegistry(), *services_);
    if (!MountNativeA32ProcessImage(*process_, *manifest, std::filesystem::path(), &error)) {
        throw std::runtime_error("boot package does not mount: " + error);
    }
}

// True only when every thread waits, which is when time may pass. False means the guest exited or
// error_ is set; both last, so later calls return without running anything.
bool BootSession::RunGuest() {
    if (exited_ || !error_.empty()) {
        return false;
    }
    NativeA32ProcessRunResult run;
    std::uint32_t runs = 0;
    do {
        // Yielding runs are repeated at once. If the 64th still yields, runs reaches 64, the loop
        // ends with that status and the switch reports it as an error.
        run = process_->Run(kBlockBudget, kHostTransitionLimit);
    } while (run.status == static_cast<std::uint8_t>(NativeA32RunStatus::Yielded) && ++runs < kRunsPerRefresh);
    switch (static_cast<NativeA32RunStatus>(run.status)) {
        case NativeA32RunStatus::AllExited:
            exited_ = true;
            return false;
        case NativeA32RunStatus::Fault:
            // The fallback text matters: a non-empty error_ is what marks the session as failed.
            error_ = run.error.empty() ? "the guest faulted" : run.error;
            return false;
        case NativeA32RunStatus::Yielded:
            error_ = "the guest never waited within a refresh";
            return false;
        case NativeA32RunStatus::AllWaiting:
            break;
    }
    return true;
}

void BootSession::PassRefresh() {
    // Time first, then the pad sample, then VBlank, so that a thread woken by VBlank reads this
    // refresh's sample; then the audio frames that fell due.
    NativeA32Memory& memory = process_->Memory();
    services_->AdvanceSystemTicks(kRefreshTicks);
    services_->AdvanceHidToCurrentTick(memory, pad_);
    // False until the guest has registered and mapped its interrupt queue: nobody to tell yet.
    if (services_->SignalVBlank(memory)) {
        ++vblanks_delivered_;
    }
    for (std::uint32_t frames = services_->TakePendingDspAudioFrames(); frames > 0; --frames) {
        services_->SignalDspAudioFrame();
    }
    ++refreshes_;
}

bool BootSession::Refresh() {
    if (!RunGuest()) {
        return false;
    }
    PassRefresh();
    return true;
}

// Counts the refreshes completed by this call: a guest that exits in its fourth run gives 3.
// Reaching the limit is no error, so callers check Exited().
std::uint32_t BootSession::RunToEnd(std::uint32_t limit) {
    std::uint32_t played = 0;
    while (played < limit && Refresh()) {
        ++played;
    }
    return played;
}

// Holds the process and services only; the pad, the counters and the exit and error marks stay
// with the session.
std::vector<std::uint8_t> BootSession::Capture() const {
    const nlohmann::json document = {{"process", process_->CaptureState()}, {"services", services_->CaptureState()}};
    return nlohmann::json::to_msgpack(document);
}

bool BootSession::Restore(const std::vector<std::uint8_t>& bytes, std::string* error) {
    // Strict parsing refuses trailing bytes, and with exceptions off a malformed input comes back
    // as a discarded value, tested next.
    const nlohmann::json document = nlohmann::json::from_msgpack(bytes, true, false);
    if (document.is_discarded() || !document.is_object() || !document.contains("process") ||
        !document.contains("services")) {
        *error = "the captured boot does not decode";
        return false;
    }
    // Both objects are built and restored aside, so a failure leaves the session as it was. The
    // process goes first because restoring the services takes it as an argument.
    auto services = std::make_unique<NativeA32DmrHostServices>(config_);
    auto process = std::make_unique<NativeA32Process>(EmptyRegistry(), *services);
    if (!process->RestoreState(document["process"], error) ||
        !services->RestoreState(document["services"], *process, error)) {
        return false;
    }
    // The old process is destroyed while the services it was constructed with still exist; the
    // reverse order would remove them first.
    process_ = std::move(process);
    services_ = std::move(services);
    return true;
}

}  // namespace boot_test
