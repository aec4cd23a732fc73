#include "wildcard.h"

bool wildcard_match(const char *pattern, const char *name)
{
    // Greedy scan with one back-up point: on a mismatch, let the last '*'
    // swallow one more character and try again from there. Runs in
    // O(pattern * name) at worst, with no recursion.
    const char *star = nullptr;  // pattern position just after the last '*'
    const char *resume = nullptr;  // name position that '*' extends over
    while (*name != '\0') {
        if (*pattern == '*') {
            star = ++pattern;
            resume = name;
        } else if (*pattern != '\0' && (*pattern == '?' || *pattern == *name)) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

bool has_wildcards(const char *pattern)
{
    for (; *pattern != '\0'; ++pattern)
        if (*pattern == '*' || *pattern == '?')
            return true;
    return false;
}
