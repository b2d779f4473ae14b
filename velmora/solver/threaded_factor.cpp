// The threaded incomplete-LU factorisation of the level-ordered layout: the blocks of factor
// rows of every thread, their column spans and work vectors, and the two-level factorisation,
// its blocks taken as tasks by whichever thread of the team comes first.
#include "velmora/solver/threaded_factor.h"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/parallel.h"
#include "velmora/model/vr_data/solver.h"
#include "velmora/quenlo/d1mach.h"
#include "velmora/quenlo/huge_pages.h"
#include "velmora/quenlo/numeric_rows.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/solver/solve_kernels.h"
#include "velmora/solver/team_barrier.h"
#include "velmora/solver/thread_layout.h"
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
    std::vector<int> after;  // blocks whose level-1 rows its level-2 rows read (itself first)
    int failed = 0;          // the row that failed (0 none)
    int ierr = 0;
    int next1 = 1, next2 = 1;  // the first row of each level not scaled yet, where rows are scaled
};

struct Blocks {
    long of = -1;  // layout_generation the blocks were built for
    int nthreads = 0;
    bool usable = false;
    std::vector<Block> b;
    // Per task (level 1 of every block, then level 2 of every block): taken by a thread; per
    // block: its level-1 rows done.
    std::unique_ptr<std::atomic<int>[]> taken, done1;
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
        k.after.assign(1, c - 1);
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
                    const int oc = owner_of(col, nthreads);
                    const Block& o = blocks.b[static_cast<std::size_t>(oc - 1)];
                    if (col > o.last1) return;
                    if (std::find(k.after.begin(), k.after.end(), oc - 1) == k.after.end())
                        k.after.push_back(oc - 1);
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
    blocks.taken = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(2 * nthreads));
    blocks.done1 = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(nthreads));
    blocks.usable = true;
}

// Where a block's factor rows go: its record's sweep layout (L and U apart, in sweep order; the
// pivots in dinv, inverted by the solve). Global factor row k of the block is its local row
// k + shift.
struct BlockFactor {
    int g0 = 1, g1 = 1, shift = 0;
    double *l = nullptr, *u = nullptr, *piv = nullptr;
    const int *lrow = nullptr, *urow = nullptr;
};
std::vector<BlockFactor> block_factors;

// The factor of block c (1-based), from its record once the record holds the layout's structure.
BlockFactor factor_of(int c) {
    using namespace quenlo12;
    workspace& w = work(c);
    BlockFactor p;
    p.g0 = gb_array_start_pt(c);
    p.g1 = gb_array_start_pt(c + 1);
    p.shift = istart1(c) - p.g0;
    p.l = one(w.lval);
    p.u = one(w.uval);
    p.piv = one(w.dinv);
    p.lrow = one(w.lrow);
    p.urow = one(w.urow);
    return p;
}

// The factor's values as the rows of the factorisation reach them (numeric_rows.h): a row of
// the block at work (home) directly, a row of another block through that block's factor. Only
// the factors of blocks whose level-1 rows are done are read.
struct ThreadValues {
    const BlockFactor* home;
    const BlockFactor* all;
    int nthreads;
    const int* iaf;     // iaf[k] = iaf(k)
    const int* idiagf;  // idiagf[k] = idiagf(k)
    const BlockFactor& of(int k) const {
        if (k >= home->g0 && k < home->g1) [[likely]]
            return *home;
        return all[owner_of(k, nthreads) - 1];
    }
    double* lrow(int k) const {
        const BlockFactor& p = of(k);
        return p.l + p.lrow[k + p.shift] - iaf[k];
    }
    double* urow(int k) const {
        const BlockFactor& p = of(k);
        return p.u + p.urow[k + p.shift + 1] - idiagf[k] - 1;
    }
    double& pivot(int k, int) const {
        const BlockFactor& p = of(k);
        return p.piv[k + p.shift];
    }
};

ThreadValues values_of(int c) {
    using namespace quenlo12;
    return {&block_factors[static_cast<std::size_t>(c - 1)], block_factors.data(), static_cast<int>(block_factors.size()),
            iaf.data() - 1, idiagf.data() - 1};
}

// Waits until block c's level-1 rows are done: a short spin, then giving the processor away,
// since the thread that works on them may be waiting for one.
void wait_done1(int c) {
    for (int i = 0; blocks.done1[static_cast<std::size_t>(c)].load(std::memory_order_acquire) == 0; ++i) {
        if (i < 64) {
            relax();
        } else {
            sched_yield();
        }
    }
}

// Scales the model rows of factor rows first .. last and their entries of b, as the rows' read
// of the matrix does (a row without a diagonal, which the set-up never leaves, stays as it is).
void scale_rows(int first, int last, quenlo_numeric::RowScaling& s) {
    using namespace quenlo12;
    const int* start = iaf_level0.data() - 1;
    const int* col = level0_columns().data() - 1;
    const int* pos = mc_a.data() - 1;
    for (int k = first; k <= last; ++k) quenlo_numeric::scale_row(k, iblata(k), start, col, pos, s);
}

// Whether the current layout's rows split into the threads' blocks.
bool on_threads() {
    using namespace quenlo12;
    return blocks.usable && vr_data::numthread >= 2 && iaf_level0.size() == mnblak + 1;
}

}  // namespace

void tid_factor_blocks(const rt::Array<int>& ia, const rt::Array<int>& ja) {
    const int T = vr_data::numthread;
    if (blocks.of != layout_generation || blocks.nthreads != T) {
        build_blocks(ia, ja, T);
        blocks.of = layout_generation;
        blocks.nthreads = T;
    }
}

