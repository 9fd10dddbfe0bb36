#include "intake/text_decode.h"

#include "base/codepage.h"
#include "base/utf8.h"

namespace suiheng::intake {

std::string decode_html_text(std::string_view bytes) {
    if (utf8_valid(bytes)) {
        if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
            bytes.remove_prefix(3);
        }
        return std::string(bytes);
    }
    for (const char* charset : {"gbk", "gb18030", "utf-16"}) {
        if (auto text = decode_to_utf8(bytes, charset)) {
            return std::move(*text);
        }
    }
    return latin1_to_utf8(bytes);
}

}  // namespace suiheng::intake
