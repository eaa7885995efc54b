// The glob matcher: single-pass matching with backtracking to the latest star.

#include "vuri/utils/Glob.h"

// Backtracking only to the most recent '*' is enough: a star matches every character, so an earlier
// star could never do better than letting the latest one consume more.
bool glob_match(const char* pattern, const char* text) {
    const char* backPattern = nullptr;
    const char* backText = nullptr;

    for (;;) {
        const unsigned char c = static_cast<unsigned char>(*text++);
        unsigned char d = static_cast<unsigned char>(*pattern++);
        bool matched = true;

        switch (d) {
            case '?':
                matched = c != '\0';
                break;
            case '*':
                if (*pattern == '\0') {
                    return true;
                }
                backPattern = pattern;
                backText = --text;
                break;
            case '[': {
                if (c == '\0') {
                    matched = false;
                    break;
                }
                const bool inverted = *pattern == '!';
                const char* cls = pattern + (inverted ? 1 : 0);
                unsigned char a = static_cast<unsigned char>(*cls++);
                bool inClass = false;
                bool terminated = true;
                // The first member is always a member, even when it is ']'.
                do {
                    unsigned char b = a;
                    if (a == '\0') {
                        terminated = false;
                        break;
                    }
                    if (cls[0] == '-' && cls[1] != ']') {
                        b = static_cast<unsigned char>(cls[1]);
                        if (b == '\0') {
                            terminated = false;
                            break;
                        }
                        cls += 2;
                    }
                    inClass = inClass || (a <= c && c <= b);
                } while ((a = static_cast<unsigned char>(*cls++)) != ']');

                if (!terminated) {
                    // No closing bracket: the '[' is an ordinary character.
                    matched = c == '[';
                    break;
                }
                matched = inClass != inverted;
                if (matched) {
                    pattern = cls;
                }
                break;
            }
            case '\\':
                // A trailing backslash stands for the end of the text.
                d = static_cast<unsigned char>(*pattern);
                if (d != '\0') {
                    ++pattern;
                }
                [[fallthrough]];
            default:
                if (c == d) {
                    if (d == '\0') {
                        return true;
                    }
                } else {
                    matched = false;
                }
                break;
        }

        if (!matched) {
            if (c == '\0' || backPattern == nullptr) {
                return false;
            }
            pattern = backPattern;
            text = ++backText;
        }
    }
}
