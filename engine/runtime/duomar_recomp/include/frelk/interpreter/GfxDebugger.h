#pragma once
// The display-list debugger's state: whether debugging was requested and whether it runs. Nothing in this
// program issues display lists, so only the two flags are kept.
namespace Frelk {

class GfxDebugger {
public:
    void RequestDebugging() { mRequested = true; }
    void ResumeGame() {
        mRequested = false;
        mDebugging = false;
    }
    bool IsDebugging() const { return mDebugging; }
    bool IsDebuggingRequested() const { return mRequested; }

private:
    bool mDebugging = false;
    bool mRequested = false;
};

}  // namespace Frelk
