#pragma once

// Runs DSP frames over shared regions and sample data taken from arbitrary bytes and checks what must
// hold for any input: every frame finishes and succeeds, appends exactly 320 values that match the
// final-sample block, changes no byte outside the blocks the DSP writes, and (the state run) the state it
// reaches can be captured and restored. Shared by the libFuzzer targets and the ordinary tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DspTest {

// Inputs longer than this are cut to it.
extern const std::size_t kDspFrameFuzzInputSize;

// Empty when every property held; otherwise a description of the first one that did not.
std::string RunDspFrameFuzzInput(const std::uint8_t* data, std::size_t size);

// The frames' properties, then a capture restored into a fresh DSP must capture the same. The state
// document has tens of thousands of values, so this run is far slower than the frames alone and has a
// libFuzzer target of its own.
std::string RunDspStateFuzzInput(const std::uint8_t* data, std::size_t size);

// An input whose voice 0 (in both regions) queues four 16-byte buffers of the sample block under the
// given ids; the rest is zero.
std::vector<std::uint8_t> DspQueuedBuffersInput(const std::array<std::uint16_t, 4>& ids);

}  // namespace DspTest
