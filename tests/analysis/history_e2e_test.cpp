// The import history end to end: two months of one company's books imported one after the other
// give the 变化 tab with the differences the books hold; re-importing replaces, forgetting
// removes; the CLI and this process writing at once both land.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "analysis/history_hook.h"
#include "analysis/history_pages.h"
#include "analysis/router.h"
#include "history/store.h"
#include "report_kit/report_ui.h"
#include "support/month_books.h"
#include "support/portable.h"
#include "support/page_text.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;
namespace t = suiheng::analysis::testing;
using suiheng::history::Store;

namespace {

// Each test gets a fresh temp folder with November and December books written into its 11 and 12
// sub-folders, and history pointed at data/history.db inside it. TearDown switches history off
// before removing the folder, so nothing afterwards writes into the deleted path.
class HistoryImports : public ::testing::Test {
protected:
    void SetUp() override {
        // A random number in the folder name keeps runs that happen at the same time apart.
        dir_ = fs::temp_directory_path() / ("suiheng-history-e2e-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir_ / "11");
        fs::create_directories(dir_ / "12");
        // data/ is not created here, so SwitchedOffNothingIsKept can check that no step made the
        // database file.
        db_ = dir_ / "data" / "history.db";
        suiheng::analysis::set_history_db(db_);
        nov_ = t::write_month_books(t::november(), dir_ / "11");
        dec_ = t::write_month_books(t::december(), dir_ / "12");
    }
    void TearDown() override {
        suiheng::analysis::set_history_db(std::nullopt);
        fs::remove_all(dir_);
    }

    // Runs one import over the given books with no log callback and returns the page's text. When
    // no page is written, the failure is recorded and empty text is returned, so has_tab simply
    // finds nothing.
    std::string import(const std::vector<std::string>& paths) {
        suiheng::analysis::AnalysisResult r = suiheng::analysis::analyze_many(paths, nullptr);
        EXPECT_TRUE(r.path);
        return r.path ? t::file_text(*r.path) : std::string();
    }

    // The store is opened afresh on each call, so the list shows whatever imports and other
    // processes have saved by then.
    std::vector<suiheng::history::Entry> entries() { return Store::open(db_).store->list(); }

    fs::path dir_;
    fs::path db_;
    std::vector<std::string> nov_;
    std::vector<std::string> dec_;
};

// Titles must match exactly; a tab whose title merely contains the text does not count.
bool has_tab(const std::string& html, const std::string& title) {
    for (const std::string& t : t::tab_titles(html)) {
        if (t == title) {
            return true;
        }
    }
    return false;
}

// Formats through the same report_kit function the pages use, so the expected sentences round
// exactly as the page does.
std::string wan(double yuan) { return suiheng::report_kit::wan(yuan); }

TEST_F(HistoryImports, TheSecondMonthShowsWhatChangedSinceTheFirst) {
    std::string first = import(nov_);
    // The first month has no earlier entry for the company, so its page has no 变化 tab.
    EXPECT_FALSE(has_tab(first, "变化"));
    std::vector<suiheng::history::Entry> list = entries();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].company, t::MONTH_COMPANY);
    EXPECT_EQ(list[0].period, "2024-11");
    ASSERT_EQ(list[0].files.size(), 3u);
    // 64 characters is the hex length of a SHA-256 digest.
    EXPECT_EQ(list[0].files[0].sha256.size(), 64u);

    std::string second = import(dec_);
    ASSERT_TRUE(has_tab(second, "变化"));

    // The expected sentences, worked out from the generator's own books.
    const t::MonthBooks a = t::november();
    const t::MonthBooks b = t::december();
    // Debtors are paired by position, so the generator must keep each debtor at the same index in
    // both months.
    double over_a = 0, over_b = 0;
    for (const t::Debtor& d : a.debtors) {
        over_a += d.over;
    }
    for (const t::Debtor& d : b.debtors) {
        over_b += d.over;
    }
    const double huasheng = b.debtors[0].over - a.debtors[0].over;
    const double ruifeng = b.debtors[1].over - a.debtors[1].over;
    EXPECT_NE(second.find("应收超期比上月多 " + wan(over_b - over_a) + "万，主要来自佛山华盛贸易有限公司（+" +
                          wan(huasheng) + "万）、宁波瑞丰塑料有限公司（+" + wan(ruifeng) + "万）"),
              std::string::npos);
    // Debtor 1 is newly overdue, so the whole December overdue amount is named.
    EXPECT_NE(second.find("本期出现超期：宁波瑞丰塑料有限公司（" + wan(b.debtors[1].over) + "万）"), std::string::npos);
    // Debtor 2's November overdue amount is named as recovered.
    EXPECT_NE(second.find("超期款已收回：东莞明川塑胶有限公司（原超期 " + wan(a.debtors[2].over) + "万）"),
              std::string::npos);
    const t::StockLine& pp = b.stock[0];
    // The expected amount is the line's total less in30 and in45; for example 10 with 3 and 2
    // gives 5.
    EXPECT_NE(second.find("1 项库存本期滑入 60 天以上，共 " + wan(pp.amt - pp.in30 - pp.in45) + "万：PP-5090T"),
              std::string::npos);
    // Revenue is quantity times price summed per month. The sign picks 增加 or 减少 and the amount
    // shown is absolute, so equal months read 增加 followed by the formatted zero.
    double rev_a = 0, rev_b = 0;
    for (const t::SaleLine& s : a.sales) {
        rev_a += s.qty * s.price;
    }
    for (const t::SaleLine& s : b.sales) {
        rev_b += s.qty * s.price;
    }
    EXPECT_NE(second.find("营业收入比上月" + std::string(rev_b >= rev_a ? "增加 " : "减少 ") + wan(std::abs(rev_b - rev_a)) +
                          "万"),
              std::string::npos);

