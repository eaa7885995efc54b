// The fuzz driver of ObjectBankStateFuzzDriver.h.

#include "tests/game/hooks/objectbank/support/ObjectBankStateFuzzDriver.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "game/hooks/objectbank/ObjectBankExtension.h"
#include "tests/game/support/GuestImageBuilder.h"

namespace object_bank_state_fuzz {

namespace {

// One image for every input: a restore only reads guest memory.
WexorTestSupport::GuestImageBuilder& Image() {
    // The lambda runs on the first call only, and the image is never deleted, so later banks can
    // keep using its memory. The setup bank ends with the lambda, but what it set up in guest
    // memory stays.
    static WexorTestSupport::GuestImageBuilder* image = [] {
        auto* built = new WexorTestSupport::GuestImageBuilder();
        built->BuildPlayState({.roomState = 2});
        WexorNativeGame::ObjectBankExtension bank(built->Memory());
        std::string error;
        if (!bank.EnsureRegion(&error) || !bank.EnsureReleaseQueue(&error)) {
            std::fprintf(stderr, "object bank state fuzz: %s\n", error.c_str());
            std::abort();
        }
        built->Write8(0x06200000, 1);  // one extension entry
        built->Write8(0x06201000, 2);  // two queued releases
        return built;
    }();
    return *image;
}

}  // namespace

std::string RunObjectBankStateFuzzInput(const std::uint8_t* data, std::size_t size) {
    // The last argument turns parse exceptions off; bad text yields a discarded value instead.
    const nlohmann::json document = nlohmann::json::parse(data, data + size, nullptr, false);
    if (document.is_discarded()) {
        return "";
    }
    try {
        WexorNativeGame::ObjectBankExtension bank(Image().Memory());
        const nlohmann::json before = bank.CaptureState();
        // Only a runtime error from the restore counts as a refusal. The JSON library's own
        // exceptions do not derive from it, so a type error from reading "x" as a number passes
        // this handler and is reported by the outer one.
        try {
            if (!bank.RestoreState(document)) {
                return "a restore returned false";
            }
        } catch (const std::runtime_error& error) {
            if (std::string(error.what()).empty()) {
                return "a refusal gave no message";
            }
            // Catches a restore that applied some members before it met a bad one.
            if (bank.CaptureState() != before) {
                return std::string("a refusal changed the state: ") + error.what();
            }
            return "";
        }
        // An accepted document is captured back as the same state.
        const nlohmann::json again = bank.CaptureState();
        // A second bank restores the capture, so the result cannot lean on what the first bank
        // already held. The comparison is with the capture, not with the input document.
        WexorNativeGame::ObjectBankExtension other(Image().Memory());
        if (!other.RestoreState(again) || other.CaptureState() != again) {
            return "an accepted document does not restore from its own capture";
        }
    } catch (const std::exception& exception) {
        return std::string("an exception other than a runtime error escaped: ") + exception.what();
    } catch (...) {
        return "an exception escaped";
    }
    return "";
}

}  // namespace object_bank_state_fuzz

#ifdef WEXOR_LIBFUZZER_ENTRY
// The abort makes libFuzzer record the input as a crash; returning 0 tells it the input was
// handled, whether the document was skipped, refused or accepted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = object_bank_state_fuzz::RunObjectBankStateFuzzInput(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "object bank state fuzz: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
#endif
