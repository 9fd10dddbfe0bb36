// The generator table. Each report module that exists in this build is wired here; the others
// stay empty and their routes are not taken.

#include "analysis/generators.h"

#include "reports/report_from_kmye.h"

namespace suiheng::analysis {

std::optional<Section> Generators::overview_section(const BestSheets&, const std::vector<PurchaseSheet>&,
                                                    const std::string&) const {
    return std::nullopt;
}

std::optional<Section> Generators::cashflow_section(const BestSheets&, const std::string&) const {
    return std::nullopt;
}

std::optional<Section> Generators::pnl_section(const Rows&, const MappingResult&, const std::string&) const {
    return std::nullopt;
}

std::optional<Section> Generators::sales_section(const Rows&, const MappingResult&, const std::string&,
                                                 const Rows*) const {
    return std::nullopt;
}

std::optional<Section> Generators::customer_section(const Rows&, const MappingResult&, const std::string&) const {
    return std::nullopt;
}

std::optional<Section> Generators::purchase_section(const std::vector<PurchaseSheet>&, const std::string&,
                                                    const std::set<std::string>&) const {
    return std::nullopt;
}

bool Generators::has_single_report(const std::string&) const { return false; }

std::optional<Section> Generators::type_section(const std::string&, const Rows&, const MappingResult&,
                                                const std::string&) const {
    return std::nullopt;
}

std::string Generators::type_build(const std::string&, const Rows&, const MappingResult&,
                                   const std::string&) const {
    return {};
}

const Generators& generators() {
    static const Generators table = [] {
        Generators g;
        g.kmye_report = [](const Rows& rows, const std::string& company, const std::string& period) {
            return reports::kmye::build_report(rows, company, period);
        };
        return g;
    }();
    return table;
}

}  // namespace suiheng::analysis
