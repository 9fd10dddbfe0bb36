/*
 * Builds the XML parts of a spreadsheet package as strings and assembles them into zip members.
 * worksheet_xml, styles_xml and shared_strings_xml each produce one part's text, which the caller
 * places in an XlsxBook. xlsx_members then generates the content types, the package relationships,
 * the workbook and its relationships around those parts. Relationship ids run rId1..rIdN over the
 * sheets in order, then one each for styles and shared strings when present. The resulting vector
 * goes straight to zip_bytes or write_zip.
 */
#include "xlsx_writer.h"

#include <algorithm>

namespace suiheng::testing {

namespace {
const char* MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* REL_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Escapes the four characters that would end or corrupt a double-quoted attribute value;
// apostrophes pass through because every attribute here is written with double quotes.
std::string escape_attr(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}
}  // namespace

// The caller's rows are pasted unescaped inside sheetData, so they must already be well-formed row
// elements; the sheet view and page margins are fixed.
std::string worksheet_xml(std::string_view sheet_data, std::string_view dimension) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"";
    x += MAIN_NS;
    x += "\" xmlns:r=\"";
    x += REL_NS;
    x += "\">";
    // Leaving the dimension out exercises readers that must work out the sheet's extent from the
    // cells themselves.
    if (!dimension.empty()) {
        x += "<dimension ref=\"" + std::string(dimension) + "\"/>";
    }
    x += "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetData>";
    x += sheet_data;
    x += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
         "footer=\"0.3\"/></worksheet>";
    return x;
}

// Position i in xf_formats becomes cellXfs entry i, so a cell with s="i" gets format id
// xf_formats[i]; e.g. styles_xml({0, 164}, {{164, "yyyy"}}) gives s="1" the custom code for id
// 164.
std::string styles_xml(const std::vector<int>& xf_formats, const std::vector<std::pair<int, std::string>>& custom) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><styleSheet xmlns=\"";
    x += MAIN_NS;
    x += "\">";
    // The numFmts block appears only when custom formats are given, and its count attribute is the
    // number of pairs.
    if (!custom.empty()) {
        x += "<numFmts count=\"" + std::to_string(custom.size()) + "\">";
        for (const auto& [id, code] : custom) {
            x += "<numFmt numFmtId=\"" + std::to_string(id) + "\" formatCode=\"" + escape_attr(code) + "\"/>";
        }
        x += "</numFmts>";
    }
    x += "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
         "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
         "<borders count=\"1\"><border/></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>";
    // The count attribute is taken from the vector, so it always matches the number of xf elements
    // written below.
    x += "<cellXfs count=\"" + std::to_string(xf_formats.size()) + "\">";
    for (int id : xf_formats) {
        x += "<xf numFmtId=\"" + std::to_string(id) + "\" fontId=\"0\" applyNumberFormat=\"1\"/>";
    }
    x += "</cellXfs></styleSheet>";
    return x;
}

// Both count and uniqueCount are the number of texts, and text i sits at index i, so a cell value
// of i refers to texts[i]; the texts are inserted without escaping.
std::string shared_strings_xml(const std::vector<std::string>& texts) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"";
    x += MAIN_NS;
    x += "\" count=\"" + std::to_string(texts.size()) + "\" uniqueCount=\"" + std::to_string(texts.size()) + "\">";
    for (const auto& t : texts) {
        x += "<si><t>" + t + "</t></si>";
    }
    x += "</sst>";
    return x;
}

// Member order is content types, package relationships, the sheets in book order, styles, shared
// strings, workbook, workbook relationships, unless reverse_members flips the whole list.
std::vector<ZipMember> xlsx_members(const XlsxBook& book) {
    std::vector<ZipMember> m;
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    // The content types list only defaults by extension (.rels and .xml) and no per-part
    // overrides.
    m.push_back({"[Content_Types].xml", types});
    m.push_back({"_rels/.rels",
                 std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                             "<Relationship Id=\"rId1\" Type=\"") +
                     REL_NS + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"});
    std::string wb = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"";
    wb += MAIN_NS;
    wb += "\" xmlns:r=\"";
    wb += REL_NS;
    wb += "\">";
    // The workbookPr element is written only for the 1904 system, so the default case has no
    // workbookPr at all.
    if (book.date1904) {
        wb += "<workbookPr date1904=\"1\"/>";
    }
    wb += "<sheets>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The prefix makes relationship targets absolute ("/xl/worksheets/sheet1.xml") instead of
    // relative to the workbook's folder ("worksheets/sheet1.xml").
    std::string prefix = book.absolute_targets ? "/xl/" : "";
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        const auto& s = book.sheets[i];
        // Sheet number n = i + 1 serves as sheetId, relationship id and file name at once, e.g.
        // the second sheet is sheetId 2, rId2 and sheet2.xml.
        std::string n = std::to_string(i + 1);
        wb += "<sheet name=\"" + s.name + "\" sheetId=\"" + n + "\"";
        if (!s.state.empty()) {
            wb += " state=\"" + s.state + "\"";
        }
        wb += " r:id=\"rId" + n + "\"/>";
        // A chart sheet keeps its position's number but lives in chartsheets/, so sheet 2 as a
        // chart becomes xl/chartsheets/sheet2.xml with a chartsheet relationship.
        std::string folder = s.chart ? "chartsheets/" : "worksheets/";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + REL_NS + (s.chart ? "/chartsheet" : "/worksheet") +
                "\" Target=\"" + prefix + folder + "sheet" + n + ".xml\"/>";
        m.push_back({"xl/" + folder + "sheet" + n + ".xml", s.xml});
    }
    // workbook_tail is inserted raw after the sheets list.
    wb += "</sheets>" + book.workbook_tail + "</workbook>";
    // Ids continue after the sheets: with two sheets, styles take rId3 and shared strings rId4, or
    // rId3 if there are no styles.
    std::size_t next = book.sheets.size() + 1;
    if (!book.styles.empty()) {
        rels += "<Relationship Id=\"rId" + std::to_string(next++) + "\" Type=\"" + REL_NS + "/styles\" Target=\"" +
                prefix + "styles.xml\"/>";
        m.push_back({"xl/styles.xml", book.styles});
    }
    if (!book.shared_strings.empty()) {
        rels += "<Relationship Id=\"rId" + std::to_string(next++) + "\" Type=\"" + REL_NS +
                "/sharedStrings\" Target=\"" + prefix + "sharedStrings.xml\"/>";
        m.push_back({"xl/sharedStrings.xml", book.shared_strings});
    }
    rels += "</Relationships>";
    m.push_back({"xl/workbook.xml", wb});
    m.push_back({"xl/_rels/workbook.xml.rels", rels});
    // Reversing puts the workbook relationships first and the content types last, for tests of
    // readers that must not depend on member order.
    if (book.reverse_members) {
        std::reverse(m.begin(), m.end());
    }
    return m;
}

}  // namespace suiheng::testing
