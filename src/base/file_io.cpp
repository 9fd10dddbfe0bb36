#include "base/file_io.h"

#include <map>
#include <mutex>

#include "base/fs_path.h"

namespace suiheng {

namespace fs = std::filesystem;

void write_file_whole(const fs::path& target, std::string_view bytes) {
    const fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string error;
    fs::path tmp;
    int fd = -1;
    // A name nobody can guess, so no link can be waiting there; a clash only costs another try.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        tmp = dir;
        tmp /= ".";
        tmp += target.filename();
        tmp += "." + fsys::random_suffix(12) + ".part";
        fd = fsys::create_exclusive(tmp, error);
    }
    if (fd < 0) {
        throw FileWriteError("无法写入文件：" + path_to_utf8(target) + "（" + error + "）");
    }
    bool written = fsys::write_all(fd, bytes);
    bool closed = fsys::close_file(fd);
    if (!written || !closed) {
        fsys::remove_file(tmp);
        throw FileWriteError("写入文件失败：" + path_to_utf8(target) + "（磁盘已满或被拒绝）");
    }
    if (!fsys::rename_over(tmp, target, error)) {
        fsys::remove_file(tmp);
        throw FileWriteError("无法写入文件：" + path_to_utf8(target) + "（" + error + "）");
    }
}

bool folder_is_private(const fs::path& dir) {
    fsys::FileInfo info = fsys::info_no_follow(dir);
    return info.exists && info.is_dir && !info.is_link && info.owned_by_user && !info.writable_by_others;
}

fs::path private_folder(const fs::path& wanted) {
    fsys::FileInfo info = fsys::info_no_follow(wanted);
    if (!info.exists) {
        std::error_code ec;
        fs::create_directories(wanted.parent_path(), ec);
        if (fsys::make_private_dir(wanted) && folder_is_private(wanted)) {
            return wanted;
        }
        info = fsys::info_no_follow(wanted);  // made by someone else meanwhile
    }
    if (info.exists && info.is_dir && !info.is_link && info.owned_by_user && !info.writable_by_others) {
        // Ours, perhaps readable by others (older versions made it so): narrow it to the user.
        if (fsys::restrict_to_user(wanted) && folder_is_private(wanted)) {
            return wanted;
        }
    }
    // Someone else's folder, one others could write in (anything may be planted there), or a
    // link: never used. One fresh folder per name and process.
    static std::mutex mutex;
    static std::map<fs::path, fs::path> fresh;
    std::lock_guard lock(mutex);
    if (auto it = fresh.find(wanted); it != fresh.end() && folder_is_private(it->second)) {
        return it->second;
    }
    fs::path prefix = wanted;
    prefix += "-" + fsys::user_tag() + "-";
    fs::path made = fsys::make_unique_private_dir(prefix);
    if (!made.empty()) {
        fresh[wanted] = made;
    }
    return made;
}

std::string input_state_text(InputState state) {
    switch (state) {
        case InputState::Readable:
            return {};
        case InputState::NotRegular:
            return "不是普通文件";
        case InputState::NoPermission:
            return "没有读取权限";
        case InputState::Missing:
        case InputState::Unopenable:
            break;
    }
    return "打不开";
}

}  // namespace suiheng
