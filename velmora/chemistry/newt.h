// The globally convergent Newton method with backtracking line search for the node systems of the
// equilibrium chemistry, with its merit function and Crout LU decomposition.
#pragma once

namespace tnw {

// Residuals f(x) and Jacobian J(i, j) = dF_i/dx_j (n by n, column-major) of a system; 0-based views.
using NewtFunc = void (*)(int n, const double* x, double* f);
using NewtJac = void (*)(int n, const double* x, double* jac);

// Solves F(x) = 0 from x (in place) with funcv and fdjac of the chemical system. check is set at a
// local minimum of the merit function; its is the iteration count (maxits when the limit ran out).
// The Newton step's back substitution multiplies by the reciprocals of the pivots (lubksb divides);
// systems of 2 to 6 unknowns keep their own work storage local.
void newt(double* x, int n, bool& check, int maxits, double tolf, double tolx, int& its);
// The same on any system.
void newt_system(NewtFunc func, NewtJac jac, double* x, int n, bool& check, int maxits, double tolf,
                 double tolx, int& its);
// Half the sum of squared residuals at x; fills fvec.
double fmin(NewtFunc func, const double* x, double* fvec, int n);
// Line search from xold along p (shortened to stpmax) for a sufficient decrease of the merit function.
void lnsrch(NewtFunc func, int n, const double* xold, double fold, const double* g, double* p, double* x,
            double& f, double stpmax, bool& check, double tolx, double* fvec);
// Crout LU of the n by n column-major a in place, with implicit row scaling; indx the pivot rows
// (1-based), d the parity. A row of zeros stops the run.
void ludcmp(double* a, int n, int* indx, double& d);
// Solves A y = b with the factors and pivot rows of ludcmp, b in place.
void lubksb(const double* a, int n, const int* indx, double* b);
// The same three without the unrolled forms of the small sizes (the reference those forms match).
void ludcmp_general(double* a, int n, int* indx, double& d);
void lubksb_general(const double* a, int n, const int* indx, double* b);
void newt_system_general(NewtFunc func, NewtJac jac, double* x, int n, bool& check, int maxits, double tolf,
                         double tolx, int& its);

}  // namespace tnw
