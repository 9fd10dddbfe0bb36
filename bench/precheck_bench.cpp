// Times the pre-import check of one workbook against the bare read of the same file, alternating
// the two so that both see the same machine load, and prints the medians and their ratio. The
// check reads through the cache it empties first, so the difference is what the check adds:
// size, password and format probes plus type detection of every sheet.
//
//   precheck_bench WORKBOOK [RUNS]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "intake/precheck.h"
#include "intake/workbook.h"
#include "recognition/adapters.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s WORKBOOK [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string path = argv[1];
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string file = std::filesystem::path(path).filename().string();

    std::vector<double> read_t, check_t, detect_t;
    std::size_t rows = 0;
    std::string verdict;
    for (int i = 0; i < runs; ++i) {
        auto t = Clock::now();
        suiheng::SheetList sheets = suiheng::intake::read_all_sheets(path);
        read_t.push_back(since(t));

        // Detection alone, on the sheets just read, as the check runs it.
        t = Clock::now();
        for (const auto& s : sheets) {
            if (!s.rows.empty()) {
                auto d = suiheng::recognition::detect_type(s.rows, file + s.name);
                (void)d;
            }
        }
        detect_t.push_back(since(t));
        rows = 0;
        for (const auto& s : sheets) {
            rows += s.rows.size();
        }
        sheets.clear();

        t = Clock::now();
        suiheng::intake::PrecheckResult r = suiheng::intake::precheck({path});
        check_t.push_back(since(t));
        verdict = r.items.empty() ? "" : r.items[0].verdict;
        suiheng::intake::clear_sheet_cache();  // free the cached read outside the timing
    }
    const double read_m = median(read_t);
    const double check_m = median(check_t);
    std::printf("rows=%zu verdict=%s runs=%d\n", rows, verdict.c_str(), runs);
    std::printf("bare read     median %.3f s\n", read_m);
    std::printf("precheck      median %.3f s  (%.2fx the bare read)\n", check_m, read_m > 0 ? check_m / read_m : 0.0);
    std::printf("detection     median %.4f s  (%.1f%% of the bare read)\n", median(detect_t),
                read_m > 0 ? 100.0 * median(detect_t) / read_m : 0.0);
    return 0;
}
