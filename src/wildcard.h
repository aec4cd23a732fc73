// The wildcard matching of the POSIX directory search.
#ifndef DROMLISH_WILDCARD_H
#define DROMLISH_WILDCARD_H

// True when `name` matches `pattern` as a whole. '*' matches any run of
// characters, none and dots included; '?' matches exactly one character;
// every other character, '[', ']' and '\' included, matches only itself,
// byte for byte, letter case included.
bool wildcard_match(const char *pattern, const char *name);

// True when the pattern holds '*' or '?'.
bool has_wildcards(const char *pattern);

#endif
