#pragma once

// The assembled fixture program the fixture title modules are generated from: its image, its symbols
// (from nm) and its output under qemu-arm, the reference for what the modules compute.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/guest/memory/NativeA32Memory.h"

namespace fixture_files {

inline constexpr std::uint32_t kImageBase = 0x00100000;
inline constexpr std::uint32_t kSectionSize = 0x1000;  // code, constants and data, in this order

std::vector<std::uint8_t> ReadProgramImage();
std::map<std::string, std::uint32_t> ReadProgramSymbols();
std::uint32_t Symbol(const std::string& name);
// The instruction word at a code address of the image.
std::uint32_t CodeWord(const std::vector<std::uint8_t>& image, std::uint32_t pc);
// What the program writes to standard output under qemu-arm.
std::string RunProgramUnderQemu();

// A guest memory with the program's code (executable), constants (read-only) and data (writable).
std::unique_ptr<WexorNativeGame::NativeA32Memory> MapProgram();

}  // namespace fixture_files
