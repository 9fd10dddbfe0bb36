/*
 * Reads written report pages back for the end-to-end tests: a whole file as bytes, opened through
 * its UTF-8 path, and the titles of a tabbed page's tabs in page order.
 */
#include "base/fs_path.h"
#include "analysis/support/page_text.h"

#include <fstream>
#include <sstream>

namespace suiheng::analysis::testing {

std::string file_text(const std::string& path) {
    std::ifstream f(path_from_utf8(path), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::vector<std::string> tab_titles(const std::string& html) {
    std::vector<std::string> out;
    const std::string open = "onclick=\"showTab(";
    for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
        // A title is the text after the first "\">" that follows the onclick, up to the next
        // "</div>".
        std::size_t a = html.find("\">", at) + 2;
        out.push_back(html.substr(a, html.find("</div>", a) - a));
    }
    return out;
}

}  // namespace suiheng::analysis::testing
