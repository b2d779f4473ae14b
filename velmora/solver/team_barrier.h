// The waits of the threaded solve's team: a waiting thread spins for a short bounded time and
// then sleeps on a futex, so that threads which must wait give their cores to the ones still
// working (or to other work on the machine) instead of burning them.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tnw::w1solveparallelmod {

// How long a waiting thread spins before it sleeps. Long enough to cover the usual imbalance
// between the threads of one phase on an idle machine; short against a scheduler's time slice,
// so that a thread that was preempted does not keep the others spinning.
inline constexpr std::chrono::nanoseconds kSpin{50'000};

// One pause of a spinning wait.
inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

// Spins until done() holds (true) or kSpin has passed (false).
template <class Done>
bool spin_until(Done&& done) {
    const auto until = std::chrono::steady_clock::now() + kSpin;
    do {
        for (int i = 0; i < 32; ++i) {
            if (done()) return true;
            relax();
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

// Sleeps while word holds val (returns at once when it no longer does), and wakes every sleeper
// on word.
inline void futex_wait(std::atomic<unsigned>& word, unsigned val) {
    syscall(SYS_futex, reinterpret_cast<unsigned*>(&word), FUTEX_WAIT_PRIVATE, val, nullptr, nullptr, 0);
}
inline void futex_wake_all(std::atomic<unsigned>& word) {
    syscall(SYS_futex, reinterpret_cast<unsigned*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// A count one thread advances and others wait on, for a wait on a few named threads instead
// of the whole team: the waiter spins as at the barrier, then sleeps on a futex.
class Epoch {
  public:
    // Advances the count by one. Everything the thread wrote before is visible to a thread
    // whose wait_for returns with the new count.
    void advance() {
        count_.fetch_add(1, std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_seq_cst) > 0) futex_wake_all(count_);
    }

    // Returns once the count has reached target.
    void wait_for(unsigned target) {
        if (reached(target) || spin_until([&] { return reached(target); })) return;
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        for (unsigned c; (c = count_.load(std::memory_order_seq_cst)) < target;) futex_wait(count_, c);
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }

  private:
    bool reached(unsigned target) const { return count_.load(std::memory_order_acquire) >= target; }

    alignas(64) std::atomic<unsigned> count_{0};
    alignas(64) std::atomic<int> sleepers_{0};
};

// The board of a team that takes the blocks of each step as tasks: a step is a numbered phase
// of a kind and a task count; any thread claims the tasks of the current phase, and the thread
// that completes its last task decides the next step and opens its phase. No thread waits for
// another to arrive: one the system has not scheduled finds the phases it missed done and joins
// the current one, so it holds back only a task it has claimed.
class TaskBoard {
  public:
    // tasks is the largest task count of any step; the first phase (number 1) is of kind step.
    TaskBoard(int tasks, unsigned step) : claimed_(static_cast<std::size_t>(tasks)) {
        word_.store((std::uint64_t{1} << 32) | step, std::memory_order_relaxed);
    }
    TaskBoard(const TaskBoard&) = delete;
    TaskBoard& operator=(const TaskBoard&) = delete;

    // The current phase and its kind.
    void current(unsigned& phase, unsigned& step) const {
        const std::uint64_t w = word_.load(std::memory_order_acquire);
        phase = static_cast<unsigned>(w >> 32);
        step = static_cast<unsigned>(w & 0xffffffffu);
    }

    // Claims task i of the given phase for the calling thread; false when it was claimed
    // already or the phase is over (a late thread then leaves its claim unused, harmlessly:
    // a task counts as claimed only in the phase whose number it holds).
    bool claim(unsigned phase, int i) {
        std::atomic<unsigned>& c = claimed_[static_cast<std::size_t>(i)].v;
        unsigned v = c.load(std::memory_order_relaxed);
        while (v < phase)
            if (c.compare_exchange_weak(v, phase, std::memory_order_acq_rel, std::memory_order_relaxed))
                return static_cast<unsigned>(word_.load(std::memory_order_acquire) >> 32) == phase;
        return false;
    }
    // Whether task i of the phase is claimed.
    bool taken(unsigned phase, int i) const {
        return claimed_[static_cast<std::size_t>(i)].v.load(std::memory_order_relaxed) >= phase;
    }

    // Counts one task of the current phase done; true for the thread that completes the last of
    // its tasks, which then calls open.
    bool complete(int tasks) {
        if (done_.fetch_add(1, std::memory_order_acq_rel) + 1 != tasks) return false;
        done_.store(0, std::memory_order_relaxed);
        return true;
    }
    // Opens the phase after phase, of kind step. Everything the caller wrote before is visible to
    // every thread that sees the new phase.
    void open(unsigned phase, unsigned step) {
        word_.store((std::uint64_t{phase + 1} << 32) | step, std::memory_order_release);
        generation_.store(phase + 1, std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_seq_cst) > 0) futex_wake_all(generation_);
    }

    // Returns once the phase is over: spins as at the barrier, then sleeps on a futex.
    void wait_past(unsigned phase) {
        if (spin_until([&] { return over(phase); })) return;
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        while (generation_.load(std::memory_order_seq_cst) <= phase) futex_wait(generation_, phase);
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }

  private:
    bool over(unsigned phase) const {
        return static_cast<unsigned>(word_.load(std::memory_order_acquire) >> 32) != phase;
    }
    struct alignas(64) Flag {
        std::atomic<unsigned> v{0};
    };
    std::vector<Flag> claimed_;                        // per task: the latest phase that claimed it
    alignas(64) std::atomic<std::uint64_t> word_{0};   // (phase << 32) | kind
    alignas(64) std::atomic<unsigned> generation_{1};  // the phase, the futex word of the sleepers
    alignas(64) std::atomic<int> sleepers_{0};
    alignas(64) std::atomic<int> done_{0};
};

// The contents of a small file of /proc as read at once into buf (empty when it cannot be read).
inline std::string_view read_proc_file(const char* path, char* buf, std::size_t size) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t n = read(fd, buf, size);
    close(fd);
    return n > 0 ? std::string_view(buf, static_cast<std::size_t>(n)) : std::string_view{};
}

// The threads of the machine that are running or ready to run, the caller among them (the
// kernel's count in /proc/loadavg, "1.00 0.50 0.25 running/total last"); -1 when unknown.
inline int runnable_threads() {
    char buf[128];
    const std::string_view s = read_proc_file("/proc/loadavg", buf, sizeof buf);
    std::size_t p = 0;
    for (int field = 0; field < 3; ++field) {
        p = s.find(' ', p);
        if (p == std::string_view::npos) return -1;
        ++p;
    }
    int n = 0;
    const std::size_t first = p;
    for (; p < s.size() && s[p] >= '0' && s[p] <= '9' && n < 1'000'000; ++p) n = 10 * n + (s[p] - '0');
    return p > first && p < s.size() && s[p] == '/' ? n : -1;
}

// The threads of this process that are running or ready to run, at least one (the caller).
inline int own_runnable_threads() {
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return 1;
    int n = 0;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char path[320], buf[256];
        std::snprintf(path, sizeof path, "/proc/self/task/%s/stat", e->d_name);
        // "tid (name) state ...": the name may hold parentheses, the state follows the last.
        const std::string_view s = read_proc_file(path, buf, sizeof buf);
        const std::size_t p = s.rfind(')');
        if (p != std::string_view::npos && p + 2 < s.size() && s[p + 2] == 'R') ++n;
    }
    closedir(dir);
    return std::max(n, 1);
}

// Whether a team of `threads` finds a processor for each on a machine of `cpus` processors where
// `running` threads are running or ready to run, the caller among them, even if every one but
// the caller were other work. Beside other work a processor is kept to spare: the count is taken
// at one moment, and one more thread ready to run would otherwise share a processor with a team
// member, which every block that waits on that member's task then waits for.
inline bool team_fits(int threads, int cpus, int running) {
    const int beside = running - 1;
    return beside + threads + (beside > 0 ? 1 : 0) <= cpus;
}

// The team beside `others` threads of other work that are ready to run: as many as the machine
// has processors free of it, one of them kept to spare as above, but at least half of `threads`
// and at most all of them.
inline int team_beside(int threads, int cpus, int others) {
    others = std::max(others, 0);
    return std::clamp(cpus - others - (others > 0 ? 1 : 0), (threads + 1) / 2, threads);
}

// The threads a team of at most `threads` runs on: all of them when the machine has a processor
// for each beside the other work that is ready to run, else as many as it has free of that work,
// but at least half of them. A team member that must share its processor with other work is
// taken off it for a time slice now and then, and every block that waits on a task it holds
// waits with it; a team the machine can run whole does not wait so. The count is taken at one
// moment, and other work comes and goes: the half keeps a passing crowd from leaving a solve on
// one thread. The team's work is a fixed set of blocks whichever threads take them, so only its
// speed depends on this.
inline int team_size(int threads) {
    if (threads <= 1) return 1;
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    const int cpus = online > 0 ? static_cast<int>(online) : 1;
    const int running = runnable_threads();
    if (running < 0) return threads;
    // The common case, decided without looking at this process's own threads.
    if (team_fits(threads, cpus, running)) return threads;
    // This process's own runnable threads (the caller, threads of an earlier team still spinning)
    // are no other work.
    return team_beside(threads, cpus, running - own_runnable_threads());
}

// The team of a parallel region started with `threads` members, decided inside it by its first
// member as team_size decides it, with this process's own runnable threads counted as the
// region's members: once the region has begun every member is running or ready to run (woken
// or spinning), so the machine's runnable threads less the members are the other work. team_size
// counts them by reading the state of each of the process's threads (a file each, 0.1-0.3 ms in
// all); here one file is read. Members numbered at or above the team leave the region's work to
// the others.
class RegionTeam {
  public:
    // Called by member `member` of the region on entry; returns the team, the same for every
    // member: all `threads` where limit is 0 and the machine has a processor for each beside
    // its other work, else as team_beside gives it; at most limit where limit > 0.
    int enter(int member, int threads, int limit) {
        if (member != 0) {
            int t;
            for (int i = 0; (t = team_.load(std::memory_order_acquire)) == 0; ++i) {
                if (i < 256) {
                    relax();
                } else {
                    sched_yield();
                }
            }
            return t;
        }
        const int t = limit > 0 ? std::min(threads, limit) : decide(threads);
        team_.store(t, std::memory_order_release);
        return t;
    }

  private:
    static int decide(int threads) {
        if (threads <= 1) return 1;
        static const long online = sysconf(_SC_NPROCESSORS_ONLN);
        const int running = runnable_threads();
        if (running < 0) return threads;
        return team_beside(threads, online > 0 ? static_cast<int>(online) : 1, running - threads);
    }

    alignas(64) std::atomic<int> team_{0};
};

static_assert(sizeof(std::atomic<unsigned>) == sizeof(unsigned), "the futex word is the generation itself");

}  // namespace tnw::w1solveparallelmod
