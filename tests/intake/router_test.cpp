#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/fs_path.h"
#include "intake/router_internal.h"
#include "intake/support/cfb_writer.h"
#include "intake/workbook.h"
#include "markup_test_util.h"
#include "support/portable.h"

namespace suiheng::intake {
namespace {

using testing::dump;
using testing::ScratchDir;

const std::string OLE2_SIG = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

std::string ssml_book(const std::string& rows) {
    return "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
           "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"S\"><Table>" +
           rows + "</Table></Worksheet></Workbook>";
}

std::string one_cell_book(const std::string& text) {
    return ssml_book("<Row><Cell><Data>" + text + "</Data></Cell></Row>");
}

// A compound file holding the given top-level streams.
void write_ole2(const std::string& path, const std::vector<std::pair<std::string, std::string>>& streams) {
    ASSERT_TRUE(suiheng::testing::write_cfb(path, streams));
}

// A zip archive holding empty members of the given names.
void write_zip(const std::string& path, const std::vector<std::string>& names) {
    int err = 0;
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(za, nullptr);
    for (const auto& name : names) {
        zip_source_t* src = zip_source_buffer(za, "x", 1, 0);
        zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Gives `path` a modification time `seconds` after the epoch, so rewrites can keep or change it.
void set_mtime(const std::string& path, long seconds) {
    ASSERT_TRUE(suiheng::testing::set_mtime(path_from_utf8(path), seconds));
}

TEST(Sniff, FirstBytesDecide) {
    ScratchDir dir;
    struct Case {
        std::string bytes;
        const char* kind;
    } cases[] = {
        {"PK\x03\x04rest", "zip"},
        {"PK", "zip"},
        {OLE2_SIG + "more", "ole2"},
        {OLE2_SIG.substr(0, 4), "unknown"},
        {"<?xml version=\"1.0\"?>", "markup"},
        {"<html>", "markup"},
        {"<", "markup"},
        {"\xEF\xBB\xBF<html>", "unknown"},
        {" <html>", "unknown"},
        {"\r\n<table>", "unknown"},
        {"\xFF\xFE<\0t\0", "unknown"},
        {"", "unknown"},
        {"P", "unknown"},
        {"ID;PWXL", "unknown"},
    };
    int i = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(_sniff(dir.write("f" + std::to_string(i++) + ".xls", c.bytes)), c.kind) << i;
    }
    EXPECT_EQ(_sniff(dir.path("missing.xls")), "unknown");
    EXPECT_EQ(_sniff(dir.path("")), "unknown");  // a directory
}

TEST(ReadAllSheets, ReaderOrder) {
    auto names = [](std::string_view kind, std::string_view ext) {
        std::string out;
        for (const auto& r : choose_readers(kind, ext)) {
            out += out.empty() ? "" : " ";
            out += r.name;
        }
        return out;
    };
    EXPECT_EQ(names("zip", ".xls"), "xlsx");
    EXPECT_EQ(names("ole2", ".xlsx"), "xls");
    EXPECT_EQ(names("markup", ".xlsx"), "spreadsheetml html");
    EXPECT_EQ(names("unknown", ".xlsx"), "xlsx xls spreadsheetml html csv");
    EXPECT_EQ(names("unknown", ".xlsm"), "xlsx xls spreadsheetml html csv");
    EXPECT_EQ(names("unknown", ".xls"), "xls xlsx spreadsheetml html csv");
    EXPECT_EQ(names("unknown", ""), "xls xlsx spreadsheetml html csv");
    EXPECT_EQ(names("unknown", ".csv"), "csv xls xlsx spreadsheetml html");
    EXPECT_EQ(names("unknown", ".txt"), "csv xls xlsx spreadsheetml html");
}

TEST(ReadAllSheets, MarkupFallsThroughToTheRightReader) {
    ScratchDir dir;
    // an HTML page saved as .xls: not XML, so the HTML reader takes it
    std::string html = dir.write("export.XLS",
                                 "<html><body><table><tr><td>a</td></tr></table><br>"
                                 "<table><tr><td>b</td><td>c</td></tr></table></body></html>");
    EXPECT_EQ(dump(read_all_sheets(html)), "表1: [\"a\"]\n表2: [\"b\", \"c\"]\n");
    // white space before the markup: nothing sniffed, extension .xls; the markup readers still come last
    std::string spaced = dir.write("spaced.xls", "\n  <table><tr><td>x</td></tr></table>");
    EXPECT_EQ(dump(read_all_sheets(spaced)), "表1: [\"x\"]\n");
    // a SpreadsheetML workbook wins before the HTML reader, its empty sheets included
    std::string both =
        dir.write("book.xml",
                  "<?xml version=\"1.0\"?><Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
                  "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\"><Worksheet ss:Name=\"空\"><Table/>"
                  "</Worksheet><Worksheet ss:Name=\"有\"><Table><Row><Cell><Data>&lt;table&gt;</Data></Cell>"
                  "</Row></Table></Worksheet></Workbook>");
    EXPECT_EQ(dump(read_all_sheets(both)), "空:\n有: [\"<table>\"]\n");
    auto [rows, name] = read_all(both);
    EXPECT_EQ(name, "空");
    EXPECT_TRUE(rows.empty());
}

TEST(ReadAllSheets, NothingReadableGivesAnEmptyList) {
    ScratchDir dir;
    // every reader passes: SpreadsheetML sheets without rows, and no table for the HTML reader
    EXPECT_TRUE(read_all_sheets(dir.write("empty.xml", ssml_book(""))).empty());
    EXPECT_TRUE(read_all_sheets(dir.write("t.xls", "<html><table></table></html>")).empty());
    EXPECT_TRUE(read_all_sheets(dir.write("junk.xlsx", "not a workbook")).empty());
    EXPECT_TRUE(read_all_sheets(dir.write("zero.xls", "")).empty());
    EXPECT_TRUE(read_all_sheets(dir.path("missing.xls")).empty());
    auto [rows, name] = read_all(dir.path("missing.xls"));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(name, "");
}

TEST(ReadCached, HitsWithoutReadingAgainAndRereadsAChangedFile) {
    clear_sheet_cache();
    ScratchDir dir;
    std::string path = dir.write("book.xml", one_cell_book("old"));
    set_mtime(path, 1700000000);
    SharedSheets first = _read_cached(path);
    EXPECT_EQ(dump(*first), "S: [\"old\"]\n");

    // same size and modification time: the cache answers and the file is not read
    dir.write("book.xml", one_cell_book("new"));
    set_mtime(path, 1700000000);
    SharedSheets again = _read_cached(path);
    EXPECT_EQ(again.get(), first.get());
    // the same file under another spelling of its path is the same entry
    std::string dotted = suiheng::path_to_utf8(std::filesystem::path(path).parent_path() / "." / "book.xml");
    EXPECT_EQ(_read_cached(dotted).get(), first.get());

    // saved again: a new modification time makes it read anew
    set_mtime(path, 1700000001);
    EXPECT_EQ(dump(*_read_cached(path)), "S: [\"new\"]\n");
    // a change of size alone does too
    dir.write("book.xml", one_cell_book("newer"));
    set_mtime(path, 1700000001);
    EXPECT_EQ(dump(*_read_cached(path)), "S: [\"newer\"]\n");

    // emptied cache: read from the file
    dir.write("book.xml", one_cell_book("after"));
    set_mtime(path, 1700000001);
    EXPECT_EQ(dump(*_read_cached(path)), "S: [\"newer\"]\n");
    clear_sheet_cache();
    EXPECT_EQ(dump(*_read_cached(path)), "S: [\"after\"]\n");

    // a file that cannot be examined is read uncached (and here gives nothing)
    EXPECT_TRUE(_read_cached(dir.path("missing.xml"))->empty());
    clear_sheet_cache();
}

TEST(ReadCached, StoresOnlyWhileBelowTheRowBound) {
    clear_sheet_cache();
    ScratchDir dir;
    auto rows_book = [](std::size_t n) {
        std::string rows;
        rows.reserve(n * 6);
        for (std::size_t i = 0; i < n; ++i) {
            rows += "<Row/>";
        }
        return ssml_book(rows);
    };
    // Whether `path` is cached: rewritten with the same size and time, a cached file still gives
    // its old content.
    auto is_cached = [&](const std::string& name, const std::string& old_text) {
        std::string path = dir.path(name);
        dir.write(name, one_cell_book(old_text == "aaa" ? "bbb" : "aaa"));
        set_mtime(path, 1700000000);
        return dump(*_read_cached(path)) == "S: [\"" + old_text + "\"]\n";
    };

    // just below the bound: the next file is still stored, whatever its size
    std::string big = dir.write("big.xml", rows_book(CACHE_MAX_ROWS - 1));
    EXPECT_EQ(_read_cached(big)->front().rows.size(), CACHE_MAX_ROWS - 1);
    std::string small = dir.write("small.xml", one_cell_book("aaa"));
    set_mtime(small, 1700000000);
    EXPECT_EQ(dump(*_read_cached(small)), "S: [\"aaa\"]\n");
    EXPECT_TRUE(is_cached("small.xml", "aaa"));

    // now at the bound: a further file is read and returned, but not stored
    std::string other = dir.write("other.xml", one_cell_book("aaa"));
    set_mtime(other, 1700000000);
    EXPECT_EQ(dump(*_read_cached(other)), "S: [\"aaa\"]\n");
    EXPECT_FALSE(is_cached("other.xml", "aaa"));
    clear_sheet_cache();
}

TEST(ReadCached, ConcurrentReadersShareOneLock) {
    clear_sheet_cache();
    ScratchDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(dir.write("b" + std::to_string(i) + ".xml", one_cell_book(std::to_string(i))));
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int k = 0; k < 50; ++k) {
                const auto& p = paths[(t + k) % paths.size()];
                EXPECT_EQ(_read_cached(p)->size(), 1u);
                record_declared_size(p, 6000000 + k);
                (void)declared_size(p);
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    clear_sheet_cache();
}

TEST(DeclaredSizes, KeptLargestAndForgottenWhenReadAgain) {
    ScratchDir dir;
    std::string path = dir.write("book.xml", one_cell_book("x"));
    EXPECT_FALSE(declared_size(path).has_value());
    record_declared_size(path, 17179869184);
    record_declared_size(path, 6000000);
    EXPECT_EQ(declared_size(path), 17179869184);
    EXPECT_FALSE(declared_size(dir.path("./book.xml")).has_value());  // keyed by the path as given
    // the repaired file is read again and declares nothing any more
    EXPECT_EQ(read_all_sheets(path).size(), 1u);
    EXPECT_FALSE(declared_size(path).has_value());
}

TEST(IsEncrypted, ZipAndCompoundFiles) {
    ScratchDir dir;
    std::string zip_info = dir.path("info.xlsx");
    write_zip(zip_info, {"EncryptionInfo", "[Content_Types].xml"});
    std::string zip_package = dir.path("package.xlsx");
    write_zip(zip_package, {"docs/EncryptedPackage.bin"});
    std::string zip_plain = dir.path("plain.xlsx");
    write_zip(zip_plain, {"[Content_Types].xml", "xl/workbook.xml", "xl/EncryptionInfo"});
    std::string ole_encrypted = dir.path("protected.xlsx");
    write_ole2(ole_encrypted,
               {{"EncryptionInfo", std::string(64, '\x04')}, {"EncryptedPackage", std::string(4096, 'e')}});
    std::string ole_xls = dir.path("normal.xls");
    write_ole2(ole_xls, {{"Workbook", std::string(4096, '\0')}});

    EXPECT_TRUE(_is_encrypted(zip_info));
    EXPECT_TRUE(_is_encrypted(zip_package));
    EXPECT_FALSE(_is_encrypted(zip_plain));
    EXPECT_TRUE(_is_encrypted(ole_encrypted));
    EXPECT_EQ(_sniff(ole_encrypted), "ole2");
    EXPECT_FALSE(_is_encrypted(ole_xls));
    // broken containers and other files are not protected
    EXPECT_FALSE(_is_encrypted(dir.write("broken.xlsx", "PK\x03\x04 broken")));
    EXPECT_FALSE(_is_encrypted(dir.write("broken.xls", OLE2_SIG + std::string(600, '\0'))));
    EXPECT_FALSE(_is_encrypted(dir.write("page.xls", "<html>EncryptedPackage</html>")));
    EXPECT_FALSE(_is_encrypted(dir.path("missing.xlsx")));
}

}  // namespace
}  // namespace suiheng::intake
