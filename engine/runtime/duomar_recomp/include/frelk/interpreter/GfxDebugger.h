#pragma once
// The display-list debugger's state: whether debugging was requested and runs, the list under
// debugging, and the break point, a call path (the commands that made each call or branch, then the
// command to stop at) compared element by element with the execution stack's path.
#include <vector>

#include "frelk/interpreter/DisplayList.h"

namespace Frelk {

class GfxDebugger {
public:
    void RequestDebugging() { mRequested = true; }
    void DebugDisplayList(const Gfx* list) {
        mDebugging = true;
        mRequested = false;
        mDisplayList = list;
        mBreakPoint = {list};
    }
    void ResumeGame() {
        mRequested = false;
        mDebugging = false;
        mDisplayList = nullptr;
    }
    bool IsDebugging() const { return mDebugging; }
    bool IsDebuggingRequested() const { return mRequested; }
    const Gfx* GetDisplayList() const { return mDisplayList; }
    const std::vector<const Gfx*>& GetBreakPoint() const { return mBreakPoint; }
    void SetBreakPoint(const std::vector<const Gfx*>& path) { mBreakPoint = path; }
    bool HasBreakPoint(const std::vector<const Gfx*>& path) const { return path == mBreakPoint; }

private:
    bool mDebugging = false;
    bool mRequested = false;
    const Gfx* mDisplayList = nullptr;
    std::vector<const Gfx*> mBreakPoint;
};

}  // namespace Frelk
