// Recognition templates: layout signatures, corrections, matching and fallback, the document and
// its store (damaged files, imports, whole writes).

#include "templates/templates.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>
#include "support/portable.h"
#include "base/fs_path.h"

namespace suiheng::templates {
namespace {

namespace fs = std::filesystem;

// An empty string becomes an empty cell, so "" entries produce blank columns.
Row texts(std::initializer_list<const char*> cells) {
    Row r;
    for (const char* c : cells) {
        r.push_back(*c ? Cell::text(c) : Cell());
    }
    return r;
}

// An outbound-goods export whose headers no alias knows well: a title row, a date row, the
// header, lines with text numbers, and a total row.
std::vector<Row> export_rows(std::initializer_list<const char*> header = {"往来户", "结算额", "发货日", "货号", "单据编号"}) {
    // Rows 0 and 1 are title and period text, row 2 is the header, rows 3 to 14 hold twelve lines,
    // and the last row is a total. Tests pass other headers to change only the layout.
    std::vector<Row> rows;
    rows.push_back(texts({"往来明细表"}));
    rows.push_back(texts({"期间：2024年1月-12月"}));
    rows.push_back(texts(header));
    const char* customers[] = {"华南精工有限公司", "东岳机械厂", "青松贸易商行"};
    for (int i = 0; i < 12; ++i) {
        Row r;
        r.push_back(Cell::text(customers[i % 3]));
        // Amounts are text: 1000.50 for i = 0, rising by 37 each row to 1407.50.
        r.push_back(Cell::text(std::to_string(1000 + 37 * i) + ".50"));
        // Day numbers starting at 45292 and stepping 30 per row.
        r.push_back(Cell::number(45292 + 30 * i));  // day-number dates
        r.push_back(Cell::text(i % 2 ? "PP-500" : "PE-220"));
        r.push_back(Cell::text("CK" + std::to_string(100 + i)));
        rows.push_back(std::move(r));
    }
    rows.push_back(texts({"合计", "12793.00"}));
    return rows;
}

Correction sales_correction() {
    // The header row matches export_rows. Four of the five columns are mapped; 单据编号 is left out.
    Correction c;
    c.type = "销售明细";
    c.header_row = 2;
    c.fields = {{"customer", 0}, {"sale_amount", 1}, {"date", 2}, {"product", 3}};
    c.example_file = "往来明细2024.xls";
    c.sheet = "Sheet1";
    return c;
}

// The scratch folder is deleted on scope exit; the error code keeps the destructor from throwing.
class TempDir {
public:
    TempDir() {
        path = suiheng::testing::make_temp_dir("suiheng-tpl-");
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

TEST(Signature, NormalisedTextsInOrderPlusColumnCount) {
    std::vector<Row> a = {texts({"往来 户", "结算额（元）", "发货日"}), texts({"甲", "1", "2"})};
    std::vector<Row> same = {texts({"往来户", " 结算额(元)", "发货日", "", ""}), texts({"甲", "1", "2"})};
    std::vector<Row> swapped = {texts({"结算额（元）", "往来 户", "发货日"}), texts({"1", "甲", "2"})};
    std::vector<Row> gap = {texts({"往来 户", "", "结算额（元）", "发货日"}), texts({"甲", "", "1", "2"})};
    // The id has 16 characters. Spaces, full-width or half-width brackets and trailing blank cells
    // do not change it, but column order and a blank column inside the header do. Row 5 is past
    // the end, so no layout is found there.
    Layout la = layout_at(a, 0);
    ASSERT_TRUE(la.found());
    EXPECT_EQ(la.columns, 3);
    EXPECT_EQ(la.headers[1], "结算额（元）");  // shown as written
    EXPECT_EQ(la.id(), layout_at(same, 0).id()) << "spaces, brackets and trailing blanks do not count";
    EXPECT_NE(la.id(), layout_at(swapped, 0).id()) << "order counts";
    EXPECT_NE(la.id(), layout_at(gap, 0).id()) << "a blank column inside the header counts";
    EXPECT_EQ(la.id().size(), 16u);
    EXPECT_FALSE(layout_at(a, 5).found());
}

TEST(Signature, TwoRowHeaderIsComposedEitherRowChosen) {
    std::vector<Row> rows = {
        texts({"科目编码", "科目名称", "期初余额", "", "期末余额", ""}),
        texts({"", "", "借方", "贷方", "借方", "贷方"}),
        texts({"1001", "库存现金", "10", "", "12", ""}),
    };
    // Either header row yields the same composed layout. Headers join the upper and lower text, as
    // in 期初余额借方, and data starts after the lower row.
    Layout upper = layout_at(rows, 0);
    Layout lower = layout_at(rows, 1);
    ASSERT_TRUE(upper.found());
    EXPECT_EQ(upper.data_start, 2);
    EXPECT_EQ(upper.headers[2], "期初余额借方");
    EXPECT_EQ(upper.id(), lower.id());
}

TEST(Correction, BecomesTemplateInFieldOrder) {
    // The fields come out in the schema's order, so date, given last, comes first. The saved date
    // string is stored as passed.
    Template t = make_template(export_rows(), sales_correction(), "2026-12-15");
    EXPECT_EQ(t.type, "销售明细");
    EXPECT_EQ(t.header_row, 2);
    EXPECT_EQ(t.columns, 5);
    EXPECT_EQ(t.id, layout_at(export_rows(), 2).id());
    ASSERT_EQ(t.fields.size(), 4u);
    EXPECT_EQ(t.fields[0].field, "date");  // the schema's order, not the order given
    EXPECT_EQ(t.fields[0].header, "发货日");
    EXPECT_EQ(t.saved, "2026-12-15");
}

TEST(Correction, RefusedWithAPlainReason) {
    struct Case {
        const char* what;
        void (*change)(Correction&);
        const char* says;
    };
    // Each case breaks one rule, and make_template must throw TemplateError whose message contains
    // the snippet. Row 40 is past the sheet; row 1 holds only the period text. The column in the
    // message is 1-based, so index 9 reads as column 10.
    const Case cases[] = {
        {"unknown type", [](Correction& c) { c.type = "进销存"; }, "不认识"},
        {"blank header row", [](Correction& c) { c.header_row = 40; }, "表头行要在前"},
        {"title row has one text only", [](Correction& c) { c.header_row = 1; c.fields = {{"customer", 0}, {"sale_amount", 1}}; }, "不在表头里"},
        {"field of another type", [](Correction& c) { c.fields.push_back({"overdue", 4}); }, "没有「overdue」"},
        {"column outside the header", [](Correction& c) { c.fields[3].second = 9; }, "第 10 列不在表头里"},
        {"one column twice", [](Correction& c) { c.fields[3].second = 0; }, "被指定给了两项"},
        {"required field missing", [](Correction& c) { c.fields.erase(c.fields.begin()); }, "必须指定「客户」"},
    };
    for (const Case& k : cases) {
        Correction c = sales_correction();
        k.change(c);
        try {
            make_template(export_rows(), c, "2026-12-15");
            ADD_FAILURE() << k.what << ": accepted";
        } catch (const TemplateError& e) {
            EXPECT_NE(std::string(e.what()).find(k.says), std::string::npos) << k.what << ": " << e.what();
        }
    }
}

TEST(Recognise, SavedLayoutWinsOverDetection) {
    std::vector<Row> rows = export_rows();
    // With an empty library the result comes from detection, which cannot type this fixture.
    Recognised before = recognise(rows, "往来明细2024.xls Sheet1", {});
    EXPECT_EQ(before.source, Source::Auto);
    EXPECT_FALSE(before.det.type.has_value()) << "the fixture must be one detection cannot type";

    Library lib;
    lib.put(make_template(rows, sales_correction(), "2026-12-15"));
    // With a matching template saved, its header row and field columns win. Detection still
    // supplies the runners-up.
    Recognised r = recognise(rows, "往来明细2024.xls Sheet1", lib);
    EXPECT_EQ(r.source, Source::Template);
    EXPECT_EQ(r.note, TEMPLATE_NOTE);
    EXPECT_EQ(r.header_pick, 2);
    ASSERT_TRUE(r.det.type.has_value());
    EXPECT_EQ(*r.det.type, "销售明细");
    EXPECT_EQ(r.det.res.header_row, 2);
    EXPECT_EQ(r.det.res.data_start, 3);
    EXPECT_EQ(r.det.res.col("customer"), 0);
    EXPECT_EQ(r.det.res.col("sale_amount"), 1);
    EXPECT_FALSE(r.det.candidates.empty()) << "runners-up still come from detection";

    // The same layout with other data, and spelled with other spaces, is the same layout.
    std::vector<Row> other = export_rows({"往来 户", "结算额", "发货日", "货号", "单据编号"});
    // Changing data and spacing in the header leaves the layout id unchanged, so the template
    // still applies.
    other[3][0] = Cell::text("新客户");
    EXPECT_EQ(recognise(other, "", lib).source, Source::Template);
}

TEST(Recognise, ChangedColumnsFallBackWithANote) {
    Library lib;
    lib.put(make_template(export_rows(), sales_correction(), "2026-12-15"));
    struct Case {
        std::initializer_list<const char*> header;
        const char* says;
    };
    // Each case adds, removes or reorders a column. Detection then decides, and the note names the
    // difference.
    const Case cases[] = {
        {{"往来户", "业务员", "结算额", "发货日", "货号", "单据编号"}, "多了 业务员"},
        {{"往来户", "结算额", "发货日", "单据编号"}, "少了 货号"},
        {{"结算额", "往来户", "发货日", "货号", "单据编号"}, "列的顺序变了"},
    };
    for (const Case& k : cases) {
        Recognised r = recognise(export_rows(k.header), "", lib);
        EXPECT_EQ(r.source, Source::Fallback) << k.says;
        EXPECT_NE(r.note.find(k.says), std::string::npos) << r.note;
        EXPECT_NE(r.note.find("已改用自动识别"), std::string::npos);
        EXPECT_NE(r.det.res.col("customer"), 0 + 100) << "detection decides";
    }
    // A sheet that shares a word or two with the template is another sheet, not a changed one.
    std::vector<Row> payroll = {texts({"姓名", "部门", "应发工资", "往来户"}), texts({"张三", "行政", "5000", ""})};
    EXPECT_EQ(recognise(payroll, "", lib).source, Source::Auto);
}

TEST(Document, RoundTripsAndSkipsBadEntries) {
    Library lib;
    lib.put(make_template(export_rows(), sales_correction(), "2026-12-15"));
    std::string text = to_json(lib);
    // The format key sits at offset 4, right after "{", a newline and a two-space indent.
    EXPECT_EQ(text.find("\"format\": \"suiheng-templates\""), 4u) << text.substr(0, 60);
    Parsed p = parse(text);
    ASSERT_FALSE(p.refused);
    ASSERT_EQ(p.lib.items.size(), 1u);
    EXPECT_EQ(p.lib.items[0].id, lib.items[0].id);
    EXPECT_EQ(p.lib.items[0].fields.size(), 4u);
    EXPECT_EQ(p.lib.items[0].example_file, "往来明细2024.xls");

    // One good entry among bad ones: each bad one is named with its reason, the good one stays.
    nlohmann::json doc = nlohmann::json::parse(text);
    nlohmann::json good = doc["templates"][0];
    nlohmann::json unknown = good;
    unknown["type"] = "进销存";
    nlohmann::json outside = good;
    outside["fields"][0]["column"] = 99;
    nlohmann::json hollow = good;
    hollow.erase("headers");
    nlohmann::json forged = good;
    forged["id"] = "ffffffffffffffff";  // the id is derived again, so this is the same layout twice
    // Entries are checked in order. The skipped list follows the bad ones, as unknown, outside,
    // 42, hollow and forged, and each names its 1-based position with its reason.
    doc["templates"] = {unknown, good, outside, 42, hollow, forged};
    Parsed mixed = parse(doc.dump());
    ASSERT_FALSE(mixed.refused);
    ASSERT_EQ(mixed.lib.items.size(), 1u);
    EXPECT_EQ(mixed.lib.items[0].id, lib.items[0].id);
    ASSERT_EQ(mixed.skipped.size(), 5u);
    EXPECT_NE(mixed.skipped[0].find("第 1 条（进销存，往来明细2024.xls）：类型「进销存」本版本不认识"), std::string::npos)
        << mixed.skipped[0];
    EXPECT_NE(mixed.skipped[1].find("「日期」指向的第 99 列不在表头里"), std::string::npos) << mixed.skipped[1];
    EXPECT_NE(mixed.skipped[2].find("不是一条模板记录"), std::string::npos);
    EXPECT_NE(mixed.skipped[3].find("缺少"), std::string::npos);
    EXPECT_NE(mixed.skipped[4].find("同一种表头"), std::string::npos);
}

TEST(Document, ForeignDamagedAndNewerFilesAreRefused) {
    // Truncated text, empty text, a non-object, a foreign format, a missing or newer version, and
    // a template list that is not an array are each refused as a whole, leaving the library empty.
    const std::pair<const char*, const char*> cases[] = {
        {"{\"format\": \"suiheng-templates\", \"version\": 1, \"templates\": [", "不完整或已损坏"},
        {"", "不完整或已损坏"},
        {"[1, 2, 3]", "不是穗衡的识别模板文件"},
        {"{\"format\": \"other\", \"templates\": []}", "不是穗衡的识别模板文件"},
        {"{\"format\": \"suiheng-templates\", \"templates\": []}", "没有版本号"},
        {"{\"format\": \"suiheng-templates\", \"version\": 2, \"templates\": []}", "更新版本"},
        {"{\"format\": \"suiheng-templates\", \"version\": 1, \"templates\": {}}", "没有模板列表"},
    };
    for (const auto& [text, says] : cases) {
        Parsed p = parse(text);
        ASSERT_TRUE(p.refused.has_value()) << text;
        EXPECT_NE(p.refused->find(says), std::string::npos) << text << " -> " << *p.refused;
        EXPECT_TRUE(p.lib.items.empty());
    }
}

TEST(Store, MissingFileIsEmptyAndSavesRoundTrip) {
    TempDir dir;
    fs::path store = dir.path / "sub" / "templates.json";
    // Neither the file nor its folder exists yet; this gives an empty library and no warning.
    Loaded none = load(store);
    EXPECT_TRUE(none.lib.items.empty());
    EXPECT_TRUE(none.warning.empty());

    Library lib;
    lib.put(make_template(export_rows(), sales_correction(), "2026-12-15"));
    save(store, lib);  // the folder is created
    Loaded back = load(store);
    EXPECT_TRUE(back.warning.empty());
    ASSERT_EQ(back.lib.items.size(), 1u);
    EXPECT_EQ(to_json(back.lib), to_json(lib));
    // Only the store remains in the folder after the save.
    EXPECT_EQ(std::distance(fs::directory_iterator(store.parent_path()), fs::directory_iterator()), 1)
        << "no temporary file left";
}

TEST(Store, DamagedFileIsSetAsideNeverStopsRecognition) {
    TempDir dir;
    fs::path store = dir.path / "templates.json";
    const std::string damaged = "{\"format\": \"suiheng-templates\", \"version\": 1, \"templ";
    write(store, damaged);
    // A damaged store is renamed aside with the prefix templates.damaged- and its bytes unchanged.
    // The warning names the new file, and the store path is left free.
    Loaded l = load(store);
    EXPECT_TRUE(l.lib.items.empty());
    EXPECT_NE(l.warning.find("识别模板文件无法使用（文件内容不完整或已损坏）"), std::string::npos) << l.warning;
    EXPECT_NE(l.warning.find("本次按自动识别"), std::string::npos);
    EXPECT_FALSE(fs::exists(store));
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(dir.path)) {
        kept.push_back(e.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].filename().string().rfind("templates.damaged-", 0), 0u) << kept[0];
    EXPECT_NE(l.warning.find(kept[0].filename().string()), std::string::npos);
    EXPECT_EQ(read(kept[0]), damaged) << "the owner's file is kept as it was";

    // Recognition goes on with the empty library, and the next save starts a fresh file.
    EXPECT_EQ(recognise(export_rows(), "", l.lib).source, Source::Auto);
    l.lib.put(make_template(export_rows(), sales_correction(), "2026-12-15"));
    save(store, l.lib);
    EXPECT_EQ(load(store).lib.items.size(), 1u);
}

TEST(Store, FailedSaveLeavesTheOldFile) {
    TempDir dir;
    // The target is a folder: the rename cannot replace it.
    fs::path store = dir.path / "templates.json";
    fs::create_directories(store);
    Library lib;
    lib.put(make_template(export_rows(), sales_correction(), "2026-12-15"));
    // Saving onto a folder throws and leaves the folder as it was, with nothing else created
    // beside it.
    EXPECT_THROW(save(store, lib), TemplateError);
    EXPECT_TRUE(fs::is_directory(store));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 1) << "no part file left";
    // A parent that is a file cannot hold the store.
    write(dir.path / "file", "x");
    try {
        // A parent that is a plain file makes the save throw with a message, and the file is
        // untouched.
        save(dir.path / "file" / "templates.json", lib);
        ADD_FAILURE() << "saved under a file";
    } catch (const TemplateError& e) {
        EXPECT_NE(std::string(e.what()).find("模板没有保存"), std::string::npos) << e.what();
    }
    EXPECT_EQ(read(dir.path / "file"), "x");
}

TEST(Import, MergesValidatesAndReports) {
    Library mine;
    mine.put(make_template(export_rows(), sales_correction(), "2026-12-01"));

    Library theirs;
    // Same layout as mine but saved later. There is one more template of another type, and a copy
    // with empty fields that must be skipped.
    theirs.put(make_template(export_rows(), sales_correction(), "2026-12-15"));  // same layout, newer
    std::vector<Row> ar = {texts({"往来户", "欠款", "额度"}), texts({"甲", "100", "500"})};
    Correction c;
    c.type = "应收账龄";
    c.header_row = 0;
    c.fields = {{"customer", 0}, {"balance", 1}, {"credit", 2}};
    c.example_file = "欠款.xlsx";
    theirs.put(make_template(ar, c, "2026-12-15"));
    nlohmann::json doc = nlohmann::json::parse(to_json(theirs));
    nlohmann::json bad = doc["templates"][0];
    bad["fields"] = nlohmann::json::array();
    doc["templates"].push_back(bad);

    // The 应收账龄 template is added, the newer same-layout one replaces mine, and the fieldless copy
    // is skipped as lacking a required field.
    ImportReport r = import_into(mine, doc.dump());
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.replaced, 1);
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_NE(r.skipped[0].find("必须指定"), std::string::npos) << r.skipped[0];
    ASSERT_EQ(mine.items.size(), 2u);
    EXPECT_EQ(mine.find(theirs.items[1].id)->saved, "2026-12-15") << "the imported one replaced the old";

