// The POSIX side of base/file_io.h.

#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "base/file_io.h"

namespace suiheng {

namespace fs = std::filesystem;

namespace {

// Gives short Chinese reasons for common errno values from create, write and rename; any other
// error shows its number.
std::string errno_text(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
            return "磁盘已满";
        case EACCES:
        case EPERM:
            return "没有写入权限";
        case EROFS:
            return "位置只读";
        case ENOENT:
        case ENOTDIR:
            return "文件夹不存在";
        case EEXIST:
            return "同名文件已存在";
        case ELOOP:
            // This is what O_NOFOLLOW yields when the final name is a link.
            return "是一个链接";
        case EISDIR:
            return "同名的是文件夹";
        default:
            return std::string("系统错误 ") + std::to_string(err);
    }
}

}  // namespace

bool append_to_file(const fs::path& path, std::string_view line) {
    // O_NOFOLLOW refuses a link at the name, and O_NONBLOCK keeps a FIFO from holding the open. A
    // newly created file gets 0600, further narrowed by the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // These checks run on the open descriptor, so they judge the very file being written. Nothing
    // is written to another user's file, a non-regular file, or a file with more than one hard
    // link.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
              fsys::write_all(fd, line);
    // The descriptor is closed on every path, and a failed close also counts as failure.
    return fsys::close_file(fd) && ok;
}

std::optional<std::string> read_own_file(const fs::path& path, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
        static_cast<std::uint64_t>(st.st_size) <= limit) {
        std::string data(static_cast<std::size_t>(st.st_size), '\0');
        std::size_t got = 0;
        while (got < data.size()) {
            ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            // A file that shrank after fstat, or a read error, ends the loop; the bytes read so
            // far are kept.
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        data.resize(got);
        out = std::move(data);
    }
    ::close(fd);
    return out;
}

InputState input_state(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // EACCES means a directory on the path cannot be searched; any other failure counts as
        // missing.
        return errno == EACCES ? InputState::NoPermission : InputState::Missing;
    }
    if (!S_ISREG(st.st_mode)) {
        return InputState::NotRegular;
    }
    // Non-blocking, so a file swapped for a FIFO after the stat cannot hold the open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        return errno == EACCES || errno == EPERM ? InputState::NoPermission : InputState::Unopenable;
    }
    // Checked again on the descriptor, because the name may point to another file since the stat.
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular ? InputState::Readable : InputState::NotRegular;
}

namespace fsys {

FileInfo info_no_follow(const fs::path& path) {
    FileInfo info;
    struct stat st {};
    // If lstat fails, every field stays false and the path counts as absent.
    if (::lstat(path.c_str(), &st) != 0) {
        return info;
    }
    info.exists = true;
    info.is_link = S_ISLNK(st.st_mode);
    info.is_dir = S_ISDIR(st.st_mode);
    info.owned_by_user = st.st_uid == ::geteuid();
    // Only the group and other write bits count; the owner's own write bit does not.
    info.writable_by_others = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return info;
}

bool make_private_dir(const fs::path& dir) { return ::mkdir(dir.c_str(), 0700) == 0; }

bool restrict_to_user(const fs::path& dir) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // Ownership is checked again on the open folder, so fchmod changes only a folder the user
    // owns.
    bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

fs::path make_unique_private_dir(const fs::path& prefix) {
    // mkdtemp replaces the six X characters in place.
    std::string templ = prefix.string() + "XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {  // mkdtemp makes it 0700
        return {};
    }
    return templ;
}

std::string random_suffix(std::size_t n) {
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // Each thread has one generator, seeded once from random_device, so concurrent callers need no
    // lock.
    thread_local std::mt19937_64 gen([] {
        std::random_device rd;
        std::seed_seq seq{rd(), rd(), rd(), rd()};
        return std::mt19937_64(seq);
    }());
    std::string out(n, 'x');
    for (char& c : out) {
        // sizeof counts the terminating NUL, hence the minus one, which leaves 36 characters.
        c = ALPHABET[gen() % (sizeof(ALPHABET) - 1)];
    }
    return out;
}

int create_exclusive(const fs::path& path, std::string& error) {
    // The mode is narrowed by the umask, as for any file the user creates.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno_text(errno);
    }
    return fd;
}

bool write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // An interrupted call is retried; a return of zero or any other error fails.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool close_file(int fd) { return ::close(fd) == 0; }

bool rename_over(const fs::path& from, const fs::path& to, std::string& error) {
    // rename replaces the target in one step; a link at the target name is replaced, not followed.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = errno_text(errno);
        return false;
    }
    return true;
}

void remove_file(const fs::path& path) { ::unlink(path.c_str()); }

std::string user_tag() { return std::to_string(::geteuid()); }

}  // namespace fsys

}  // namespace suiheng

#endif  // _WIN32
