#pragma once
// The reader choice of read_all_sheets, apart so that its order can be checked without files that
// every reader would accept.

#include <string>
#include <string_view>
#include <vector>

#include "base/sheet.h"

namespace suiheng::intake {

// One candidate reader and the name it is known by ("xlsx", "xls", "spreadsheetml", "html").
struct ReaderChoice {
    const char* name;
    SheetList (*read)(const std::string& path);
};

// The readers to try, in order, for a file sniffed as `kind` whose lower-cased extension
// (with its dot) is `ext`.
std::vector<ReaderChoice> choose_readers(std::string_view kind, std::string_view ext);

}  // namespace suiheng::intake
