// Guest processes with a primary thread and unused host services, for process tests.

#include "tests/guest/process/support/ProcessFixture.h"

#include <stdexcept>

namespace process_fixture {

using namespace WexorNativeGame;

NativeA32HostServices& UnusedHostServices() {
    // Only the reference is kept; no member of the services is reached.
    alignas(16) static unsigned char storage[256];
    return *reinterpret_cast<NativeA32HostServices*>(storage);
}

std::unique_ptr<NativeA32Process> MakeProcess() {
    // One registry is shared by all fixture processes and lives until the program ends, so it
    // outlasts each of them.
    static const wexor::recomp::a32::Registry empty_registry{};
    auto process = std::make_unique<NativeA32Process>(empty_registry, UnusedHostServices());
    NativeA32MemoryRegionConfig code;
    code.name = "code";
    code.base_address = kCodeBase;
    code.size = 0x1000;
    code.executable = true;
    NativeA32MemoryRegionConfig data;
    data.name = "data";
    data.base_address = kDataBase;
    data.size = kDataSize;
    data.writable = true;
    std::string error;
    // The second region is tried only if the first was mapped, so the message belongs to the call
    // that failed. Throwing lets callers use the returned process without a null check.
    if (!process->MapRegion(code, &error) || !process->MapRegion(data, &error)) {
        throw std::runtime_error("cannot map the process fixture: " + error);
    }
    return process;
}

NativeA32PrimaryThreadConfig PrimaryConfig() {
    NativeA32PrimaryThreadConfig config;
    config.entry_address = kCodeBase;
    config.stack_base_address = kStackBase;
    config.stack_size = kStackSize;
    config.tls_base_address = kTlsBase;
    config.tls_size = kTlsSize;
    config.thread_pointer = 0;
    config.argument = 0x1234;
    config.cpsr = 0x10;
    config.fpscr = 0x03000000;
    config.priority = kPrimaryPriority;
    return config;
}

NativeA32ThreadConfig ThreadConfig(std::uint32_t priority) {
    NativeA32ThreadConfig config;
    // Differs from the primary thread's entry at kCodeBase, so a test can tell the two apart.
    config.entry_address = kCodeBase + 0x40;
    // Threads of different priority get different arguments: priority 0x20 gives 0xC0, and 0x40
    // gives 0xE0.
    config.argument = 0xA0 + priority;
    // One past the end of the data region. The stack grows downwards, so only the bytes below this
    // address have to be writable.
    config.stack_top = kDataBase + kDataSize;
    config.cpsr = 0x10;
    config.fpscr = 0;
    config.priority = priority;
    return config;
}

}  // namespace process_fixture
