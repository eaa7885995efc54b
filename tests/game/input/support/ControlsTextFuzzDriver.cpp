// The fuzz driver of ControlsTextFuzzDriver.h.

#include "tests/game/input/support/ControlsTextFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "game/input/NativeControlConfigFile.h"

namespace controls_fuzz {

std::string RunControlsTextFuzzInput(const std::uint8_t* data, std::size_t size) {
    // The view takes its end from size, so the bytes need no terminator and embedded zeros reach
    // the parser.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        WexorNativeGame::NativeControlConfig config;
        std::string error;
        if (!WexorNativeGame::ParseNativeControlConfigText(text, &config, &error)) {
            // Refusing a text is a valid outcome that ends the run; only a refusal without a
            // message counts as broken.
            return error.empty() ? "a refused text gave no message" : "";
        }
        std::string written;
        if (!WexorNativeGame::SerializeNativeControlConfigText(config, &written, &error)) {
            return "an accepted text does not serialise: " + error;
        }
        WexorNativeGame::NativeControlConfig again;
        if (!WexorNativeGame::ParseNativeControlConfigText(written, &again, &error)) {
            return "a written text does not parse: " + error;
        }
        // This catches a value that is lost or altered between printing and parsing.
        if (!(again == config)) {
            return "a written text reads back different";
        }
        std::string rewritten;
        // Equal records must also print alike, which catches output that depends on something the
        // comparison does not see.
        if (!WexorNativeGame::SerializeNativeControlConfigText(again, &rewritten, &error) || rewritten != written) {
            return "a read-back record prints differently";
        }
    } catch (const std::exception& exception) {
        return std::string("an exception escaped: ") + exception.what();
    } catch (...) {
        return "an exception escaped";
    }
    return "";
}

}  // namespace controls_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
// libFuzzer calls this entry by its unmangled name, hence the C linkage.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = controls_fuzz::RunControlsTextFuzzInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "controls fuzz: %s\n", broken.c_str());
        // Aborting is what makes libFuzzer report the input as a crash and keep it; a normal
        // return counts as a pass.
        std::abort();
    }
    return 0;
}
#endif
