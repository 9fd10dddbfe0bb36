#include "platform/crash_capture.h"

#include <dirent.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

// Everything below the handlers runs inside a signal handler: only async-signal-safe calls
// (write, open, getdents64, tgkill, nanosleep) and no allocation. backtrace() is called once at
// install time so that its library is loaded before a crash.

namespace suiheng::platform {
namespace {

constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int MAX_FRAMES = 64;

int g_fd = -1;
int g_dump_signal = 0;
std::atomic<int> g_dumped{0};
std::atomic<bool> g_crashing{false};
std::atomic_flag g_write_lock = ATOMIC_FLAG_INIT;

void put(const char* s) {
    ssize_t r = write(g_fd, s, std::strlen(s));
    (void)r;
}

void put_number(long v) {
    char buf[24];
    int i = sizeof buf - 1;
    buf[i] = '\0';
    bool neg = v < 0;
    unsigned long u = neg ? static_cast<unsigned long>(-v) : static_cast<unsigned long>(v);
    do {
        buf[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0 && i > 1);
    if (neg) {
        buf[--i] = '-';
    }
    put(buf + i);
}

void sleep_ms(long ms) {
    timespec ts{0, ms * 1000000L};
    nanosleep(&ts, nullptr);
}

// Writes the calling thread's stack under a header naming the thread.
void dump_own_stack(const char* what) {
    while (g_write_lock.test_and_set(std::memory_order_acquire)) {
        sleep_ms(1);
    }
    void* frames[MAX_FRAMES];
    int n = backtrace(frames, MAX_FRAMES);
    char name[32] = {};
    int cfd = open("/proc/thread-self/comm", O_RDONLY | O_CLOEXEC);
    if (cfd >= 0) {
        ssize_t k = read(cfd, name, sizeof name - 1);
        if (k > 0 && name[k - 1] == '\n') {
            name[k - 1] = '\0';
        }
        close(cfd);
    }
    put("\n");
    put(what);
    put(" thread ");
    put_number(static_cast<long>(syscall(SYS_gettid)));
    put(" (");
    put(name);
    put("):\n");
    backtrace_symbols_fd(frames, n, g_fd);
    g_write_lock.clear(std::memory_order_release);
}

void on_dump_request(int, siginfo_t*, void*) {
    int saved = errno;
    dump_own_stack("Other");
    g_dumped.fetch_add(1);
    errno = saved;
}

// Asks every other thread of the process for its stack; returns how many were asked.
int signal_other_threads() {
    int dfd = open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        return 0;
    }
    long self = syscall(SYS_gettid);
    pid_t pid = getpid();
    int asked = 0;
    alignas(8) char buf[4096];
    for (;;) {
        long n = syscall(SYS_getdents64, dfd, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        for (long off = 0; off < n;) {
            auto* d = reinterpret_cast<dirent64*>(buf + off);
            off += d->d_reclen;
            long tid = 0;
            bool numeric = d->d_name[0] != '\0';
            for (const char* c = d->d_name; *c != '\0'; ++c) {
                if (*c < '0' || *c > '9') {
                    numeric = false;
                    break;
                }
                tid = tid * 10 + (*c - '0');
            }
            if (numeric && tid != self && syscall(SYS_tgkill, pid, tid, g_dump_signal) == 0) {
                ++asked;
            }
        }
    }
    close(dfd);
    return asked;
}

void on_fatal(int sig, siginfo_t*, void*) {
    if (!g_crashing.exchange(true)) {
        put("\n==== 进程崩溃 signal=");
        put_number(sig);
        put(" pid=");
        put_number(getpid());
        put(" ====");
        dump_own_stack("Crashed");
        int asked = signal_other_threads();
        // Give the other threads up to two seconds to write their stacks.
        for (int i = 0; i < 200 && g_dumped.load() < asked; ++i) {
            sleep_ms(10);
        }
        put("==== end ====\n");
    }
    // Die the way the crash would have killed us, so that exit status and core dumps stay true.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

bool enable_crash_capture(const std::string& path, std::string& error) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::string("open crash log: ") + std::strerror(errno);
        return false;
    }
    g_fd = fd;
    g_dump_signal = SIGRTMAX - 3;
    void* warm[2];
    backtrace(warm, 2);

    static std::vector<char> alt_stack(1 << 16);
    stack_t ss{};
    ss.ss_sp = alt_stack.data();
    ss.ss_size = alt_stack.size();
    sigaltstack(&ss, nullptr);

    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sa.sa_sigaction = on_fatal;
    for (int sig : FATAL_SIGNALS) {
        if (sigaction(sig, &sa, nullptr) != 0) {
            error = std::string("sigaction: ") + std::strerror(errno);
            return false;
        }
    }
    struct sigaction dump{};
    sigemptyset(&dump.sa_mask);
    dump.sa_flags = SA_SIGINFO | SA_RESTART;
    dump.sa_sigaction = on_dump_request;
    sigaction(g_dump_signal, &dump, nullptr);
    return true;
}

}  // namespace suiheng::platform
