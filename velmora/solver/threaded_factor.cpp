// The threaded incomplete-LU factorisation of the level-ordered layout: the blocks of factor
// rows of every thread, their column spans and work vectors, and the two-level factorisation.
#include "velmora/solver/threaded_factor.h"

#include <omp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/parallel.h"
#include "velmora/model/vr_data/solver.h"
#include "velmora/quenlo/huge_pages.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/solver/team_barrier.h"
#include "velmora/solver/w1solveparallelmod.h"

namespace tnw::w1solveparallelmod {

namespace {

// One thread's block: its factor rows at level 1 and at level 2 (global factor rows), the span
// of factor columns those rows touch and the work vectors over that span.
struct Block {
    int first1 = 1, last1 = 0, first2 = 1, last2 = 0;
    int lo = 1, hi = 0;
    rt::Array<int> mark;
    rt::Array<double> row;
    int failed = 0;  // the row that failed (0 none)
    int ierr = 0;
};

struct Blocks {
    long of = -1;  // layout_generation the blocks were built for
    int nthreads = 0;
    bool usable = false;
    std::vector<Block> b;
};
Blocks blocks;

int owner_of(int row, int nthreads) {
    const auto& s = quenlo12::gb_array_start_pt;
    int lo = 1, hi = nthreads;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (s(mid) <= row) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

// The blocks of the current layout. usable stays false when a row at level 1 reads a row of
// another thread, or a row at level 2 reads a row of another thread's level 2: the two phases
// would then not hold every row a row reads.
void build_blocks(const rt::Array<int>& ia, const rt::Array<int>& ja, int nthreads) {
    using namespace quenlo12;
    blocks.b.assign(static_cast<std::size_t>(nthreads), Block{});
    blocks.usable = false;
    for (int c = 1; c <= nthreads; ++c) {
        Block& k = blocks.b[static_cast<std::size_t>(c - 1)];
        const int g0 = gb_array_start_pt(c), g1 = gb_array_start_pt(c + 1);
        const int n1 = vr_data::tid_end(1, c) - vr_data::tid_start(1, c) + 1;
        k.first1 = g0;
        k.last1 = std::min(g0 + std::max(n1, 0) - 1, g1 - 1);
        k.first2 = k.last1 + 1;
        k.last2 = g1 - 1;
    }
    for (int c = 1; c <= nthreads; ++c) {
        Block& k = blocks.b[static_cast<std::size_t>(c - 1)];
        int lo = k.first1, hi = k.last2;
        auto take = [&](int col) {
            lo = std::min(lo, col);
            hi = std::max(hi, col);
        };
        for (int r = k.first1; r <= k.last2; ++r) {
            for (int p = iaf(r); p < iaf(r + 1); ++p) {
                const int col = jaf(p);
                take(col);
                if (p >= idiagf(r)) continue;
                // A row of L: the row it reads must be done before this one starts.
                if (col < k.first1) {
                    if (r <= k.last1) return;
                    const Block& o = blocks.b[static_cast<std::size_t>(owner_of(col, nthreads) - 1)];
                    if (col > o.last1) return;
                }
                for (int q = idiagf(col) + 1; q < iaf(col + 1); ++q) take(jaf(q));
            }
            const int i = iblata(r);
            for (int p = ia(i); p < ia(i + 1); ++p) {
                const int j = ja(p), cj = iatorb(j);
                if (cj > 0) {
                    take(cj);
                    continue;
                }
                for (int q = ia(j) + 1; q < ia(j + 1); ++q)
                    if (iatorb(ja(q)) > 0) take(iatorb(ja(q)));
            }
        }
        k.lo = lo;
        k.hi = hi;
        check_alloc(k.mark.allocate(hi - lo + 1), "threaded factorisation marks");
        check_alloc(k.row.allocate(hi - lo + 1), "threaded factorisation row");
    }
    blocks.usable = true;
}

}  // namespace

void tid_w1fctr(const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a, int imilu,
                double mindia, int& ierr, int iunit) {
    using namespace quenlo12;
    const int T = vr_data::numthread;
    if (blocks.of != layout_generation || blocks.nthreads != T) {
        build_blocks(ia, ja, T);
        blocks.of = layout_generation;
        blocks.nthreads = T;
    }
    if (!blocks.usable || T < 2) {
        w1fctr(ia, ja, a, imilu, mindia, ierr, iunit);
        return;
    }
    if (!w1fctr_begin(imilu, mindia, ierr, iunit)) return;
    quenlo_pages::advise(ia, true);
    quenlo_pages::advise(ja, true);
    quenlo_pages::advise(a, true);

    TeamBarrier barrier(T);
    bool whole_team = true;
#pragma omp parallel num_threads(T)
    {
        if (omp_get_num_threads() != T) {
#pragma omp single
            whole_team = false;
        } else {
            Block& k = blocks.b[static_cast<std::size_t>(omp_get_thread_num())];
            k.mark.fill(0);
            k.row.fill(0.0);
            int* mark = k.mark.data() - k.lo;
            double* w = k.row.data() - k.lo;
            k.ierr = 0;
            k.failed = w0nfac_rows(k.first1, k.last1, ia, ja, a, iaf, jaf, idiagf, iatorb, iblata, imilu, mindia, af,
                                   mark, w, k.ierr, iunit, false);
            barrier.wait();
            if (k.failed == 0)
                k.failed = w0nfac_rows(k.first2, k.last2, ia, ja, a, iaf, jaf, idiagf, iatorb, iblata, imilu, mindia,
                                       af, mark, w, k.ierr, iunit, false);
            // Early threads sleep here rather than spin in the runtime's barrier at the end of
            // the region, which would take cores from the threads still working.
            barrier.wait();
        }
    }
    if (!whole_team) {
        w1fctr(ia, ja, a, imilu, mindia, ierr, iunit);
        return;
    }

    // The first failing row in the factor's order read only rows that succeeded: it fails as
    // in the serial factorisation, and is factorised once more to report it.
    Block* first = nullptr;
    bool warned = false;
    for (Block& k : blocks.b) {
        if (k.failed > 0 && (!first || k.failed < first->failed)) first = &k;
        warned = warned || k.ierr == -2;
    }
    if (first) {
        first->mark.fill(0);
        first->row.fill(0.0);
        ierr = 0;
        w0nfac_rows(first->failed, first->failed, ia, ja, a, iaf, jaf, idiagf, iatorb, iblata, imilu, mindia, af,
                    first->mark.data() - first->lo, first->row.data() - first->lo, ierr, iunit, true);
        return;
    }
    ierr = warned ? -2 : 0;
    w1fctr_end(false);
}

}  // namespace tnw::w1solveparallelmod
