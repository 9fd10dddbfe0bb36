// suiheng-cli sheets FILE: every sheet read_all_sheets returns, as UTF-8 JSON.

#include <cstdio>

#include "base/json_text.h"
#include "cli/commands.h"
#include "intake/workbook.h"

namespace suiheng::cli {
namespace {

// Each sheet becomes {name, rows}; a null cell becomes JSON null and any other cell its text as a
// JSON string. Once the buffer passes 1 MiB after a finished row, it is written out and cleared,
// so memory stays bounded for large workbooks. The output is complete JSON only after the final
// write.
int run_sheets(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fputs("用法: suiheng-cli sheets FILE\n", stderr);
        return 2;
    }
    SheetList sheets = intake::read_all_sheets(args[0]);
    std::string out = "[";
    for (std::size_t s = 0; s < sheets.size(); ++s) {
        if (s > 0) {
            out += ", ";
        }
        out += "{\"name\": ";
        append_json_string(out, sheets[s].name);
        out += ", \"rows\": [";
        const auto& rows = sheets[s].rows;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            if (r > 0) {
                out += ", ";
            }
            out += "[";
            // One buffer is reused for every cell of the row, so it does not allocate again for
            // each cell.
            std::string text;
            for (std::size_t c = 0; c < rows[r].size(); ++c) {
                if (c > 0) {
                    out += ", ";
                }
                const Cell& cell = rows[r][c];
                if (cell.is_null()) {
                    out += "null";
                } else {
                    text.clear();
                    append_cell_text(text, cell);
                    append_json_string(out, text);
                }
            }
            out += "]";
            // Checked only between rows, so each write ends after a complete row.
            if (out.size() > (1 << 20)) {
                write_out(out);
                out.clear();
            }
        }
        out += "]}";
    }
    out += "]\n";
    write_out(out);
    return 0;
}

const bool registered = register_command("sheets", run_sheets, "sheets FILE    每个工作表的行（JSON）");

}  // namespace
}  // namespace suiheng::cli
