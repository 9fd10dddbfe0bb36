#pragma once
// Upper case of one code point from the system's Unicode tables (C.UTF-8 on Linux, the invariant
// locale on Windows); ASCII, Latin-1 and full-width Latin convert even where the tables are missing.
// One-to-many mappings (ß) are the caller's business.

namespace suiheng {

char32_t upper_code_point(char32_t cp);

}  // namespace suiheng
