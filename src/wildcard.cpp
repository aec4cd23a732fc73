#include "wildcard.h"

namespace {

// How many bytes '?' takes at the start of `name`: the length of the
// well-formed UTF-8 sequence of two to four bytes that starts there, or 1
// when none does. The lead byte fixes the length and the range of the
// second byte, which rules out overlong forms, surrogates and values past
// U+10FFFF; later bytes are any continuation byte. A zero byte is never a
// continuation byte, so nothing past the end of the name is read.
int question_width(const char *name)
{
    const auto *s = reinterpret_cast<const unsigned char *>(name);
    int length = 0;
    unsigned char low = 0x80;  // range of the second byte
    unsigned char high = 0xBF;
    if (s[0] >= 0xC2 && s[0] <= 0xDF) {
        length = 2;
    } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
        length = 3;
        if (s[0] == 0xE0)
            low = 0xA0;
        else if (s[0] == 0xED)
            high = 0x9F;
    } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
        length = 4;
        if (s[0] == 0xF0)
            low = 0x90;
        else if (s[0] == 0xF4)
            high = 0x8F;
    } else {
        return 1;
    }
    if (s[1] < low || s[1] > high)
        return 1;
    for (int k = 2; k < length; ++k)
        if (s[k] < 0x80 || s[k] > 0xBF)
            return 1;
    return length;
}

// The end of the run of pattern characters without '*' that starts at
// `pattern`: the next '*' or the terminating zero.
const char *run_end_of(const char *pattern)
{
    while (*pattern != '\0' && *pattern != '*')
        ++pattern;
    return pattern;
}

// Matches the run from `pattern` to `run_end` (no '*' in it) against the
// start of `name`. Returns where in the name the run ends, or nullptr.
const char *match_run(const char *pattern, const char *run_end, const char *name)
{
    for (; pattern != run_end; ++pattern) {
        if (*name == '\0')
            return nullptr;
        if (*pattern == '?')
            name += question_width(name);
        else if (*pattern == *name)
            ++name;
        else
            return nullptr;
    }
    return name;
}

}  // namespace

bool wildcard_match(const char *pattern, const char *name)
{
    // The stars split the pattern into runs. The first run must match at
    // the start of the name and the last one at its end. Each run between
    // two stars goes where it ends soonest, which leaves the most of the
    // name to the rest; that need not be where it starts soonest, since a
    // '?' that starts inside a character takes one byte where a '?' at the
    // character's first byte takes them all. Runs in O(pattern * name) at
    // worst, with no recursion.
    const char *run_end = run_end_of(pattern);
    name = match_run(pattern, run_end, name);
    if (name == nullptr)
        return false;
    if (*run_end == '\0')
        return *name == '\0';
    for (;;) {
        pattern = run_end;
        while (*pattern == '*')
            ++pattern;
        run_end = run_end_of(pattern);
        if (pattern == run_end)
            return true;  // the pattern ends in '*'
        if (*run_end == '\0') {
            for (const char *start = name;; ++start) {
                const char *end = match_run(pattern, run_end, start);
                if (end != nullptr && *end == '\0')
                    return true;
                if (*start == '\0')
                    return false;
            }
        }
        const char *soonest = nullptr;
        for (const char *start = name; *start != '\0' && (soonest == nullptr || start < soonest);
             ++start) {
            const char *end = match_run(pattern, run_end, start);
            if (end != nullptr && (soonest == nullptr || end < soonest))
                soonest = end;
        }
        if (soonest == nullptr)
            return false;
        name = soonest;
    }
}

bool has_wildcards(const char *pattern)
{
    for (; *pattern != '\0'; ++pattern)
        if (*pattern == '*' || *pattern == '?')
            return true;
    return false;
}
