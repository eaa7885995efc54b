#pragma once

// The scene environment fuzz target's property over arbitrary bytes read as a file's text: the bounded
// parse and the decode never throw; a document yields a profile exactly when it has no report, and such a
// profile passes validation and comes back equal through the writer and the reader. Returns what broke,
// or an empty text. The libFuzzer entry (WEXOR_LIBFUZZER_ENTRY) aborts on a broken property; the test
// binary runs the same function over mutated fixture documents.

#include <cstddef>
#include <cstdint>
#include <string>

namespace scene_environment_fuzz {

std::string RunSceneEnvironmentFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace scene_environment_fuzz
