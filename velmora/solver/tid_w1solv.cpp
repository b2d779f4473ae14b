// The threaded solve: right-preconditioned BiCGSTAB on the level-ordered layout. Every thread
// block of the layout holds its rows in its local numbering with its factor values (written
// there by the threaded factorisation, else copied once per solve) and its row structure (once
// per layout, the matrix columns read from the layout itself) and its matrix values, gathered
// once per solve through the layout's positions (the products read that copy; read in place
// they waited on each row's stretch of vr_data::r);
// values other blocks need travel through the exchange vector.
//
// The work of the blocks is taken as tasks by whichever thread of the team is ready (the task
// board of team_barrier.h): each step of the solve (the set-up, each preconditioner application
// with its matrix product, the closing pass of an iteration, the write-back) is a phase whose
// tasks are the blocks' parts of it, and the thread that completes a phase's last task combines
// the blocks' partial results and opens the next. No thread waits for another to arrive, so one
// the system has not scheduled does not hold its block back: the others take it. A block's
// arithmetic is the same whichever thread runs it, and each reduction combines the blocks'
// partial results in block order 1..T in that single section; there are no atomics, locks or
// reduction clauses in the arithmetic, so a solve repeats bit for bit at a given thread count
// (the layout's T blocks), whatever number of threads the team runs on: T, or fewer when the
// machine has fewer processors free of other work (team_size).
//
// Each block holds its factor rows as the sweeps read them (L and U apart, in sweep order, the
// pivots inverted) and the vector updates, inner products and norms are fused into the sweeps,
// the matrix products and one closing pass: an iteration is three phases (one per inner product
// before alpha and omega, the closing pass), and inside an application a block's sweep waits
// only on the blocks whose rows it fetches. Waits spin briefly, then sleep on a futex.
// The kernels read the columns of L, U and the matrix in their short form (solve_kernels.h)
// wherever a block's rows fit it, and store the vectors a pass only writes past the caches.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/parallel.h"
#include "velmora/model/vr_data/solver.h"
#include "velmora/quenlo/d1mach.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/quenlo/sweep_layout.h"
#include "velmora/solver/solve_kernels.h"
#include "velmora/solver/team_barrier.h"
#include "velmora/solver/thread_layout.h"
#include "velmora/solver/w1solveparallelmod.h"

