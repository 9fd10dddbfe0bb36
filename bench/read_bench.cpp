// Reads every sheet of one workbook the way the application does and prints what was read:
// `sheets=N rows=N values=N` on stdout (values = non-empty cells), time, cells per second and
// peak memory on stderr.
//
//   read_bench WORKBOOK

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>

#include "base/huge_pages.h"
#include "intake/workbook.h"

int main(int argc, char** argv) {
    // The same heap as the programs that read workbooks.
    suiheng::use_huge_page_heap(argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WORKBOOK\n", argv[0]);
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    suiheng::SheetList sheets = suiheng::intake::read_all_sheets(argv[1]);
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::size_t rows = 0;
    std::size_t cells = 0;
    std::size_t values = 0;
    for (const auto& s : sheets) {
        rows += s.rows.size();
        for (const auto& r : s.rows) {
            cells += r.size();
            for (const auto& c : r) {
                values += c.is_empty() ? 0 : 1;
            }
        }
    }
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS pmc{};
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    const double peak_mb = static_cast<double>(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0);
#else
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    const double peak_mb = ru.ru_maxrss / 1024.0;
#endif
    std::printf("sheets=%zu rows=%zu values=%zu\n", sheets.size(), rows, values);
    std::fprintf(stderr, "time=%.3fs cells/s=%.0f peak_rss=%.1fMB\n", secs, secs > 0 ? cells / secs : 0.0, peak_mb);
    return 0;
}
