// State of the solver package kept between calls for the whole run: the stage reached, the
// red-black split, the incomplete factors, the work arrays of the iteration and the per-thread
// layout of the factors that the threaded solve reads; and the two reporting routines of a solve.
#include "velmora/quenlo/quenlo12.h"

#include <cmath>

#include "rt/format.h"
#include "rt/units.h"
#include "tnwcommon/arrayhelpers/arrayhelpersmod.h"
#include "velmora/quenlo/huge_pages.h"

namespace tnw::quenlo12 {

// Sizes the work arrays of a solve before it iterates, then closes the solve with a last check of
// the solution and a printed summary. The arrays live in the shared state of quenlo12, so sizes
// from an earlier, larger solve stay in place. At the end, endsolve may overrule the caller's
// converged flag and status, and then hands the final status to writesolversummary, which takes
// its wording from solverstatusmessage.
void w0solvallocate(int iaccel, int neq, int nblack, int nvec, int ischek) {
    using arrayhelpersmod::grow_r8;
    using arrayhelpersmod::grow_r8_2d;
    grow_r8(neq, w0solv_rtoler, 0.0, "w0solv rtoler array");
    grow_r8(nblack, w0solv_sol, 0.0, "w0solv sol array");
    grow_r8(nblack, w0solv_oldsol, 0.0, "w0solv oldsol array");
    grow_r8(nblack, w0solv_adx, 0.0, "w0solv adx array");
    grow_r8(nblack, w0solv_res, 0.0, "w0solv res array");
    grow_r8(ischek + 1, w0solv_oldres, 0.0, "w0solv oldres array");
    grow_r8_2d(nblack, nvec, w0solv_vq, 0.0, "w0solv vq array");
    // Accelerator 4 (GMRES) keeps no image vectors; for nblack 100000 and nvec 30 that spares
    // 3000000 doubles, 24 MB.
    if (iaccel != 4) grow_r8_2d(nblack, nvec, w0solv_aq, 0.0, "w0solv aq array");
    grow_r8(nvec, w0solv_aqaq, 0.0, "w0solv aqaq array");
    if (iaccel == 4) {
        grow_r8(nblack, w0solv_xblack, 0.0, "w0solv xblack array");
        grow_r8(nblack, w0solv_xold, 0.0, "w0solv xold array");
        grow_r8(2 * nvec, w0solv_pq, 0.0, "w0solv pq array");
        grow_r8_2d(nvec, nvec, w0solv_ph, 0.0, "w0solv ph array");
        grow_r8_2d(nvec, nvec, w0solv_phfac, 0.0, "w0solv phfac array");
    }
    // The list is the same for every accelerator, so advise also receives xblack and xold when
    // iaccel is not 4 and nothing above has grown them.
    for (const auto* a : {&w0solv_sol, &w0solv_res, &w0solv_adx, &w0solv_xblack, &w0solv_xold})
        quenlo_pages::advise(*a);
    quenlo_pages::advise(w0solv_vq);
    quenlo_pages::advise(w0solv_aq);
}

void endsolve(std::span<const double> x, int iprint, int iters, int restarts, double res, double res0,
              double tol, int iunit, bool& converged, int& status) {
    // Must run before the summaries, so that both copies print status 15 instead of the converged
    // text. A solve that already failed keeps its own status.
    if (converged) {
        for (double v : x)
            if (!std::isfinite(v)) {
                converged = false;
                status = 15;
                break;
            }
    }
    if (iprint > 0) {
        writesolversummary(iprint, status, iters, restarts, res, res0, tol);
        writesolversummary(iprint, status, iters, restarts, res, res0, tol, iunit);
    }
}

// Codes 1 and 2 are the converged ends; any value without a case, 0 included, gets the default
// text.
std::string solverstatusmessage(int status) {
    switch (status) {
        case 1:
            return "Converged: Initial residual already below tolerance";
        case 2:
            return "Converged: Residual norm satisfies tolerance";
        case 6:
            return "Stopped: Maximum iteration limit reached";
        case 14:
            return "Diverged: Residual norm is non-finite (NaN/Inf)";
        case 15:
            return "Diverged: Solution contains non-finite values (NaN/Inf)";
        case 16:
            return "Diverged: Residual growth exceeds divergence tolerance";
        default:
            return "Error: Solver terminated with unknown status";
    }
}

void writesolversummary(int iprint, int status, int iters, int restarts, double res, double res0, double tol,
                        std::optional<int> unit) {
    if (iprint < 1) return;
    int u = rt::stdout_unit;
    if (unit) {
        // Only this copy is dropped: endsolve has already written the one for standard output.
        if (*unit < 1) return;
        u = *unit;
    }
    // A zero or NaN res0 fails the comparison and gives 0 instead of a division; res 1e-8 with
    // res0 1e-2 gives 1e-6.
    double relres = res0 > 0.0 ? res / res0 : 0.0;
    rt::write_line(u, "");
    rt::write_line(u, "     " + solverstatusmessage(status));
    if (iprint == 1) {
        std::string line =
            rt::fmt("(5x,a,i0,a,i0,a,es12.5)", "itr=", iters, ", restarts=", restarts, ", res=", res);
        // Without iterations the ratio is left out, as in the block form below.
        if (iters != 0) line += rt::fmt("(a,es12.5)", ", relres=", relres);
        line += rt::fmt("(a,es12.5)", ", tol=", tol);
        rt::write_line(u, line);
        return;
    }
    rt::write_line(u, rt::fmt("(7x,a,es12.5)", "Tolerance:     ", tol));
    rt::write_line(u, rt::fmt("(7x,a,es12.5)", "Final residual:", res));
    if (iters > 0) rt::write_line(u, rt::fmt("(7x,a,es12.5)", "Rel residual:  ", relres));
    rt::write_line(u, rt::fmt("(7x,a,i0)", "Iterations:     ", iters));
    rt::write_line(u, rt::fmt("(7x,a,i0)", "Restarts:       ", restarts));
}

}  // namespace tnw::quenlo12
