// A plainly written wildcard matcher to check the real one against: a
// table of which pattern prefixes match which name prefixes.
#ifndef DROMLISH_FUZZ_REFERENCE_MATCH_H
#define DROMLISH_FUZZ_REFERENCE_MATCH_H

#include <string>
#include <vector>

inline bool reference_match(const std::string &pattern, const std::string &name)
{
    // m[i][j]: the first i pattern characters match the first j of the name.
    std::vector<std::vector<bool>> m(pattern.size() + 1, std::vector<bool>(name.size() + 1));
    m[0][0] = true;
    for (size_t i = 1; i <= pattern.size(); ++i) {
        char p = pattern[i - 1];
        for (size_t j = 0; j <= name.size(); ++j) {
            if (p == '*')
                m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
            else if (j > 0 && (p == '?' || p == name[j - 1]))
                m[i][j] = m[i - 1][j - 1];
        }
    }
    return m[pattern.size()][name.size()];
}

#endif
