/*
 * Checks how counterparty names are normalised and then linked across tables. is_entity decides
 * whether a string or cell names a party, canonical gives its display form, and entity_key gives
 * the matching key, with suffixes stripped and letters upper-cased. link_tables groups the records
 * of several named tables by that key into an EntityIndex. The index keeps keys in the order first
 * seen, and each entity records the tables it occurs in, its first record index per table and one
 * chosen display form.
 */
#include "recognition/entity.h"

#include <gtest/gtest.h>

#include "recognition/support/rows.h"

namespace suiheng::recognition {
namespace {

using testing::F;
using testing::I;
using testing::N;
using testing::T;

// Each case gives the expected verdict, display form and key. A nullptr display marks a
// non-entity, for which only is_entity is checked.
TEST(Entity, NamesOfOneCompanyAndItsLookAlikes) {
    struct Case {
        const char* name;
        bool entity;
        const char* display;  // nullptr: not checked (not an entity)
        const char* key;
    } cases[] = {
        {"华盛贸易有限公司(原华盛商行)", true, "华盛贸易有限公司（原华盛商行）", "华盛贸易"},
        {"华盛贸易有限公司★重点", true, "华盛贸易有限公司", "华盛贸易"},
        {"华盛贸易（佛山）有限公司", true, "华盛贸易（佛山）有限公司", "华盛贸易（佛山）"},
        {"华盛贸易（广东省）有限公司", true, "华盛贸易（广东省）有限公司", "华盛贸易（广东省）"},
        {"佛山市华盛贸易有限公司", true, "佛山市华盛贸易有限公司", "佛山市华盛贸易"},
        {"某某实业有限公司【老客户】", true, "某某实业有限公司（老客户）", "某某实业"},
        {"某某集团有限公司", true, "某某集团有限公司", "某某"},
        {"恒通物流中心", true, "恒通物流中心", "恒通物流"},
        {"ABC Trading 有限公司", true, "ABCTrading有限公司", "ABCTRADING"},
        {"公司", true, "公司", "公司"},
        {"江苏某某化工集团股份有限公司（深圳分公司）", true, "江苏某某化工集团股份有限公司（深圳分公司）",
         "江苏某某化工集团股份有限公司（深圳分公司）"},
        // A bracketed region that is a region only by its ending, and one that is not a region.
        {"甲商贸（兰考县）有限公司", true, "甲商贸（兰考县）有限公司", "甲商贸（兰考县）"},
        {"甲商贸有限公司（）", true, "甲商贸有限公司（）", "甲商贸"},
        // Remarks after ☆ or *, white space of all kinds, full-width and Latin-1 letters.
        {"  乙 贸易有限公司 ☆ 备注", true, "乙贸易有限公司", "乙贸易"},
        {"乙贸易*停用", true, "乙贸易", "乙贸易"},
        {"ｚｅｔａ\u3000Café厂", true, "ｚｅｔａCafé厂", "ＺＥＴＡCAFÉ"},
        // Letters of every script go to upper case, also where the upper case is two letters.
        {"Straße Handel 公司", true, "StraßeHandel公司", "STRASSEHANDEL"},
        {"ооо Ромашка有限公司", true, "оооРомашка有限公司", "ОООРОМАШКА"},
        {"Łódź ﬁlm αβγ厂", true, "Łódźﬁlmαβγ厂", "ŁÓDŹFILMΑΒΓ"},
        // Suffixes removed repeatedly, each only while something remains.
        {"丙总厂", true, "丙总厂", "丙"},
        {"丁经营部分公司", true, "丁经营部分公司", "丁"},
        // Placeholders and summary rows.
        {"其他小额供应商", false, nullptr, nullptr},
        {"上海其它客户", false, nullptr, nullptr},
        {"合计", false, nullptr, nullptr},
        {"（合计）", false, nullptr, nullptr},
        {"（ ）", false, nullptr, nullptr},
        {"   ", false, nullptr, nullptr},
        {"", false, nullptr, nullptr},
        // A long name may contain a placeholder word; it may not begin with one.
        {"华东区域汇总贸易服务有限责任公司", true, "华东区域汇总贸易服务有限责任公司", "华东区域汇总贸易服务"},
        {"小计华东区域汇总贸易服务有限公司", false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_entity(c.name), c.entity) << c.name;
        if (c.display != nullptr) {
            EXPECT_EQ(canonical(c.name), c.display) << c.name;
            EXPECT_EQ(entity_key(c.name), c.key) << c.name;
        }
    }
}

// Null, numeric zeros, false, a zero decimal and empty text are not names, but a nonzero number
// is. A float's canonical text keeps its ".0", as in 1001.0.
TEST(Entity, CellsAsNames) {
    EXPECT_FALSE(is_entity(N()));
    EXPECT_FALSE(is_entity(I(0)));
    EXPECT_FALSE(is_entity(F(0.0)));
    EXPECT_FALSE(is_entity(Cell::boolean(false)));
    EXPECT_FALSE(is_entity(Cell::decimal("0.00")));
    EXPECT_FALSE(is_entity(T("")));
    EXPECT_TRUE(is_entity(I(1001)));
    EXPECT_EQ(canonical(F(1001.0)), "1001.0");
    EXPECT_EQ(canonical(N()), "");
    EXPECT_EQ(entity_key(N()), "");
    EXPECT_EQ(entity_key(T("戊有限公司")), "戊");
}

// A leading ★ starts a remark that swallows the whole text. The value still counts as an entity,
// but its display and key are both empty.
TEST(Entity, StarOnlyNamesHaveNoKey) {
    EXPECT_TRUE(is_entity("★重点客户"));
    EXPECT_EQ(canonical("★重点客户"), "");
    EXPECT_EQ(entity_key("★重点客户"), "");
}

// Unbalanced brackets, a bare star and raw high bytes must pass through all three functions
// without an exception.
TEST(Entity, OddTextNeverThrows) {
    const char* odd[] = {"（", "）", "(((", "★", "\xff\xfe 有限公司", "（广东）", "）（", "a（b）c）"};
    for (const char* s : odd) {
        EXPECT_NO_THROW({
            is_entity(s);
            canonical(s);
            entity_key(s);
        }) << s;
    }
    // A text that is only a bracketed region keeps it as its key. Latin letters are upper-cased
    // while stray brackets stay where they are.
    EXPECT_EQ(entity_key("（广东）"), "（广东）");
    EXPECT_EQ(entity_key("a（b）c）"), "A（B）C）");
}

// Wraps a list of optional cells as one named table. A cell's position in the list is its record
// index, and nullopt stands for a missing cell.
NamedTable table(const char* name, std::initializer_list<std::optional<Cell>> names) {
    return NamedTable{name, std::vector<std::optional<Cell>>(names)};
}

// In cust, 合计, nullopt, I(0) and "" are skipped. ★备注 yields an empty key and is left out of the
// index. The second 华盛 record, at index 7, keeps record_in at 0. The keys then appear in
// first-seen order: 华盛贸易 (cust 0), 乙 (cust 6), 华盛贸易（佛山） (supp 0) and 丙 (ar 0).
TEST(LinkTables, GroupsByKeyKeepingFirstRecordPerTable) {
    EntityIndex idx = link_tables({
        table("cust", {T("华盛贸易有限公司★重点"), T("合计"), std::nullopt, I(0), T(""), T("★备注"), T("乙（集团）"),
                       T("华盛贸易有限公司(原华盛商行)")}),
        table("supp", {T("华盛贸易（佛山）有限公司"), T("华盛贸易有限公司"), T("乙集团有限公司")}),
        table("ar", {T("丙公司"), T("华盛贸易")}),
    });
    ASSERT_EQ(idx.entries.size(), 4u);
    EXPECT_EQ(idx.entries[0].first, "华盛贸易");
    EXPECT_EQ(idx.entries[1].first, "乙");
    EXPECT_EQ(idx.entries[2].first, "华盛贸易（佛山）");
    EXPECT_EQ(idx.entries[3].first, "丙");

    const Entity* hs = idx.find("华盛贸易");
    ASSERT_NE(hs, nullptr);
    // The longest canonical form among the records wins, so the bracketed former name beats the
    // plain 华盛贸易有限公司.
    EXPECT_EQ(hs->display, "华盛贸易有限公司（原华盛商行）");
    EXPECT_EQ(hs->tables, (std::vector<std::string>{"cust", "supp", "ar"}));
    EXPECT_EQ(hs->record_in("cust"), 0u);  // the first of its two customer records
    EXPECT_EQ(hs->record_in("supp"), 1u);
    EXPECT_EQ(hs->record_in("ar"), 1u);
    // A table the entity never appeared in gives nullopt rather than an index.
    EXPECT_EQ(hs->record_in("xx"), std::nullopt);

    const Entity* yi = idx.find("乙");
    ASSERT_NE(yi, nullptr);
    EXPECT_EQ(yi->display, "乙集团有限公司");  // longer than 乙（集团）
    EXPECT_EQ(yi->tables, (std::vector<std::string>{"cust", "supp"}));

    EXPECT_EQ(idx.find("华盛贸易（佛山）")->tables, std::vector<std::string>{"supp"});
    EXPECT_EQ(idx.find("不存在"), nullptr);
}

// Both names share the key 甲贸易, and their displays are equally long, so the first one seen is
// kept. Linking no tables gives an empty index.
TEST(LinkTables, EqualLengthKeepsFirstDisplay) {
    EntityIndex idx = link_tables({table("cust", {T("甲贸易中心"), T("甲贸易公司")})});
    ASSERT_EQ(idx.entries.size(), 1u);
    EXPECT_EQ(idx.entries[0].second.display, "甲贸易中心");
    EXPECT_TRUE(link_tables({}).entries.empty());
}

}  // namespace
}  // namespace suiheng::recognition
