/*
 * Turns an argument vector into a running child and the child's end into one number; a caller that
 * spawned successfully passes the id it received to the wait, which also reaps the child.
 */
#include "app/firstrun/ChildProcess.h"

#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace WexorNativeGame {

int SpawnChildProcess(const std::vector<std::string>& argv, const posix_spawn_file_actions_t* actions, pid_t& child) {
    if (argv.empty()) {
        return EINVAL;
    }
    std::vector<char*> pointers;
    for (const std::string& argument : argv) {
        pointers.push_back(const_cast<char*>(argument.c_str()));
    }
    // The list must end in a null pointer, which is how posix_spawnp finds its end.
    pointers.push_back(nullptr);
    return posix_spawnp(&child, pointers[0], actions, nullptr, pointers.data(), environ);
}

int32_t WaitForChildExit(pid_t child) {
    int status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    if (waited < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

}  // namespace WexorNativeGame
