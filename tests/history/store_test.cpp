// The history store: saving, replacing a period, listing, forgetting, a damaged or newer database,
// and several writers at once.

#include "history/store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include "support/portable.h"
#include "base/fs_path.h"

namespace fs = std::filesystem;
using suiheng::history::Entry;
using suiheng::history::Store;

namespace {

class HistoryStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The directory name joins the run's random seed, the test name and a fresh random number,
        // so repeated or parallel runs of the same test never share a database.
        dir_ = fs::temp_directory_path() /
               ("suiheng-history-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                std::to_string(std::random_device{}()));
        fs::create_directories(dir_);
        // SetUp never creates the "sub" directory, so tests that open the store first expect
        // Store::open to create the missing parent directories itself.
        db_ = dir_ / "sub" / "history.db";
    }
    // Removing the whole directory also clears any moved-aside damaged copies and write-ahead
    // sidecar files a test leaves behind.
    void TearDown() override { fs::remove_all(dir_); }

    // Builds an entry whose company_key equals its company name and which lists one file fact;
    // figures defaults to an empty JSON object.
    static Entry entry(const std::string& company, const std::string& period, const std::string& figures = "{}") {
        Entry e;
        e.company = company;
        e.company_key = company;
        e.period = period;
        e.imported_at = "2024-12-31 10:00:00";
        // Sixty-four characters is the length of a hex SHA-256 digest, so the file fact has a
        // digest of realistic length.
        e.files = {{"销售明细.xlsx", 1234, std::string(64, 'a')}};
        e.figures = figures;
        return e;
    }

    fs::path dir_;
    fs::path db_;
};

TEST_F(HistoryStore, SavesListsAndReplacesThePeriodOfACompany) {
    Store::Opened opened = Store::open(db_);
    ASSERT_TRUE(opened.store) << opened.error;
    EXPECT_TRUE(opened.notice.empty());
    Store& s = *opened.store;
    long long a11 = s.save(entry("甲公司", "2024-11", R"({"v":1,"n":1})"));
    long long a12 = s.save(entry("甲公司", "2024-12"));
    long long b12 = s.save(entry("乙公司", "2024-12"));
    ASSERT_GT(a11, 0);
    ASSERT_GT(a12, 0);
    ASSERT_GT(b12, 0);

    // The same company and period again replaces the entry: no duplicate.
    long long again = s.save(entry("甲公司", "2024-11", R"({"v":1,"n":2})"));
    // Replacement does not keep the old id: get(a11) finds nothing below, while get(again) returns
    // the new figures.
    ASSERT_GT(again, 0);
    std::vector<Entry> all = s.list();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].company, "甲公司");
    EXPECT_EQ(all[0].period, "2024-12");  // newest first within a company
    EXPECT_EQ(all[1].period, "2024-11");
    EXPECT_TRUE(all[0].figures.empty());  // the list carries no figures
    ASSERT_EQ(all[1].files.size(), 1u);
    EXPECT_EQ(all[1].files[0].name, "销售明细.xlsx");
    EXPECT_EQ(all[1].files[0].size, 1234u);

    EXPECT_FALSE(s.get(a11).has_value());
    std::optional<Entry> got = s.get(again);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->figures, R"({"v":1,"n":2})");

    std::vector<Entry> company = s.company_entries("甲公司");
    ASSERT_EQ(company.size(), 2u);
    EXPECT_EQ(company[0].period, "2024-11");  // oldest first for trends
    EXPECT_EQ(company[1].period, "2024-12");

    // forget reports whether a row was removed, so forgetting the same id twice gives true and
    // then false; forget_company instead returns how many rows it removed.
    EXPECT_TRUE(s.forget(a12));
    EXPECT_FALSE(s.forget(a12));
    EXPECT_EQ(s.forget_company("乙公司"), 1);
    EXPECT_EQ(s.forget_company("乙公司"), 0);
    ASSERT_EQ(s.list().size(), 1u);

    // What was saved survives reopening.
    opened.store.reset();
    // reset() closes the first connection before the same file is opened again, so the count below
    // is read back from disk.
    Store::Opened reopened = Store::open(db_);
    ASSERT_TRUE(reopened.store);
    EXPECT_EQ(reopened.store->list().size(), 1u);
}

TEST_F(HistoryStore, ADamagedFileIsMovedAsideAndAFreshOneStarted) {
    fs::create_directories(db_.parent_path());
    // The text is repeated 200 times, so the file is many lines of bytes with no database header.
    const std::string junk = "这不是数据库 — not a database at all, just bytes an editor left behind\n";
    {
        std::ofstream out(db_, std::ios::binary);
        for (int i = 0; i < 200; ++i) {
            out << junk;
        }
    }
    Store::Opened opened = Store::open(db_);
    ASSERT_TRUE(opened.store) << opened.error;
    EXPECT_NE(opened.notice.find("已损坏"), std::string::npos) << opened.notice;
    EXPECT_GT(opened.store->save(entry("甲公司", "2024-12")), 0);

    // The damaged bytes are kept, untouched, beside the new database.
    int aside = 0;
    for (const auto& f : fs::directory_iterator(db_.parent_path())) {
        // rfind with position 0 is a starts-with test; the suffix after "damaged-" is not checked,
        // only that exactly one such file exists.
        if (suiheng::path_to_utf8(f.path().filename()).rfind("history.db.damaged-", 0) == 0) {
            ++aside;
            std::ifstream in(f.path(), std::ios::binary);
            // Only the first copy of the junk line is compared, which is enough to show the bytes
            // were moved rather than rewritten.
            std::string head(junk.size(), '\0');
            in.read(head.data(), static_cast<std::streamsize>(head.size()));
            EXPECT_EQ(head, junk);
        }
    }
    EXPECT_EQ(aside, 1);
}

