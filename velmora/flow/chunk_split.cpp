// The ordered chunk split of the threaded assembly passes: which thread counts keep every row
// within two neighbouring chunks, the cursor that runs a thread's chunks phase by phase, and the
// board that hands them out to the threads as they come free.
#include <omp.h>

#include <algorithm>
#include <cassert>

#include "velmora/flow/assembly_positions.h"
#include "velmora/flow/global_assembly.h"
#include "velmora/solver/team_barrier.h"

namespace tnw::assembly_positions {

namespace {

// Chunk (0-based) of pass index j among k chunks of e elements as thread_block splits them.
int chunk_of(int j, int e, int k) {
    const int rem = e % k, c = e / k;
    const int j0 = j - 1;
    if (j0 < rem * (c + 1)) return j0 / (c + 1);
    return rem + (j0 - rem * (c + 1)) / c;
}

// Whether every row lies within `phases` neighbouring chunks of phases x threads. Chunks of fewer
// than 8 elements are refused: the tetrahedra of one split element (up to 6 pass indices in a row)
// then always lie in two neighbouring chunks as well.
bool split_fits(const PositionTable& table, int threads, int phases) {
    const int k = phases * threads;
    const int e = table.count;
    if (e / k < 8) return false;
    for (const RowSpan& s : table.rows) {
        if (s.first == 0) continue;
        if (chunk_of(s.last, e, k) - chunk_of(s.first, e, k) > phases - 1) return false;
    }
    return true;
}

}  // namespace

void ChunkSplit::chunk(int c, int& first, int& last) const {
    int cnt = 0;
    thread_block(count, phases * threads, c, first, cnt);
    last = first + cnt - 1;
}

ChunkSplit chunk_split(const PositionTable& table, int nthreads) {
    const int asked = std::clamp(nthreads, 1, static_cast<int>(table.split_threads.size()) - 1);
    int& known = table.split_threads[static_cast<std::size_t>(asked)];
    int& phases = table.split_phases[static_cast<std::size_t>(asked)];
    if (known == 0) {
        known = 1;
        phases = 2;
        for (int t = asked; t >= 2 && known == 1; --t) {
            for (int p = 2; p <= 4; ++p) {
                if (split_fits(table, t, p)) {
                    known = t;
                    phases = p;
                    break;
                }
            }
        }
    }
    return ChunkSplit{known, std::max(table.count, 0), phases};
}

ChunkSplit board_split(const PositionTable& table, int nthreads) {
    return chunk_split(table, nthreads > 1 ? std::min(64, kBoardChunks * nthreads) : 1);
}

namespace {
unsigned board_test_order = 0;

std::uint64_t columns(std::uint32_t lo, std::uint32_t hi) {
    return static_cast<std::uint64_t>(hi) << 32 | lo;
}
}  // namespace

void ChunkBoard::set_test_order(unsigned seed) {
    board_test_order = seed;
}

int ChunkBoard::omp_thread() {
    return omp_get_thread_num();
}

ChunkBoard::ChunkBoard(const ChunkSplit& split, int team, thread_sums::Partials* sums)
    : split_(split),
      sums_(sums),
      team_(std::clamp(team, 1, split.threads)),
      count_(split.phases * split.threads),
      seed_(board_test_order) {
    assert(count_ <= kMostChunks);
    const int k = split.threads;
    if (seed_ == 0) {
        for (int s = 0; s < team_; ++s) {
            int first = 0, cnt = 0;
            thread_block(k, team_, s, first, cnt);
            const auto lo = static_cast<std::uint32_t>(first - 1),
                       hi = static_cast<std::uint32_t>(first - 1 + cnt);
            for (int p = 0; p < split.phases; ++p)
                shares_[p * team_ + s].range.store(columns(lo, hi), std::memory_order_relaxed);
        }
        return;
    }
    // Each phase's columns in an order drawn from the seed, handed out by a counter per phase.
    std::uint64_t x = seed_;
    for (int p = 0; p < split.phases; ++p) {
        short* o = order_ + p * k;
        for (int i = 0; i < k; ++i) o[i] = static_cast<short>(i);
        for (int i = k - 1; i > 0; --i) {
            x = x * 6364136223846793005ull + 1442695040888963407ull;
            std::swap(o[i], o[static_cast<int>((x >> 33) % static_cast<std::uint64_t>(i + 1))]);
        }
        shares_[p].range.store(0, std::memory_order_relaxed);
    }
}

int ChunkBoard::take(int p, int me) {
    if (seed_ != 0) {
        const auto i = static_cast<int>(shares_[p].range.fetch_add(1, std::memory_order_relaxed));
        return i < split_.threads ? order_[p * split_.threads + i] : -1;
    }
    Share* const phase = shares_ + p * team_;
    // The front of the thread's own share.
    if (me < team_) {
        std::atomic<std::uint64_t>& own = phase[me].range;
        for (std::uint64_t v = own.load(std::memory_order_relaxed);;) {
            const auto lo = static_cast<std::uint32_t>(v), hi = static_cast<std::uint32_t>(v >> 32);
            if (lo >= hi) break;
            if (own.compare_exchange_weak(v, columns(lo + 1, hi), std::memory_order_relaxed))
                return static_cast<int>(lo);
        }
    }
    // The back of the share with the most columns left.
    for (;;) {
        int best = -1;
        std::uint32_t most = 0;
        std::uint64_t seen = 0;
        for (int i = 1; i <= team_; ++i) {
            const int s = (me + i) % team_;
            const std::uint64_t v = phase[s].range.load(std::memory_order_relaxed);
            const auto lo = static_cast<std::uint32_t>(v), hi = static_cast<std::uint32_t>(v >> 32);
            if (hi > lo && hi - lo > most) {
                most = hi - lo;
                best = s;
                seen = v;
            }
        }
        if (best < 0) return -1;
        const auto lo = static_cast<std::uint32_t>(seen), hi = static_cast<std::uint32_t>(seen >> 32);
        if (phase[best].range.compare_exchange_strong(seen, columns(lo, hi - 1), std::memory_order_relaxed))
            return static_cast<int>(hi - 1);
    }
}

void ChunkBoard::wait(int c) {
    using namespace w1solveparallelmod;
    if (done(c) || spin_until([&] { return done(c); })) return;
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    for (unsigned n = finished_.load(std::memory_order_seq_cst); !done(c);
         n = finished_.load(std::memory_order_seq_cst))
        futex_wait(finished_, n);
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void ChunkBoard::finish(int c) {
    done_[c].store(1, std::memory_order_seq_cst);
    finished_.fetch_add(1, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) > 0) w1solveparallelmod::futex_wake_all(finished_);
}

ChunkCursor::ChunkCursor(const ChunkSplit& split, thread_sums::Partials* sums)
    : split_(split), sums_(sums), me_(omp_get_thread_num()), team_(omp_get_num_threads()) {}

int ChunkCursor::seek() {
    while (next())
        if (first <= last) return first;
    return 0;
}

bool ChunkCursor::next() {
    for (;;) {
        t = started_ ? t + team_ : me_;
        started_ = true;
        if (phase_ < split_.phases && t < split_.threads) {
            split_.chunk(split_.phases * t + phase_, first, last);
            thread_sums::enter(sums_, t);
            return true;
        }
        thread_sums::enter(nullptr, 0);
        if (phase_ >= split_.phases) return false;
            // Every thread has run its chunks of this phase before any runs one of the next.
#pragma omp barrier
        ++phase_;
        started_ = false;
    }
}

}  // namespace tnw::assembly_positions
