#pragma once
// Finds the application bundle and makes folders under Application Support. Returned strings stay
// valid while the manager that returned them lives; create one on the stack for each query.
#include <string>

namespace Vuri {

class FolderManager {
public:
    // Makes sure the folder exists directly under Application Support; a failure goes to the system log.
    void CreateAppSupportDirectory(const char* folderName);
    const char* getMainBundlePath();

private:
    std::string mResult;
};

}  // namespace Vuri
