// The ordered chunk split of the threaded assembly passes: which thread counts keep every row
// within two neighbouring chunks, and the cursor that runs a thread's chunks phase by phase.
#include <omp.h>

#include <algorithm>

#include "velmora/flow/assembly_positions.h"
#include "velmora/flow/global_assembly.h"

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
