#include "base/huge_pages.h"

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

// The restart is a glibc setting, so only Linux has anything to test.
#ifdef __linux__
namespace suiheng {
namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "<unset>";
}

// The restarted process gives later children the caller's environment back.
TEST(HugePageHeap, RestartedProcessRestoresTheEnvironment) {
    struct Case {
        const char* saved;
        const char* want;
    } cases[] = {{"-", "<unset>"}, {"glibc.malloc.check=0", "glibc.malloc.check=0"}, {"", ""}};
    for (const Case& c : cases) {
        setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
        setenv("SUIHENG_SAVED_TUNABLES", c.saved, 1);
        use_huge_page_heap(nullptr);
        EXPECT_EQ(env("GLIBC_TUNABLES"), c.want) << c.saved;
        EXPECT_EQ(env("SUIHENG_SAVED_TUNABLES"), "<unset>");
    }
    unsetenv("GLIBC_TUNABLES");
}

// A heap setting chosen by the caller is left alone (and the call returns instead of restarting).
TEST(HugePageHeap, CallersOwnSettingWins) {
    setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=0", 1);
    char name[] = "never-run";
    char* argv[] = {name, nullptr};
    use_huge_page_heap(argv);
    EXPECT_EQ(env("GLIBC_TUNABLES"), "glibc.malloc.hugetlb=0");
    EXPECT_EQ(env("SUIHENG_SAVED_TUNABLES"), "<unset>");
    unsetenv("GLIBC_TUNABLES");
}

}  // namespace
}  // namespace suiheng
#endif  // __linux__
