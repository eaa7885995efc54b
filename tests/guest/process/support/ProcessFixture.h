#pragma once

// A process over the system's empty registry with a small code region and a writable data region,
// and the configuration of a primary thread that fits it.

#include <memory>
#include <string>

#include "runtime/guest/process/NativeA32Process.h"

namespace process_fixture {

inline constexpr std::uint32_t kCodeBase = 0x00100000;
inline constexpr std::uint32_t kDataBase = 0x00200000;
inline constexpr std::uint32_t kDataSize = 0x10000;
inline constexpr std::uint32_t kStackBase = 0x10000000;
inline constexpr std::uint32_t kStackSize = 0x4000;
inline constexpr std::uint32_t kTlsBase = 0x1FF82000;
inline constexpr std::uint32_t kTlsSize = 0x1000;
inline constexpr std::uint32_t kPrimaryPriority = 0x30;

// The process under test never calls its host services; this stands in for them.
WexorNativeGame::NativeA32HostServices& UnusedHostServices();

// A process with the code and data regions mapped and no thread.
std::unique_ptr<WexorNativeGame::NativeA32Process> MakeProcess();

WexorNativeGame::NativeA32PrimaryThreadConfig PrimaryConfig();

// A secondary thread at the start of the code with its stack in the data region.
WexorNativeGame::NativeA32ThreadConfig ThreadConfig(std::uint32_t priority);

}  // namespace process_fixture
