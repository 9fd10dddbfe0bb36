#pragma once
// The rule base: one record of dashboard figures (`D`) in, an ordered list of findings out. Every
// finding carries a trigger computed from the figures only, a headline in the owner's words, an
// action and its basis. Two rules look across tables and join companies written differently
// through the company-name entities.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace suiheng::dashboard::insight {

// A number of `D` as it was given: absent, a whole count or a decimal amount. The kind decides how
// it is printed (8 vs 8.0), so a count read from a file prints like a count.
struct Num {
    enum class Kind { Null, Int, Real };
    Kind kind = Kind::Null;
    double v = 0;

    Num() = default;
    // A whole count.
    static Num integer(long long n) { return Num(Kind::Int, static_cast<double>(n)); }
    // An amount or rate with decimals.
    static Num real(double x) { return Num(Kind::Real, x); }

    bool null() const { return kind == Kind::Null; }
    // The value for comparisons and sums; an absent number counts 0.
    double value() const { return v; }

private:
    Num(Kind k, double x) : kind(k), v(x) {}
};

// A number in its plain shortest form: counts without decimals (12), decimals as given (12.3, 8.0),
// "—" when absent.
std::string plain(const Num& n);

// The sales ledger: counts and amounts in 万元 (one decimal), rates in percent.
struct Ledger {
    Num rows;        // order lines
    Num revenue;     // 万元
    Num cogs;        // 万元
    Num gross;       // 万元
    Num grossRate;   // percent, two decimals
    Num lossOrders;  // loss lines
    Num lossRate;    // percent, one decimal
    // What the loss orders were (absent in older records: the finding then claims no cause).
    Num lossAmt;     // 万元 lost on all loss orders
    Num belowLoss;   // 万元 of it on lines sold below cost
    Num zeroOrders;  // loss orders without revenue (zero-price lines)
    Num returns;     // return lines (negative revenue), never loss orders
};

// One customer: sales and gross profit in 万元, margin in percent.
struct Customer {
    std::string name;
    Num sales;
    Num gp;
    Num rate;
    Num orders;
};

// One debtor, amounts in 万元; `credit` 0 means no credit limit. A non-empty `action` replaces the
// default action of the bad-debt rule.
struct Receivable {
    std::string name;
    Num net;
    Num d21;
    Num credit;
    Num times;
    std::string action;
    Num overdue;  // overdue in 万元 (absent in older records: the 21-day figure stands for it)
};

// One domestic supplier and its purchases in 万元.
struct Supplier {
    std::string name;
    Num amt;
};

// A labelled figure; the FX rule reads the one labelled "…未锁汇…" (万美元).
struct Kpi {
    std::string label;
    Num value;
};

// One stock line in 万元 and its part older than 60 days.
struct StockLine {
    Num amt;
    Num d60plus;
};

// Share of the ten largest customers in sales (whole percent).
struct Abc {
    Num top10;
};

// Days to collect: 90th percentile, maximum and average.
struct Collect {
    Num p90;
    Num max;
    Num avg;
};

// The dashboard data record handed from the overview to the rule base (money in 万元). Missing
// areas are empty lists / absent records.
struct D {
    std::optional<std::string> period;
    Ledger ledger;
    std::vector<Customer> custTop;
    std::vector<Customer> custLoss;
    std::optional<Abc> abc;
    std::vector<Receivable> ar;
    std::vector<Supplier> domSuppliers;
    std::vector<Kpi> kpis;
    std::vector<StockLine> inventory;
    std::optional<Collect> collect;
};

// One finding; severity "red", "yellow" or "green".
struct Finding {
    std::string sev;
    std::string topic;
    std::string headline;
    std::string detail;
    std::string action;
    std::string basis;
    std::optional<std::string> impact;

    friend bool operator==(const Finding&, const Finding&) = default;
};

// A company that is at once customer, domestic supplier and debtor in `D`: its display name and
// its first record in each table (pointers into the D given).
struct Party {
    std::string display;
    const Customer* cust = nullptr;
    const Supplier* supp = nullptr;
    const Receivable* ar = nullptr;
};

// The companies found in custTop + custLoss, domSuppliers and ar alike (linked by company-name
// entity), largest supplier amount first, stable in the order the linking met them.
std::vector<Party> three_way_parties(const D& d);

// Fixed triggers.
inline constexpr double LOSS_TRIGGER = 8;  // loss-line share, percent (red from LOSS_RED)
inline constexpr double LOSS_RED = 15;
inline constexpr double MARGIN_TRIGGER = 15;   // gross margin, percent
inline constexpr double BAD_DEBT_D21 = 500;    // 万元 overdue more than 21 days
inline constexpr double CHANNEL_SALES = 3000;  // 万元 of sales ...
inline constexpr double CHANNEL_RATE = 3;      // ... below this margin, percent
inline constexpr double USD_CNY = 6.9;         // yuan per dollar, for the 1% swing
inline constexpr double STOCK_TRIGGER = 50;    // percent of stock older than 60 days
inline constexpr double CONCENTRATION = 40;    // percent of sales with the ten largest customers
inline constexpr double COLLECT_P90 = 45;      // days

// All eleven rules in their fixed order, then stably sorted red, yellow, green, anything else.
std::vector<Finding> rules(const D& d);

// 100 ÷ pct rounded (ties to even) but at least 2; nullopt when pct ≤ 0. "One order in N".
std::optional<long long> every_n(double pct);

// part ÷ whole × 100 rounded (ties to even); nullopt when whole is 0.
std::optional<long long> share_of(double part, double whole);

// An amount already in 万元 for a sentence, in the report kit's money form: "—" when absent, else
// one decimal and "万" ("525.8万", "12,345.7万").
std::string wan(const Num& x);
std::string wan(double x);
// A rate already in percent for a sentence, in the kit's percentage form ("9.7%"); "—" when absent.
std::string pct(const Num& x);

// `D` from the text of a UTF-8 JSON file; nullopt when the text is not a JSON object. Values of the
// wrong type read as absent.
std::optional<D> d_from_json(std::string_view text);
// `D` as JSON text (indentation 1, non-ASCII unescaped); keys of empty areas are left out.
std::string d_to_json(const D& d);
// The findings as JSON text: one object per finding in key order, indentation 1, non-ASCII unescaped.
std::string findings_to_json(const std::vector<Finding>& findings);

// The console printout of the findings: heading with period and count, one block per finding, and
// the count of red findings.
std::string report_text(const std::vector<Finding>& findings, std::string_view period);

// The result of the console entry: the findings, or an error text when the file could not be read.
struct RunResult {
    std::vector<Finding> findings;
    std::string error;
};

// Console entry: reads `D` from `path`, prints report_text to standard output and writes the
// findings to "insights.json" in the working folder.
RunResult run(const std::string& path = "dashboard_data.json");

}  // namespace suiheng::dashboard::insight
