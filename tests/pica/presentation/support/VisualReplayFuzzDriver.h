#pragma once

// The visual replay fuzz driver: decodes an input as a visual replay file and, when it decodes, checks
// that the state encodes again and that the encoding decodes. Returns the broken invariant, empty when
// none is.

#include <cstddef>
#include <cstdint>
#include <string>

namespace wexor::test {

std::string RunVisualReplayFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace wexor::test
