// The threaded incomplete-LU factorisation of the level-ordered layout: the blocks of factor
// rows of every thread, read in the thread's local numbering from the row structures of its
// record in the threaded solve (the factor's pattern is held there alone once the set-up is
// done), and the two-level factorisation, the chains of its blocks taken as tasks by whichever
// thread of the team comes first.
#include "velmora/solver/threaded_factor.h"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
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

int factor_chain_rows = 1024;

namespace {

// Thread c's column of a per-thread row structure of the layout, 1-based by local row.
const int* layout_column(const rt::Array2<int>& a, int c) {
    return a.column(c) - 1;
}

// The columns of one row structure of a thread's record (its L, its U or its matrix rows), in
// either form the record holds (solve_kernels.h, Columns), row by row.
struct RowColumns {
    Columns c;
    bool descending = false;  // U: row r at start(r + 1) .. start(r) - 1
    bool near = false;        // the short form, with no far column in the block's rows
    int first(int r) const { return descending ? c.start[r + 1] : c.start[r]; }
    int end(int r) const { return descending ? c.start[r] : c.start[r + 1]; }
    // f(k, col) for the entries k of local row r in order.
    template <class F>
    void each(int r, F&& f) const {
        const int k0 = first(r), k1 = end(r);
        if (near) [[likely]] {
            for (int k = k0; k < k1; ++k) f(k, r + c.off[k]);
            return;
        }
        if (c.col) {
            for (int k = k0; k < k1; ++k) f(k, c.col[k]);
            return;
        }
        const int* far = nullptr;
        for (int k = k0; k < k1; ++k) {
            const int o = c.off[k];
            if (o != Columns::kFar) [[likely]] {
                f(k, r + o);
            } else {
                if (!far) far = c.far + c.far_start[r];
                f(k, *far++);
            }
        }
    }
    // The entry of row r in column r (0 when it has none).
    int diagonal(int r) const {
        const int k0 = first(r), k1 = end(r);
        for (int k = k0; k < k1; ++k)
            if (c.col ? c.col[k] == r : c.off[k] == 0) return k;
        return 0;
    }
};

RowColumns row_columns(const ShortColumns& s, const int* start, const rt::Array<int>& plain,
                       bool descending) {
    if (!s.usable) return {Columns{.start = start, .col = one(plain)}, descending};
    return {Columns{.start = start,
                    .len = one(s.len),
                    .off = one(s.off),
                    .far = one(s.far),
                    .far_start = one(s.far_start)},
            descending};
}

// One thread's block: its own rows in its local numbering (those swept at level 1, then those
// at level 2), the row structures and factor values of its record, and its work vectors over
// its local columns.
struct Block {
    int first1 = 1, last1 = 0, first2 = 1, last2 = 0;  // local rows
    int g0 = 1;                                        // new position of local row first1
    RowColumns l, u, a;
    const int* model = nullptr;  // model row of each local row
    Positions positions;         // position in vr_data::r of each matrix entry
    double *lval = nullptr, *uval = nullptr, *piv = nullptr;
    // The copy of the lower neighbour's rows: local rows copy_lo .. copy_hi, new positions from
    // copy_g on, all of them owned by block copy_owner (0-based).
    int copy_lo = 1, copy_hi = 0, copy_g = 1, copy_owner = -1;
    // The upper neighbour's rows copied after the own ones: local rows from upper_lo, new
    // positions from upper_g.
    int upper_lo = 1, upper_hi = 0, upper_g = 1;
    // The local column of the copy's owner's local column m (0 when block c does not number
    // it), as tid_local_column gives it for the column's new position: the owner's own rows that
    // block c copies, and the owner's copy of block c's own rows.
    struct OwnerColumns {
        int lo1 = 1, hi1 = 0, shift1 = 0, lo2 = 1, hi2 = 0, shift2 = 0;
        int operator()(int m) const {
            if (m >= lo1 && m <= hi1) return m + shift1;
            if (m >= lo2 && m <= hi2) return m + shift2;
            return 0;
        }
    } owner_columns;
    // Whether the block's rows of L, U and the matrix are in the short form with no far column
    // (their columns read as row plus offset alone), and whether every matrix row of the block
    // holds its diagonal first.
    bool near_l = false, near_u = false, near_a = false, diagonal_first = false;
    int hi = 0;  // the block's last local column
    // The work vectors of the thread of the same number, by local column 0 .. the largest hi of
    // the blocks (a thread takes any block's rows): the marks of the rows' patterns, in an array
    // of their own, and the dense row, in one of the record's solve vectors (which hold nothing
    // from one solve to the next) where it is long enough, else in an array of its own. The dense
    // row is left zero by every row that succeeds.
    int* mark = nullptr;
    double* row = nullptr;
    bool row_clear = false;
    rt::Array<int> own_mark;
    rt::Array<double> own_row;
    // The block's rows cut into chains, runs of rows one thread factorises in order (each level
    // on its own): chain q holds local rows chain_first[q] .. chain_first[q + 1] - 1, those at
    // level 1 first (chains1 of them). A chain begins where a run of rows along which each row
    // reads the one before begins without reading the run before it, so that the chains of a
    // block form a wavefront: a chain needs only the first rows of the one before it, and
    // several threads can follow each other down one block.
    std::vector<int> chain_first;
    int chains1 = 0;
    int chain0 = 0;  // the number of the block's first chain among all the blocks' chains
    int chains() const { return static_cast<int>(chain_first.size()) - 1; }
    // What the rows of a chain wait for, in their order: before local row `row`, the rows up to
    // `need` (in the local numbering of the block of chain `chain`, a number among all the
    // blocks' chains) of another chain. Chain q's waits are waits[wait_first[q]] ..
    // waits[wait_first[q + 1] - 1].
    struct Wait {
        int row, chain, need;
    };
    std::vector<Wait> waits;
    std::vector<int> wait_first;
    // The chains of the copy's owner that must be taken before chain q may be: its level-2 rows
    // wait on the owner's level-1 rows, which must then be under way.
    std::vector<int> owner_taken;
    // Per chain: the local row that failed (0 none), its status, and the first row not scaled
    // yet, where rows are scaled.
    std::vector<int> failed, ierr, next;
    bool marks_clear = false;  // as work vectors: no marks but those of rows of the current blocks

