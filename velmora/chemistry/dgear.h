// Gear's variable-order, variable-step integrator of stiff and non-stiff autonomous ODE systems
// (Adams or BDF in Nordsieck form), its dense and band LU kernels and its status notices.
#pragma once

namespace tnw {

// Right-hand side f(y) and Jacobian pd(i, k) = df(i)/dy(k) (n by n, column-major) of the system;
// y, f and pd are 0-based views of n (n * n) values; context is passed through unchanged.
using GearFcn = void (*)(int n, const double* y, double* f, int context);
using GearJac = void (*)(int n, const double* y, double* pd, int context);

// The integration in progress between calls (one at a time).
struct GearState {
    double t = 0.0, h = 0.0, hmin = 0.0, hmax = 0.0, eps = 0.0;
    double uround = 2.22044605e-16;
    double sqrtu = 1.490116119636319e-8;
    double hused = 0.0;
    double el[13] = {};
    double tq[4] = {};
    double edn = 0.0, e = 0.0, eup = 0.0, bnd = 0.0;
    double rc = 0.0, crate = 0.0, rmax = 0.0, oldl0 = 1.0, hold = 0.0;
    int n = 0, mf = 0, mfold = 0, kflag = 0, jstart = 0;
    int nstep = 0, nfe = 0, nje = 0;
    int nq = 0, l = 0, idoub = 0, nstepj = 0, iweval = 0, ncut = 0;
    int meth = 0, miter = 0;
    bool jcur = false;   // the iteration matrix was formed during the current step
    double xlast = 0.0;  // x at the last return
};

// Lower and upper band widths of a band iteration matrix; the first is -1 for a full matrix.
struct GearBand {
    int ml = -1, mu = 0;
};

inline GearState gear;
inline GearBand dband;

// Integrates y' = fcn(y) from x to xend (see the status table of ier: 0 normal, 33, 66, 67
// warnings, 132..136 terminal). wk and iwk are the caller's work space: 17n (Adams) or 10n (BDF)
// values, plus n + n*n for |miter| 1 or 2, plus n for miter 3; n pivots.
void dgear(int n, GearFcn fcn, GearJac fcnj, double& x, double& h, double* y, double xend, double tol,
           int meth, int miter, int& index, int* iwk, double* wk, int& ier, int context);
// Size of wk that dgear needs for n equations, a method and an iteration choice.
int dgear_work_size(int n, int meth, int miter);

// One step of the integration on the state in gear (history ycol, n rows).
void dgrst(GearFcn fcn, GearJac fcnj, double* yh, double* ymax, double* error, double* save1, double* save2,
           double* pw, double* scale, int* ipiv, int context);
// Method coefficients el(1..q+1) and error constants tq(1..4) of order q (meth 1 Adams, 2 BDF).
void dgrcs(int meth, int q, double* el, double* tq);
// Forms and factorises the iteration matrix I - h l(1) J; ier 0, or non-zero when singular.
void dgrps(GearFcn fcn, GearJac fcnj, double* yh, double* ymax, double* save1, double* save2, double* pw,
           double* scale, int* ipiv, int& ier, int context);
// y at xout from the history of order q.
void dgrin(double xout, const double* yh, int nyh, int n, double* y);

// Dense LU (Crout, row-scaled pivoting) of the n by n column-major a; ier 0 or 129 when singular.
void ludatf(double* a, int n, int* ipiv, double* scale, int& ier);
// Solves the factored system for b in place.
void luelmf(const double* a, int n, const int* ipiv, double* b);
// Band LU (mode 0) or band solve with the factors (mode 1) of the n by n column-major a with lower
// and upper widths ml, mu; ier 0 or 129 on a zero pivot.
void leqt1b(double* a, int n, int ml, int mu, int mode, int* ipiv, double* b, int& ier);

// Prints the notice of status ier from routine name as the print level allows; with the name
// "UERSET" and ier in -32..32 sets the level and returns the previous one in ier.
void uertst(int& ier, const char* name);
// Mode 1 reads the input and output units into nin and nout; 2 and 3 set them.
void ugetio(int iopt, int& nin, int& nout);

}  // namespace tnw
