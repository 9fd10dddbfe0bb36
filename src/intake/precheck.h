#pragma once
// The pre-import check: before anything is analysed, every chosen file gets a verdict ("ok",
// "unsupported", "notfinance", "empty", "bad"), a plain-language note and a time estimate. It
// reads the files through the workbook cache, so the analysis that follows reuses the read.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sheet.h"

namespace suiheng::intake {

inline constexpr std::int64_t MAX_FILE_MB = 100;     // files above this many 1,000,000 bytes are refused unread
inline constexpr std::int64_t ROWS_PER_SEC = 13000;  // analysis speed assumed for the estimate

// Words that make a file look financial.
inline constexpr std::array<std::string_view, 36> FIN_HINTS = {
    "收入", "支出",   "费用",   "成本", "毛利", "利润", "余额", "应收", "应付", "发票", "工资",   "薪酬",
    "银行", "流水",   "库存",   "存货", "销售", "采购", "凭证", "报表", "资产", "负债", "现金流", "税",
    "申报", "明细账", "日记账", "对账", "回款", "报销", "差旅", "招待", "科目", "借方", "贷方",   "账龄",
};

// Words that make a file look like something else (a single one outweighs the financial words).
inline constexpr std::array<std::string_view, 14> NON_FIN_HINTS = {
    "会议", "进度", "需求", "设计", "思路", "工单", "通讯录", "排班", "考勤", "简历", "培训", "课程", "问卷", "名单",
};

// The name of the unsupported-report log in the temporary report folder.
inline constexpr std::string_view UNSUPPORTED_LOG = "未支持报表线索.log";

// One checked file.
struct PrecheckItem {
    std::string file;                // file name with extension, without folder
    std::string path;                // the path exactly as passed in
    std::string verdict;             // "ok", "unsupported", "notfinance", "empty" or "bad"
    std::string note;                // plain-language note; may be empty
    std::string fmt;                 // display name of the real format; empty when rejected before sniffing
    std::int64_t sheets = 0;         // sheets read
    std::int64_t rows = 0;           // rows over all sheets
    std::vector<std::string> types;  // recognised report type keys, in order of first appearance
    std::optional<double> size_mb;   // size in 1,000,000 bytes, two decimals; once known
};

// The whole check, as sent to the home page.
struct PrecheckResult {
    bool ok = true;
    std::vector<PrecheckItem> items;  // one per path, in the order given
    std::int64_t analyzable = 0;      // items with verdict "ok"
    std::int64_t eta = 0;             // estimated analysis time in whole seconds
};

// Judges every file of `paths` in order. Empties the workbook cache first and leaves it filled
// with the files read here. A bad file becomes its verdict; this does not fail on input.
PrecheckResult precheck(const std::vector<std::string>& paths);

// Display name of a sniffed format ("zip", "ole2", "markup", ...) given the lower-cased extension
// with its dot.
std::string _fmt_name(std::string_view kind, std::string_view ext);

// The text the financial/non-financial judgement reads: the file name, every sheet name, and the
// cell texts of the first 8 rows (first 30 cells) of the first 3 sheets, all run together.
std::string _hint_text(std::string_view file, const SheetList& sheets);

// Appends the anonymous line for an unsupported file (format, counts and the financial hint words
// found in `hint`, never a name) to the log in the temporary report folder. Never fails.
void _log_unsupported(std::string_view hint, const PrecheckItem& item);

// Estimated seconds for analysing `rows` rows: 0 for none, else at least 1.
std::int64_t _eta(std::int64_t rows);

// The result as UTF-8 JSON in Python json.dumps(ensure_ascii=False) layout, keys in the order
// ok, items, analyzable, eta.
std::string to_json(const PrecheckResult& result);

}  // namespace suiheng::intake
