// The desktop program 穗衡.

#include <cstdio>
#include <cstdlib>

#include "app/app_webview.h"
#include "base/huge_pages.h"

int main(int argc, char** argv) {
    suiheng::use_huge_page_heap(argv);
    int code = suiheng::app::run_app(argc, argv);
    // Detached workers may still run (a timed-out analysis); they must not hold up the exit or
    // meet destroyed globals.
    std::fflush(nullptr);
    std::_Exit(code);
}
