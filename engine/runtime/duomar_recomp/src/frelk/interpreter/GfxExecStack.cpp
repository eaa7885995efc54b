// Calls, branches and returns of display lists, and the display markers.
#include "frelk/interpreter/GfxExecStack.h"

namespace Frelk {

GfxExecStack g_exec_stack;

// Open markers are cleared here and not in stop, so they remain readable after a list ends.
void GfxExecStack::start(Gfx* dlist) {
    stop();
    cmd_stack.push_back(dlist);
    disp_stack.clear();
}

void GfxExecStack::stop() {
    cmd_stack.clear();
    gfx_path.clear();
}

void GfxExecStack::call(const Gfx* caller, Gfx* target) {
    cmd_stack.push_back(target);
    gfx_path.push_back(caller);
}

// The target must already be on top of the stack. A null is slid beneath it to mark that this
// level has no list to return to.
void GfxExecStack::branch(const Gfx* caller) {
    Gfx* target = cmd_stack.back();
    cmd_stack.pop_back();
    cmd_stack.push_back(nullptr);
    cmd_stack.push_back(target);
    gfx_path.push_back(caller);
}

void GfxExecStack::ret() {
    if (cmd_stack.empty()) {
        return;
    }
    cmd_stack.pop_back();
    // Unwinds one path entry per branch as well as the call. With A calling B and B branching to
    // C, the stack is A, null, C; one return leaves A and an empty path.
    while (true) {
        if (!gfx_path.empty()) {
            gfx_path.pop_back();
        }
        if (cmd_stack.empty() || cmd_stack.back() != nullptr) {
            break;
        }
        cmd_stack.pop_back();
    }
}

void GfxExecStack::openDisp(const char* text, int line) {
    disp_stack.emplace_back(text, line);
}

bool GfxExecStack::closeDisp() {
    if (disp_stack.empty()) {
        return false;
    }
    disp_stack.pop_back();
    return true;
}

}  // namespace Frelk
