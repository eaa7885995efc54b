#pragma once
// Opens a path below a folder so that nothing outside the folder can be reached, even while someone else
// swaps a sub-folder for a link between a check and the open: the kernel resolves the path relative to
// the folder's descriptor and refuses every step that would leave it. Linux 5.6 and later do this in one
// call (openat2 with RESOLVE_BENEATH); where the kernel lacks it, the path is opened one component at a
// time without following any link, so there links are refused altogether. macOS has no such call; its
// form is the component walk as well.
#include <string>

#include <sys/types.h>

namespace wexor::platform {

// A descriptor for `relative` (no "..", not absolute) below the folder open as `root`, opened with `flags`
// (and `mode` when O_CREAT is among them); -1 with errno set when it cannot be opened or would leave the
// folder (EXDEV or ELOOP).
int OpenBeneath(int root, const std::string& relative, int flags, mode_t mode = 0);

}  // namespace wexor::platform
