#pragma once
// Files and folders the program writes. Every new file is created exclusively under an
// unpredictable name in its target folder, never through a link, and renamed over the target when
// complete, so a planted link or a parallel run can neither redirect nor cut a write. Folders the
// program keeps for itself are private: used only when they belong to the user and nobody else
// can write in them.
//
// The operating-system calls sit in file_io_posix.cpp behind the small functions of `fsys`; a port
// supplies the same functions.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace suiheng {

// A write that did not happen; what() is Chinese and names the file.
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `bytes` as `target`: a new file with a random name beside it, filled, then renamed over
// `target` (a link of that name is replaced, never followed). On failure the temporary file is
// removed and FileWriteError thrown; `target` is then untouched.
void write_file_whole(const std::filesystem::path& target, std::string_view bytes);

// Appends `line` to `path` without following a link at that name; creates it when missing.
// Returns false when it cannot.
bool append_to_file(const std::filesystem::path& path, std::string_view line);

// True when `dir` is a real folder (not a link), owned by the current user and writable by nobody
// else.
bool folder_is_private(const std::filesystem::path& dir);

// `wanted` when it is (or can be made) a private folder of the user: created 0700 when missing; an
// existing folder of the user's that others cannot write is narrowed to 0700. One owned by someone
// else, writable by others or reached through a link is passed over and a fresh private folder is
// made beside it ("<name>-<uid>-XXXXXX", one per process and name). Empty when none can be had.
std::filesystem::path private_folder(const std::filesystem::path& wanted);

// The content of a regular file owned by the user and reached without a link, at most `limit`
// bytes; nothing otherwise.
std::optional<std::string> read_own_file(const std::filesystem::path& path, std::size_t limit);

// How an input file can be opened, judged before any byte of it is read.
enum class InputState { Readable, Missing, NotRegular, NoPermission, Unopenable };

// Stats `path` (following links, as opening would) and tries to open it without blocking, so a
// FIFO or a device is refused without a read that could wait forever.
InputState input_state(const std::filesystem::path& path);

// The Chinese reason for a state other than Readable: 打不开, 不是普通文件, 没有读取权限.
std::string input_state_text(InputState state);

namespace fsys {

// The primitive operations behind the functions above.
struct FileInfo {
    bool exists = false;
    bool is_link = false;
    bool is_dir = false;
    bool owned_by_user = false;
    bool writable_by_others = false;
};
FileInfo info_no_follow(const std::filesystem::path& path);
// Creates `dir` readable and writable by the user only; false when it exists or cannot be made.
bool make_private_dir(const std::filesystem::path& dir);
// Narrows an existing folder of the user to the user alone (no link followed).
bool restrict_to_user(const std::filesystem::path& dir);
// A new folder "<prefix>XXXXXX" with a random suffix, private; empty on failure.
std::filesystem::path make_unique_private_dir(const std::filesystem::path& prefix);
// A random lowercase alphanumeric string of `n` characters.
std::string random_suffix(std::size_t n);
// Opens a new file exclusively for writing (no link followed); -1 on failure with the error text.
int create_exclusive(const std::filesystem::path& path, std::string& error);
bool write_all(int fd, std::string_view bytes);
bool close_file(int fd);
// Replaces `to` by `from` in one step.
bool rename_over(const std::filesystem::path& from, const std::filesystem::path& to, std::string& error);
void remove_file(const std::filesystem::path& path);
// The user's numeric identity as text, for per-user names.
std::string user_tag();

}  // namespace fsys

}  // namespace suiheng
