// Solve entry of the package and the accelerated iteration on the reduced black system: passes
// that recompute the red unknowns and the true residual, then iterate one accelerator step at a
// time with tests for convergence, divergence, non-finite values and stalls.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "rt/format.h"
#include "rt/units.h"
#include "velmora/quenlo/blas.h"
#include "velmora/quenlo/d1mach.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/quenlo/w0solv_steps.h"

namespace tnw {

namespace w0solv_detail {

// The red unknowns come first because the black residuals below use them. Returns 7 with the row
// number in badrow when a row is empty or does not start with its diagonal; x may then be partly
// updated.
int refresh(Solve& s, bool take_sol, int& badrow) {
    const int* rs = s.ia->data();  // rs[i] = ia(i + 1)
    const int* cj = s.ja->data();  // cj[p - 1] = ja(p)
    const double* av = s.a->data();
    const double* bv = s.b->data();
    double* x = s.x;
    // The empty-row test comes first, so the diagonal is not looked up in a row that has no
    // entries.
    auto bad = [&](int i) { return rs[i] >= rs[i + 1] || cj[rs[i] - 1] != i + 1; };
    const int nred = s.nred;
    const int* rl = nred > 0 ? quenlo12::iredta.data() : nullptr;
    for (int kr = 0; kr < nred; ++kr) {
        const int i = rl[kr] - 1;
        if (bad(i)) {
            badrow = i + 1;
            return 7;
        }
        double t = bv[i];
        const int end = rs[i + 1] - 1;
        // rs[i] counts from 1 and av from 0, so starting at rs[i] skips the diagonal: with ia(i) =
        // 5 the diagonal is av[4] and the loop starts at av[5].
        for (int p = rs[i]; p < end; ++p) t -= av[p] * x[cj[p] - 1];
        x[i] = t / av[rs[i] - 1];
    }
    const int* bl = quenlo12::iblata.data();
    double sum = 0.0;
    for (int k = 0; k < s.nblack; ++k) {
        const int i = bl[k] - 1;
        if (bad(i)) {
            badrow = i + 1;
            return 7;
        }
        double t = bv[i];
        const int end = rs[i + 1] - 1;
        // Starts one entry earlier than the red loop, since a residual includes the diagonal term.
        for (int p = rs[i] - 1; p < end; ++p) t -= av[p] * x[cj[p] - 1];
        // res and sol are numbered by position in the black list, not by equation.
        s.res[k] = t;
        if (take_sol) s.sol[k] = x[i];
        sum += t * t;
    }
    // The 2-norm covers the black rows alone; the red rows have just been solved for their own
    // unknowns.
    s.rnorm = std::sqrt(sum);
    return 0;
}

}  // namespace w0solv_detail

namespace {

using w0solv_detail::Solve;

// Writes one line to the unit and then to standard output.
void both(int iunit, const std::string& line) {
    rt::write_line(iunit, line);
    rt::write_line(rt::stdout_unit, line);
}

// Each replacement has the length of the text it covers, so the string stays 63 long and the last
// title follows it. The titles end in columns 14, 28, 42, 56 and 70, where the fields of the row
// format end.
std::string table_header() {
    std::string h(63, ' ');
    h.replace(5, 9, "Iteration");
    h.replace(16, 12, "Res Max-norm");
    h.replace(32, 10, "Res 2-norm");
    h.replace(45, 11, "DX Max-norm");
    h += "Rel Res";
    return h;
}

// Gives 0 for n = 0. A NaN element is passed over, because std::max keeps m when the comparison is
// false; non-finite residuals are therefore looked for in the 2-norm.
double max_abs(int n, const double* v) {
    double m = 0.0;
    for (int i = 0; i < n; ++i) m = std::max(m, std::abs(v[i]));
    return m;
}

// Writes sol back into x and recomputes the red unknowns (end of a pass).
void store_solution(Solve& s) {
    const int* bl = quenlo12::iblata.data();
    // The black values must be in x before the red rows are solved from them.
    for (int k = 0; k < s.nblack; ++k) s.x[bl[k] - 1] = s.sol[k];
    const int* rs = s.ia->data();
    const int* cj = s.ja->data();
    const double* av = s.a->data();
    const double* bv = s.b->data();
    const int* rl = s.nred > 0 ? quenlo12::iredta.data() : nullptr;
    for (int kr = 0; kr < s.nred; ++kr) {
        const int i = rl[kr] - 1;
        if (rs[i] >= rs[i + 1]) continue;
        double t = bv[i];
        const int end = rs[i + 1] - 1;
        for (int p = rs[i]; p < end; ++p) t -= av[p] * s.x[cj[p] - 1];
        s.x[i] = t / av[rs[i] - 1];
    }
}

// The iteration of one solve call on the state of the last analysis and factorisation.
void w0solv(int neq, int nja, const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a,
            const rt::Array<double>& b, int nblack, int nred, int iaccel, int north, int& itmax, int ischek,
            double rstall, double rtoler, double tol, double rgmres, bool checkinit, double resdivtol,
            std::span<double> x, int nvec, int& ierr, int iprint, bool& converged, int& status, int iunit) {
    using namespace quenlo12;
    static const rt::Format row_format("(4x,i10,4(1x,es13.5))");
    static const rt::Format row0_format("(4x,i10,2(1x,es13.5))");

    // Must come before the pointers into the work arrays are taken below.
    w0solvallocate(iaccel, neq, nblack, nvec, ischek);
    for (int i = 1; i <= neq; ++i) w0solv_rtoler(i) = rtoler;
    converged = false;
    status = 0;

    Solve s;
    s.neq = neq;
    s.nja = nja;
    s.nblack = nblack;
    s.nred = nred;
    s.ia = &ia;
    s.ja = &ja;
    s.a = &a;
    s.b = &b;
    s.x = x.data();
    s.iaccel = iaccel;
    s.north = north;
    s.ischek = ischek;
    s.itmax = itmax;
    s.iprint = iprint;
    s.iunit = iunit;
    s.rstall = rstall;
    s.rgmres = rgmres;
    s.sol = w0solv_sol.data();
    s.res = w0solv_res.data();
    s.adx = w0solv_adx.data();
    double* oldsol = w0solv_oldsol.data();
    double* oldres = w0solv_oldres.data();

    // Only these two methods keep a residual history and can be restarted after a stall.
    const bool restartable = iaccel == 2 || iaccel == 3;
    int restarts = 0;
    double rmax = 0.0, rinitmax = 0.0, rgm = 0.0;
    bool first_pass = true;
    ierr = 0;

    // Each turn is one pass: refresh, iterate, store. Another pass follows only after a stall.
    // s.itotal runs on across passes, so itmax limits the iterations of all of them together.
    for (;;) {
        int badrow = 0;
        // On a restart this replaces the residual carried by the accelerator with one computed
        // from the matrix and the stored x.
        if (w0solv_detail::refresh(s, true, badrow) != 0) {
            ierr = 7;
            if (iprint >= -1)
                both(iunit, rt::fmt("(a,a,i8)", "W0SOLV: ia(i)<ia(i+1)+1 or diagonal not first entry.",
                                    "  row = ", badrow));
            // On return itmax holds the number of iterations done, on this exit as on the others.
            itmax = s.itotal;
            return;
        }
        bool stall = false;
        if (!std::isfinite(s.rnorm)) {
            converged = false;
            status = 14;
        } else {
            // The reference norms are taken once. Later passes still measure convergence and
            // divergence against the residual of the first start, not of the restart.
            if (first_pass) {
                s.rinit2 = s.rnorm;
                rgm = rgmres * s.rnorm;
                rmax = max_abs(nblack, s.res);
                rinitmax = rmax;
                if (iprint > 1) {
                    both(iunit, "");
                    both(iunit, table_header());
                    both(iunit, rt::fmt(row0_format, 0, rmax, s.rnorm));
                }
            }
            bool done = false;
            if (checkinit) {
                if (!first_pass) rmax = max_abs(nblack, s.res);
                if (rmax <= tol || (iaccel == 4 && s.rnorm <= rgm)) {
                    converged = true;
                    // Status 1 marks a start that already met the tolerance; convergence after a
                    // step gives 2.
                    status = 1;
                    done = true;
                }
            }
            if (!done) {
                // Reset in each pass, so a restarted method fills its history again before it can
                // be judged stalled.
                int ring = 0, filled = 0;
                if (restartable)
                    for (int i = 0; i <= ischek; ++i) oldres[i] = 0.0;
                for (int j = 1; s.itotal < itmax; ++j) {
                    s.itotal++;
                    // Position within the cycle of north steps: with north = 5, j = 5 gives 5 and
                    // j = 6 gives 1. The test on north also avoids a remainder by zero.
                    const int icyc = north > 0 ? ((j - 1) % north) + 1 : 1;
                    // The iterate before the step serves only the update column of the
                    // iteration table.
                    const bool table = iprint > 1;
                    if (table) quenlo_blas::dcopy(nblack, s.sol, oldsol);
                    int code = 0;
                    // Cleared before every step so that a maximum norm from an earlier step is not
                    // taken for the present one.
                    s.have_rmax = false;
                    switch (iaccel) {
                        case 0:
                            code = w0solv_detail::w0cg(s, j);
                            break;
                        case 1:
                            code = w0solv_detail::w0orth(s, j, icyc);
                            break;
                        case 2:
                            code = w0solv_detail::w0cgs(s, j);
                            break;
                        case 3:
                            code = w0solv_detail::w0cstb(s, j);
                            break;
                        default:
                            code = w0solv_detail::w0gmrs(s, j, icyc);
                            break;
                    }
                    if (code > 0) {
                        // The iterate the accelerator left is written back so that x stays
                        // consistent; the caller learns of the failure through ierr.
                        ierr = code;
                        converged = false;
                        store_solution(s);
                        itmax = s.itotal;
                        return;
                    }
                    if (restartable && ischek > 0) {
                        // Cycles through 1..ischek and overwrites the oldest value: with ischek =
                        // 3 the slots are 1, 2, 3, 1. The stall test runs from the fourth step of
                        // the pass.
                        ring = (ring % ischek) + 1;
                        oldres[ring - 1] = s.rnorm / s.rinit2;
                        if (filled < ischek) {
                            ++filled;
                        } else {
                            // Because lo starts at 1, a window whose ratios all exceed 1 is
                            // measured from the initial residual: 1.1 to 1.2 gives a spread of
                            // 0.2.
                            double lo = 1.0, hi = 0.0;
                            for (int i = 0; i < ischek; ++i) {
                                lo = std::min(lo, oldres[i]);
                                hi = std::max(hi, oldres[i]);
                            }
                            // Ratios between 0.50 and 0.51 give 0.02, a stall when rstall is
                            // larger than that. lo > 0 guards the division, and the strict
                            // comparison means rstall = 0 detects no stall.
                            stall = lo > 0.0 && std::abs((hi - lo) / lo) < rstall;
                        }
                    }
                    double dxmax = 0.0;
                    if (s.have_rmax) {
                        rmax = s.rmax;
                    } else {
                        rmax = 0.0;
                        for (int k = 0; k < nblack; ++k) rmax = std::max(rmax, std::abs(s.res[k]));
                    }
                    if (table)
                        for (int k = 0; k < nblack; ++k)
                            dxmax = std::max(dxmax, std::abs(s.sol[k] - oldsol[k]));
                    if (table)
                        both(iunit, rt::fmt(row_format, s.itotal, rmax, s.rnorm, dxmax,
                                            rinitmax > 0.0 ? rmax / rinitmax : 0.0));
                    // Tested before the comparisons below, which are false for a NaN and would let
                    // the loop go on.
                    if (!std::isfinite(s.rnorm)) {
                        converged = false;
                        status = 14;
                        break;
                    }
                    // With resdivtol = 1000 and an initial maximum of 0.02, the iteration stops
                    // once the maximum exceeds 20.
                    if (rinitmax > 0.0 && rmax > resdivtol * rinitmax) {
                        converged = false;
                        status = 16;
                        break;
                    }
                    if (rmax <= tol || (iaccel == 4 && s.rnorm <= rgm)) {
                        converged = true;
                        status = 2;
                    }
                    if (converged || stall) break;
                }
            }
        }
        // Needed before a restart as well as at the end, since the next refresh takes its starting
        // solution from x.
        store_solution(s);
        first_pass = false;
        if (!converged && stall && s.itotal < itmax) {
            ++restarts;
            // north also limits the restarts: with north = 4 the fifth stall ends the solve.
            if (restarts > north) {
                both(iunit, rt::fmt("(a,i2,a)", "W0SOLV: Maximum restarts (", north, ") reached."));
                break;
            }
            if (iprint > 0)
                both(iunit, rt::fmt("(a,i3,a,i5)", "W0SOLV: Restart, stall detected.  Restart #", restarts,
                                    " Iteration #", s.itotal));
            continue;
        }
        break;
    }

    // Convergence in the last permitted step has already set status 2 and is kept. The test needs
    // the caller's limit, so it must precede the line that overwrites itmax.
    if (status == 0 && s.itotal >= itmax) {
        converged = false;
        status = 6;
    }
    itmax = s.itotal;
    endsolve(x.first(static_cast<std::size_t>(neq)), iprint, s.itotal, restarts, rmax, rinitmax, tol, iunit,
             converged, status);
    ierr = converged ? 0 : -1;
}

}  // namespace

// Checks the parameters, then solves with the sizes and the red-black split held in quenlo12. The
// arrays passed must therefore belong to the matrix that was last analysed and factorised.
void w1solv(const rt::Array<int>& ia, const rt::Array<int>& ja, const rt::Array<double>& a,
            const rt::Array<double>& b, int iaccel, int north, int& itmax, int ischek, double rstall,
            double rtoler, double tol, double rgmres, bool checkinit, double resdivtol, std::span<double> x,
            int& ierr, int iprint, bool& converged, int& status, int iunit) {
    using namespace quenlo12;
    const double eps = d1mach(4);
    converged = false;
    status = 0;
    ierr = w0ichk();
    // Does not return, so one call reports every invalid parameter; the solve is refused after the
    // last check. A low iprint silences the line but not the error.
    auto report = [&](const std::string& line) {
        ierr = 8;
        if (iprint >= -1) both(iunit, line);
    };
    if (iaccel < 0 || iaccel > 4)
        report(rt::fmt("(a,i8)", "W1SOLV: iaccel value is invalid. iaccel = ", iaccel));
    if ((iaccel == 1 || iaccel == 4) && north < 1)
        report(rt::fmt("(a,a,i0)", "W1SOLV: north must be >=1 for Orthomin & GMRES.", " north = ", north));
    if (itmax < 1) report(rt::fmt("(a,i0)", "W1SOLV: itmax must be >=1. itmax = ", itmax));
    if (ischek < 0 || ischek > 50)
        report(rt::fmt("(a,i0)", "W1SOLV: ischek must be >= 0 and <= 50. ischek = ", ischek));
    // eps lets a value pass that rounding has put just above 1.
    if (rstall < 0.0 || rstall > 1.0 + eps)
        report(rt::fmt("(a,es12.5,a,a,es12.5)", "W1SOLV: rstall must be between ", eps, " and 1.0.",
                       "rstall = ", rstall));
    if (ierr != 0) return;

    // Orthomin and GMRES need one vector more than the cycle length, so north = 5 gives 6.
    const int nvec = (iaccel == 1 || iaccel == 4) ? north + 1 : (iaccel == 0 ? 1 : 3);
    w0solv(mneq, mnja, ia, ja, a, b, mnblak, mnred, iaccel, north, itmax, ischek, rstall, rtoler, tol, rgmres,
           checkinit, resdivtol, x, nvec, ierr, iprint, converged, status, iunit);

    wgblak = mnblak;
    wgfill = mnfill;
    wgasiz = mnafsz;
    // A solve that did not converge returns -1 and still counts as a completed stage; positive
    // codes do not.
    if (ierr <= 0) mstage = 4;
    if (ierr != 0) {
        std::string message;
        // w1errp sets its own error argument to 0 on success, so it gets a separate variable and
        // ierr keeps the code of the solve.
        int e = 0;
        w1errp(ierr, -2, message, e, iunit);
    }
}

}  // namespace tnw