namespace tnw::w1solveparallelmod {

namespace {

// Values of one solve shared by all threads, written only by thread 1 between two barriers.
struct Shared {
    // inputs
    const double* a = nullptr;   // matrix values, 1-based
    const double* b = nullptr;   // right-hand side, 1-based
    double* solution = nullptr;  // caller's vector, 1-based (model numbering)
    double* x = nullptr;         // exchange vector, 1-based (new positions)
    int nthreads = 1, limit = 0, ischek = 0, north = 0, print_level = 0, iunit = 0;
    double rstall = 0.0, tol = 0.0, resdivtol = 0.0, tiny = 0.0;
    bool check_initial = false;
    // state
    double rho = 0.0, rho_old = 1.0, alpha = 1.0, beta = 0.0, omega = 1.0;
    double rnorm = 0.0, rnorm_init = 0.0, rmax = 0.0, rmax_init = 0.0, dxmax = 0.0;
    // 2-norms of the shadow residual of the current cycle and of the latest residual.
    double rnorm_cycle = 0.0, rnorm_now = 0.0;
    // (shadow residual, residual) of the last closing pass, the rho of the next iteration.
    double rho_next = 0.0;
    int iter = 0, restarts = 0, stall_count = 0, ring = 0, left = 0;
    bool stall = false, converged = false, end = false, breakdown = false;
    // The cycle goes on with the iteration begun by the last single section.
    bool go = false;
    // Whether the backward sweep at level 2 must wait for every forward sweep at level 2: only
    // when a thread fetches at level 2 a new position another thread publishes at level 2.
    bool level2_barrier = true;
    int status = 0;
    // The first cycle of the solve (no restart yet).
    bool first = true;
    // The records hold the factor (factor_in_work): nothing to copy.
    bool factor_in_work = false;
    // The count of preconditioner applications begun.
    unsigned napp = 0;
    // The team's task board.
    TaskBoard* board = nullptr;
    // Per block (index t - 1), advanced once per preconditioner application: its rows of levels
    // 1 and 2 published by the forward sweeps, of levels 2 and 1 by the backward sweeps.
    Epoch *fwd1 = nullptr, *fwd2 = nullptr, *bwd2 = nullptr, *bwd1 = nullptr;
    // Per block, its ranges.
    const struct Ranges* ranges = nullptr;
};

inline double sgn(double tiny, double x) {
    return x >= 0.0 ? tiny : -tiny;
}

// Writes one line to the listing unit and then to the screen.
void listing_then_screen(int iunit, const std::string& line) {
    rt::write_line(iunit, line);
    rt::write_line(rt::stdout_unit, line);
}
void screen_then_listing(int iunit, const std::string& line) {
    rt::write_line(rt::stdout_unit, line);
    rt::write_line(iunit, line);
}

// The ranges of one thread, read once per solve.
struct Ranges {
    int t = 1;
    int lo = 1, hi = 0;          // computed rows (owned)
    int lcs = 1, lce = 0;        // own local rows
    int gbs = 1, gbe = 0;        // their new positions
    int ts[3]{}, te[3]{};        // rows swept at levels 1 and 2
    int frl_s[3]{}, frl_e[3]{};  // rows published at each level
    int tog_s[3]{}, tog_e[3]{};  // their new positions
    int frg_s[3]{}, frg_e[3]{};  // new positions fetched at each level
    int tol_s[3]{}, tol_e[3]{};  // their local rows
    int size = 0;                // local rows
    bool fused_norms = false;    // the maxima are taken over the computed rows
    // Threads (0-based) whose level-1 publications it fetches; whose level-2 publications it
    // fetches, or which fetch its level-1 publications (their forward sweep at level 2 must be
    // over before its backward sweep at level 1 writes them again).
    std::vector<int> from1, before_backward1;
};

Ranges ranges_of(int t, int nthreads) {
    using namespace vr_data;
    Ranges r;
    r.t = t;
    r.lo = quenlo12::istart1(t);
    r.hi = quenlo12::iend1(t);
    r.lcs = lc_tid_s(t);
    r.lce = lc_tid_e(t);
    r.gbs = gb_tid_s(t);
    r.gbe = gb_tid_e(t);
    r.size = tid_array_size(t);
    r.fused_norms = r.lcs == r.lo && r.lce == r.hi;
    for (int L = 1; L <= 2; ++L) {
        const bool none = nthreads == 1;
        // One thread sweeps everything at level 1 and exchanges nothing.
        r.ts[L] = none && L == 2 ? 1 : tid_start(L, t);
        r.te[L] = none && L == 2 ? 0 : tid_end(L, t);
        r.frl_s[L] = none ? 1 : fr_lc_s(L, t);
        r.frl_e[L] = none ? 0 : fr_lc_e(L, t);
        r.tog_s[L] = none ? 1 : to_gb_s(L, t);
        r.tog_e[L] = none ? 0 : to_gb_e(L, t);
        r.frg_s[L] = none ? 1 : fr_gb_s(L, t);
        r.frg_e[L] = none ? 0 : fr_gb_e(L, t);
        r.tol_s[L] = none ? 1 : to_lc_s(L, t);
        r.tol_e[L] = none ? 0 : to_lc_e(L, t);
    }
    auto meet = [](int as, int ae, int bs, int be) { return ae >= as && be >= bs && as <= be && bs <= ae; };
    for (int o = 1; o <= nthreads && nthreads > 1; ++o) {
        if (o == t) continue;
        if (meet(fr_gb_s(1, t), fr_gb_e(1, t), to_gb_s(1, o), to_gb_e(1, o))) r.from1.push_back(o - 1);
        if (meet(fr_gb_s(2, t), fr_gb_e(2, t), to_gb_s(2, o), to_gb_e(2, o)) ||
            meet(to_gb_s(1, t), to_gb_e(1, t), fr_gb_s(1, o), fr_gb_e(1, o)))
            r.before_backward1.push_back(o - 1);
    }
    return r;
}

// Thread t's column of a per-thread row structure of the layout, 1-based: the row starts,
// diagonal positions and model numbers of its rows are read there, not copied.
const int* thread_layout_column(const rt::Array2<int>& a, int t) {
    return a.column(t) - 1;
}

// Thread t's local columns of the n new positions cols into out.
void local_columns(int t, const int* cols, int n, int* out) {
    for (int i = 0; i < n; ++i) out[i] = tid_local_column(t, cols[i]);
}

// Copies thread t's column of the per-thread row structures (rows lo .. hi) into its workspace
// and lays out its factor for the sweeps (once per layout).
void copy_structure(workspace& w, int t, int lo, int hi) {
    using namespace quenlo12;
    if (hi < lo) return;
    const int* start = thread_layout_column(tid_iaf, t);
    const int* diag = thread_layout_column(tid_idiagf, t);
    // L and U sized exactly: the entries before and after the diagonals of the thread's rows.
    int nl = 0, nu = 0;
    for (int row = lo; row <= hi; ++row) {
        nl += diag[row] - start[row];
        nu += start[row + 1] - diag[row] - 1;
    }
    auto size = [](auto& a, int n, const char* label) {
        if (!a.allocated() || a.size() != std::max(n, 1)) check_alloc(a.allocate(std::max(n, 1)), label);
    };
    rt::Array<int> lcol, ucol, acol;
    size(lcol, nl, "TID_w1solv lcol array");
    size(ucol, nu, "TID_w1solv ucol array");
    size(w.lval, nl, "TID_w1solv lval array");
    size(w.uval, nu, "TID_w1solv uval array");
    // The columns of L, U and the matrix in the thread's numbering, from the global patterns'
    // rows of the thread; the plain form is kept only for rows the short form cannot hold. The
    // three are made one after the other, so that only one plain form is held at a time.
    const int g0 = gb_array_start_pt(t), g1 = gb_array_start_pt(t + 1);
    split_factor_pattern(lo, hi, start, jaf.data() + (iaf(g0) - 2), diag, one(w.lrow), one(lcol), one(w.urow),
                         one(ucol));
    local_columns(t, lcol.data(), nl, lcol.data());
    local_columns(t, ucol.data(), nu, ucol.data());
    const int rows = w.lrow.size();
    w.lshort.build(lo, hi, false, one(w.lrow), one(lcol), rows, nl);
    w.ushort.build(lo, hi, true, one(w.urow), one(ucol), rows, nu);
    if (w.lshort.usable) lcol.deallocate();
    if (w.ushort.usable) ucol.deallocate();
    const int matrix = iaf_level0(g1) - iaf_level0(g0);
    size(acol, matrix, "TID_w1solv matrix columns");
    size(w.mca, matrix, "TID_w1solv MCA array");
    local_columns(t, level0_columns().data() + (iaf_level0(g0) - 1), matrix, acol.data());
    w.ashort.build(lo, hi, false, thread_layout_column(tid_iaf_level0, t), one(acol), rows, matrix);
    if (w.ashort.usable) acol.deallocate();
    w.lcol = std::move(lcol);
    w.ucol = std::move(ucol);
    w.acol = std::move(acol);
}

// The columns the kernels read: the short form where it holds the thread's rows.
struct Views {
    Columns l, u, a;
};
template <class Col>
Columns view(const ShortColumns& c, const int* start, Col col) {
    if (!c.usable) return Columns{.start = start, .col = col()};
    return Columns{.start = start,
                   .len = one(c.len),
                   .off = one(c.off),
                   .far = one(c.far),
                   .far_start = one(c.far_start)};
}
Views views_of(const workspace& w, int t) {
    return Views{
        view(w.lshort, one(w.lrow), [&] { return one(w.lcol); }),
        view(w.ushort, one(w.urow), [&] { return one(w.ucol); }),
        view(w.ashort, thread_layout_column(quenlo12::tid_iaf_level0, t), [&] { return one(w.acol); })};
}

// The sum and the maximum of one partial result over threads 1..n, in thread order.
double sum_partials(int n, double workspace::*partial) {
    double s = 0.0;
    for (int t = 1; t <= n; ++t) s += work(t).*partial;
    return s;
}
double max_partials(int n, double workspace::*partial) {
    double m = work(1).*partial;
    for (int t = 2; t <= n; ++t) m = std::max(m, work(t).*partial);
    return m;
}

const rt::Format& row_format() {
    static const rt::Format f("(4x,i10,4(1x,es13.5))");
    return f;
}
const rt::Format& row0_format() {
    static const rt::Format f("(4x,i10,2(1x,es13.5))");
    return f;
}

constexpr double kBreakdown = 1.0e-10;

// Begins the next iteration of the cycle, inside a single section, when the cycle goes on: the
// count, rho from the last closing pass (or the cycle's start), the breakdown test and beta.
void begin_iteration(Shared& s) {
    s.go = s.left > 0 && !s.converged && !s.stall && s.status != 14 && s.status != 16;
    if (!s.go) return;
    ++s.iter;
    s.rho = s.rho_next;
    s.breakdown = std::abs(s.rho) < kBreakdown * s.rnorm_cycle * s.rnorm_now;
    if (s.breakdown) {
        s.stall = true;
        s.go = false;
        return;
    }
    s.beta = (s.rho / (s.rho_old + sgn(s.tiny, s.rho_old))) * (s.alpha / (s.omega + sgn(s.tiny, s.omega)));
    s.rho_old = s.rho;
}

// The steps of a solve, each a phase of the team's task board: its tasks are per block (thread
// block of the layout), and the thread that completes a step's last task decides the next.
enum Step : unsigned {
    kSetup,      // gather, local system and the start of a cycle (one task a block)
    kApplyP,     // p = r + beta (p - omega v), preconditioned into vbar, and A vbar (kStages a block)
    kApplyS,     // s = r - alpha v, preconditioned into zvec, and A zvec (kStages a block)
    kClose,      // the closing pass of an iteration (one task a block)
    kWriteBack,  // the own rows into the caller's vector (one task a block)
    kEnd
};
// The stages of a preconditioner application with its matrix product: forward sweeps at levels
// 1 and 2, backward sweeps at levels 2 and 1, the product.
constexpr int kStages = 5;

int tasks_of(unsigned step, int T) {
    if (step == kEnd) return 0;
    return step == kApplyP || step == kApplyS ? kStages * T : T;
}

// Waits for step n of block b's epoch and of the blocks listed.
void wait_for_blocks(Epoch* e, int b, const std::vector<int>& others, unsigned n) {
    e[b].wait_for(n);
    for (int o : others) e[o].wait_for(n);
}

// Stage `stage` of block t's preconditioner application (and product) in an apply step, run by
// whichever thread claimed it. Each stage publishes its rows of the exchange vector by advancing
// the block's epoch of the stage, and first waits for the block's previous stage and for the
// blocks whose rows it fetches (before the backward sweep at level 1, also for those that fetch
// what it overwrites); the backward sweeps at level 2 wait for every forward sweep at level 2
// only where a fetch could meet a publication. Every other write of the exchange vector lies
// behind a step's end from the reads it could spoil. The arithmetic of a block is the same
// whichever thread runs it.
void apply_stage(Shared& s, unsigned step, int stage, int t) {
    workspace& w = work(t);
    const Ranges& r = s.ranges[t - 1];
    const Views c = views_of(w, t);
    const int b = t - 1;
    const unsigned n = s.napp;
    double* x = s.x;
    const bool p = step == kApplyP;
    double* out = p ? one(w.vbar) : one(w.zvec);
    const double* lv = one(w.lval);
    const double* uv = one(w.uval);
    const double* dinv = one(w.dinv);
    auto forward = [&](int L, int ls, int gs, int ge) {
        if (p)
            split_forward_p(gs, ge, ls, r.ts[L], r.te[L], one(w.pvec), one(w.res), one(w.avbar), s.beta,
                            s.omega, c.l, lv, out, r.frl_s[L], r.frl_e[L], x, r.tog_s[L]);
        else
            split_forward_s(gs, ge, ls, r.ts[L], r.te[L], one(w.svec), one(w.res), one(w.avbar), s.alpha, c.l,
                            lv, out, r.frl_s[L], r.frl_e[L], x, r.tog_s[L]);
    };
    switch (stage) {
        case 0:
            if (p && !r.fused_norms) selectcopy(one(w.sol), 1, r.size, one(w.oldsol), 1, 1);
            // Level 1 needs no other block's values.
            forward(1, 1, 1, 0);
            s.fwd1[b].advance();
            break;
        case 1:
            // Level 2 reads the lower neighbour's level-1 border rows.
            wait_for_blocks(s.fwd1, b, r.from1, n);
            forward(2, r.tol_s[1], r.frg_s[1], r.frg_e[1]);
            s.fwd2[b].advance();
            break;
        case 2:
            s.fwd2[b].wait_for(n);
            if (s.level2_barrier)
                for (int o = 0; o < s.nthreads; ++o) s.fwd2[o].wait_for(n);
            // The level-2 rows reference no copied rows in the upper factor: nothing to fetch.
            split_backward(1, 0, 1, r.ts[2], r.te[2], c.u, uv, dinv, out, r.frl_s[2], r.frl_e[2], x,
                           r.tog_e[2]);
            s.bwd2[b].advance();
            break;
        case 3:
            wait_for_blocks(s.bwd2, b, r.before_backward1, n);
            split_backward(r.frg_s[2], r.frg_e[2], r.tol_s[2], r.ts[1], r.te[1], c.u, uv, dinv, out,
                           r.frl_s[1], r.frl_e[1], x, r.tog_e[1]);
            s.bwd1[b].advance();
            break;
        default: {
            // The matrix product after it fetches the lower neighbour's level-1 rows of the sweep.
            wait_for_blocks(s.bwd1, b, r.from1, n);
            if (p)
                selectcopy_mat_vect_ddot(x, r.frg_s[1], r.frg_e[1], r.tol_s[1], r.lo, r.hi, one(w.mca),
                                         nullptr, one(w.vbar), one(w.avbar), c.a, one(w.res0), w.partial_vr);
            else
                selectcopy_mat_vect_ddot2(x, r.frg_s[1], r.frg_e[1], r.tol_s[1], r.lo, r.hi, one(w.mca),
                                          nullptr, one(w.zvec), one(w.tvec), c.a, one(w.svec), w.partial_tt,
                                          w.partial_ts);
        }
    }
}

// Block t's gather, local system and start of a cycle (steps 6 to 8), with its partial results
// of the residual's norms and of the first rho.
void setup_block(Shared& s, int t) {
    using namespace quenlo12;
    workspace& w = work(t);
    const Ranges& r = s.ranges[t - 1];
    if (s.first) {
        workspace_structure(t);
        // The solution before an iteration is kept only where the maxima are not fused.
        if (!r.fused_norms) arrayhelpersmod::grow(max_gb_array, w.oldsol, 0.0, "TID_w1solv oldsol array");
    }
    // The initial guess with the copied values, in t (written again by the first product).
    double* guess = one(w.tvec);
    const int* perm = one(iblata);
    selectcopy_order_trans(s.solution, r.gbs, r.gbe, guess, r.lcs, perm, 1);
    for (int L = 1; L <= 2; ++L)
        selectcopy_order_trans(s.solution, r.frg_s[L], r.frg_e[L], guess, r.tol_s[L], perm, 1);
    chop_sol_res(r.lo, r.hi, views_of(w, t).a, tid_model_rows(t), tid_matrix_positions(t), one(w.sol),
                 one(w.res), guess, w.partial1, s.solution, s.b, s.a, one(w.mca));
    if (!s.factor_in_work) {
        chop_mcaf_split(r.lo, r.hi, thread_layout_column(tid_iaf, t), thread_layout_column(tid_idiagf, t),
                        one(af), one(quenlo12::iaf), gb_array_start_pt(t), s.nthreads, one(w.lrow),
                        one(w.urow), one(w.lval), one(w.uval), one(w.dinv));
    } else if (w.pivots_held) {
        // The factorisation left the pivots themselves: the sweeps take their reciprocals.
        for (int row = r.lo; row <= r.hi; ++row) w.dinv(row) = 1.0 / w.dinv(row);
        w.pivots_held = false;
    }
    if (s.first || s.check_initial) w.partial2 = tiddmax1(r.lcs, r.lce, one(w.res));
    // Unused when the solve ends before its cycle.
    start_cycle(r.lo, r.hi, one(w.pvec), one(w.avbar), one(w.res0), one(w.res), w.partial3);
}

// Block t's closing pass: the updates, both norms, the largest change and the next rho.
void close_block(Shared& s, int t) {
    workspace& w = work(t);
    const Ranges& r = s.ranges[t - 1];
    update_vect_norms(r.lo, r.hi, s.alpha, s.omega, one(w.vbar), one(w.zvec), one(w.sol), one(w.res),
                      one(w.svec), one(w.tvec), one(w.res0), w.partial1, w.partial3, w.partial4, w.partial2);
    if (!r.fused_norms) {
        w.partial4 = tiddmax2(r.lcs, r.lce, one(w.sol), one(w.oldsol));
        w.partial2 = tiddmax1(r.lcs, r.lce, one(w.res));
    }
}

void run_task(Shared& s, unsigned step, int i) {
    const int T = s.nthreads;
    const int t = i % T + 1;
    const Ranges& r = s.ranges[t - 1];
    switch (step) {
        case kSetup:
            setup_block(s, t);
            break;
        case kApplyP:
        case kApplyS:
            apply_stage(s, step, i / T, t);
            break;
        case kClose:
            close_block(s, t);
            break;
        case kWriteBack:
            // The own rows in model numbering (step 13).
            selectcopy_order_trans(one(work(t).sol), r.lcs, r.lce, s.solution, r.gbs, one(quenlo12::iblata),
                                   2);
            break;
        default:
            break;
    }
}

// The end of the solve.
unsigned finish(Shared& s) {
    if (s.status == 0 && s.limit <= s.iter) {
        s.status = 6;
        s.converged = false;
    }
    return kEnd;
}

// The step after begin_iteration: the next iteration, or the end of the cycle.
unsigned after_begin(Shared& s) {
    if (s.go) {
        ++s.napp;
        return kApplyP;
    }
    if (s.status == 14 || s.status == 16) return finish(s);
    return kWriteBack;
}

// The single section after a step's last task: combines the blocks' partial results in block
// order 1..T and returns the next step.
unsigned next_step(Shared& s, unsigned step) {
    const int T = s.nthreads;
    switch (step) {
        case kSetup:
            if (s.first) {
                s.rnorm = std::sqrt(sum_partials(T, &workspace::partial1));
                s.rnorm_init = s.rnorm;
                if (!std::isfinite(s.rnorm)) {
                    s.converged = false;
                    s.status = 14;
                }
                s.rmax = max_partials(T, &workspace::partial2);
                s.rmax_init = s.rmax;
                if (s.print_level > 1) {
                    static const rt::Format header("(t6,a,t17,a,t33,a,t46,a,t64,a)");
                    listing_then_screen(s.iunit, "");
                    listing_then_screen(s.iunit, rt::fmt(header, "Iteration", "Res Max-norm", "Res 2-norm",
                                                         "DX Max-norm", "Rel Res"));
                    listing_then_screen(s.iunit, rt::fmt(row0_format(), 0, s.rmax, s.rnorm));
                }
                if (s.status == 14) return finish(s);
            }
            if (s.check_initial) {
                if (!s.first) s.rmax = max_partials(T, &workspace::partial2);
                if (s.rmax <= s.tol) {
                    s.converged = true;
                    s.status = 1;
                    return finish(s);
                }
            }
            s.stall_count = 0;
            s.ring = 0;
            s.stall = false;
            s.breakdown = false;
            for (auto& v : oldres) v = 0.0;
            s.left = s.limit - s.iter;
            s.rho_old = s.alpha = s.omega = 1.0;
            s.rnorm_cycle = s.rnorm_now = std::sqrt(sum_partials(T, &workspace::partial1));
            s.rho_next = sum_partials(T, &workspace::partial3);
            begin_iteration(s);
            return after_begin(s);
        case kApplyP: {
            const double sigma = sum_partials(T, &workspace::partial_vr);
            s.alpha = s.rho / (sigma + sgn(s.tiny, sigma));
            ++s.napp;
            return kApplyS;
        }
        case kApplyS: {
            const double tt = sum_partials(T, &workspace::partial_tt),
                         ts = sum_partials(T, &workspace::partial_ts);
            s.omega = ts / (tt + sgn(s.tiny, tt));
            return kClose;
        }
        case kClose:
            s.rnorm = std::sqrt(sum_partials(T, &workspace::partial1));
            s.rnorm_now = s.rnorm;
            if (s.ischek >= 1) {
                double* ring = one(oldres);
                s.ring = (s.ring % s.ischek) + 1;
                ring[s.ring] = s.rnorm / s.rnorm_init;
                if (s.stall_count < s.ischek) {
                    ++s.stall_count;
                    s.stall = false;
                } else {
                    double lo = 1.0, hi = 0.0;
                    for (int i = 1; i <= s.ischek; ++i) {
                        lo = std::min(lo, ring[i]);
                        hi = std::max(hi, ring[i]);
                    }
                    s.stall = lo > 0.0 && std::abs((hi - lo) / lo) < s.rstall;
                }
            }
            s.dxmax = max_partials(T, &workspace::partial4);
            s.rmax = max_partials(T, &workspace::partial2);
            if (s.print_level > 1) {
                const double rel = s.rmax_init > 0.0 ? s.rmax / s.rmax_init : 0.0;
                listing_then_screen(s.iunit, rt::fmt(row_format(), s.iter, s.rmax, s.rnorm, s.dxmax, rel));
            }
            s.converged = false;
            if (!std::isfinite(s.rnorm)) {
                s.status = 14;
            } else if (s.rmax_init <= 0.0 || s.rmax <= s.resdivtol * s.rmax_init) {
                if (s.rmax <= s.tol) {
                    s.converged = true;
                    s.status = 2;
                }
            } else {
                s.status = 16;
            }
            --s.left;
            s.rho_next = sum_partials(T, &workspace::partial3);
            begin_iteration(s);
            return after_begin(s);
        case kWriteBack:
            if (s.converged || !s.stall || s.iter >= s.limit) return finish(s);
            ++s.restarts;
            if (s.restarts > s.north) {
                screen_then_listing(s.iunit,
                                    rt::fmt("(a,i2,a)", "W0SOLV: Maximum restarts (", s.north, ") reached."));
                return finish(s);
            }
            if (s.print_level > 0)
                screen_then_listing(
                    s.iunit, rt::fmt("(a,i3,a,i5)", "W0SOLV: Restart, stall detected.  Restart #", s.restarts,
                                     " Iteration #", s.iter));
            s.first = false;
            return kSetup;
        default:
            return kEnd;
    }
}

// Claims a task of the phase for thread t: the stages of a step in order, a stage only once every
// task of the earlier ones is claimed (so that a task waits only on claimed ones, which run), in
// a stage its own block first. -1 when none is left.
int claim_task(TaskBoard& board, unsigned phase, unsigned step, int T, int t) {
    const int stages = tasks_of(step, T) / T;
    for (int k = 0; k < stages; ++k) {
        for (int j = 0; j < T; ++j) {
            const int i = k * T + (t - 1 + j) % T;
            if (!board.taken(phase, i) && board.claim(phase, i)) return i;
        }
    }
    return -1;
}

// The body of the parallel region: every thread of the team (of T or fewer) takes tasks until
// the solve ends. A thread that finds no task left in the current phase waits for the next one.
void tid_w1solv_parallel_iteration(Shared& s) {
    const int T = s.nthreads;
    // Thread t takes block t first where there is one.
    const int t = omp_get_thread_num() + 1;
    TaskBoard& board = *s.board;
    for (;;) {
        unsigned phase = 0, step = 0;
        board.current(phase, step);
        if (step == kEnd) break;
        const int i = claim_task(board, phase, step, T, t);
        if (i < 0) {
            board.wait_past(phase);
            continue;
        }
        run_task(s, step, i);
        if (board.complete(tasks_of(step, T))) board.open(phase, next_step(s, step));
    }
}

// True when a thread's fetch before its forward sweep at level 2 reads a new position that
// another thread publishes at level 2: then the backward sweeps at level 2, which publish the
// same positions again, wait for every forward sweep at level 2.
bool level2_fetch_meets_publication(int nthreads) {
    using namespace vr_data;
    if (nthreads <= 1) return false;
    for (int c = 1; c <= nthreads; ++c) {
        const int fs = fr_gb_s(1, c), fe = fr_gb_e(1, c);
        if (fe < fs) continue;
        for (int o = 1; o <= nthreads; ++o) {
            const int ps = to_gb_s(2, o), pe = to_gb_e(2, o);
            if (o != c && pe >= ps && fs <= pe && ps <= fe) return true;
        }
    }
    return false;
}

}  // namespace

void workspace_structure(int t, bool vectors) {
    using namespace quenlo12;
    workspace& w = work(t);
    if (vectors) {
        w.init(max_gb_array);
    } else {
        w.init_structure(max_gb_array);
    }
    // The structure stands as long as the layout it was copied from.
    if (w.structure_of != layout_generation) {
        copy_structure(w, t, istart1(t), iend1(t));
        w.structure_of = layout_generation;
    }
}

bool factor_in_work() {
    return work_factor == quenlo12::factorisations && work_factor_layout == layout_generation &&
           work.allocated() && work.size() >= vr_data::numthread;
}

void work_factor_rows(rt::Array<double>& af) {
    using namespace quenlo12;
    const int nfill = iaf(mnblak + 1) - 1;
    if (!af.allocated() || af.size() < nfill) check_alloc(af.allocate(std::max(nfill, 1)), "quenlo af array");
    for (int t = 1; t <= vr_data::numthread; ++t) {
        const workspace& w = work(t);
        const int lo = istart1(t), g0 = gb_array_start_pt(t);
        for (int k = g0; k < gb_array_start_pt(t + 1); ++k) {
            const int row = lo + k - g0, d = idiagf(k);
            for (int p = iaf(k); p < d; ++p) af(p) = w.lval(w.lrow(row) + p - iaf(k));
            af(d) = w.pivots_held ? w.dinv(row) : 1.0 / w.dinv(row);
            for (int p = d + 1; p < iaf(k + 1); ++p) af(p) = w.uval(w.urow(row + 1) + p - d - 1);
        }
    }
}

void tid_w1solv(const rt::Array<double>& a, const rt::Array<double>& b, int& iterations, int ischek,
                double rstall, double tol, bool check_initial, double resdivtol, std::span<double> solution,
                int north, int print_level, bool& converged, int& status, int iunit) {
    const int T = vr_data::numthread;
    const int n = quenlo12::mneq;
    if (zero_right_hand_side(one(b), n, solution, iterations, converged, status)) {
        quenlo12::endsolve(solution.first(static_cast<std::size_t>(n)), print_level, 0, 0, 0.0, 0.0, tol,
                           iunit, converged, status);
        return;
    }
    Shared s;
    s.factor_in_work = factor_in_work();
    // The serial factorisation (one thread) holds the factor in the serial solve's sweep layout
    // alone; the threads' copies are taken from its row form.
    if (!s.factor_in_work && quenlo_sweep::ready(quenlo12::mnblak, quenlo12::mnfill) &&
        !quenlo12::af.allocated())
        quenlo_sweep::row_values(quenlo12::mnblak, quenlo12::iaf, quenlo12::idiagf, quenlo12::af);
    s.a = one(a);
    s.b = one(b);
    s.solution = solution.data() - 1;
    s.nthreads = T;
    s.limit = iterations;
    s.ischek = ischek;
    s.north = north;
    s.print_level = print_level;
    s.iunit = iunit;
    s.rstall = rstall;
    s.tol = tol;
    s.resdivtol = resdivtol;
    s.check_initial = check_initial;
    s.tiny = d1mach(1);
    tid_w1solvallocate(T, ischek);
    arrayhelpersmod::grow(n, exchange, 0.0, "TID_w1solv exchange array");
    s.x = one(exchange);
    s.level2_barrier = level2_fetch_meets_publication(T);
    std::vector<Ranges> ranges;
    for (int t = 1; t <= T; ++t) ranges.push_back(ranges_of(t, T));
    s.ranges = ranges.data();
    TaskBoard board(kStages * T, kSetup);
    s.board = &board;
    std::vector<Epoch> epochs(static_cast<std::size_t>(4 * T));
    s.fwd1 = epochs.data();
    s.fwd2 = s.fwd1 + T;
    s.bwd2 = s.fwd2 + T;
    s.bwd1 = s.bwd2 + T;

    const int team = team_limit > 0 ? std::min(T, team_limit) : team_size(T);
#pragma omp parallel num_threads(team)
    tid_w1solv_parallel_iteration(s);

    converged = s.converged;
    status = s.status;
    iterations = s.iter;
    quenlo12::endsolve(solution.first(static_cast<std::size_t>(n)), print_level, iterations, s.restarts,
                       s.rmax, s.rmax_init, tol, iunit, converged, status);
}

}  // namespace tnw::w1solveparallelmod
