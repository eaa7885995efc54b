/*
 * Plays guest code from a C++ function instead of real instructions. The constructor maps a code
 * and a data region, creates the primary thread and registers PlayBlock, which then asks the
 * fixture's step function for each block's result. Tests replace that step, often with results
 * from NextBlock or SupervisorCall.
 */
#include "tests/app/window/support/SessionGuestFixture.h"

#include <stdexcept>

#include "runtime/guest/tiers/WexorCompiledFunctions.h"

namespace session_test {

namespace {

using wexor::recomp::a32::ExecutionResult;
using wexor::recomp::a32::ExecutionResultKind;

bool PlayBlock(std::uint32_t pc, wexor::recomp::a32::GuestState&, wexor::recomp::a32::MemoryBus&,
               ExecutionResult* result, std::uint32_t, std::uint32_t* used, void* context) {
    // The context is the fixture's own PlayedCode. The step receives the count before it is
    // incremented, so the first block sees 0.
    auto* code = static_cast<PlayedCode*>(context);
    *result = code->step(pc, code->blocks++);
    *used = 1;
    return true;
}

WexorNativeGame::NativeA32MemoryRegionConfig Region(const char* name, std::uint32_t base, bool writable) {
    WexorNativeGame::NativeA32MemoryRegionConfig config;
    config.name = name;
    config.base_address = base;
    config.size = 0x10000;
    config.writable = writable;
    // A region is either writable or executable, not both.
    config.executable = !writable;
    return config;
}

}  // namespace

GuestFixture::GuestFixture() {
    code.step = [](std::uint32_t pc, std::uint64_t) { return NextBlock(pc); };
    process = std::make_unique<WexorNativeGame::NativeA32Process>(WexorNativeGame::WexorNativeA32Registry(), host);
    std::string error;
    // The second mapping is skipped when the first fails, so the error text belongs to the region
    // that failed.
    if (!process->MapRegion(Region("code", kCodeBase, false), &error) ||
        !process->MapRegion(Region("data", kDataBase, true), &error)) {
        throw std::runtime_error("cannot map the session guest: " + error);
    }
    WexorNativeGame::NativeA32PrimaryThreadConfig primary;
    primary.entry_address = kCodeBase;
    primary.stack_base_address = 0x10000000;
    primary.stack_size = 0x4000;
    primary.tls_base_address = 0x1FF82000;
    primary.tls_size = 0x1000;
    primary.cpsr = 0x10;
    primary.priority = 0x30;
    if (!process->CreatePrimaryThread(primary, &error)) {
        throw std::runtime_error("cannot create the session guest's thread: " + error);
    }
    // The process keeps a pointer into this fixture, so the fixture must stay at its address while
    // guest code runs.
    process->SetNativeBlockCallback(&PlayBlock, &code);
}

void GuestFixture::AddThread(std::uint32_t priority) {
    WexorNativeGame::NativeA32ThreadConfig config;
    config.entry_address = kCodeBase;
    // One past the end of the data region, 0x00210000. Threads added here share that stack top.
    config.stack_top = kDataBase + 0x10000;
    config.cpsr = 0x10;
    config.priority = priority;
    std::string error;
    if (!process->CreateThread(config, &error)) {
        throw std::runtime_error("cannot create a secondary thread: " + error);
    }
}

ExecutionResult NextBlock(std::uint32_t pc) {
    // A block at 0x00100000 continues at 0x00100004.
    return ExecutionResult::Make(ExecutionResultKind::Branch, pc + 4);
}

ExecutionResult SupervisorCall(std::uint32_t pc, std::uint32_t svc) {
    return ExecutionResult::Make(ExecutionResultKind::SupervisorCall, pc, svc);
}

}  // namespace session_test
