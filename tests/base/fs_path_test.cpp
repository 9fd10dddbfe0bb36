/*
 * Checks the UTF-8 path helpers on Chinese names. A table of path texts is split into filename,
 * stem and extension, and each is converted to a path and back unchanged. Then a file is written,
 * read back and listed inside a Chinese-named temporary folder, so the helpers are shown to
 * round-trip through the real file system.
 */
#include "base/fs_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace suiheng {
namespace {

TEST(FsPath, NamePartsOfChineseNames) {
    struct Case {
        const char* text;
        const char* filename;
        const char* stem;
        const char* extension;
    };
    // 数据.备份.xls shows that only the last dot starts the extension, and 穗衡 that a name without a
    // dot has an empty extension; the empty text expects every part empty and an empty round trip.
    const Case cases[] = {
        {"C:/Users/张三/桌面/科目余额表2024.xlsx", "科目余额表2024.xlsx", "科目余额表2024", ".xlsx"},
        {"报表/销售明细.XLS", "销售明细.XLS", "销售明细", ".XLS"},
        {"穗衡", "穗衡", "穗衡", ""},
        {"数据.备份.xls", "数据.备份.xls", "数据.备份", ".xls"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        // Tags any failure below with the path text of the case, since the loop checks five cases.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utf8_filename(c.text), c.filename);
        EXPECT_EQ(utf8_stem(c.text), c.stem);
        EXPECT_EQ(utf8_extension(c.text), c.extension);
        EXPECT_EQ(path_to_utf8(path_from_utf8(c.text)), c.text);
    }
}

// A file made in a Chinese folder through the helper is found again by its UTF-8 name, and the
// folder listing hands back the same UTF-8 text.
TEST(FsPath, ChineseFolderAndFileRoundTrip) {
    std::error_code ec;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / path_from_utf8("穗衡测试_路径_张三");
    // Clearing the folder first, with an error code so that a missing folder is no failure, keeps
    // the listing checked below down to the one file this test makes.
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    // The name is joined as UTF-8 text with a forward slash and holds a space and full-width
    // parentheses, so both the write and the read must go through path_from_utf8.
    const std::string name = path_to_utf8(dir) + "/桌面 备份（一）.txt";
    {
        std::ofstream out(path_from_utf8(name), std::ios::binary);
        out << "余额";
    }
    std::ifstream in(path_from_utf8(name), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "余额");
    std::vector<std::string> listed;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        // Only the filename part is converted, so the expected listing is the bare name without
        // the folder.
        listed.push_back(path_to_utf8(e.path().filename()));
    }
    EXPECT_EQ(listed, std::vector<std::string>{"桌面 备份（一）.txt"});
    std::filesystem::remove_all(dir, ec);
}

}  // namespace
}  // namespace suiheng
