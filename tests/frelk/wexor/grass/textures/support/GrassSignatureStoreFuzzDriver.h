#pragma once
// The property check of the signature store reader over arbitrary file bytes: it keeps exactly the
// leading whole records, each as written, and says whether it stopped at the end. The test binary runs it
// over fixed inputs; the fuzz target over random ones.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Frelk::Wexor {

// Empty when the properties hold, else what broke.
std::string RunGrassSignatureStoreFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace Frelk::Wexor
