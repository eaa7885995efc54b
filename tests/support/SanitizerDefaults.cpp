// Sanitizer settings compiled into every test binary, so they hold however the tests are started.

#include <dlfcn.h>
#include <link.h>

#include <cstring>

// Leak checks skip the system libraries SDL loads when a display is present: the session-bus client
// keeps a buffer for the life of the process. They also skip the Vulkan loader, Mesa's lavapipe, its
// software OpenGL driver and the LLVM they compile shaders with, which keep per-process caches they
// never free, and the validation layer, whose synchronisation checks keep the state of every command
// buffer past its freeing.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libvulkan.so\n"
           "leak:libvulkan_lvp.so\n"
           "leak:swrast_dri.so\n"
           "leak:libLLVM\n"
           "leak:libVkLayer_khronos_validation.so\n";
}

// Under ThreadSanitizer (tsan preset) the first report fails the test, and lock-order reports show both
// acquisitions.
extern "C" const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1";
}

#if defined(__GNUC__) && !defined(__clang__)
namespace {

// Mesa's drivers are unloaded when the last Vulkan instance or OpenGL context goes; a block they leaked
// then has no library left to be named by, so the suppressions above cannot match it and the leak check
// fails on a driver's allocation. Keeping the drivers mapped until the process ends lets them be named.
bool IsMesaDriver(const char* path) {
    if (path == nullptr) {
        return false;
    }
    const char* name = std::strrchr(path, '/');
    name = name == nullptr ? path : name + 1;
    return std::strncmp(name, "libvulkan_", 10) == 0 || std::strstr(name, "_dri.so") != nullptr;
}

}  // namespace

extern "C" int dlclose(void* handle) {
    using Close = int (*)(void*);
    static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && IsMesaDriver(map->l_name)) {
        return 0;
    }
    return next(handle);
}
#endif
