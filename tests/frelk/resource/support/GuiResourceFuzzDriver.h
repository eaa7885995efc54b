#pragma once
// One input through the three GUI resource factories as the loader reaches them: as a legacy texture
// (behind its own 64-byte resource header) and as a bare font and GUI image (with init data). Whatever
// the bytes, a load either fails (empty pointer or a standard exception) or gives a resource whose pointer and size lie
// inside what it holds; a broken promise aborts. The libFuzzer target and the ordinary tests share it.
#include <cstddef>
#include <cstdint>

namespace Frelk::Testing {

void RunGuiResourceFuzzInput(const uint8_t* data, size_t size);

}  // namespace Frelk::Testing
