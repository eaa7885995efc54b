/*
 * Turns two text values into an optional request, then counts presented frames and writes the file
 * when the count reaches the requested one. Without a request only the counting remains.
 */
#include "tools/diagnostics/PresentedFrameMarker.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "vuri/utils/filesystemtools/AtomicFile.h"

namespace WexorNativeGame {

std::optional<PresentedFrameMarkerRequest> ParsePresentedFrameMarkerRequest(const char* file, const char* frame,
                                                                            std::string* error) {
    // An unset and an empty file name are treated alike, and the count is then not looked at, so a
    // bad count alone reports nothing.
    if (file == nullptr || *file == '\0') {
        return std::nullopt;
    }
    PresentedFrameMarkerRequest request;
    request.file = file;
    if (frame != nullptr) {
        const std::string_view text(frame);
        std::uint64_t value = 0;
        const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The end check refuses trailing text: "3x" parses as 3 but stops before the x. A sign, a
        // leading space or a number beyond 64 bits fails through the status.
        if (text.empty() || status != std::errc() || end != text.data() + text.size() || value == 0) {
            if (error != nullptr) {
                *error = std::string(kPresentedFrameCountVariable) + " must be a whole number from 1 up, not \"" +
                         std::string(text) + "\"";
            }
            return std::nullopt;
        }
        request.frame = value;
    }
    return request;
}

PresentedFrameMarker PresentedFrameMarker::FromEnvironment() {
    std::string error;
    std::optional<PresentedFrameMarkerRequest> request = ParsePresentedFrameMarkerRequest(
        std::getenv(kPresentedFrameFileVariable), std::getenv(kPresentedFrameCountVariable), &error);
    // No request comes back both for an unset file and for a refused count; only the error text
    // tells them apart.
    if (!error.empty()) {
        std::fprintf(stderr, "wexor_native_game: %s; no presented-frame file is written\n", error.c_str());
    }
    return PresentedFrameMarker(std::move(request));
}

void PresentedFrameMarker::FramePresented() {
    ++counted_;
    // Equality, not "at least", makes this a single attempt: later frames neither rewrite the file
    // nor retry a failed write.
    if (!request_ || counted_ != request_->frame) {
        return;
    }
    const Vuri::AtomicWriteOutcome outcome = Vuri::WriteFileAtomically(
        request_->file, std::to_string(counted_) + "\n",
        [](const std::filesystem::path& target) { return Vuri::ProcessTemporaryName(target); });
    if (!outcome.Succeeded()) {
        std::fprintf(stderr, "wexor_native_game: the presented-frame file %s could not be written: %s\n",
                     request_->file.string().c_str(), outcome.error.message().c_str());
    }
}

}  // namespace WexorNativeGame
