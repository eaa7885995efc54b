#pragma once
// The property the savestate document fuzz target checks, shared by the libFuzzer entry and the ordinary
// test that runs it over mutated seeds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace savestate_fuzz {

// The input's first byte chooses what the rest is: even, a whole state file; odd, a MessagePack payload,
// which the driver puts into a version-1 file with its checksum so that mutations reach the decoders.
// The container is decoded from the bytes; when it holds a "runtime" object, each renderer section in
// it is decoded. Nothing but the decoders' own exceptions (the load's exception rule) may leave; a refusal
// must carry a message; accepted sections must save again and load back equal. Returns what broke, empty
// when all held.
std::string RunSavestateDocumentFuzzInput(const std::uint8_t* data, std::size_t size);

// Small valid states with every renderer section, in both forms (first byte 0: a file; 1: a payload).
std::vector<std::vector<std::uint8_t>> SavestateDocumentFuzzSeeds();

// Small hostile files (first byte 0) that would cost gigabytes before being refused, each against one of
// the reader's bounds, by name: a frame declaring 1 GiB, a frame broken off after declaring 60 MiB, 16
// million empty strings, and a document of another format with 15 million values behind its head.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> SavestateDocumentHostileSeeds();

}  // namespace savestate_fuzz