TEST_F(HistoryStore, ATruncatedDatabaseIsTreatedAsDamaged) {
    {
        Store::Opened opened = Store::open(db_);
        ASSERT_TRUE(opened.store);
        // Fifty entries with 2000-byte figures make the file span many pages, so cutting it in
        // half lands inside table data.
        for (int i = 0; i < 50; ++i) {
            opened.store->save(entry("公司" + std::to_string(i), "2024-12", std::string(2000, 'x')));
        }
    }
    // Checkpointed on close; cut the file in the middle of its pages.
    fs::remove(fs::path(suiheng::path_to_utf8(db_) + "-wal"));
    // For a 120000-byte file this keeps 60100 bytes.
    fs::resize_file(db_, fs::file_size(db_) / 2 + 100);
    Store::Opened opened = Store::open(db_);
    ASSERT_TRUE(opened.store) << opened.error;
    EXPECT_FALSE(opened.notice.empty());
    // The store opened is a fresh empty database, not a partly recovered one.
    EXPECT_TRUE(opened.store->list().empty());
}

TEST_F(HistoryStore, ADatabaseOfANewerVersionIsLeftAlone) {
    fs::create_directories(db_.parent_path());
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(suiheng::path_to_utf8(db_).c_str(), &db), SQLITE_OK);
    // user_version 99 marks the file as newer than the store understands; the future table gives
    // the check below something to read back.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE future(x); PRAGMA user_version=99;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    Store::Opened opened = Store::open(db_);
    EXPECT_FALSE(opened.store);
    EXPECT_NE(opened.error.find("更新版本"), std::string::npos) << opened.error;
    // Nothing was moved or rewritten.
    EXPECT_TRUE(fs::exists(db_));
    ASSERT_EQ(sqlite3_open(suiheng::path_to_utf8(db_).c_str(), &db), SQLITE_OK);
    // The query succeeding shows the table, and so the file, survived the refused open unchanged.
    EXPECT_EQ(sqlite3_exec(db, "SELECT x FROM future", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

TEST_F(HistoryStore, WritersOnSeparateConnectionsAllLand) {
    // Each thread has its own connection, as two processes would; every save must land whole.
    constexpr int THREADS = 4;
    constexpr int EACH = 25;
    // Creates the database once before any thread opens it; the returned store is dropped at once.
    ASSERT_TRUE(Store::open(db_).store);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            Store::Opened opened = Store::open(db_);
            if (!opened.store) {
                // A failed open counts as all of that thread's saves failing, so the final check
                // still sees the loss.
                failed += EACH;
                return;
            }
            for (int i = 0; i < EACH; ++i) {
                // Company names differ per thread ("写手" plus t) and periods differ per i, so no
                // save replaces another and 4 × 25 = 100 distinct entries are expected.
                std::string period = std::to_string(2000 + i) + "-0" + std::to_string(t + 1);
                if (opened.store->save(entry("写手" + std::to_string(t), period)) == 0) {
                    ++failed;
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(failed.load(), 0);
    // The count is read on a new connection after all threads have joined.
    EXPECT_EQ(Store::open(db_).store->list().size(), static_cast<std::size_t>(THREADS * EACH));
}

TEST(HistoryFiles, RemembersNameSizeAndDigestOnly) {
    fs::path p = fs::temp_directory_path() / ("suiheng-history-facts-" + std::to_string(std::random_device{}()) + ".xlsx");
    {
        std::ofstream out(p, std::ios::binary);
        out << "abc";
    }
    // The second path does not exist and yields no fact, so two inputs give one result.
    std::vector<suiheng::history::FileFact> facts = suiheng::history::file_facts({suiheng::path_to_utf8(p), "/no/such/file.xlsx"});
    // The file is removed before the assertions, so an early return from a failed ASSERT cannot
    // leave it behind.
    fs::remove(p);
    ASSERT_EQ(facts.size(), 1u);
    EXPECT_EQ(facts[0].name, suiheng::path_to_utf8(p.filename()));
    EXPECT_EQ(facts[0].size, 3u);
    // The expected hex SHA-256 digest of the three bytes written above.
    EXPECT_EQ(facts[0].sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(HistoryPath, EnvironmentChoosesOrSwitchesOff) {
    // "off" switches history off, an explicit path is used as given, and with the variable unset
    // the path falls back to APPDATA plus the app folder.
    suiheng::testing::set_env("SUIH_HISTORY_DB", "off");
    EXPECT_FALSE(suiheng::history::default_db_path().has_value());
    suiheng::testing::set_env("SUIH_HISTORY_DB", "/tmp/x/h.db");
    EXPECT_EQ(suiheng::history::default_db_path(), fs::path("/tmp/x/h.db"));
    suiheng::testing::unset_env("SUIH_HISTORY_DB");
    suiheng::testing::set_env("APPDATA", "/tmp/appdata");
    EXPECT_EQ(suiheng::history::default_db_path(), fs::path("/tmp/appdata") / suiheng::path_from_utf8("穗衡") / "history.db");
    // Environment changes are process-wide, so both variables are unset before other tests run.
    suiheng::testing::unset_env("APPDATA");
}

}  // namespace
