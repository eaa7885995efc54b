#pragma once

// One fuzz input against the guest state restores: the first byte picks the memory or the process
// document, the rest is decoded as MessagePack. A restore must accept the document or reject it without
// any change; a violation aborts, so the fuzzer and the tests see it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/guest/process/NativeA32Process.h"

namespace state_fuzz {

void RunStateRestoreInput(const std::uint8_t* data, std::size_t size);

// A process with two small regions, two threads and a pending fallback: small regions keep the byte
// buffers from swamping the structure mutations should hit.
std::unique_ptr<WexorNativeGame::NativeA32Process> CompactProcess();

// Inputs the driver accepts, to start mutations from: the compact process's memory document (first byte
// 0) and process document (first byte 1).
std::vector<std::vector<std::uint8_t>> StateRestoreSeedInputs();

}  // namespace state_fuzz
