// The program that compiles the test binaries' precompiled header (tests/support/TestPch.h) with their
// flags; it is never run.

int main() {
    return 0;
}
