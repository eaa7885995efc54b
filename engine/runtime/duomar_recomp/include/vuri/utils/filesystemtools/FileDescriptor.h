#pragma once
// A host file descriptor closed with its scope.
#include <unistd.h>

namespace Vuri {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : mFd(fd) {}
    ~FileDescriptor() {
        if (mFd >= 0) {
            ::close(mFd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return mFd; }
    bool Valid() const { return mFd >= 0; }

private:
    int mFd;
};

}  // namespace Vuri
