// Internal interface between the iteration driver and the accelerator steps of the solver
// package: the state of one solve call and one step function per accelerator.
#pragma once

#include <span>

#include "rt/array.h"

namespace tnw::w0solv_detail {

// Everything one accelerator step reads and updates. The scalars after "kept between steps"
// belong to the driver and survive from one step of a pass to the next.
struct Solve {
    int neq = 0, nja = 0, nblack = 0, nred = 0;
    const rt::Array<int>* ia = nullptr;
    const rt::Array<int>* ja = nullptr;
    const rt::Array<double>* a = nullptr;
    const rt::Array<double>* b = nullptr;
    double* x = nullptr;  // full solution array (neq); also the scratch of the reduced product
    int iaccel = 0, north = 0, ischek = 0, itmax = 0, itotal = 0, iprint = 0, iunit = 0;
    double rstall = 0.0, rgmres = 0.0, rinit2 = 0.0;
    double rnorm = 0.0;  // residual 2-norm (GMRES: the estimate of the step)
    // Residual max-norm, when the step took it in its last pass (have_rmax); otherwise the
    // driver scans res.
    double rmax = 0.0;
    bool have_rmax = false;
    // kept between steps
    double rho_old = 0.0, alpha = 0.0, omega = 0.0, beta0 = 0.0;
    // CGSTAB: (shadow residual, res) taken in the last pass of the step before.
    double rho_next = 0.0;
    // black vectors of the work arrays
    double* sol = nullptr;
    double* res = nullptr;
    double* adx = nullptr;
};

// One iteration each; j is the iteration number since the start of the pass (1 initialises),
// icyc the position in the ORTHOMIN or GMRES cycle. Return the error code (0 or 16).
int w0cg(Solve& s, int j);
int w0orth(Solve& s, int j, int icyc);
int w0cgs(Solve& s, int j);
int w0cstb(Solve& s, int j);
int w0gmrs(Solve& s, int j, int icyc);

// Recomputes the red unknowns of x from its black values, then the residual b - A x at the
// black equations into res (and, with take_sol, sol from x) and its 2-norm into rnorm.
// Returns 7 and the row when a row is empty or does not start with its diagonal.
int refresh(Solve& s, bool take_sol, int& badrow);

}  // namespace tnw::w0solv_detail
