// The console-service state fuzz driver of HostStateFuzzDriver.h.

#include "tests/services/kernel/support/HostStateFuzzDriver.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "runtime/guest/process/NativeA32Process.h"
#include "runtime/guest/module/Registry.h"
#include "runtime/services/kernel/NativeA32DmrHostServices.h"

namespace host_state_fuzz {
namespace {

using namespace WexorNativeGame;
using json = nlohmann::json;

// Decodes one input, restores it into a freshly built world and compares captured states to see
// whether the restore kept its promise. An accepted document must survive a second capture and
// restore unchanged, and a rejected one must leave the starting state as it was. Broken promises
// end in abort, which a fuzzer reports as a crash.
void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "host state restore invariant broken: %s\n", what);
        std::abort();
    }
}

// Services over a process with a primary and one secondary thread; nothing touches the file system.
struct World {
    // The process is constructed on a reference to the services, so they are declared first:
    // members are destroyed in reverse order and the process goes before them.
    std::unique_ptr<NativeA32DmrHostServices> services;
    std::unique_ptr<NativeA32Process> process;
};

// A save folder below a regular file of this process's own: whatever a restored state asks for, nothing can
// be created there, on any machine and as any user. The file goes with the process.
class UnreachableSaveFolder {
public:
    UnreachableSaveFolder()
        : file_(std::filesystem::temp_directory_path() / ("wexor-fuzz-not-a-folder-" + std::to_string(::getpid()))) {
        std::ofstream(file_, std::ios::binary) << "not a folder\n";
    }
    ~UnreachableSaveFolder() {
        std::error_code ignored;
        // The overload with an error code does not throw on failure, as a destructor must not.
        std::filesystem::remove(file_, ignored);
    }
    std::filesystem::path Path() const { return file_ / "wexor_fuzz_save"; }

private:
    std::filesystem::path file_;
};

World MakeWorld() {
    // Static, so the registry outlives each world whose process was built on it, and the blocking
    // file is created once instead of per input.
    static const wexor::recomp::a32::Registry registry{};
    static const UnreachableSaveFolder saveFolder;
    NativeA32DmrHostConfig config;
    config.save_data_directory = saveFolder.Path();
    config.linear_heap_base = 0x14000000;
    World world;
    world.services = std::make_unique<NativeA32DmrHostServices>(config);
    world.process = std::make_unique<NativeA32Process>(registry, *world.services);
    NativeA32MemoryRegionConfig code;
    code.name = "code";
    code.base_address = 0x00100000;
    code.size = 0x40;
    code.executable = true;
    Require(world.process->MapRegion(code), "fixture code region");
    NativeA32PrimaryThreadConfig primary;
    primary.entry_address = 0x00100000;
    primary.stack_base_address = 0x10000000;
    primary.stack_size = 0x100;
    primary.tls_base_address = 0x1FF82000;
    primary.tls_size = 0x400;
    Require(world.process->CreatePrimaryThread(primary), "fixture primary thread");
    NativeA32ThreadConfig thread;
    thread.entry_address = 0x00100000;
    // This is the end of the primary stack, 0x10000000 + 0x100. Both threads can share it because
    // the driver never runs guest code.
    thread.stack_top = 0x10000100;
    Require(world.process->CreateThread(thread).has_value(), "fixture secondary thread");
    const std::uint32_t event = world.services->CreateHandle("event:guest");
    // A second handle to the same event, so the captured state has an object that is referenced
    // more than once.
    world.services->CreateHandle(world.services->LookupHandle(event)->object);
    world.services->CreateHandle("mutex:guest", 1);
    return world;
}

}  // namespace

std::vector<std::uint8_t> SeedDocument() {
    World world = MakeWorld();
    json document = world.services->CaptureState();
    // MakeWorld blocks no thread, so the waiters are written into the document by hand to give
    // mutations something to start from.
    document["sleep_waiters"].push_back(json{{"thread_id", 1}, {"wake_tick", 500}});
    document["synchronization_waiters"].push_back(json{{"objects", {1, 2}}, {"thread_id", 1}, {"wait_all", true}});
    document["dsp_component"] = json::binary({1, 2, 3});
    document["hid_events"][0] = 1;
    return json::to_msgpack(document);
}

void RunHostStateInput(const std::uint8_t* data, std::size_t size) {
    // Strict parsing without exceptions: malformed or trailing bytes give a discarded value, not a
    // throw.
    const json document = json::from_msgpack(std::span<const std::uint8_t>(data, size), true, false);
    if (document.is_discarded()) {
        return;
    }
    World world = MakeWorld();
    const json before = world.services->CaptureState();
    std::string error;
    if (world.services->RestoreState(document, *world.process, &error)) {
        const json captured = world.services->CaptureState();
        // A new world is used so that nothing left over from the first restore can hide a field
        // the capture missed.
        World again = MakeWorld();
        Require(again.services->RestoreState(captured, *again.process, &error), "re-restore of services");
        Require(again.services->CaptureState() == captured, "services differ after re-restore");
    } else {
        Require(!error.empty(), "services rejection without a message");
        // Holds even if the fault is found late in the document, after earlier parts were read.
        Require(world.services->CaptureState() == before, "services changed by a rejected document");
    }
}

}  // namespace host_state_fuzz
