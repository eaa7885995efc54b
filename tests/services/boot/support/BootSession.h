#pragma once

// The window session of a headless boot: the boot package mounted into a process with the real console
// services, played one refresh at a time (guest code until every thread waits or exits, then one
// refresh of emulated time, a pad sample, VBlank and the audio frames that fell due). The guest code
// runs through whichever title module the process loaded.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/services/hid/HidState.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/kernel/NativeA32DmrTime.h"
#include "runtime/services/image/NativeA32ProcessImageManifest.h"

namespace boot_test {

std::filesystem::path BootPackageDir();

// One refresh of a 60 Hz display, in system ticks.
inline constexpr std::uint64_t kRefreshTicks = WexorNativeGame::kNativeA32SystemTicksPerSecond / 60;

class BootSession {
public:
    BootSession(const std::filesystem::path& save_folder, const DuomarRecomp::Input::HidState& pad,
                std::uint8_t language);

    // Plays one refresh: RunGuest, then PassRefresh. False once the boot has ended (every thread
    // exited) or faulted, and then the refresh does not pass.
    bool Refresh();
    // Runs guest code until every thread waits (true) or all exited or it faulted (false).
    bool RunGuest();
    // One refresh of emulated time, a pad sample, VBlank and the audio frames that fell due.
    void PassRefresh();
    // Plays refreshes until the boot ends or `limit` refreshes have passed; the number played.
    std::uint32_t RunToEnd(std::uint32_t limit);

    // The pad the following refreshes sample.
    void SetPad(const DuomarRecomp::Input::HidState& pad) { pad_ = pad; }

    bool Exited() const { return exited_; }
    const std::string& Error() const { return error_; }
    std::uint32_t Refreshes() const { return refreshes_; }
    std::uint32_t VBlanksDelivered() const { return vblanks_delivered_; }

    WexorNativeGame::NativeA32Process& Process() { return *process_; }
    WexorNativeGame::NativeA32DmrHostServices& Services() { return *services_; }

    // The process and services documents, encoded together as MessagePack.
    std::vector<std::uint8_t> Capture() const;
    // Decodes `bytes` and restores them into a fresh process and fresh services (the process first),
    // which replace this session's on success; on failure the session is unchanged.
    bool Restore(const std::vector<std::uint8_t>& bytes, std::string* error);

private:
    WexorNativeGame::NativeA32DmrHostConfig config_;
    DuomarRecomp::Input::HidState pad_;
    std::unique_ptr<WexorNativeGame::NativeA32DmrHostServices> services_;  // outlives the process
    std::unique_ptr<WexorNativeGame::NativeA32Process> process_;
    std::uint32_t refreshes_ = 0;
    std::uint32_t vblanks_delivered_ = 0;
    bool exited_ = false;
    std::string error_;
};

}  // namespace boot_test
