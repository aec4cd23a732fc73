// A plainly written wildcard matcher to check the real one against: a
// table of which pattern prefixes match which name prefixes.
#ifndef DROMLISH_FUZZ_REFERENCE_MATCH_H
#define DROMLISH_FUZZ_REFERENCE_MATCH_H

#include <string>
#include <vector>

// How many bytes '?' takes at name[j]: the length of the UTF-8 character
// encoded there, or 1 when the bytes there encode none. Decodes the code
// point and then rejects overlong forms, surrogates and values past
// U+10FFFF.
inline size_t reference_question_width(const std::string &name, size_t j)
{
    unsigned char lead = static_cast<unsigned char>(name[j]);
    size_t length = 0;
    unsigned long code = 0;
    unsigned long smallest = 0;  // below this the encoding is overlong
    if (lead >= 0xC0 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        length = 4;
        code = lead & 0x07;
        smallest = 0x10000;
    } else {
        return 1;
    }
    if (j + length > name.size())
        return 1;
    for (size_t k = 1; k < length; ++k) {
        unsigned char next = static_cast<unsigned char>(name[j + k]);
        if ((next & 0xC0) != 0x80)
            return 1;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 1;
    return length;
}

inline bool reference_match(const std::string &pattern, const std::string &name)
{
    // m[i][j]: the first i pattern characters match the first j bytes of
    // the name.
    std::vector<std::vector<bool>> m(pattern.size() + 1, std::vector<bool>(name.size() + 1));
    m[0][0] = true;
    for (size_t i = 1; i <= pattern.size(); ++i) {
        char p = pattern[i - 1];
        for (size_t j = 0; j <= name.size(); ++j) {
            if (p == '*') {
                m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
            } else if (p == '?') {
                // '?' took the bytes from k to j when that is its width at k.
                for (size_t k = (j > 4 ? j - 4 : 0); k < j; ++k)
                    if (m[i - 1][k] && reference_question_width(name, k) == j - k)
                        m[i][j] = true;
            } else if (j > 0 && p == name[j - 1]) {
                m[i][j] = m[i - 1][j - 1];
            }
        }
    }
    return m[pattern.size()][name.size()];
}

#endif