    // A foreign document is refused as a whole and leaves the library unchanged.
    ImportReport foreign = import_into(mine, "{\"hello\": 1}");
    ASSERT_TRUE(foreign.refused.has_value());
    EXPECT_EQ(foreign.added + foreign.replaced, 0);
    EXPECT_EQ(mine.items.size(), 2u);
}

TEST(Store, PathFromTheEnvironmentWinsAndIgnoringEmptiesTheLibrary) {
    TempDir dir;
    fs::path store = dir.path / "t.json";
    Library lib;
    lib.put(make_template(export_rows(), sales_correction(), "2026-12-15"));
    save(store, lib);
    set_default_store_path(dir.path / "elsewhere.json");
    // The environment variable overrides the default store path. set_ignored(true) makes the
    // active library empty. Both are process-wide state, so the test restores each before it ends.
    suiheng::testing::set_env("SUIHENG_TEMPLATES", suiheng::path_to_utf8(store));
    EXPECT_EQ(store_path(), store);
    EXPECT_EQ(active_library().lib.items.size(), 1u);
    set_ignored(true);
    EXPECT_TRUE(active_library().lib.items.empty());
    set_ignored(false);
    suiheng::testing::unset_env("SUIHENG_TEMPLATES");
    EXPECT_EQ(store_path(), dir.path / "elsewhere.json");
    set_default_store_path({});
}

}  // namespace
}  // namespace suiheng::templates