    // Importing December again replaces its entry; nothing is duplicated.
    import(dec_);
    // Re-importing the same company and period leaves two entries, listed with the newest period
    // first.
    list = entries();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].period, "2024-12");
    EXPECT_EQ(list[1].period, "2024-11");

    // The stored December dashboard is regenerated from its figures, with the same comparison.
    std::optional<std::string> stored =
        suiheng::analysis::write_stored_dashboard(*Store::open(db_).store, list[0].id, suiheng::path_to_utf8(dir_));
    // The stored December page is rebuilt from its saved figures into dir_; an empty result means
    // nothing was written.
    ASSERT_TRUE(stored);
    std::string page = t::file_text(*stored);
    EXPECT_TRUE(has_tab(page, "变化"));
    EXPECT_NE(page.find("主要来自佛山华盛贸易有限公司（+" + wan(huasheng) + "万）"), std::string::npos);

    // Forgetting removes the entry, and the next import of December has nothing to compare with
    // but November.
    EXPECT_TRUE(Store::open(db_).store->forget(list[1].id));
    // list[1] is November by the order checked above; with it forgotten, the December page has no
    // earlier month and loses its 变化 tab.
    ASSERT_EQ(entries().size(), 1u);
    EXPECT_FALSE(has_tab(import(dec_), "变化"));
}

TEST_F(HistoryImports, SwitchedOffNothingIsKept) {
    // SetUp switched history on, so this call turns it off before the only import.
    suiheng::analysis::set_history_db(std::nullopt);
    import(nov_);
    EXPECT_FALSE(fs::exists(db_));
}

TEST_F(HistoryImports, TheCliAndThisProcessWritingAtOnceAllLand) {
    // Two CLI processes import while this process saves entries of another company.
    auto cli = [&](const std::vector<std::string>& books, const std::string& log) {
        // Each CLI run gets "analyze" followed by one month's book paths.
        std::vector<std::string> args{"analyze"};
        args.insert(args.end(), books.begin(), books.end());
        // SUIH_HISTORY_DB points both child processes at this test's database. Their output is
        // saved to a log so a failure can show it.
        auto run = suiheng::testing::run_program(SUIHENG_CLI, args, true, {{"SUIH_HISTORY_DB", suiheng::path_to_utf8(db_)}});
        std::ofstream(dir_ / log, std::ios::binary) << run.out;
        return run.exit_code;
    };
    // Starting at -1 means a thread that never stores its exit code fails the check.
    int rc_nov = -1, rc_dec = -1;
    std::thread one([&] { rc_nov = cli(nov_, "nov.log"); });
    std::thread two([&] { rc_dec = cli(dec_, "dec.log"); });
    int saved = 0;
    {
        // The store is opened in its own block, so this process's handle is closed before the
        // threads are joined and the list is read.
        Store::Opened opened = Store::open(db_);
        ASSERT_TRUE(opened.store) << opened.error;
        for (int i = 1; i <= 12; ++i) {
            suiheng::history::Entry e;
            // A different company keeps these entries apart from the CLI's imports.
            e.company = e.company_key = "并发测试";
            // Zero-padded months, 2023-03 up to 2023-12, give twelve distinct periods, so no save
            // replaces another.
            e.period = "2023-" + std::string(i < 10 ? "0" : "") + std::to_string(i);
            e.imported_at = suiheng::history::now_text();
            e.figures = "{}";
            // save returns a positive value for each entry it stores.
            saved += opened.store->save(e) > 0 ? 1 : 0;
        }
    }
    one.join();
    two.join();
    EXPECT_EQ(rc_nov, 0) << t::file_text(suiheng::path_to_utf8(dir_ / "nov.log"));
    EXPECT_EQ(rc_dec, 0) << t::file_text(suiheng::path_to_utf8(dir_ / "dec.log"));
    EXPECT_EQ(saved, 12);
    std::vector<suiheng::history::Entry> list = entries();
    std::size_t ours = 0;
    for (const auto& e : list) {
        ours += e.company == t::MONTH_COMPANY ? 1 : 0;
    }
    EXPECT_EQ(ours, 2u);
    // 12 entries from this process plus one per CLI month makes 14, so no write was lost.
    EXPECT_EQ(list.size(), 14u);
    EXPECT_NE(t::file_text(suiheng::path_to_utf8(dir_ / "dec.log")).find("已记入本机历史记录（2024-12）"), std::string::npos);
}

}  // namespace
