// Leak checks skip the system libraries SDL loads when a display is present: the session-bus client
// keeps a buffer for the life of the process. Compiled into every test binary, so the rule holds
// however the tests are started.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
