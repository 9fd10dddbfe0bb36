/*
 * Works out where a report goes and what it is called, then writes it. The company comes from the
 * sheets' title rows or from the file stem, and company_for_file shapes it into a file-name part.
 * _out_dir picks the folder beside the source file, and write_report writes there or retries in
 * the temporary report folder when that write throws. purge_temp_reports removes files in the
 * temporary folder that are older than a number of days.
 */
#include "analysis/output.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <system_error>

#include "analysis/router.h"
#include "base/file_io.h"
#include "base/fs_path.h"
#include "base/paths.h"
#include "base/utf8.h"
#include "recognition/company.h"

namespace fs = std::filesystem;

namespace suiheng::analysis {

namespace {

std::string stem_of(const std::string& path) {
    return utf8_stem(path);
}

}  // namespace

std::string _company_name(const std::string& path) {
    std::string name = stem_of(path);
    // "科目余额表XX公司": what follows the report name.
    const std::string marker = "余额表";
    // The last "余额表" is taken, and the cut happens only when text follows it: "科目余额表甲公司" gives
    // "甲公司", while a stem ending in the marker is kept whole.
    std::size_t pos = name.rfind(marker);
    if (pos != std::string::npos && pos + marker.size() < name.size()) {
        name.erase(0, pos + marker.size());
    }
    return recognition::company_in_file_stem(name).value_or(DEFAULT_COMPANY);
}

std::string company_of(const SheetList& sheets, const std::string& path) {
    if (std::optional<std::string> titled = recognition::company_in_sheets(sheets)) {
        return *titled;
    }
    return _company_name(path);
}

std::string _out_dir(const std::string& path) {
    // No probe file: whether the folder takes the report is learnt by writing the report itself.
    std::error_code ec;
    fs::path abs = fs::absolute(path_from_utf8(path), ec);
    // A relative path is resolved against the current directory; a failure, or a path with no
    // parent, sends reports to the temporary folder.
    if (ec || abs.parent_path().empty()) {
        return path_to_utf8(ensure_temp_report_dir());
    }
    return path_to_utf8(abs.parent_path());
}

std::string first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    // Steps by code point through utf8_next, so a cut never splits a multi-byte character; an n
    // past the end returns the whole string.
    for (std::size_t k = 0; k < n && i < s.size(); ++k) {
        utf8_next(s, i);
    }
    return std::string(s.substr(0, i));
}

std::string company_for_file(std::string_view company) {
    std::string cut = first_chars(company, 12);
    std::string out;
    for (char c : cut) {
        unsigned char u = static_cast<unsigned char>(c);
        // Bytes are checked one by one. UTF-8 lead and continuation bytes are all 0x80 or above,
        // so Chinese text passes unchanged; only ASCII control bytes and reserved path characters
        // become "_".
        bool bad = u < 0x20 || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                   c == '>' || c == '|';
        out.push_back(bad ? '_' : c);
    }
    if (out == "." || out == "..") {
        out = "_";
    }
    return out;
}

std::string write_page(const std::string& dir, const std::string& name, const std::string& html) {
    if (dir.empty()) {
        throw FileWriteError("找不到可以写入报告的文件夹：" + name);
    }
    fs::path target = path_from_utf8(dir) / path_from_utf8(name);
    write_file_whole(target, html);
    return path_to_utf8(target);
}

std::string write_report(const std::string& dir, const std::string& name, const std::string& html,
                         const std::function<void(const std::string&)>& told) {
    try {
        return write_page(dir, name, html);
    } catch (const FileWriteError& e) {
        fs::path temp = ensure_temp_report_dir();
        std::error_code ec;
        // Rethrows when there is no temporary folder or `dir` already is it, so the same place is
        // not tried twice. If equivalent() fails, it returns false and the retry still runs.
        if (temp.empty() || fs::equivalent(temp, path_from_utf8(dir), ec)) {
            throw;
        }
        std::string path = write_page(path_to_utf8(temp), name, html);
        if (told) {
            told("（原文件夹写不进报告，已改存到临时文件夹：" + path + "）");
        }
        return path;
    }
}

int purge_temp_reports(int days) {
    fs::path dir = ensure_temp_report_dir();
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) {
        return 0;
    }
    // Days are multiplied in long long, for example 7 becomes 604800 s; only files last written
    // strictly before the cutoff are removed.
    const auto cutoff = fs::file_time_type::clock::now() - std::chrono::seconds(static_cast<long long>(days) * 86400);
    int deleted = 0;
    fs::directory_iterator it(dir, ec), end;
    // Iteration errors end the loop instead of throwing. An error on one entry skips only that
    // entry, and anything that is not a regular file is left alone.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code e2;
        if (!it->is_regular_file(e2) || e2) {
            continue;
        }
        auto t = it->last_write_time(e2);
        if (e2 || t >= cutoff) {
            continue;
        }
        if (fs::remove(it->path(), e2) && !e2) {
            ++deleted;
        }
    }
    return deleted;
}

}  // namespace suiheng::analysis
