// The services harness of ServicesHarness.h.

#include "tests/services/support/ServicesHarness.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <gtest/gtest.h>

namespace services_harness {

using namespace WexorNativeGame;

// Turns the package manifest into a guest process with its services, then lets a test make
// supervisor calls as a guest thread and read the replies. The constructor loads the manifest,
// derives the config, applies the test's edit, builds the services, builds the process on top of
// them and mounts the package last. Request fills the thread's command buffer and goes through
// Svc, and the reply is read from that same buffer with CommandBuffer, so it has to be read before
// the next request overwrites it.
std::filesystem::path PackageDir() {
    return WEXOR_PROCESS_PACKAGE_DIR;
}
std::filesystem::path PackageManifestPath() {
    return PackageDir() / "manifest.json";
}

// Binary mode keeps the bytes untranslated. A file that cannot be opened throws, while an empty
// one gives an empty vector.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

NativeA32DmrHostConfig ConfigFromManifest(const NativeA32ProcessImageManifest& manifest) {
    // Fields not set here stay as the default-constructed config has them; a test that needs other
    // values sets them through a ConfigEdit.
    NativeA32DmrHostConfig config;
    config.resource_limit_values = manifest.resource_limit_values;
    config.resource_limit_initial_values = manifest.resource_limit_initial_values;
    config.linear_heap_base = manifest.linear_heap.base_address;
    config.linear_heap_size = manifest.linear_heap.size;
    config.heap_base = manifest.heap.base_address;
    config.heap_size = manifest.heap.size;
    config.romfs_image_path = manifest.romfs_image_path;
    config.romfs_service_offset = manifest.romfs_service_offset;
    config.romfs_service_size = manifest.romfs_service_size;
    return config;
}

ServicesHarness::ServicesHarness(const ConfigEdit& edit) {
    // Static, so one registry serves every harness and outlives each process built on it.
    static const wexor::recomp::a32::Registry empty_registry{};
    std::string error;
    auto manifest = LoadNativeA32ProcessImageManifest(PackageManifestPath(), &error);
    if (!manifest) {
        throw std::runtime_error("fixture manifest does not load: " + error);
    }
    manifest_ = std::move(*manifest);
    NativeA32DmrHostConfig config = ConfigFromManifest(manifest_);
    // The edit must run before the config is moved into the services. The default edit is an empty
    // function, and calling that would throw.
    if (edit) {
        edit(config);
    }
    services_ = std::make_unique<NativeA32DmrHostServices>(std::move(config));
    process_ = std::make_unique<NativeA32Process>(empty_registry, *services_);
    if (!MountNativeA32ProcessImage(*process_, manifest_, std::filesystem::path(), &error)) {
        throw std::runtime_error("fixture package does not mount: " + error);
    }
}

// Throws for an unknown thread instead of returning null, so callers can use the reference
// unchecked.
wexor::recomp::a32::GuestState& ServicesHarness::State(std::uint32_t thread_id) {
    wexor::recomp::a32::GuestState* state = process_->ThreadState(thread_id);
    if (state == nullptr) {
        throw std::runtime_error("no guest thread " + std::to_string(thread_id));
    }
    return *state;
}

NativeA32HostResult ServicesHarness::Svc(std::uint32_t svc, std::initializer_list<std::uint32_t> registers,
                                         std::uint32_t thread_id) {
    wexor::recomp::a32::GuestState& state = State(thread_id);
    // Values fill r0 upwards; registers beyond the list keep whatever the previous call left in
    // them.
    std::uint32_t index = 0;
    for (const std::uint32_t value : registers) {
        state.r[index++] = value;
    }
    state.r[15] = kSvcPc;
    NativeA32HostContext context{process_.get(), thread_id};
    return services_->HandleSvc(svc, state, Memory(), context);
}

std::uint32_t ServicesHarness::CommandBufferAddress(std::uint32_t thread_id) {
    return State(thread_id).thread_pointer + NativeA32DmrHostServices::kCommandBufferOffset;
}

NativeA32HostResult ServicesHarness::Request(std::uint32_t session, const std::vector<std::uint32_t>& words,
                                             std::uint32_t thread_id) {
    const std::uint32_t buffer = CommandBufferAddress(thread_id);
    // Word i goes to buffer + 4 * i, so a five-word request covers 20 bytes. Words after the
    // request are not cleared.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (!Memory().Write32(buffer + static_cast<std::uint32_t>(4 * i), words[i])) {
            throw std::runtime_error("command buffer is not writable");
        }
    }
    return Svc(0x32, {session}, thread_id);
}

std::vector<std::uint32_t> ServicesHarness::CommandBuffer(std::size_t words, std::uint32_t thread_id) {
    const std::uint32_t buffer = CommandBufferAddress(thread_id);
    std::vector<std::uint32_t> out(words);
    for (std::size_t i = 0; i < words; ++i) {
        Memory().Read32(buffer + static_cast<std::uint32_t>(4 * i), &out[i]);
    }
    return out;
}

void ServicesHarness::WriteGuestBytes(std::uint32_t address, const std::string& bytes) {
    if (!Memory().WriteBytes(address, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                                    bytes.size()))) {
        throw std::runtime_error("guest range is not writable");
    }
}

std::uint32_t ServicesHarness::ConnectSrv() {
    // The explicit length keeps the terminating zero, so five bytes reach guest memory; a plain
    // literal would give only four.
    WriteGuestBytes(kScratchAddress, std::string("srv:\0", 5));
    const NativeA32HostResult result = Svc(0x2D, {0, kScratchAddress});
    // EXPECT is used because ASSERT needs a function that returns void. After a failure the value
    // of r1 is still returned.
    EXPECT_EQ(result.Action(), NativeA32HostAction::Continue) << result.error;
    return State().r[1];
}

std::uint32_t ServicesHarness::GetServiceHandle(std::uint32_t srv, const std::string& name, std::uint32_t length) {
    std::uint32_t words[2] = {0, 0};
    // The name is packed into two zero-padded words and cut at eight bytes. On a little-endian
    // host "APT:U" becomes 0x3A545041 and 0x00000055. The length travels separately and is not
    // derived from the name.
    std::memcpy(words, name.data(), std::min<std::size_t>(name.size(), 8));
    const NativeA32HostResult result = Request(srv, {0x00050100, words[0], words[1], length, 0});
    EXPECT_EQ(result.Action(), NativeA32HostAction::Continue) << result.error;
    return CommandBuffer(4)[3];
}

}  // namespace services_harness
