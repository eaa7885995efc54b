#pragma once
// A fixed-size crash report: appends never overflow it, and the text is always NUL-terminated.
#include <cstddef>
#include <memory>

namespace Vuri {

using CrashHandlerCallback = void (*)(char* buffer, std::size_t* length);

class CrashHandler {
public:
    static constexpr std::size_t kBufferSize = 32768;
    static constexpr std::size_t kMaxLength = kBufferSize - 1;

    CrashHandler();
    explicit CrashHandler(CrashHandlerCallback callback);
    ~CrashHandler();

    void RegisterCallback(CrashHandlerCallback callback);
    bool CheckStrLen(const char* text) const;
    void AppendStrTrunc(const char* text);
    std::size_t AppendStr(const char* text);
    std::size_t AppendLine(const char* text);
    // Hands the report to the callback, then logs it at critical level.
    void PrintCommon();

    const char* GetBuffer() const { return mOutBuffer.get(); }
    std::size_t GetLength() const { return mOutBuffersize; }

private:
    CrashHandlerCallback mCallback = nullptr;
    std::unique_ptr<char[]> mOutBuffer;
    std::size_t mOutBuffersize = 0;
};

}  // namespace Vuri
