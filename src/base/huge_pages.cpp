#include "base/huge_pages.h"

#include <cstdlib>
#include <string>

#if defined(__linux__) && defined(__GLIBC__)
#include <unistd.h>
#endif

namespace suiheng {

#if defined(__linux__) && defined(__GLIBC__)

namespace {
constexpr const char* TUNABLES = "GLIBC_TUNABLES";
// Holds the caller's own GLIBC_TUNABLES across the restart ("-" when there was none).
constexpr const char* SAVED = "SUIHENG_SAVED_TUNABLES";
constexpr const char* HUGE_HEAP = "glibc.malloc.hugetlb=1";
}  // namespace

void use_huge_page_heap(char** argv) {
    if (const char* saved = std::getenv(SAVED)) {
        // The restarted process: the heap setting is in force; give children the old environment.
        const std::string before = saved;
        if (before == "-") {
            unsetenv(TUNABLES);
        } else {
            setenv(TUNABLES, before.c_str(), 1);
        }
        unsetenv(SAVED);
        return;
    }
    const char* current = std::getenv(TUNABLES);
    const std::string before = current != nullptr ? current : "";
    if (before.find("glibc.malloc.hugetlb") != std::string::npos || argv == nullptr || argv[0] == nullptr) {
        return;  // the caller chose a heap setting of their own
    }
    const std::string wanted = before.empty() ? HUGE_HEAP : before + ":" + HUGE_HEAP;
    if (setenv(SAVED, current != nullptr ? before.c_str() : "-", 1) != 0 ||
        setenv(TUNABLES, wanted.c_str(), 1) != 0) {
        unsetenv(SAVED);
        return;
    }
    execv("/proc/self/exe", argv);
    // Could not restart (no /proc, say): run as we are, environment as it was.
    unsetenv(SAVED);
    if (current != nullptr) {
        setenv(TUNABLES, before.c_str(), 1);
    } else {
        unsetenv(TUNABLES);
    }
}

#else

void use_huge_page_heap(char**) {}

#endif

}  // namespace suiheng
