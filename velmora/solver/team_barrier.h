// The barrier of the threaded solve's team: a waiting thread spins for a short bounded time and
// then sleeps on a futex, so that threads which must wait give their cores to the ones still
// working (or to other work on the machine) instead of burning them.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace tnw::w1solveparallelmod {

class TeamBarrier {
  public:
    // How long a waiting thread spins before it sleeps. Long enough to cover the usual imbalance
    // between the threads of one phase on an idle machine; short against a scheduler's time
    // slice, so that a thread that was preempted does not keep the others spinning.
    static constexpr std::chrono::nanoseconds kSpin{50'000};

    explicit TeamBarrier(int nthreads) : n_(nthreads) {}
    TeamBarrier(const TeamBarrier&) = delete;
    TeamBarrier& operator=(const TeamBarrier&) = delete;

    // Returns when all nthreads threads have called it. Everything a thread wrote before its
    // call is visible to every thread after the return. Re-entrant across rounds; allocates
    // nothing.
    void wait() {
        const unsigned gen = generation_.load(std::memory_order_acquire);
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) == n_ - 1) {
            arrived_.store(0, std::memory_order_relaxed);
            generation_.fetch_add(1, std::memory_order_seq_cst);
            if (sleepers_.load(std::memory_order_seq_cst) > 0) futex(FUTEX_WAKE_PRIVATE, INT_MAX);
            return;
        }
        if (spin_until_changed(gen)) return;
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        // The wait returns at once when the generation has moved on since it was read.
        while (generation_.load(std::memory_order_seq_cst) == gen) futex(FUTEX_WAIT_PRIVATE, gen);
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }

    // One pause of a spinning wait.
    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }

  private:
    bool spin_until_changed(unsigned gen) const {
        const auto until = std::chrono::steady_clock::now() + kSpin;
        for (;;) {
            for (int i = 0; i < 32; ++i) {
                if (generation_.load(std::memory_order_acquire) != gen) return true;
                relax();
            }
            if (std::chrono::steady_clock::now() >= until) return false;
        }
    }

    // FUTEX_WAIT: sleep while the generation is val; FUTEX_WAKE: wake up to val sleepers.
    void futex(int op, unsigned val) {
        syscall(SYS_futex, reinterpret_cast<unsigned*>(&generation_), op, val, nullptr, nullptr, 0);
    }

    const int n_;
    alignas(64) std::atomic<int> arrived_{0};
    alignas(64) std::atomic<unsigned> generation_{0};
    alignas(64) std::atomic<int> sleepers_{0};
};

// A count one thread advances and others wait on, for a wait on a few named threads instead
// of the whole team: the waiter spins as at the barrier, then sleeps on a futex.
class Epoch {
  public:
    // Advances the count by one. Everything the thread wrote before is visible to a thread
    // whose wait_for returns with the new count.
    void advance() {
        count_.fetch_add(1, std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_seq_cst) > 0)
            syscall(SYS_futex, reinterpret_cast<unsigned*>(&count_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }

    // Returns once the count has reached target.
    void wait_for(unsigned target) {
        if (reached(target)) return;
        const auto until = std::chrono::steady_clock::now() + TeamBarrier::kSpin;
        do {
            for (int i = 0; i < 32; ++i) {
                if (reached(target)) return;
                TeamBarrier::relax();
            }
        } while (std::chrono::steady_clock::now() < until);
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        for (unsigned c; (c = count_.load(std::memory_order_seq_cst)) < target;)
            syscall(SYS_futex, reinterpret_cast<unsigned*>(&count_), FUTEX_WAIT_PRIVATE, c, nullptr, nullptr, 0);
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }

  private:
    bool reached(unsigned target) const { return count_.load(std::memory_order_acquire) >= target; }

    alignas(64) std::atomic<unsigned> count_{0};
    alignas(64) std::atomic<int> sleepers_{0};
};

static_assert(sizeof(std::atomic<unsigned>) == sizeof(unsigned), "the futex word is the generation itself");

}  // namespace tnw::w1solveparallelmod
