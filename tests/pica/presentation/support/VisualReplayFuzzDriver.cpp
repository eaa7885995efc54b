// The visual replay fuzz driver (see the header); with WEXOR_LIBFUZZER_ENTRY also libFuzzer's entry.

#include "tests/pica/presentation/support/VisualReplayFuzzDriver.h"

#include <span>
#include <vector>

#include "runtime/pica/presentation/WexorPicaVisualReplayState.h"

namespace wexor::test {

std::string RunVisualReplayFuzzInput(const std::uint8_t* data, std::size_t size) {
    using namespace WexorNativeGame;
    WexorPicaVisualReplayState state;
    // The marker shows whether a refused input has altered the state; after a successful decode it
    // is no longer looked at.
    state.session_value = 0x5E55;
    std::string error;
    if (!DecodeWexorPicaVisualReplayState(std::span(data, size), state, &error)) {
        if (error != kWexorPicaVisualReplayIncompatible) return "unexpected decoder message: " + error;
        if (state.session_value != 0x5E55) return "a failed decode changed the caller's state";
        return {};
    }
    std::vector<std::uint8_t> encoded;
    // What the decoder accepts must also be within the encoder's limits, otherwise a loaded state
    // could not be saved again.
    if (!EncodeWexorPicaVisualReplayState(state, encoded, &error)) return "a decoded state does not encode: " + error;
    WexorPicaVisualReplayState again;
    // Success is enough here: the second state is not compared with the first.
    if (!DecodeWexorPicaVisualReplayState(encoded, again, &error)) return "an encoded state does not decode";
    return {};
}

}  // namespace wexor::test

#if defined(WEXOR_LIBFUZZER_ENTRY)
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string violation = wexor::test::RunVisualReplayFuzzInput(data, size);
    // libFuzzer recognises a failure by the crash, hence the abort after the message. Refused and
    // accepted inputs both return 0.
    if (!violation.empty()) {
        std::fprintf(stderr, "invariant broken: %s\n", violation.c_str());
        std::abort();
    }
    return 0;
}
#endif
