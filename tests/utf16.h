// Names as Windows holds them, UTF-16, written in the tests as UTF-8 text.
// A surrogate that stands alone (no UTF-8 can hold one, but a Windows name
// can) is written as its own three-byte form, ED A0 80 to ED BF BF.
#ifndef DROMLISH_TESTS_UTF16_H
#define DROMLISH_TESTS_UTF16_H

#include <cstddef>
#include <string>

// The UTF-16 of `text`; bytes that start no character are taken one each
// as Latin-1, so that no byte goes missing.
inline std::wstring utf16_of(const std::string &text)
{
    std::wstring wide;
    size_t i = 0;
    while (i < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80    ? 1
                        : lead >= 0xF0 ? 4
                        : lead >= 0xE0 ? 3
                        : lead >= 0xC0 ? 2
                                       : 0;
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1F
                        : length == 3 ? lead & 0x0F
                                      : lead & 0x07;
        bool whole = length != 0 && i + length <= text.size();
        for (size_t k = 1; whole && k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!whole) {
            wide += static_cast<wchar_t>(lead);
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            wide += static_cast<wchar_t>(0xD800 + (code >> 10));
            wide += static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
        } else {
            wide += static_cast<wchar_t>(code);
        }
        i += length;
    }
    return wide;
}

#endif
