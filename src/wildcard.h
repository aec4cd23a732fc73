// The wildcard matching of the POSIX directory search.
#ifndef DROMLISH_WILDCARD_H
#define DROMLISH_WILDCARD_H

// True when `name` matches `pattern` as a whole. '*' matches any run of
// bytes, none and dots included; '?' matches exactly one character: the
// bytes of one well-formed UTF-8 sequence where one starts, else one byte,
// so names that are not UTF-8 still match byte by byte. The locale plays no
// part. Every other character, '[', ']' and '\' included, matches only
// itself, byte for byte, letter case included.
bool wildcard_match(const char *pattern, const char *name);

// True when the pattern holds '*' or '?'.
bool has_wildcards(const char *pattern);

#endif
