// The rename() the test binaries export, failing for the armed source path.

#include "tests/vuri/support/RenameFault.h"

#include <cerrno>
#include <mutex>

#include <dlfcn.h>

namespace {

std::mutex sMutex;
std::string sFrom;
int sError = 0;
int sHits = 0;

using RenameFunction = int (*)(const char*, const char*);

RenameFunction RealRename() {
    // RTLD_NEXT looks past this binary's own rename to the next definition in the search order; an
    // ordinary lookup could find the function below, which would then call itself without end.
    static const RenameFunction real = reinterpret_cast<RenameFunction>(dlsym(RTLD_NEXT, "rename"));
    return real;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    {
        // The inner block releases the lock before forwarding, so a slow rename never holds up
        // other threads.
        std::lock_guard<std::mutex> lock(sMutex);
        if (sError != 0 && from != nullptr && sFrom == from) {
            ++sHits;
            errno = sError;
            return -1;
        }
    }
    return RealRename()(from, to);
}

namespace vuri_test {

RenameFault::RenameFault(std::string from, int error) {
    std::lock_guard<std::mutex> lock(sMutex);
    sFrom = std::move(from);
    sError = error;
    // There is a single slot, so arming again replaces the path, the error and the count together.
    sHits = 0;
}

RenameFault::~RenameFault() {
    std::lock_guard<std::mutex> lock(sMutex);
    sFrom.clear();
    sError = 0;
}

int RenameFault::Hits() const {
    std::lock_guard<std::mutex> lock(sMutex);
    return sHits;
}

}  // namespace vuri_test
