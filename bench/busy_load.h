// Busy processes beside a measured run, to time threaded code on a machine that other work shares:
// one child per two cores that spins until it is stopped, and a flag helper for the benchmarks'
// command lines, and the host's load average.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

namespace bench_busy {

// The one-minute load average of the host (0 where it cannot be read).
inline double load_average() {
    std::ifstream f("/proc/loadavg");
    double a = 0.0;
    f >> a;
    return a;
}

// Cores the machine has online (at least 1).
inline int online_cores() {
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

// The children of one load. start() forks them; stop() (and the destructor) kills and reaps them.
// Each child asks the kernel to kill it when its parent dies, so a benchmark that crashes or is
// killed leaves none behind. Start it from the main thread: the kernel ties that request to the
// thread that forked.
class BusyLoad {
  public:
    BusyLoad() = default;
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;
    ~BusyLoad() { stop(); }

    // Starts `count` busy children (default: one per two cores, at least one). Returns the number
    // running.
    int start(int count = -1) {
        if (count < 0) count = online_cores() / 2 > 0 ? online_cores() / 2 : 1;
        const pid_t parent = getpid();
        for (int i = 0; i < count; ++i) {
            std::fflush(nullptr);  // nothing buffered is written twice
            const pid_t pid = fork();
            if (pid < 0) {
                std::fprintf(stderr, "busy load: fork failed: %s\n", std::strerror(errno));
                break;
            }
            if (pid == 0) spin(parent);
            children_.push_back(pid);
        }
        return static_cast<int>(children_.size());
    }

    void stop() {
        for (const pid_t pid : children_) kill(pid, SIGKILL);
        for (const pid_t pid : children_) {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        children_.clear();
    }

    int running() const { return static_cast<int>(children_.size()); }

  private:
    // The child: only calls that are safe after fork in a threaded process, then a pure compute loop.
    [[noreturn]] static void spin(pid_t parent) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);  // the parent died before the request took hold
        volatile unsigned long x = 1;
        for (;;) x = x * 6364136223846793005UL + 1442695040888963407UL;
    }

    std::vector<pid_t> children_;
};

// Removes `flag` from the command line if present (before the benchmark library parses it) and
// says whether it was there.
inline bool take_flag(int& argc, char** argv, const char* flag) {
    bool found = false;
    int out = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            found = true;
            continue;
        }
        argv[out++] = argv[i];
    }
    argc = out;
    argv[argc] = nullptr;
    return found;
}

}  // namespace bench_busy
