#pragma once
// The property the object bank state fuzz target checks, shared by the libFuzzer entry and the ordinary
// test that runs it over damaged valid documents.
#include <cstddef>
#include <cstdint>
#include <string>

namespace object_bank_state_fuzz {

// Parses the bytes as JSON (text that is no JSON is skipped) and restores the document into an object
// bank over a synthetic guest image with the extension region mapped. The restore must return true or
// throw std::runtime_error, and a refusal must leave the bank's state as it was. Returns what broke,
// empty when all held.
std::string RunObjectBankStateFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace object_bank_state_fuzz
