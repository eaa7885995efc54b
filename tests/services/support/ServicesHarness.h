#pragma once

// Builds the guest process and the console services from the fixture process package, and sends
// supervisor calls and service requests as a guest thread would, without running guest code.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"
#include "runtime/services/image/NativeA32ProcessImageManifest.h"

namespace services_harness {

// The package folder written by the fixture generator.
std::filesystem::path PackageDir();
std::filesystem::path PackageManifestPath();
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);

// The configuration the window session derives from a manifest.
WexorNativeGame::NativeA32DmrHostConfig ConfigFromManifest(
    const WexorNativeGame::NativeA32ProcessImageManifest& manifest);

inline constexpr std::uint32_t kScratchAddress = 0x00103000;  // writable, past the data segment's image
inline constexpr std::uint32_t kSvcPc = 0x00100040;

class ServicesHarness {
public:
    using ConfigEdit = std::function<void(WexorNativeGame::NativeA32DmrHostConfig&)>;

    explicit ServicesHarness(const ConfigEdit& edit = {});

    WexorNativeGame::NativeA32ProcessImageManifest& Manifest() { return manifest_; }
    WexorNativeGame::NativeA32DmrHostServices& Services() { return *services_; }
    WexorNativeGame::NativeA32Process& Process() { return *process_; }
    WexorNativeGame::NativeA32Memory& Memory() { return process_->Memory(); }
    wexor::recomp::a32::GuestState& State(std::uint32_t thread_id = 0);

    // Registers r0.. from the list, r15 at kSvcPc, then the call.
    WexorNativeGame::NativeA32HostResult Svc(std::uint32_t svc, std::initializer_list<std::uint32_t> registers = {},
                                             std::uint32_t thread_id = 0);
    // Writes the request words into the calling thread's command buffer and sends them on the session.
    WexorNativeGame::NativeA32HostResult Request(std::uint32_t session, const std::vector<std::uint32_t>& words,
                                                 std::uint32_t thread_id = 0);
    std::vector<std::uint32_t> CommandBuffer(std::size_t words, std::uint32_t thread_id = 0);
    std::uint32_t CommandBufferAddress(std::uint32_t thread_id = 0);

    // Session helpers; they fail the running test when the call is not served.
    std::uint32_t ConnectSrv();
    std::uint32_t GetServiceHandle(std::uint32_t srv, const std::string& name, std::uint32_t length);
    void WriteGuestBytes(std::uint32_t address, const std::string& bytes);

private:
    WexorNativeGame::NativeA32ProcessImageManifest manifest_;
    std::unique_ptr<WexorNativeGame::NativeA32DmrHostServices> services_;  // outlives the process
    std::unique_ptr<WexorNativeGame::NativeA32Process> process_;
};

}  // namespace services_harness