    bool own(int r) const { return r >= first1 && r <= last2; }
    int position(int r) const { return g0 + r - first1; }
};

struct Blocks {
    long of = -1;  // layout_generation the blocks were built for
    int nthreads = 0;
    bool usable = false;
    std::vector<Block> b;
    int hi = 0;  // the largest hi of the blocks
    // Per block: the chains taken so far (they are taken in order); per chain: the local row up
    // to which its rows are done (published as they are factorised, so that the chains that
    // read them follow them; the chain's last row once it has ended, failed or not).
    struct alignas(64) Progress {
        std::atomic<int> v{0};
    };
    std::unique_ptr<Progress[]> taken, done_to;
    int chains = 0;
    // Where ia, ja and a were when last asked onto 2 MB pages. The analysis that allocates the
    // matrix asks for its arrays itself.
    quenlo_pages::Placement advised[3];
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

// Block c's local row of a row of the lower neighbour's copy, in that row's owner.
int owner_row(const Block& k, int jc) {
    const Block& o = blocks.b[static_cast<std::size_t>(k.copy_owner)];
    return o.first1 + (k.copy_g + jc - k.copy_lo) - o.g0;
}

// The factor of block c as the factorisation's rows (numeric_rows.h) reach it, in the block's
// local numbering: its own rows in its record, a row of the lower neighbour's copy in its
// owner's record, that row's columns taken over into block c's numbering. Only the rows of
// blocks whose level-1 rows are done are read there.
struct LocalFactor {
    int c;  // 1-based
    const Block& k;
    int model_row(int r) const { return k.model[r]; }
    int factor_row(int r) const { return k.position(r); }
    int diagonal(int r) const { return r; }
    template <class F>
    void columns(int r, F&& f) const {
        k.l.each(r, [&](int, int col) { f(col); });
        f(r);
        k.u.each(r, [&](int, int col) { f(col); });
    }
    template <class F>
    void lower(int r, F&& f) const {
        k.l.each(r, [&](int p, int col) { f(k.lval[p], col); });
    }
    template <class F>
    void upper(int r, F&& f) const {
        k.u.each(r, [&](int p, int col) { f(k.uval[p], col); });
    }
    double& pivot(int r) const { return k.piv[r]; }
    double pivot_of(int jc) const {
        if (k.own(jc)) [[likely]]
            return k.piv[jc];
        return blocks.b[static_cast<std::size_t>(k.copy_owner)].piv[owner_row(k, jc)];
    }
    template <class F>
    void upper_of(int jc, F&& f) const {
        if (k.own(jc)) [[likely]] {
            k.u.each(jc, [&](int q, int m) { f(k.uval[q], m); });
            return;
        }
        const Block& o = blocks.b[static_cast<std::size_t>(k.copy_owner)];
        o.u.each(owner_row(k, jc), [&](int q, int m) { f(o.uval[q], k.owner_columns(m)); });
    }
};

// Block c's views of its record's structure (workspace_structure made), taken again before every
// factorisation with its work vectors: the record's arrays may have been grown since.
void bind_record(Block& k, int c) {
    using namespace quenlo12;
    workspace& w = work(c);
    k.l = row_columns(w.lshort, one(w.lrow), w.lcol, false);
    k.u = row_columns(w.ushort, one(w.urow), w.ucol, true);
    k.a = row_columns(w.ashort, layout_column(tid_iaf_level0, c), w.acol, false);
    k.l.near = k.near_l && w.lshort.usable;
    k.u.near = k.near_u && w.ushort.usable;
    k.a.near = k.near_a && w.ashort.usable;
    k.model = tid_model_rows(c);
    k.positions = tid_matrix_positions(c);
    k.lval = one(w.lval);
    k.uval = one(w.uval);
    k.piv = one(w.dinv);
}

// Thread c's work vectors, in block c (bind_record's record with its vectors grown), by local
// column 0 .. hi.
void bind_work(Block& k, int c, int hi) {
    workspace& w = work(c);
    if (k.own_mark.size() <= hi) check_alloc(k.own_mark.allocate(hi + 1), "threaded factorisation marks");
    if (k.mark != k.own_mark.data()) k.marks_clear = false;
    k.mark = k.own_mark.data();
    double* row = nullptr;
    if (w.tvec.size() > hi) {
        row = w.tvec.data();
    } else {
        if (k.own_row.size() <= hi) check_alloc(k.own_row.allocate(hi + 1), "threaded factorisation row");
        row = k.own_row.data();
    }
    // The solve's vectors hold what the solve left there.
    if (row != k.row || row == w.tvec.data()) k.row_clear = false;
    k.row = row;
}

// Readies thread k's work vectors for the rows of the blocks: no marks but those of the rows of
// the current blocks, and a zero dense row. A row marks by its place in the factor, which no
// other row of any block shares, so marks of the rows of other blocks (numbered as its own
// columns are) or of an earlier factorisation on the same blocks may stay: a row marks its own
// columns before it reads a mark, and a mark left by the same row holds one of those columns.
void clear_work(Block& k) {
    if (!k.marks_clear) std::fill(k.mark, k.mark + blocks.hi + 1, 0);
    k.marks_clear = true;
    if (!k.row_clear) std::fill(k.row, k.row + blocks.hi + 1, 0.0);
    k.row_clear = true;
}

// Whether rows lo .. hi of x are in the short form with no far column.
bool no_far_column(const RowColumns& x, int lo, int hi) {
    if (x.c.col) return false;
    for (int r = lo; r <= hi; ++r)
        for (int k = x.first(r); k < x.end(r); ++k)
            if (x.c.off[k] == Columns::kFar) return false;
    return true;
}

// How often a chain publishes how far its rows are done (block_rows).
constexpr int kPublish = 16;

// The chain of block k that holds its local row r.
int chain_of(const Block& k, int r) {
    return static_cast<int>(std::upper_bound(k.chain_first.begin(), k.chain_first.end(), r) -
                            k.chain_first.begin()) -
           1;
}

// Cuts the rows of block k into chains, each level on its own: at level 1 a chain ends before
// a row that begins a run (it does not read the row before it) and reads no row of the run
// before, once the chain has at least factor_chain_rows rows. At level 2, whose rows can begin
// only once the lower neighbour's level-1 rows are done, before any row that begins a run once
// the chain has an eighth of that: its chains then follow each other run by run, a few threads
// down the same rows.
void cut_chains(Block& k) {
    k.chain_first.clear();
    auto level = [&](int first, int last, bool level2) {
        const int kChainRows = std::max(level2 ? factor_chain_rows / 8 : factor_chain_rows, 1);
        if (first > last) return;
        k.chain_first.push_back(first);
        int chain = first, run = first;  // the current chain's and run's first rows
        for (int r = first + 1; r <= last; ++r) {
            bool previous = false, last_run = false;
            k.l.each(r, [&](int, int jc) {
                previous = previous || jc == r - 1;
                last_run = last_run || (jc >= run && jc < r);
            });
            if (previous) continue;
            // Row r begins a run.
            if ((level2 || !last_run) && r - chain >= kChainRows) {
                k.chain_first.push_back(r);
                chain = r;
            }
            run = r;
        }
    };
    level(k.first1, k.last1, false);
    k.chains1 = static_cast<int>(k.chain_first.size());
    level(k.first2, k.last2, true);
    k.chain_first.push_back(k.last2 + 1);
}

// The waits of the chains of block k (cut_chains, the numbers of every block's chains given):
// before each row, on the rows it reads in other chains that the waits before it do not cover.
// The rows of a chain are published every kPublish rows, so a wait is for the first published
// row at or above the one read.
void chain_waits(Block& k) {
    k.waits.clear();
    k.wait_first.assign(1, 0);
    k.owner_taken.assign(static_cast<std::size_t>(k.chains()), 0);
    const Block* o = k.copy_owner >= 0 ? &blocks.b[static_cast<std::size_t>(k.copy_owner)] : nullptr;
    for (int q = 0; q < k.chains(); ++q) {
        std::vector<std::pair<int, int>> covered;  // chain, row up to which its rows were waited for
        for (int r = k.chain_first[q]; r < k.chain_first[q + 1]; ++r) {
            k.l.each(r, [&](int, int jc) {
                const Block* b = &k;
                int row = jc;
                if (!k.own(jc)) {
                    b = o;
                    row = owner_row(k, jc);
                }
                const int p = chain_of(*b, row);
                if (b == &k && p == q) return;
                const int f = b->chain_first[p], e = b->chain_first[p + 1] - 1;
                const int need = std::min(f + ((row - f) / kPublish + 1) * kPublish - 1, e);
                const int chain = b->chain0 + p;
                if (b == o)
                    k.owner_taken[static_cast<std::size_t>(q)] =
                        std::max(k.owner_taken[static_cast<std::size_t>(q)], p + 1);
                auto it = std::find_if(covered.begin(), covered.end(),
                                       [&](const auto& c) { return c.first == chain; });
                if (it == covered.end()) {
                    covered.emplace_back(chain, need);
                } else if (it->second >= need) {
                    return;
                } else {
                    it->second = need;
                }
                k.waits.push_back({r, chain, need});
            });
        }
        k.wait_first.push_back(static_cast<int>(k.waits.size()));
    }
    k.waits.shrink_to_fit();
    const auto n = static_cast<std::size_t>(k.chains());
    k.failed.assign(n, 0);
    k.ierr.assign(n, 0);
    k.next.assign(n, 0);
}

// The blocks of the current layout, on the records' row structures (workspace_structure).
// usable stays false when a row at level 1 reads a row of another thread, or a row at level 2
// reads a row of another thread's level 2: the two phases would then not hold every row a row
// reads.
void build_blocks(int nthreads) {
    using namespace quenlo12;
    blocks.b.assign(static_cast<std::size_t>(nthreads), Block{});
    blocks.usable = false;
    blocks.hi = 0;
    for (int c = 1; c <= nthreads; ++c) {
        Block& k = blocks.b[static_cast<std::size_t>(c - 1)];
        k.first1 = istart1(c);
        k.last2 = iend1(c);
        k.g0 = gb_array_start_pt(c);
        const int n1 = vr_data::tid_end(1, c) - vr_data::tid_start(1, c) + 1;
        k.last1 = std::min(k.first1 + std::max(n1, 0) - 1, k.last2);
        k.first2 = k.last1 + 1;
        bind_record(k, c);
        k.copy_lo = vr_data::to_lc_s(1, c);
        k.copy_hi = vr_data::to_lc_e(1, c);
        k.copy_g = vr_data::fr_gb_s(1, c);
        k.upper_lo = vr_data::to_lc_s(2, c);
        k.upper_hi = vr_data::to_lc_e(2, c);
        k.upper_g = vr_data::fr_gb_s(2, c);
        if (k.copy_hi >= k.copy_lo) {
            k.copy_owner = owner_of(k.copy_g, nthreads) - 1;
            if (owner_of(k.copy_g + k.copy_hi - k.copy_lo, nthreads) - 1 != k.copy_owner) return;
        }
    }
    for (Block& k : blocks.b) {
        if (k.copy_owner < 0) continue;
        const Block& o = blocks.b[static_cast<std::size_t>(k.copy_owner)];
        // The owner's own rows in new positions copy_g .. copy_g + copy_hi - copy_lo, and the
        // owner's upper copy, of which the rows in block c's own new positions.
        auto& m = k.owner_columns;
        m.lo1 = std::max(o.first1, o.first1 + k.copy_g - o.g0);
        m.hi1 = std::min(o.last2, o.first1 + k.copy_g - o.g0 + k.copy_hi - k.copy_lo);
        m.shift1 = o.g0 - o.first1 + k.copy_lo - k.copy_g;
        m.lo2 = std::max(o.upper_lo, o.upper_lo + k.g0 - o.upper_g);
        m.hi2 = std::min(o.upper_hi, o.upper_lo + k.g0 - o.upper_g + k.last2 - k.first1);
        m.shift2 = o.upper_g - o.upper_lo + k.first1 - k.g0;
    }
    for (int c = 1; c <= nthreads; ++c) {
        Block& k = blocks.b[static_cast<std::size_t>(c - 1)];
        int hi = vr_data::tid_array_size(c);
        bool bad = false;
        auto take = [&](int col) { hi = std::max(hi, col); };
        for (int r = k.first1; r <= k.last2 && !bad; ++r) {
            k.l.each(r, [&](int, int jc) {
                take(jc);
                if (k.own(jc)) return;
                // A row of L reading another block's row: a level-2 row reading a level-1 row
                // of the lower neighbour's copy.
                if (r <= k.last1 || jc < k.copy_lo || jc > k.copy_hi) {
                    bad = true;
                    return;
                }
                const Block& o = blocks.b[static_cast<std::size_t>(k.copy_owner)];
                if (owner_row(k, jc) > o.last1) bad = true;
            });
            k.u.each(r, [&](int, int col) { take(col); });
            k.a.each(r, [&](int, int col) { take(col); });
        }
        if (bad) return;
        cut_chains(k);
        blocks.hi = std::max(blocks.hi, hi);
        k.hi = hi;
        k.near_l = no_far_column(k.l, k.first1, k.last2);
        k.near_u = no_far_column(k.u, k.first1, k.last2);
        k.near_a = no_far_column(k.a, k.first1, k.last2);
        k.diagonal_first = true;
        for (int r = k.first1; r <= k.last2 && k.diagonal_first; ++r)
            k.diagonal_first = k.a.end(r) > k.a.first(r) && k.a.diagonal(r) == k.a.first(r);
        bind_record(k, c);
    }
    blocks.chains = 0;
    for (Block& k : blocks.b) {
        k.chain0 = blocks.chains;
        blocks.chains += k.chains();
    }
    for (Block& k : blocks.b) chain_waits(k);
    blocks.taken = std::make_unique<Blocks::Progress[]>(static_cast<std::size_t>(nthreads));
    blocks.done_to = std::make_unique<Blocks::Progress[]>(static_cast<std::size_t>(blocks.chains));
    blocks.usable = true;
}

// Scales the model row i of local row r of block k and its entry of b by the factor of its
// diagonal (w1scal with symm 0, the same values), handing each entry's column and scaled value
// to each in the row's order; returns false, touching nothing, when the row has none.
template <class Each>
bool scale_row(const Block& k, int r, int i, quenlo_numeric::RowScaling& s, Each&& each) {
    const int qd = k.diagonal_first ? k.a.first(r) : k.a.diagonal(r);
    if (qd == 0) return false;
    const Positions& pos = k.positions;
    const int base = pos.base(r);
    const double f = row_scale_factor(s.a[pos.at(qd, base)], s.eps);
    k.a.each(r, [&](int q, int col) {
        double& v = s.a[pos.at(q, base)];
        v *= f;
        each(col, v);
    });
    s.b[i] *= f;
    s.next = r + 1;
    return true;
}

// Requests the data local row r of block k reads and writes before it is reached: its matrix
// values (av, 1-based) and entry of bv (where given), its L and U (their columns read, their
// values written; U's rows run down through memory, where the processor's own prefetch does not
// follow), and for a level-2 row the U rows and pivots of the level-1 rows it reads, done long
// before (the block's own, or the lower neighbour's by another thread) and no longer in this
// processor's caches.
void prefetch_row(const Block& k, int r, const double* av, const double* bv) {
    const Positions& pos = k.positions;
    const int* start = k.a.c.start;
    const int q0 = start[r], q1 = start[r + 1];
    if (q1 > q0) {
        const int b = pos.base(r);
        if (pos.full) {
            __builtin_prefetch(av + pos.at(q0, b));
            __builtin_prefetch(av + pos.at(q1 - 1, b));
        } else {
            // The entries lie at offsets below 256 from the row's first place, the first
            // q1 - q0 places where the pattern holds the whole model row.
            const auto p0 = reinterpret_cast<std::uintptr_t>(av + b) & ~std::uintptr_t{63};
            const auto p1 = reinterpret_cast<std::uintptr_t>(av + b + (q1 - q0 - 1));
            for (std::uintptr_t p = p0; p <= p1; p += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(p));
        }
        if (bv) __builtin_prefetch(bv + k.model[r]);
    }
    const int l0 = k.l.first(r), l1 = k.l.end(r) - 1;
    const int u0 = k.u.first(r), u1 = k.u.end(r) - 1;
    if (l1 >= l0) {
        __builtin_prefetch(k.lval + l0, 1);
        __builtin_prefetch(k.lval + l1, 1);
        if (k.l.near) __builtin_prefetch(k.l.c.off + l1);
    }
    if (u1 >= u0) {
        __builtin_prefetch(k.uval + u0, 1);
        __builtin_prefetch(k.uval + u1, 1);
        if (k.u.near) __builtin_prefetch(k.u.c.off + u0);
    }
    if (r < k.first2) return;
    k.l.each(r, [&](int, int jc) {
        const Block* o = &k;
        int row = jc;
        if (!k.own(jc)) {
            o = &blocks.b[static_cast<std::size_t>(k.copy_owner)];
            row = owner_row(k, jc);
        }
        __builtin_prefetch(o->piv + row);
        const int p0 = o->u.first(row), p1 = o->u.end(row) - 1;
        if (p1 < p0) return;
        __builtin_prefetch(o->uval + p0);
        __builtin_prefetch(o->uval + p1);
        if (o->u.near) __builtin_prefetch(o->u.c.off + p0);
    });
}

// Waits until the row published in done (Blocks::done_to) reaches at least need: a short spin,
// then giving the processor away, since the thread that works on those rows may be waiting for
// one. Returns the row last read.
int wait_rows(const std::atomic<int>& done, int need) {
    int v;
    for (int i = 0; (v = done.load(std::memory_order_acquire)) < need; ++i) {
        if (i < 64) {
            relax();
        } else {
            sched_yield();
        }
    }
    return v;
}

// Rows first .. last (local) of block c, with the work vectors of work (the calling thread's),
// those of chain q (none where q < 0) after the rows of other chains they read and published as
// they are done, the matrix read through the record's matrix rows:
// each entry lands on its own column once, on a zero, which gives the value the model row's walk
// (model_rows) gives. With scale, each row is scaled as it is read (the pattern must then hold
// every entry of the matrix). With report, a failure is reported as the serial factorisation
// reports it.
[[gnu::flatten]] int block_rows(int c, int q, int first, int last, Block& work, const rt::Array<int>& ia,
                                const rt::Array<int>& ja, const rt::Array<double>& a, int imilu,
                                double mindia, int& ierr, int iunit, bool report,
                                quenlo_numeric::RowScaling* scale) {
    Block& k = blocks.b[static_cast<std::size_t>(c - 1)];
    clear_work(work);
    int* mark = work.mark;
    double* w = work.row;
    const Positions& pos = k.positions;
    const double* av = a.data() - 1;
    if (scale) scale->next = first;
    // The rows lie scattered in the matrix (a thread's rows run across the model's numbering):
    // what the row `ahead` rows on reads and writes is requested early, so that its loads
    // overlap the work of the rows between, and the row start of the row twice as far on,
    // which the first of these requests needs.
    constexpr int ahead = 8;
    const double* bv = scale ? scale->b : nullptr;
    // The chain's rows publish how far they are and wait for the rows of other chains they read.
    std::atomic<int>* published =
        q >= 0 ? &blocks.done_to[static_cast<std::size_t>(k.chain0 + q)].v : nullptr;
    const Block::Wait* wait = q >= 0 ? k.waits.data() + k.wait_first[static_cast<std::size_t>(q)] : nullptr;
    const Block::Wait* wait_end =
        q >= 0 ? k.waits.data() + k.wait_first[static_cast<std::size_t>(q) + 1] : nullptr;
    const int failed = quenlo_numeric::factor_rows(
        first, last, LocalFactor{c, k}, imilu, mindia, mark, w, ierr, iunit, report, [&](int r, int i) {
            if (published) {
                // The rows before r are done: every kPublish rows they are published.
                if ((r - first) % kPublish == 0) published->store(r - 1, std::memory_order_release);
                for (; wait != wait_end && wait->row == r; ++wait)
                    wait_rows(blocks.done_to[static_cast<std::size_t>(wait->chain)].v, wait->need);
            }
            if (r + 2 * ahead <= last && !pos.full)
                __builtin_prefetch(pos.row_start + k.model[r + 2 * ahead]);
            if (r + ahead <= last) prefetch_row(k, r + ahead, av, bv);
            // Every entry lands on its own column once, on a zero.
            auto add = [&](int col, double v) {
                if (col == r) {
                    w[r] = v;
                } else {
                    w[col] += v;
                }
            };
            if (scale) {
                // The set-up puts a diagonal in every row of the matrix.
                if (scale_row(k, r, i, *scale, add)) return true;
                ierr = 7;
                return false;
            }
            bool diagonal = false;
            const int base = pos.base(r);
            k.a.each(r, [&](int q, int col) {
                diagonal = diagonal || col == r;
                add(col, av[pos.at(q, base)]);
            });
            if (report && !diagonal) {
                ierr = 7;
                rt::write_line(iunit, rt::fmt("(a,i8)", "W0NFAC: Error in matrix structure row ", i));
                rt::write_line(iunit, rt::fmt("(a,3i8)", "W0NFAC: ja(ia(ibf)),ia(ibf),ia(ibf+1) = ",
                                              ia(i + 1) > ia(i) ? ja(ia(i)) : 0, ia(i), ia(i + 1)));
                w0errp(ierr, iunit);
                return false;
            }
            return true;
        });
    // A failed row leaves its values in the dense row.
    if (failed > 0) work.row_clear = false;
    return failed;
}

// Scales the model rows of local rows first .. last of block k and their entries of b, as the
// rows' read of the matrix does.
void scale_rows(const Block& k, int first, int last, quenlo_numeric::RowScaling& s) {
    for (int r = first; r <= last; ++r) scale_row(k, r, k.model[r], s, [](int, double) {});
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
        blocks.usable = false;
        blocks.of = layout_generation;
        blocks.nthreads = T;
        if (T < 2 || !quenlo12::tid_layout_built) return;
        // The records take the layout's structure one after the other where the set-up has not
        // given it to them: each one's plain columns, held only while its short form is made, are
        // then never held all at once. Their vectors are grown by the first factorisation or
        // solve, after the set-up's and the first assembly's work arrays are gone.
        tid_w1solvallocate(T, 0);
        for (int c = 1; c <= T; ++c) workspace_structure(c, false);
        build_blocks(T);
    }
    (void)ia;
    (void)ja;
}

bool tid_w1fctr_on_threads(const rt::Array<int>& ia, const rt::Array<int>& ja) {
    tid_factor_blocks(ia, ja);
    return on_threads();
}

bool tid_w1fctr_scales(const rt::Array<int>& ia, const rt::Array<int>& ja) {
    using namespace quenlo12;
    // Every entry of the matrix has its place in the pattern the rows read.
    return tid_w1fctr_on_threads(ia, ja) && ia.size() == mnblak + 1 &&
           iaf_level0(mnblak + 1) == ia(mnblak + 1);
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
    for (int c = 1; c <= T; ++c) {
        workspace_structure(c);
        bind_record(blocks.b[static_cast<std::size_t>(c - 1)], c);
        bind_work(blocks.b[static_cast<std::size_t>(c - 1)], c, blocks.hi);
    }
    blocks.advised[0].ask(ia);
    blocks.advised[1].ask(ja);
    blocks.advised[2].ask(a);

    for (int c = 0; c < T; ++c) {
        blocks.taken[static_cast<std::size_t>(c)].v.store(0, std::memory_order_relaxed);
        work(c + 1).pivots_held = true;
    }
    for (int q = 0; q < blocks.chains; ++q)
        blocks.done_to[static_cast<std::size_t>(q)].v.store(0, std::memory_order_relaxed);
    // The tasks are the chains of the blocks, each block's taken in order, by any thread of the
    // team: each row after the rows of other chains it reads, as those are published
    // (block_rows). A thread takes the next chain of its own block while there is one, else that
    // of the block with the most chains left, so that the threads left without work of their own
    // follow the others down their blocks (a row gives the same value whichever thread
    // factorises it). A chain is taken only once the chains of the lower neighbour that it
    // reads are taken: every chain waited for is then under way, on a thread that waits only
    // for chains before its own.
    auto run = [&](int c, int q) {
        Block& k = blocks.b[static_cast<std::size_t>(c - 1)];
        const int first = k.chain_first[static_cast<std::size_t>(q)],
                  last = k.chain_first[static_cast<std::size_t>(q) + 1] - 1;
        quenlo_numeric::RowScaling sc{a.data() - 1, scales ? b->data() - 1 : nullptr, d1mach(1), first};
        const auto j = static_cast<std::size_t>(q);
        k.ierr[j] = 0;
        // The work vectors of the calling thread.
        Block& mine = blocks.b[static_cast<std::size_t>(omp_get_thread_num())];
        k.failed[j] = block_rows(c, q, first, last, mine, ia, ja, a, imilu, mindia, k.ierr[j], iunit, false,
                                 scales ? &sc : nullptr);
        k.next[j] = sc.next;
        blocks.done_to[static_cast<std::size_t>(k.chain0 + q)].v.store(last, std::memory_order_release);
    };
    // Whether chain q of block c (0-based) may be taken: the chains of the lower neighbour
    // that it reads are.
    auto may_take_chain = [&](const Block& k, int q) {
        return k.copy_owner < 0 ||
               blocks.taken[static_cast<std::size_t>(k.copy_owner)].v.load(std::memory_order_acquire) >=
                   k.owner_taken[static_cast<std::size_t>(q)];
    };
    auto may_take = [&](int c) {
        const Block& k = blocks.b[static_cast<std::size_t>(c)];
        const int q = blocks.taken[static_cast<std::size_t>(c)].v.load(std::memory_order_acquire);
        return q < k.chains() && may_take_chain(k, q);
    };
    // Takes the next chain of block c where it may be taken: its number, else -1.
    auto take = [&](int c) {
        const Block& k = blocks.b[static_cast<std::size_t>(c)];
        std::atomic<int>& t = blocks.taken[static_cast<std::size_t>(c)].v;
        for (int q = t.load(std::memory_order_acquire); q < k.chains() && may_take_chain(k, q);)
            if (t.compare_exchange_weak(q, q + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                return q;
        return -1;
    };
    // The team: a thread per block where the machine has a processor free for each, else as
    // many as it has (as the threaded solve's team_size decides it, but taken inside the region,
    // where it costs little); a block's rows give the same values whichever thread takes them.
    RegionTeam team;
#pragma omp parallel num_threads(team_limit > 0 ? std::min(T, team_limit) : T)
    {
        const int me = omp_get_thread_num();
        if (me < team.enter(me, omp_get_num_threads(), team_limit)) {
            for (int idle = 0;;) {
                int c = me, q = take(me);
                if (q < 0) {
                    // The block with the most chains left that has one to take.
                    int most = 0, best = -1;
                    bool left = false;
                    for (int j = 1; j < T; ++j) {
                        const int o = (me + j) % T;
                        const int n =
                            blocks.b[static_cast<std::size_t>(o)].chains() -
                            blocks.taken[static_cast<std::size_t>(o)].v.load(std::memory_order_relaxed);
                        left = left || n > 0;
                        if (n > most && may_take(o)) {
                            most = n;
                            best = o;
                        }
                    }
                    if (best >= 0 && (q = take(best)) >= 0) c = best;
                    if (q < 0) {
                        if (!left &&
                            blocks.taken[static_cast<std::size_t>(me)].v.load(std::memory_order_relaxed) >=
                                blocks.b[static_cast<std::size_t>(me)].chains())
                            break;
                        if (++idle < 64) {
                            relax();
                        } else {
                            sched_yield();
                        }
                        continue;
                    }
                }
                idle = 0;
                run(c + 1, q);
            }
        }
    }

    // The first failing row in the factor's order read only rows that succeeded: it fails as
    // in the serial factorisation, and is factorised once more to report it.
    Block* first = nullptr;
    int first_row = 0;
    bool warned = false;
    for (Block& k : blocks.b)
        for (std::size_t q = 0; q < k.failed.size(); ++q) {
            const int f = k.failed[q];
            if (f > 0 && (!first || k.position(f) < first->position(first_row))) {
                first = &k;
                first_row = f;
            }
            warned = warned || k.ierr[q] == -2;
        }
    if (first) {
        // The rows the failure left unread are scaled as the whole matrix would have been.
        if (scales) {
            quenlo_numeric::RowScaling sc{a.data() - 1, b->data() - 1, d1mach(1), 0};
            for (const Block& k : blocks.b)
                for (int q = 0; q < k.chains(); ++q)
                    scale_rows(k, k.next[static_cast<std::size_t>(q)],
                               k.chain_first[static_cast<std::size_t>(q) + 1] - 1, sc);
        }
        ierr = 0;
        const int c = static_cast<int>(first - blocks.b.data()) + 1;
        block_rows(c, -1, first_row, first_row, blocks.b[0], ia, ja, a, imilu, mindia, ierr, iunit, true,
                   nullptr);
        return;
    }
    ierr = warned ? -2 : 0;
    work_factor = factorisations;
    work_factor_layout = layout_generation;
    w1fctr_end(false);
}

}  // namespace tnw::w1solveparallelmod
