#pragma once

// Runs one fuzz input through the command-list intake and checks the front end's invariants, and with
// the real submission queue as the sink, the queue's (ids without gaps, snapshots equal to guest memory).
// Returns an empty text when they hold, else what broke. Input layout: a flag byte (bit 0 history, bit 1
// sink, bits 2-3 composition domain, bit 4 the real queue instead of a counting sink, bits 5-7 span
// count), the byte at which the counting sink refuses, six bytes per span, then little-endian
// command-list words.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wexor::test {

std::string RunPicaCommandListFuzzInput(const std::uint8_t* data, std::size_t size);

// Deterministic inputs for a short run: well-formed lists of writes, bursts, uploads and draws,
// and mutations of them (flipped bits, truncations, rewritten headers).
std::vector<std::vector<std::uint8_t>> BuildPicaCommandListFuzzCorpus(std::size_t mutations);

}  // namespace wexor::test
