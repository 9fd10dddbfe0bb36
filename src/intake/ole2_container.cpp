// Compound files through libgsf. GLib types stay inside this file; the header is plain C++.
#include "intake/ole2_container.h"

#include <gsf/gsf.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace suiheng::intake {

namespace {

void discard_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// libgsf warns on its own about benign quirks of real files (inconsistent sector sizes, odd
// directory entries); those must not reach the console. Failures still come back as errors.
void silence_gsf_logging() {
    static std::once_flag once;
    std::call_once(once, [] {
        const auto levels = static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                                        G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO | G_LOG_LEVEL_DEBUG);
        for (const char* domain : {"libgsf", "libgsf:msole"}) {
            g_log_set_handler(domain, levels, discard_log, nullptr);
        }
    });
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

struct Ole2File::Impl {
    GsfInfile* infile = nullptr;
    std::uint64_t container_size = 0;  // no stream can hold more than its container

    ~Impl() {
        if (infile != nullptr) {
            g_object_unref(infile);
        }
    }

    static std::unique_ptr<Impl> open_input(GsfInput* input);

    // The top-level child named `name` (new reference), or null.
    GsfInput* child(std::string_view name) const {
        int n = gsf_infile_num_children(infile);
        for (int i = 0; i < n; ++i) {
            const char* child_name = gsf_infile_name_by_index(infile, i);
            if (child_name != nullptr && same_name(child_name, name)) {
                return gsf_infile_child_by_index(infile, i);
            }
        }
        return nullptr;
    }
};

// Takes ownership of `input` and opens it as a compound file.
std::unique_ptr<Ole2File::Impl> Ole2File::Impl::open_input(GsfInput* input) {
    if (input == nullptr) {
        return nullptr;
    }
    const gsf_off_t container_size = gsf_input_size(input);
    GError* err = nullptr;
    GsfInfile* infile = gsf_infile_msole_new(input, &err);
    g_object_unref(input);
    if (err != nullptr) {
        g_error_free(err);
    }
    if (infile == nullptr) {
        return nullptr;
    }
    auto impl = std::make_unique<Ole2File::Impl>();
    impl->infile = infile;
    impl->container_size = container_size > 0 ? static_cast<std::uint64_t>(container_size) : 0;
    return impl;
}

Ole2File::Ole2File(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Ole2File::Ole2File(Ole2File&&) noexcept = default;
Ole2File& Ole2File::operator=(Ole2File&&) noexcept = default;
Ole2File::~Ole2File() = default;

std::optional<Ole2File> Ole2File::open(const std::string& path) {
    silence_gsf_logging();
    GError* err = nullptr;
    GsfInput* input = gsf_input_stdio_new(path.c_str(), &err);
    if (err != nullptr) {
        g_error_free(err);
    }
    auto impl = Impl::open_input(input);
    if (!impl) {
        return std::nullopt;
    }
    return Ole2File(std::move(impl));
}

std::optional<Ole2File> Ole2File::open_bytes(std::string_view bytes) {
    silence_gsf_logging();
    GsfInput* input = gsf_input_memory_new_clone(reinterpret_cast<const guint8*>(bytes.data()),
                                                 static_cast<gsf_off_t>(bytes.size()));
    auto impl = Impl::open_input(input);
    if (!impl) {
        return std::nullopt;
    }
    return Ole2File(std::move(impl));
}

bool Ole2File::has_stream(std::string_view name) const {
    GsfInput* child = impl_->child(name);
    if (child == nullptr) {
        return false;
    }
    g_object_unref(child);
    return true;
}

std::optional<std::string> Ole2File::read_stream(std::string_view name, std::size_t max_bytes) const {
    GsfInput* child = impl_->child(name);
    if (child == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> result;
    gsf_off_t size = gsf_input_size(child);
    if (size >= 0 && static_cast<std::uint64_t>(size) <= max_bytes &&
        static_cast<std::uint64_t>(size) <= impl_->container_size) {
        std::string data(static_cast<std::size_t>(size), '\0');
        constexpr std::size_t CHUNK = 1 << 20;
        std::size_t done = 0;
        bool ok = true;
        while (done < data.size()) {
            std::size_t n = std::min(CHUNK, data.size() - done);
            if (gsf_input_read(child, n, reinterpret_cast<guint8*>(data.data() + done)) == nullptr) {
                ok = false;
                break;
            }
            done += n;
        }
        if (ok) {
            result = std::move(data);
        }
    }
    g_object_unref(child);
    return result;
}

bool ole2_has_stream(const std::string& path, std::string_view name) {
    auto file = Ole2File::open(path);
    return file && file->has_stream(name);
}

}  // namespace suiheng::intake
