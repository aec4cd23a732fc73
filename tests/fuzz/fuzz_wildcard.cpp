// The wildcard matcher against the reference matcher. Input: pattern,
// a zero byte, name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "reference_match.h"
#include "wildcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string input(reinterpret_cast<const char *>(data), size);
    // The first zero byte divides the input: "a*", zero, "abc" tests pattern "a*" on name "abc".
    // Either side may be empty.
    size_t split = input.find('\0');
    if (split == std::string::npos || input.size() > 600)
        return -1;
    std::string pattern = input.substr(0, split);
    std::string name = input.substr(split + 1);
    // With a second zero byte, c_str() would show wildcard_match less of the name than
    // reference_match reads.
    if (name.find('\0') != std::string::npos)
        return -1;
    if (wildcard_match(pattern.c_str(), name.c_str()) != reference_match(pattern, name))
        __builtin_trap();
    return 0;
}
