#pragma once
// The display-list execution stack: the command pointers of the lists being run (the top is the command
// being executed), the commands that made each call or branch (the path the debugger compares with its
// break point), and the open display markers. A null entry under a list marks that it was branched to,
// so returning from it also leaves the list that branched. One process-wide instance, used by one
// interpreter at a time on the main thread.

#include <deque>
#include <utility>
#include <vector>

#include "frelk/interpreter/DisplayList.h"

namespace Frelk {

struct GfxExecStack {
    std::deque<Gfx*> cmd_stack;
    std::vector<const Gfx*> gfx_path;
    std::vector<std::pair<const char*, int>> disp_stack;  // marker text and line

    // Empties the command stack and the call path, pushes the list and empties the marker stack.
    void start(Gfx* dlist);
    // Empties the command stack and the call path.
    void stop();
    Gfx*& currCmd() { return cmd_stack.back(); }
    void call(const Gfx* caller, Gfx* target);
    // The top already points at the branch target: it is put back above a null marker.
    void branch(const Gfx* caller);
    // Leaves the list on top, and every list that branched to it.
    void ret();
    void openDisp(const char* text, int line);
    // Pops the innermost marker; false when none is open.
    bool closeDisp();
    const std::vector<std::pair<const char*, int>>& getDisp() const { return disp_stack; }
};

extern GfxExecStack g_exec_stack;

}  // namespace Frelk
