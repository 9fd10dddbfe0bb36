// The per-process run folder with the home page, its URL, and the start-up messages.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/app_webview.h"
#include "base/file_io.h"
#include "base/fs_path.h"
#include "base/paths.h"
#include "base/url_text.h"
#include "platform/folders.h"

namespace suiheng::app {
namespace {

}  // namespace

std::string file_url_of_absolute(std::string_view abs) {
    std::string p(abs);
    for (char& c : p) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Windows: a drive path keeps its letter and colon; a UNC path \\server\share\rest becomes
    // file://server/share/rest.
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (p.size() >= 2 && letter(p[0]) && p[1] == ':') {
        return "file:///" + p.substr(0, 2) + percent_encode(std::string_view(p).substr(2));
    }
    if (p.starts_with("//")) {
        return "file:" + percent_encode(p);
    }
    // An absolute POSIX path starts with "/", so this gives "file:///...".
    return "file://" + percent_encode(p);
}

std::string _file_url(const std::filesystem::path& path) {
    std::filesystem::path abs;
    try {
        abs = std::filesystem::absolute(path);
    } catch (...) {
        abs = path;
    }
    std::u8string text = abs.u8string();
    return file_url_of_absolute(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

std::string _file_url(const std::string& utf8_path) { return _file_url(path_from_utf8(utf8_path)); }

std::filesystem::path resource_dir() {
    if (const char* env = std::getenv("SUIHENG_RESOURCES"); env != nullptr && *env != '\0') {
        return env;
    }
    std::error_code ec;
    std::filesystem::path beside = platform::executable_dir() / "resources";
    if (std::filesystem::is_directory(beside, ec)) {
        return beside;
    }
#ifdef SUIHENG_SOURCE_RESOURCES
    return SUIHENG_SOURCE_RESOURCES;
#else
    return beside;
#endif
}

std::filesystem::path _asset(std::string_view name) {
    return std::filesystem::absolute(resource_dir() / path_from_utf8(name));
}

std::vector<std::filesystem::path> run_folder_candidates(int pid) {
    std::string run = "run-" + std::to_string(pid);
    std::vector<std::filesystem::path> out;
    // The user's private temporary folder, a fresh private one when the usual name is taken.
    if (std::filesystem::path temp = ensure_temp_report_dir(); !temp.empty()) {
        out.push_back(temp / run);
    }
    // In the user's own profile; used only when private (made so when missing).
    out.push_back(platform::local_app_data_dir() / path_from_utf8(APP_NAME) / run);
    return out;
}

namespace {

// `dir` made (or found) as a private folder inside a private parent; throws with the reason.
void make_run_folder(const std::filesystem::path& dir) {
    std::filesystem::path parent = dir.parent_path();
    std::error_code ec;
    if (!std::filesystem::exists(parent, ec)) {
        std::filesystem::create_directories(parent.parent_path(), ec);
        fsys::make_private_dir(parent);
    }
    if (!folder_is_private(parent)) {
        throw std::runtime_error("不是本人独用的文件夹: " + path_to_utf8(parent));
    }
    if (!fsys::make_private_dir(dir) && !folder_is_private(dir)) {
        throw std::runtime_error("无法建立运行文件夹: " + path_to_utf8(dir));
    }
}

}  // namespace

std::optional<std::filesystem::path> write_home_into(const std::vector<std::filesystem::path>& candidates,
                                                     const std::string& html, std::string& last_error) {
    for (const auto& dir : candidates) {
        try {
            make_run_folder(dir);
            std::filesystem::path home = dir / "home.html";
            // A new file renamed over the old page: a reader sees the old page or the new one.
            write_file_whole(home, html);
            return home;
        } catch (const std::exception& e) {
            last_error = e.what();
            _log("首页写入失败，尝试下一个位置: " + path_to_utf8(dir), std::current_exception());
        }
    }
    return std::nullopt;
}

std::filesystem::path page_for_window(const std::string& utf8_page, const std::filesystem::path& run_folder) {
    return page_for_window(path_from_utf8(utf8_page), run_folder);
}

std::filesystem::path page_for_window(const std::filesystem::path& page, const std::filesystem::path& run_folder) {
    if (folder_is_private(page.parent_path())) {
        return page;
    }
    // Others can write where the report went: show a copy from the run folder, taken only when the
    // file there is still the user's own regular file (not a link, not someone else's page).
    std::optional<std::string> html = read_own_file(page, std::size_t{1} << 30);
    if (!html || run_folder.empty() || !folder_is_private(run_folder)) {
        throw std::runtime_error("报告所在的文件夹别人也能改动，已拒绝打开：" + path_to_utf8(page));
    }
    std::filesystem::path copy = run_folder / page.filename();
    write_file_whole(copy, *html);
    return copy;
}

int cleanup_stale_runs(const std::filesystem::path& base, const std::filesystem::path& own,
                       std::chrono::seconds max_age) {
    int removed = 0;
    try {
        std::error_code ec;
        if (!std::filesystem::is_directory(base, ec)) {
            return 0;
        }
        auto now = std::filesystem::file_time_type::clock::now();
        for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
            try {
                if (!e.path().filename().string().starts_with("run-") ||
                    std::filesystem::equivalent(e.path(), own, ec)) {
                    continue;
                }
                auto mtime = std::filesystem::last_write_time(e.path());
                if (now - mtime > max_age) {
                    std::filesystem::remove_all(e.path());
                    ++removed;
                }
            } catch (...) {
            }
        }
    } catch (...) {
    }
    return removed;
}

bool copy_logo(const std::filesystem::path& run_folder) {
    try {
        std::ifstream in(_asset("穗衡_logo_512.png"), std::ios::binary);
        if (!in) {
            return false;
        }
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        write_file_whole(run_folder / "logo.png", bytes);
        return true;
    } catch (...) {
        return false;
    }
}

std::string startup_message(int number, std::string_view details) {
    std::string d = cut_chars(details, 200);
    std::string mail = FEEDBACK_EMAIL;
    switch (number) {
        case 1:
            return "程序启动失败，通常是下载的压缩包被 Windows 标记为「来自互联网」，导致组件被系统拦下。\n\n"
                   "请按下面任一种方式解决：\n\n"
                   "① 右键点压缩包「穗衡.zip」→ 属性 → 勾选底部的「解除锁定」→ 确定 → 重新解压，再运行。（最常见，优先试这个）\n\n"
                   "② 或改用 360压缩 / 7-Zip / WinRAR 解压，它们不会带这个标记。\n\n"
                   "③ 把整个「穗衡」文件夹移动到 D 盘或桌面以外的普通目录再运行，避免放在 OneDrive 同步目录里。\n\n"
                   "如果仍然打不开，请把这个提示截图发给我们：\n" +
                   mail + "\n\n技术细节：" + d;
        case 2:
            return "程序需要一个临时目录来放首页文件，但系统里可写的位置都写不进去。\n\n"
                   "常见原因与解决办法：\n\n"
                   "① 磁盘空间已满 —— 清理一下 C 盘再试。\n\n"
                   "② 杀毒软件拦截了临时目录 —— 把「穗衡」加入信任/白名单。\n\n"
                   "③ 公司电脑有安全策略限制 —— 请 IT 允许本程序写入临时目录。\n\n"
                   "如果还是不行，请把这个提示截图发给我们：\n" +
                   mail + "\n\n技术细节：" + d;
        default:
            return "窗口组件启动失败，通常是系统的 WebView2 运行时缺失或损坏。\n\n"
                   "请按下面的方式解决：\n\n"
                   "① 到微软官网搜索「WebView2 Runtime」下载安装「常青版引导程序」，装完重启本程序。\n\n"
                   "② 如果本来能用、最近才不行，多半是 Edge 正在后台更新，等几分钟再打开试试。\n\n"
                   "诊断日志已保存在：\n" +
                   path_to_utf8(log_dir()) + "\n把这个文件夹压缩发给我们能最快定位：\n" + mail + "\n\n技术细节：" + d;
    }
}

}  // namespace suiheng::app
