// Sanitizer settings compiled into every test binary, so they hold however the tests are started.

// Leak checks skip the system libraries SDL loads when a display is present: the session-bus client
// keeps a buffer for the life of the process. They also skip the Vulkan loader, Mesa's lavapipe and
// the LLVM it compiles shaders with, which keep per-process caches they never free, and the validation
// layer, whose synchronisation checks keep the state of every command buffer past its freeing.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libvulkan.so\n"
           "leak:libvulkan_lvp.so\n"
           "leak:libLLVM\n"
           "leak:libVkLayer_khronos_validation.so\n";
}

// Under ThreadSanitizer (tsan preset) the first report fails the test, and lock-order reports show both
// acquisitions.
extern "C" const char* __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1";
}
