#pragma once
// One input through the readers of the shader files the renderer trusts from disk (the AOT pack, SPIR-V
// cache entries, the pipeline manifest, variant request recordings), and of the SPVK packs built into it, over a
// buffer. Whatever the bytes, a reader refuses them with one of its messages or accepts something that keeps its
// promises; a broken promise aborts. The answer is whether the input was accepted. The libFuzzer targets
// and the ordinary tests share them.
//
// For the binary files, the first byte of an input is a mode, the rest the file. Mode bit 0 repairs the file's
// checksums before it is read, so that a fuzzer reaches what lies behind them; the SPIR-V cache driver takes its stage
// from bits 1 and 2 and, with bit 3, asks for another identity than the file holds.
#include <cstddef>
#include <cstdint>

namespace Frelk::Testing {

bool RunAotShaderPackFuzzInput(const std::uint8_t* data, std::size_t size);
bool RunSpirvCacheEntryFuzzInput(const std::uint8_t* data, std::size_t size);
bool RunSpirvPackFuzzInput(const std::uint8_t* data, std::size_t size);
// The whole input is a pipeline manifest document (no mode byte).
bool RunPipelineManifestFuzzInput(const std::uint8_t* data, std::size_t size);
// The whole input is a variant request recording (no mode byte).
bool RunVariantRequestFuzzInput(const std::uint8_t* data, std::size_t size);

}  // namespace Frelk::Testing
