// Writes the home page document to the path given, with the logo beside it.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/app_webview.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: home_page_dump OUT.html\n";
        return 2;
    }
    std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out.parent_path());
    std::ofstream(out, std::ios::binary) << suiheng::app::_home_html();
    suiheng::app::copy_logo(out.parent_path());
    return 0;
}
