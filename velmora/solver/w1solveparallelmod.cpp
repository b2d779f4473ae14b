// The one entry through which every linear system of the run is solved, serial or threaded on the
// level-ordered layout of the parallel ordering with its per-thread workspace.
#include "velmora/solver/w1solveparallelmod.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rt/check.h"
#include "rt/clock.h"
#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/solver.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"

namespace tnw::w1solveparallelmod {

bool zero_right_hand_side(const double* b, int n, std::span<double> solution, int& iterations,
                          bool& converged, int& status) {
    for (int i = 1; i <= n; ++i)
        if (b[i] != 0.0) return false;
    std::fill(solution.begin(), solution.begin() + n, 0.0);
    iterations = 0;
    converged = true;
    status = 1;
    return true;
}

void w1solv_parallel(int& iterations, double update_tolerance, double residual_tolerance,
                     double relative_tolerance, double norm2_tolerance, bool check_initial,
                     std::span<double> solution, int print_level, bool& converged, int& status) {
    using namespace vr_data;
    converged = false;
    status = 0;
    const double t0 = rt::wall_time();
    TNW_CHECK(solution.size() >= static_cast<std::size_t>(nunk), "solution array shorter than the unknowns");

    // Against a purely relative tolerance a zero right-hand side could never be met; its solution
    // is known.
    if (zero_right_hand_side(gb.data() - 1, nunk, solution, iterations, converged, status)) {
        quenlo12::endsolve(solution.first(static_cast<std::size_t>(nunk)), print_level, 0, 0, 0.0, 0.0,
                           residual_tolerance, ilst, converged, status);
        wctime_solver += rt::wall_time() - t0;
        return;
    }

    // Under symmetric scaling the factorised system is D A D y = D b: the solve starts from y = x / D
    // and its result is scaled back to x = D y.
    const bool scaled = symm == 1 && symm_scale.allocated() && symm_scale.size() >= nunk;

    // The tolerances are those of the row-scaled system (right-hand side D^2 b, residual D^2 (b - A x)).
    // The symmetric solve measures D (b - A x) instead: its tolerance is tightened by the smallest
    // 1 / D so that every row meets the row-scaled one. Measured on D b itself, a held row (a huge
    // diagonal, D b = h / D) would set a tolerance that stops the solve far from the solution.
    double bmax = 0.0, tighten = 1.0;
    for (int i = 1; i <= nunk; ++i) bmax = std::max(bmax, std::abs(scaled ? gb(i) * symm_scale(i) : gb(i)));
    if (scaled) {
        double dmax = 0.0;
        for (int i = 1; i <= nunk; ++i) dmax = std::max(dmax, symm_scale(i));
        if (dmax > 0.0) tighten = 1.0 / dmax;
    }
    double tol = residual_tolerance;
    if (relative_tolerance > 0.0) tol = std::max(residual_tolerance, relative_tolerance * bmax);
    tol *= tighten;
    if (scaled)
        for (int i = 1; i <= nunk; ++i) solution[i - 1] /= symm_scale(i);

    if (solvertype != 1 && quenlo12::tid_layout_built) {
        tid_w1solv(r, gb, iterations, ischek, rstall, tol, check_initial, resdivtol, solution, north,
                   print_level, converged, status, ilst);
    } else {
        // One thread, or no per-thread layout (a drop-tolerance preconditioner builds none): the
        // serial package.
        w1solv(ia, ja, r, gb, iaccel, north, iterations, ischek, rstall, update_tolerance, tol,
               norm2_tolerance, check_initial, resdivtol, solution, ierror, print_level, converged, status,
               ilst);
        if (ierror > 0 && ierror != 16) {
            // A parameter error or a malformed row cannot be cured by a smaller step: the run ends
            // with the package's text (and exit status 1).
            std::string message;
            int e = 0;
            w1errp(ierror, 0, message, e, ilst);
            fatalerror(rt::rtrim(message));
        }
    }
    // A breakdown of GMRES (16) ends the solve unconverged: the step is cut like any other failure.
    if (scaled)
        for (int i = 1; i <= nunk; ++i) solution[i - 1] *= symm_scale(i);

    solver_iteration += iterations;
    wctime_solver += rt::wall_time() - t0;
    if (!converged) reduce_delta = -1;
}

}  // namespace tnw::w1solveparallelmod
