#pragma once

// The scripted-run documents fuzz target's property over arbitrary bytes read as a file's text, handed to
// both the graphics settings schedule and the input timeline: the bounded parse and both checks never
// throw anything but their own std::runtime_error; an accepted schedule hands out every step once, in
// increasing frames, each an object patch that merges; an accepted timeline's segments hold their input
// over exactly their frames, within the pad, stick and touch ranges. Returns what broke, or an empty text.
// The libFuzzer entry (WEXOR_LIBFUZZER_ENTRY) aborts on a broken property; the test binary runs the same
// function over mutated fixture documents.

#include <cstddef>
#include <cstdint>
#include <string>

namespace scripted_run_fuzz {

std::string RunScriptedRunDocumentsFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace scripted_run_fuzz