bool tid_w1fctr_scales(const rt::Array<int>& ia, const rt::Array<int>& ja) {
    using namespace quenlo12;
    tid_factor_blocks(ia, ja);
    // Every entry of the matrix has its place in the pattern the rows read.
    return on_threads() && ia.size() == mnblak + 1 && iaf_level0(mnblak + 1) == ia(mnblak + 1);
}

void tid_w1fctr(const rt::Array<int>& ia, const rt::Array<int>& ja, rt::Array<double>& a, int imilu,
                double mindia, int& ierr, int iunit, rt::Array<double>* b) {
    using namespace quenlo12;
    const int T = vr_data::numthread;
    const bool scales = b && tid_w1fctr_scales(ia, ja);
    tid_factor_blocks(ia, ja);
    work_factor = -1;
    if (b && !scales) {
        w1scal(mneq, ia(mneq + 1) - 1, ia, ja, 0, a, *b, ierr, iunit, nullptr, T);
        if (ierr > 0) return;
    }
    if (!on_threads()) {
        w1fctr(ia, ja, a, imilu, mindia, ierr, iunit);
        return;
    }
    if (!w1fctr_begin(imilu, mindia, ierr, iunit)) return;
    // The factor goes straight into the records of the threaded solve: the row form is not held.
    arrayhelpersmod::deallocate(af);
    tid_w1solvallocate(T, 0);
    // The records take the layout's structure one after the other where the set-up has not given
    // it to them: each one's plain columns, held only while its short form is made, are then never
    // held all at once.
    for (int c = 1; c <= T; ++c) workspace_structure(c);
    block_factors.assign(static_cast<std::size_t>(T), BlockFactor{});
    quenlo_pages::advise(ia, true);
    quenlo_pages::advise(ja, true);
    quenlo_pages::advise(a, true);

    const int T2 = 2 * T;
    for (int i = 0; i < T2; ++i)
        blocks.taken[static_cast<std::size_t>(i)].store(0, std::memory_order_relaxed);
    for (int c = 0; c < T; ++c) blocks.done1[static_cast<std::size_t>(c)].store(0, std::memory_order_relaxed);
    // Task i < T: the level-1 rows of block i; task T + c: the level-2 rows of block c, after
    // the level-1 rows they read. Each thread takes its own block's task first, then any task
    // still left, so the work of a thread the system has not run yet is done by the others
    // (a row gives the same value whichever thread factorises it); every level-1 task is taken
    // before any level-2 task, so a level-2 task waits only on tasks under way. A level-1 task
    // publishes its block's part with its rows.
    auto run = [&](int task) {
        const bool level2 = task >= T;
        const int c = (level2 ? task - T : task) + 1;
        Block& k = blocks.b[static_cast<std::size_t>(c - 1)];
        int* mark = k.mark.data() - k.lo;
        double* w = k.row.data() - k.lo;
        quenlo_numeric::RowScaling sc{a.data() - 1, scales ? b->data() - 1 : nullptr, d1mach(1), 0};
        quenlo_numeric::RowScaling* s = scales ? &sc : nullptr;
        if (!level2) {
            work(c).pivots_held = true;
            block_factors[static_cast<std::size_t>(c - 1)] = factor_of(c);
            k.mark.fill(0);
            k.row.fill(0.0);
            k.ierr = 0;
            k.failed = quenlo_numeric::level0_rows(k.first1, k.last1, iaf_level0, level0_columns(), mc_a, a, iaf,
                                                   jaf, idiagf, iblata, imilu, mindia, values_of(c), mark, w,
                                                   k.ierr, iunit, s);
            k.next1 = sc.next;
            blocks.done1[static_cast<std::size_t>(c - 1)].store(1, std::memory_order_release);
            return;
        }
        for (int o : k.after) wait_done1(o);
        sc.next = k.first2;
        if (k.failed == 0)
            k.failed = quenlo_numeric::level0_rows(k.first2, k.last2, iaf_level0, level0_columns(), mc_a, a, iaf,
                                                   jaf, idiagf, iblata, imilu, mindia, values_of(c), mark, w,
                                                   k.ierr, iunit, s);
        k.next2 = sc.next;
    };
    auto take = [&](int task) {
        auto& f = blocks.taken[static_cast<std::size_t>(task)];
        return f.load(std::memory_order_relaxed) == 0 && f.exchange(1, std::memory_order_acq_rel) == 0;
    };
#pragma omp parallel num_threads(T)
    {
        const int me = omp_get_thread_num() % T;
        for (int level = 0; level < 2; ++level)
            for (int j = 0; j < T; ++j) {
                const int task = level * T + (me + j) % T;
                if (take(task)) run(task);
            }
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
        // The rows the failure left unread are scaled as the whole matrix would have been.
        if (scales) {
            quenlo_numeric::RowScaling sc{a.data() - 1, b->data() - 1, d1mach(1), 0};
            for (const Block& k : blocks.b) {
                scale_rows(k.next1, k.last1, sc);
                scale_rows(k.next2, k.last2, sc);
            }
        }
        first->mark.fill(0);
        first->row.fill(0.0);
        ierr = 0;
        const int c = static_cast<int>(first - blocks.b.data()) + 1;
        quenlo_numeric::model_rows(first->failed, first->failed, ia, ja, a, iaf, jaf, idiagf, iatorb, iblata,
                                   imilu, mindia, values_of(c), first->mark.data() - first->lo,
                                   first->row.data() - first->lo, ierr, iunit, true);
        return;
    }
    ierr = warned ? -2 : 0;
    work_factor = factorisations;
    work_factor_layout = layout_generation;
    w1fctr_end(false);
}

}  // namespace tnw::w1solveparallelmod
