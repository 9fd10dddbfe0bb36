/*
 * Turns one code point into upper case with the C.UTF-8 tables, and falls back to fixed Latin
 * ranges when that locale cannot be opened.
 */
#include <locale.h>
#include <wctype.h>

#include "base/case_map.h"

namespace suiheng {

char32_t upper_code_point(char32_t cp) {
    // The locale is opened only once; if it fails, newlocale returns the null handle and every
    // call takes the fallback below.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 != locale_t{}) {
        return static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8));
    }
    // Each of these lowercase ranges sits 0x20 above its capital: Latin-1 à..þ (skipping ÷),
    // full-width ａ..ｚ and ASCII a..z.
    if ((cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) || (cp >= 0xFF41 && cp <= 0xFF5A) || (cp >= U'a' && cp <= U'z')) {
        return cp - 0x20;
    }
    return cp == 0xFF ? 0x178 : cp;
}

}  // namespace suiheng
