// Host services that answer supervisor calls from a script, for run-loop tests.

#include "tests/guest/process/support/ScriptedHostServices.h"

#include <stdexcept>

#include "tests/guest/module/support/FixtureProgramFiles.h"
#include "runtime/guest/tiers/WexorCompiledFunctions.h"

namespace runloop_test {

using namespace WexorNativeGame;

// The action byte is stored without a check against the enumeration, and fields not set here keep
// their defaults.
NativeA32HostResult HostResult(std::uint8_t action, std::optional<std::uint32_t> resume_pc, std::string error) {
    NativeA32HostResult result;
    result.action = action;
    result.resume_pc = resume_pc;
    result.error = std::move(error);
    return result;
}

// The process works with the caller's host services by reference, so they must outlive it. Any
// setup failure throws, so the result is never null.
std::unique_ptr<NativeA32Process> MakeFixtureProcess(NativeA32HostServices& host, std::uint32_t entry) {
    auto process = std::make_unique<NativeA32Process>(WexorNativeA32Registry(), host);
    const std::vector<std::uint8_t> image = fixture_files::ReadProgramImage();
    // A view into image, which has to stay alive while the sections are being mapped.
    const std::span<const std::uint8_t> bytes(image);
    struct Section {
        const char* name;
        bool writable;
        bool executable;
    };
    // The order matters: the index gives both the guest address and the offset in the image.
    // Constants, at index 1, lie one kSectionSize after the start in both.
    const Section sections[] = {{"code", false, true}, {"constants", false, false}, {"data", true, false}};
    std::string error;
    for (std::size_t i = 0; i < 3; ++i) {
        NativeA32MemoryRegionConfig config;
        config.name = sections[i].name;
        config.base_address = fixture_files::kImageBase + static_cast<std::uint32_t>(i) * fixture_files::kSectionSize;
        config.size = fixture_files::kSectionSize;
        config.writable = sections[i].writable;
        config.executable = sections[i].executable;
        // The image must hold at least three full sections, because subspan does not check its
        // bounds.
        config.initial_image = bytes.subspan(i * fixture_files::kSectionSize, fixture_files::kSectionSize);
        if (!process->MapRegion(config, &error)) {
            throw std::runtime_error("cannot map the fixture program: " + error);
        }
    }
    // Created after the mappings, when the code at its entry is already present. Settings not
    // assigned here, such as the argument, keep their defaults.
    NativeA32PrimaryThreadConfig primary;
    primary.entry_address = entry;
    primary.stack_base_address = kStackBase;
    primary.stack_size = kStackSize;
    primary.tls_base_address = kTlsBase;
    primary.tls_size = kTlsSize;
    primary.cpsr = 0x10;
    primary.priority = kPrimaryPriority;
    if (!process->CreatePrimaryThread(primary, &error)) {
        throw std::runtime_error("cannot create the primary thread: " + error);
    }
    return process;
}

}  // namespace runloop_test
