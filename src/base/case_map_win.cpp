/*
 * Uppercases one code point through the invariant locale. Code points above the BMP go in as
 * UTF-16 pairs, and the result is read back from one or two units.
 */
#include <windows.h>

#include "base/case_map.h"

namespace suiheng {

char32_t upper_code_point(char32_t cp) {
    wchar_t in[2];
    int n = 1;
    // Surrogate pair, for example 0x10428 becomes 0xD801 0xDC28.
    if (cp >= 0x10000) {
        in[0] = static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        in[1] = static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        n = 2;
    } else {
        in[0] = static_cast<wchar_t>(cp);
    }
    wchar_t out[4] = {};
    int got = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, in, n, out, 4, nullptr, nullptr, 0);
    if (got == 1 && !(out[0] >= 0xD800 && out[0] <= 0xDFFF)) {
        return out[0];
    }
    if (got == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF) {
        return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) + (out[1] - 0xDC00);
    }
    // A result that fails to map, fills more units, or is an unpaired surrogate leaves the code
    // point unchanged.
    return cp;
}

}  // namespace suiheng
