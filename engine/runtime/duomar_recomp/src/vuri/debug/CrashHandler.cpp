// The fixed-size crash report buffer and its callback.

#include "vuri/debug/CrashHandler.h"

#include <cstring>

#include <spdlog/spdlog.h>

#include "vuri/ShutdownRequest.h"

namespace Vuri {

CrashHandler::CrashHandler() : CrashHandler(nullptr) {}

CrashHandler::CrashHandler(CrashHandlerCallback callback)
    : mCallback(callback), mOutBuffer(std::make_unique<char[]>(kBufferSize)), mOutBuffersize(0) {
    // A new crash handler starts a new run: a request left from an earlier one no longer applies.
    ShutdownRequest::sRequested = 0;
}

CrashHandler::~CrashHandler() {
    spdlog::trace("destruct crash handler");
}

void CrashHandler::RegisterCallback(CrashHandlerCallback callback) {
    mCallback = callback;
}

bool CrashHandler::CheckStrLen(const char* text) const {
    return std::strlen(text) + mOutBuffersize < kBufferSize;
}

void CrashHandler::AppendStrTrunc(const char* text) {
    while (*text != '\0' && mOutBuffersize < kMaxLength) {
        mOutBuffer[mOutBuffersize++] = *text++;
    }
    mOutBuffer[kMaxLength] = '\0';
}

std::size_t CrashHandler::AppendStr(const char* text) {
    const std::size_t length = std::strlen(text);
    AppendStrTrunc(text);
    return length;
}

std::size_t CrashHandler::AppendLine(const char* text) {
    const std::size_t length = AppendStr(text);
    // At the limit the newline is dropped like any other character past it; the NUL always fits.
    AppendStrTrunc("\n");
    return length;
}

void CrashHandler::PrintCommon() {
    if (mCallback != nullptr) {
        mCallback(mOutBuffer.get(), &mOutBuffersize);
        mOutBuffer[kMaxLength] = '\0';
    }
    spdlog::critical("{}", mOutBuffer.get());
}

}  // namespace Vuri
