// The single linear solve and the Picard iteration of a flow step, and the removal of positive
// off-diagonal coefficients from the assembled matrix. A failed step is reported to the step
// control through vr_data::reduce_delta = -1.
#include "velmora/flow/flow_solution.h"

#include <cmath>
#include <string>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/control/debug_control.h"
#include "velmora/flow/set_matrix_flow.h"
#include "velmora/model/vr_data/echo.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/solver/precondmod.h"
#include "velmora/solver/w1solveparallelmod.h"

namespace tnw {

namespace {

// Builds the preconditioner; false when a too small diagonal stops the solution (fatal on the
// first step of the run, otherwise the step is cut).
bool build_preconditioner() {
    using namespace vr_data;
    bool small = false;
    precondmod::iluc(small);
    if (!small) return true;
    if (first_timestep) precondmod::fatal_small_diagonal_first_step();
    warningmsg("Small diagonal in preconditioner: reducing timestep.");
    reduce_delta = -1;
    return false;
}

// The defaults describe a solve that has not converged.
struct SolveOutcome {
    int iterations = 0;
    bool converged = false;
    int status = 0;
};

SolveOutcome solve_heads() {
    using namespace vr_data;
    SolveOutcome s;
    // The field goes in as the iteration limit maxfit; the callers print it afterwards as the
    // iteration count.
    s.iterations = maxfit;
    debug_print(debug_flow, 2);
    w1solveparallelmod::w1solv_parallel(s.iterations, 0.0, restol, resreltol, 0.0, checkinitconv, hnew,
                                        isolv_info, s.converged, s.status);
    debug_print(debug_flow, 3);
    return s;
}

void status_line(const SolveOutcome& s) {
    echo("");
    echo("     " + quenlo12::solverstatusmessage(s.status) + ", itr = " + std::to_string(s.iterations));
}

}  // namespace

void linear_flow_solution() {
    using namespace vr_data;
    set_matrix_flow();
    // Heads given from a file replace the solve. Both time levels get the same values, so no head
    // change over the step remains, and neither preconditioner nor solver runs, although the
    // matrix has been assembled.
    if (v_from_file_h) {
        for (std::int64_t i = 1; i <= v_head_vals.size(); ++i) {
            hold(i) = v_head_vals(i);
            hnew(i) = v_head_vals(i);
        }
        return;
    }
    // Loaded after the assembly, so set_matrix_flow works with hnew as it stood on entry and only
    // the solver starts from head_dens.
    if (density) {
        for (int i = 1; i <= nunk; ++i) hnew(i) = head_dens(i);
    }
    if (!build_preconditioner()) return;
    const SolveOutcome s = solve_heads();
    // A density run keeps the iteration count in siter_f and prints no status line.
    if (density) {
        siter_f = s.iterations;
    } else if (isolv_info <= 0) {
        status_line(s);
    }
}

// Each pass saves the heads, assembles, solves and compares. Only a small enough change sets ok;
// every other way out of the loop leads to a request for a smaller step.
void picard_loop_flow() {
    using namespace vr_data;
    static const rt::Format row("(i5,4x,g12.5,3x,i0,3x,i3)");
    screen("");
    screen(" Picard loop for Non-linear flow");
    int k = 1;
    first_nliter = true;
    bool ok = false;
    // The condition does not change inside the loop, which ends by break or return; it only lets a
    // limit below 1 skip the solves and count as failed.
    while (maxpicard >= 1) {
        // Keeps the previous iterate, which the solver is about to overwrite in hnew; the head
        // change below is measured against it.
        for (int i = 1; i <= nunk; ++i) delu(i) = hnew(i);
        set_matrix_flow();
        // Has to come between assembly and preconditioner, because it changes the matrix values
        // that both the preconditioner and the solver use.
        if (rem_neg_c_global) rem_neg_c_globally(k);
        // The helper has already asked for a smaller step, so the closing messages are skipped.
        if (!build_preconditioner()) return;
        const SolveOutcome s = solve_heads();
        if (!s.converged) {
            if (isolv_info <= 0) status_line(s);
            break;
        }
        // Starts below any possible change, so loc names a node even when no head moved.
        double dh = -1.0e30;
        int loc = 0;
        for (int i = 1; i <= nunk; ++i) {
            const double d = std::fabs(hnew(i) - delu(i));
            if (d > dh) {
                dh = d;
                loc = i;
            }
        }
        if (k == 1) echo(" N.Pic.      Max.dh        at          #solver");
        echo(rt::fmt(row, k, dh, loc, s.iterations));
        // The first solve is never accepted, however small its change. With maxpicard = 1 the loop
        // therefore cannot converge: k becomes 2, exceeds the limit, and the step is cut.
        if (dh < delpicard && k > 1) {
            ok = true;
            break;
        }
        ++k;
        if (k > maxpicard) break;
        // Stays true through the whole first pass and is cleared only once a second pass is
        // certain.
        first_nliter = false;
    }
    if (ok) {
        echo(" Picard iteration converged");
    } else {
        echo(" Picard iteration failed to converge");
        // Unconverged heads must not be accepted: the step control cuts the step.
        reduce_delta = -1;
    }
}

void rem_neg_c_globally(int iteration) {
    using namespace vr_data;
    // The summary appears on the first iteration of a step, the list of single entries only in the
    // first time step as well. The removal itself runs on every call.
    const bool report = iteration == 1;
    const bool detail = report && first_timestep;
    if (report && idbg > 0) {
        rt::write_fmt(idbg, "(a,es12.5)",
                      "*** Remove negative coefficients in global matrix at time:", sim_time);
        if (detail) {
            rt::write_fmt(idbg, "(a,i5)", "*** For iteration:", 1);
            rt::write_line(idbg,
                           "    Row          Column          Value       [Diagonal]    [Value/Diagonal]");
        }
    }
    // Stored entries less one diagonal per row: with nunk = 3 and ia(4) = 8 there are 7 entries
    // and 4 connections.
    const int total = ia(nunk + 1) - nunk - 1;
    int removed = 0;
    for (int i = 1; i <= nunk; ++i) {
        const int d = iadpiv(i);
        for (int p = ia(i); p <= ia(i + 1) - 1; ++p) {
            if (p == d || !(r(p) > 0.0)) continue;
            if (detail && idbg > 0) {
                // Written before the entry is cleared, since its value and its ratio to the
                // diagonal are lost afterwards.
                rt::write_fmt(idbg, "(2i12,3es16.5)", i, ja(p), r(p), r(d), r(p) / r(d));
            }
            r(d) -= r(p);
            r(p) = 0.0;
            ++removed;
        }
    }
    if (report && idbg > 0) {
        rt::write_fmt(idbg, "(a,i15,a,i15)", " *** Number of connections removed = ", removed,
                      " out of total = ", total);
        rt::write_line(idbg, std::string(42, '*'));
    }
}

}  // namespace tnw
