// The fuzz driver of SceneLightCatalogFuzzDriver.h.

#include "tests/game/environment/support/SceneLightCatalogFuzzDriver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "game/environment/probe/NativeStaticEmitterCatalog.h"

namespace scene_light_catalog_fuzz {
namespace {

// Reads fuzz bytes as a catalog's text and turns the outcome into a verdict: an empty string while
// the property holds, otherwise a short description of the first breach found.
// RunSceneLightCatalogFuzzInput parses the bytes and hands an accepted catalog to the check here,
// which walks the rooms, tests the ranges and recounts the emitters. When WEXOR_LIBFUZZER_ENTRY is
// defined, the libFuzzer entry prints a non-empty verdict and aborts, which the fuzzer records as
// a crash.
std::string CheckCatalog(const WexorNativeGame::NativeStaticEmitterCatalog& catalog) {
    std::size_t count = 0;
    for (const auto& [key, emitters] : catalog.rooms) {
        if (std::get<1>(key) < 0 || std::get<1>(key) > 127) {
            return "a room number outside 0..127";
        }
        for (const auto& emitter : emitters) {
            ++count;
            // Each range test is negated as a whole so that NaN, which fails every ordered
            // comparison, is reported; testing radius <= 0 || radius > 100000 instead would let it
            // through.
            if (!(emitter.radius > 0.0f && emitter.radius <= 100000.0f) ||
                !(emitter.gain >= 0.0f && emitter.gain <= 4.0f)) {
                return "an emitter outside its radius or gain range";
            }
            for (std::size_t i = 0; i < 3; ++i) {
                if (!std::isfinite(emitter.position[i]) || !(emitter.colour[i] >= 0.0f && emitter.colour[i] <= 1.0f)) {
                    return "an emitter with a non-finite position or a colour outside 0..1";
                }
            }
        }
    }
    return count == catalog.emitterCount ? "" : "the emitter count differs from the emitters held";
}

}  // namespace

std::string RunSceneLightCatalogFuzzInput(const std::uint8_t* data, std::size_t size) {
    try {
        // The view carries its length, so zero bytes inside the input reach the parser instead of
        // ending the text early.
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        std::string error;
        const auto catalog = WexorNativeGame::NativeStaticEmitterCatalog::Parse(text, &error);
        if (!catalog) {
            return error.empty() ? "a rejection without a message" : "";
        }
        return CheckCatalog(*catalog);
    } catch (const std::exception& exception) {
        return std::string("an exception escaped: ") + exception.what();
    } catch (...) {
        return "an exception escaped";
    }
}

}  // namespace scene_light_catalog_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = scene_light_catalog_fuzz::RunSceneLightCatalogFuzzInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "scene light catalog fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
#endif
