// Gear's variable-order, variable-step integrator: driver, one step, coefficients, iteration
// matrix, interpolation, the dense and band LU kernels and the status notices.
#include "velmora/chemistry/dgear.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rt/format.h"
#include "rt/units.h"
#include "velmora/chemistry/crout.h"

namespace tnw {

namespace {

// Gear's error-test constants by order (1..12), method (Adams, BDF) and kind (lower, same, higher).
constexpr double pertst[3][2][12] = {
    {{1., 1., 2., 1., .3158, .07407, .01391, .002182, .0002945, .00003492, .000003692, .0000003524},
     {1., 1., .5, .1667, .04167, 1., 1., 1., 1., 1., 1., 1.}},
    {{2., 12., 24., 37.89, 53.33, 70.08, 87.97, 106.9, 126.7, 147.4, 168.8, 191.0},
     {2.0, 4.5, 7.333, 10.42, 13.7, 1., 1., 1., 1., 1., 1., 1.}},
    {{12.0, 24.0, 37.89, 53.33, 70.08, 87.97, 106.9, 126.7, 147.4, 168.8, 191.0, 1.},
     {3.0, 6.0, 9.167, 12.5, 1., 1., 1., 1., 1., 1., 1., 1.}},
};

// The maximum order fixes the size of the history: dgear and dgrst both take max_order + 1 columns
// of n values, so 13 for Adams and 6 for BDF. dgear_work_size relies on the same numbers and must
// change with them.
int max_order(int meth) {
    return meth == 1 ? 12 : 5;
}

// Print level and pending page name of the notices; input and output units.
int print_level = 4;
std::string page_name;
int io_in = 5, io_out = rt::stdout_unit;

// Squared weighted norm sum (v(i) / ymax(i))^2.
double wnorm(int n, const double* v, const double* ymax) {
    double d = 0.0;
    for (int i = 0; i < n; ++i) {
        // The ymax entries must be non-zero. dgear ensures this by starting a zero component at 1
        // and only ever raising the values afterwards.
        const double r = v[i] / ymax[i];
        d += r * r;
    }
    return d;
}

// Error bounds of the current order from its constants.
void set_bounds(GearState& g) {
    // The bounds are squared and carry the factor n, so they compare directly with wnorm, which
    // takes neither a root nor a mean. For example, n = 4, eps = 1e-3 and tq[1] = 2 give e =
    // 0.002^2 * 4 = 1.6e-5.
    const double nn = g.n;
    g.edn = (g.tq[0] * g.eps) * (g.tq[0] * g.eps) * nn;
    g.e = (g.tq[1] * g.eps) * (g.tq[1] * g.eps) * nn;
    g.eup = (g.tq[2] * g.eps) * (g.tq[2] * g.eps) * nn;
    g.bnd = (g.tq[3] * g.eps) * (g.tq[3] * g.eps) * nn;
}

void set_coefficients(GearState& g) {
    dgrcs(g.meth, g.nq, g.el, g.tq);
    // rc is the ratio of the current h * el[0] to the one built into the iteration matrix. Going
    // from BDF order 1 (el[0] = 1) to order 2 (el[0] = 2/3) at the same h takes rc from 1 to
    // 0.667, which is enough for dgrst to ask for a new matrix.
    g.rc = g.rc * g.el[0] / g.oldl0;
    g.oldl0 = g.el[0];
    set_bounds(g);
}

// Nordsieck prediction (add) or its inverse (subtract) on the history columns 0..q.
void pascal(GearState& g, double* yh, double sign) {
    const int n = g.n;
    for (int j1 = 1; j1 <= g.nq; ++j1) {
        for (int j2 = j1; j2 <= g.nq; ++j2) {
            // The columns are updated in place, so the loop order matters. For nq = 2 the sequence
            // is c2 += c3, c1 += c2, c2 += c3, which gives c1 + c2 + c3 and c2 + 2 c3. The same
            // sequence with sign -1 takes these back to the old values, up to rounding, so a
            // failed step needs no saved copy of the history.
            const int j = g.nq + j1 - j2;  // 1-based column j gets column j + 1
            double* a = yh + (j - 1) * n;
            const double* b = yh + j * n;
            for (int i = 0; i < n; ++i) a[i] += sign * b[i];
        }
    }
}

// Rescales the history by rh after bounding it; h and rc follow.
void rescale(GearState& g, double* yh, double rh) {
    rh = std::max(rh, g.hmin / std::fabs(g.h));
    // The upper limits are applied after the hmin limit and therefore win if they conflict.
    rh = std::min({rh, g.hmax / std::fabs(g.h), g.rmax});
    double r1 = 1.0;
    for (int j = 2; j <= g.l; ++j) {
        // Column j holds a term proportional to h^(j-1), so it is scaled by rh^(j-1): rh = 0.5
        // leaves the first column alone, halves the second and quarters the third.
        r1 *= rh;
        double* c = yh + (j - 1) * g.n;
        for (int i = 0; i < g.n; ++i) c[i] *= r1;
    }
    g.h *= rh;
    g.rc *= rh;
    // Holds off the next order and step selection until the history has settled at the new step
    // size.
    g.idoub = g.l + 1;
}

std::string i_field(int v, int w) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < w) s.insert(0, w - s.size(), ' ');
    // A number too wide for its field becomes a row of asterisks, as in Fortran integer output.
    if (static_cast<int>(s.size()) > w) s = std::string(w, '*');
    return s;
}

}  // namespace

int dgear_work_size(int n, int meth, int miter) {
    // This must match the layout dgear cuts from wk: four vectors plus the history, 4 + 13 = 17
    // columns for Adams and 4 + 6 = 10 for BDF. Methods 1 and 2 add the row scales and a full n by
    // n matrix, even for a band, while method 3 adds just one diagonal.
    int size = (meth == 1 ? 17 : 10) * n;
    const int am = miter < 0 ? -miter : miter;
    if (am == 1 || am == 2) size += n + n * n;
    if (miter == 3) size += n;
    return size;
}

void dgrcs(int meth, int q, double* el, double* tq) {
    double p[14] = {};  // polynomial coefficients, p[j] of x^j
    if (meth == 2) {
        p[0] = 1.0;
        for (int i = 1; i <= q; ++i) {
            // Multiplies the polynomial by (1 + x / i). Running j downwards keeps p[j - 1] at its
            // old value until it has been used. For q = 2 the result is 1 + 1.5 x + 0.5 x^2, and
            // dividing by 1.5 below gives el = 2/3, 1, 1/3.
            for (int j = i; j >= 1; --j) p[j] += p[j - 1] / i;
        }
    } else {
        double b[14] = {};  // product of (t + i), i = 1..q-1
        b[0] = 1.0;
        for (int i = 1; i <= q - 1; ++i) {
            for (int j = i; j >= 1; --j) b[j] = b[j] * i + b[j - 1];
            b[0] *= i;
        }
        double at_m1 = 0.0;  // the antiderivative at -1
        for (int j = 0; j <= q - 1; ++j) {
            p[j + 1] = b[j] / (j + 1);
            // Sums the antiderivative at -1 with alternating signs, so that p[0] makes the
            // polynomial vanish there. For q = 2, p[1] = 1 and p[2] = 0.5 give at_m1 = -0.5 and el
            // = 0.5, 1, 0.5.
            at_m1 += p[j + 1] * ((j + 1) % 2 == 0 ? 1.0 : -1.0);
        }
        p[0] = -at_m1;
    }
    const double lin = p[1];
    // Dividing by the linear coefficient makes el[1] exactly 1. dgrst depends on this, because its
    // accumulated correction is measured in units of h * y'.
    for (int j = 0; j <= q; ++j) el[j] = p[j] / lin;
    for (int j = q + 1; j < 13; ++j) el[j] = 0.0;
    const int m = meth == 1 ? 0 : 1;
    tq[0] = pertst[0][m][q - 1];
    tq[1] = pertst[1][m][q - 1];
    tq[2] = pertst[2][m][q - 1];
    // The corrector has to converge more tightly than the error test allows, and by a larger
    // margin at higher order: BDF order 1 gets 0.5 * 2 / 3 = 0.333 against 2.
    tq[3] = 0.5 * tq[1] / (q + 2);
}

void dgrin(double xout, const double* yh, int nyh, int n, double* y) {
    const GearState& g = gear;
    // s counts steps from the current time, so a point half a step back has s = -0.5. The history
    // must be scaled for the present g.h, otherwise the powers of s do not fit the columns.
    const double s = (xout - g.t) / g.h;
    for (int i = 0; i < n; ++i) y[i] = yh[i];
    double sj = 1.0;
    for (int j = 1; j <= g.nq; ++j) {
        sj *= s;
        const double* c = yh + j * nyh;
        for (int i = 0; i < n; ++i) y[i] += c[i] * sj;
    }
}

void ludatf(double* a, int n, int* ipiv, double* scale, int& ier) {
    ier = 0;
    auto A = [&](int i, int j) -> double& { return a[(j - 1) * n + (i - 1)]; };
    for (int i = 1; i <= n; ++i) {
        double big = 0.0;
        for (int j = 1; j <= n; ++j) big = std::max(big, std::fabs(A(i, j)));
        if (big == 0.0) {
            ier = 129;
            uertst(ier, "LUDATF");
            return;
        }
        scale[i - 1] = 1.0 / big;
    }
    const double rn = n;
    for (int j = 1; j <= n; ++j) {
        double big = 0.0;
        const int imax = crout_column(a, n, j, scale, false, big);
        // The scaled pivot counts as zero when adding it to n changes nothing in double precision,
        // so a nearly singular matrix is rejected as well as an exactly singular one.
        if (rn + big == rn) {
            ier = 129;
            uertst(ier, "LUDATF");
            return;
        }
        ipiv[j - 1] = imax;
        if (imax != j) {
            // Whole rows are exchanged, including the multipliers already stored to the left.
            // luelmf can therefore apply each interchange as it reaches that row.
            for (int k = 1; k <= n; ++k) std::swap(A(imax, k), A(j, k));
            // Only this row's scale has to be carried over, since row j is finished and its scale
            // is not read again.
            scale[imax - 1] = scale[j - 1];
        }
        const double rp = 1.0 / A(j, j);
        for (int i = j + 1; i <= n; ++i) A(i, j) *= rp;
    }
}

void luelmf(const double* a, int n, const int* ipiv, double* b) {
    auto A = [&](int i, int j) { return a[(j - 1) * n + (i - 1)]; };
    for (int i = 1; i <= n; ++i) {
        const int r = ipiv[i - 1];
        // Interchanges and forward substitution run together. The unit diagonal of L is not
        // stored, so this pass has no division. The solution replaces b.
        double s = b[r - 1];
        b[r - 1] = b[i - 1];
        for (int k = 1; k < i; ++k) s -= A(i, k) * b[k - 1];
        b[i - 1] = s;
    }
    for (int i = n; i >= 1; --i) {
        double s = b[i - 1];
        for (int k = i + 1; k <= n; ++k) s -= A(i, k) * b[k - 1];
        b[i - 1] = s / A(i, i);
    }
}

void leqt1b(double* a, int n, int ml, int mu, int mode, int* ipiv, double* b, int& ier) {
    // Band entries live at their full-matrix places; row interchanges widen the upper band to
    // ml + mu, which the loops allow for.
    ier = 0;
    auto A = [&](int i, int j) -> double& { return a[(j - 1) * n + (i - 1)]; };
    // An interchange can pull in a row that reaches further right. With ml = mu = 1, moving row 2
    // into row 1 brings an entry in column 3, two places above the diagonal.
    const int wu = ml + mu;
    // Mode 0 only factorises and never touches b, which is why dgrps can pass a null pointer. Any
    // other mode solves with factors left by an earlier mode 0 call.
    if (mode == 0) {
        for (int j = 1; j <= n; ++j) {
            const int last = std::min(n, j + ml);
            int p = j;
            for (int i = j + 1; i <= last; ++i)
                if (std::fabs(A(i, j)) > std::fabs(A(p, j))) p = i;
            ipiv[j - 1] = p;
            if (A(p, j) == 0.0) {
                ier = 129;
                uertst(ier, "LEQT1B");
                return;
            }
            const int cl = std::min(n, j + wu);
            if (p != j)
                for (int k = j; k <= cl; ++k) std::swap(A(p, k), A(j, k));
            for (int i = j + 1; i <= last; ++i) {
                const double f = A(i, j) / A(j, j);
                A(i, j) = f;
                for (int k = j + 1; k <= cl; ++k) A(i, k) -= f * A(j, k);
            }
        }
        return;
    }
    for (int j = 1; j <= n; ++j) {
        const int p = ipiv[j - 1];
        // The factorisation exchanged only columns j onwards and left earlier multipliers in
        // place, so each interchange must come just before the elimination with its own column.
        // Doing all interchanges first would give a wrong solution.
        if (p != j) std::swap(b[p - 1], b[j - 1]);
        for (int i = j + 1; i <= std::min(n, j + ml); ++i) b[i - 1] -= A(i, j) * b[j - 1];
    }
    for (int i = n; i >= 1; --i) {
        double s = b[i - 1];
        for (int k = i + 1; k <= std::min(n, i + wu); ++k) s -= A(i, k) * b[k - 1];
        b[i - 1] = s / A(i, i);
    }
}

void dgrps(GearFcn fcn, GearJac fcnj, double* yh, double* ymax, double* save1, double* save2, double* pw,
           double* scale, int* ipiv, int& ier, int context) {
    GearState& g = gear;
    const int n = g.n;
    const int am = std::abs(g.miter);
    ier = 0;
    // The matrix built here is I - h * el[0] * J. The Jacobian entries are multiplied by this
    // negative factor and the identity is added at the end.
    const double con = -g.h * g.el[0];
    const bool band = g.miter < 0;
    const int ml = band ? dband.ml : n;
    const int mu = band ? dband.mu : n;
    auto inband = [&](int i, int j) { return !band || (i - j <= ml && j - i <= mu); };
    if (am == 1) {
        fcnj(n, yh, pw, context);
        ++g.nje;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) pw[j * n + i] = inband(i, j) ? pw[j * n + i] * con : 0.0;
    } else {
        // Difference quotients about the predicted values (in yh, f there in save2).
        double r0 = 0.0;
        for (int i = 0; i < n; ++i) r0 += save2[i] * save2[i];
        // Sets a floor on the increment from the size of h * f and the rounding unit, so that the
        // difference in f is not lost in rounding when ymax is small.
        r0 = std::fabs(g.h) * std::sqrt(r0) * 1000.0 * g.uround;
        for (int j = 0; j < n; ++j) {
            const double yj = yh[j];
            const double dj = std::max(g.sqrtu * ymax[j], r0);
            yh[j] = yj + dj;
            fcn(n, yh, save1, context);
            ++g.nfe;
            // Puts back the saved value rather than subtracting dj, which could leave a rounding
            // error in the predicted history. Each column costs one call of fcn.
            yh[j] = yj;
            for (int i = 0; i < n; ++i) pw[j * n + i] = inband(i, j) ? (save1[i] - save2[i]) * con / dj : 0.0;
        }
    }
    for (int i = 0; i < n; ++i) pw[i * n + i] += 1.0;
    if (band)
        leqt1b(pw, n, ml, mu, 0, ipiv, nullptr, ier);
    else
        ludatf(pw, n, ipiv, scale, ier);
}

void dgrst(GearFcn fcn, GearJac fcnj, double* yh, double* ymax, double* error, double* save1, double* save2,
           double* pw, double* scale, int* ipiv, int context) {
    // yh: history (n rows); save1: iterate y and then the change; save2: f values.
    GearState& g = gear;
    const int n = g.n;
    const int lmax = max_order(g.meth) + 1;
    const int am = std::abs(g.miter);
    // This is the last history column, which holds real history only at the maximum order. The
    // tests of g.l against lmax below keep the two uses apart.
    double* ylast = yh + (lmax - 1) * n;  // the kept correction for the order-increase estimate
    g.kflag = 0;
    const double told = g.t;
    int nfail = 0;
    double rh = 1.0;

    auto finish = [&]() { g.hold = g.h; };

    if (g.jstart == 0) {
        fcn(n, yh, save2, context);
        ++g.nfe;
        for (int i = 0; i < n; ++i) yh[n + i] = g.h * save2[i];
        g.nq = 1;
        g.l = 2;
        g.idoub = 3;
        // The first change of step may be very large because the starting step may be far too
        // small. Later the limit is 10 after a successful change and 2 after a failure.
        g.rmax = 1.0e4;
        g.rc = 0.0;
        g.oldl0 = 1.0;
        g.crate = 1.0;
        g.hold = g.h;
        g.mfold = g.mf;
        g.nstep = 0;
        g.nstepj = 0;
        g.iweval = am;
        set_coefficients(g);
    } else if (g.jstart == -1) {
        if (g.mf != g.mfold) {
            g.iweval = am;
            g.mfold = g.mf;
            if (g.nq > max_order(g.meth)) {
                g.nq = max_order(g.meth);
                g.l = g.nq + 1;
            }
            set_coefficients(g);
        } else {
            set_bounds(g);
        }
        if (g.h != g.hold) {
            // The history is still scaled for the previous step size. The old h is restored first
            // so that rescale can change h and the columns together, within its limits.
            rh = g.h / g.hold;
            g.h = g.hold;
            rescale(g, yh, rh);
        }
    }

    // One attempt of the step; loops on retries.
    for (;;) {
        // A new matrix is requested once h * el[0] has drifted by more than 30 percent from the
        // value in the old one, or after 20 steps at the latest. With miter 0, am is 0 and no
        // matrix is ever formed.
        if (std::fabs(g.rc - 1.0) > 0.3) g.iweval = am;
        if (g.nstep >= g.nstepj + 20) g.iweval = am;
        g.t += g.h;
        pascal(g, yh, 1.0);
        g.jcur = false;

        bool converged = false;
        bool corrector_failed = false;
        for (;;) {  // corrector from the prediction
            for (int i = 0; i < n; ++i) error[i] = 0.0;
            // The first history column keeps the prediction; save1 holds the iterate.
            double* yit = save1;
            for (int i = 0; i < n; ++i) yit[i] = yh[i];
            fcn(n, yit, save2, context);
            ++g.nfe;
            if (g.iweval > 0 && am != 0) {
                int ier = 0;
                if (am == 3) {
                    // Estimates a diagonal inverse from a single extra call of fcn. Moving y by
                    // 0.1 * el[0] * r0 makes di about 0.1 * r0 * (1 - h * el[0] * J(i,i)), so diag
                    // approximates the inverse of that bracket. If h * el[0] * J(i,i) is -4, diag
                    // is 0.2. Components with a negligible r0 keep 1.
                    const double r = 0.1 * g.el[0];
                    for (int i = 0; i < n; ++i) yit[i] = yh[i] + r * (g.h * save2[i] - yh[n + i]);
                    fcn(n, yit, pw, context);
                    ++g.nfe;
                    for (int i = 0; i < n; ++i) {
                        const double r0 = g.h * save2[i] - yh[n + i];
                        const double di = 0.1 * r0 - g.h * (pw[i] - save2[i]);
                        double diag = 1.0;
                        if (std::fabs(r0) >= g.uround * ymax[i]) {
                            if (di == 0.0) {
                                ier = 1;
                                break;
                            }
                            diag = 0.1 * r0 / di;
                        }
                        pw[i] = diag;
                    }
                    for (int i = 0; i < n; ++i) yit[i] = yh[i];
                } else {
                    dgrps(fcn, fcnj, yh, ymax, yit, save2, pw, scale, ipiv, ier, context);
                    // save1 was scratch of the difference quotients; f at the prediction stays
                    // in save2.
                    for (int i = 0; i < n; ++i) yit[i] = yh[i];
                }
                g.iweval = 0;
                // The matrix now matches the current h * el[0], so the drift ratio restarts at 1
                // and the convergence rate at a cautious 0.7.
                g.rc = 1.0;
                g.nstepj = g.nstep;
                g.crate = 0.7;
                g.jcur = true;
                if (ier != 0) {
                    corrector_failed = true;
                    break;
                }
            }
            double d1 = 0.0;
            int m = 0;
            for (;;) {
                // Change: r = h f - (y2 + error), then solved or scaled (in save2).
                double dsum = 0.0;
                for (int i = 0; i < n; ++i) save2[i] = g.h * save2[i] - (yh[n + i] + error[i]);
                if (am == 1 || am == 2) {
                    if (g.miter < 0) {
                        int ier = 0;
                        leqt1b(pw, n, dband.ml, dband.mu, 1, ipiv, save2, ier);
                    } else {
                        luelmf(pw, n, ipiv, save2);
                    }
                } else if (am == 3) {
                    for (int i = 0; i < n; ++i) save2[i] *= pw[i];
                }
                dsum = wnorm(n, save2, ymax);
                for (int i = 0; i < n; ++i) {
                    error[i] += save2[i];
                    yit[i] = yh[i] + g.el[0] * error[i];
                }
                if (m != 0) g.crate = std::max(0.9 * g.crate, dsum / d1);
                // crate estimates how much the squared change shrinks per iteration and carries
                // over between steps. Below 0.5 it relaxes the test: with crate = 0.3 a change of
                // up to bnd / 0.6 is accepted, as the next one should be smaller still.
                if (dsum * std::min(1.0, 2.0 * g.crate) <= g.bnd) {
                    converged = true;
                    break;
                }
                d1 = dsum;
                ++m;
                if (m == 3) break;
                fcn(n, yit, save2, context);
                ++g.nfe;
            }
            if (converged) break;
            if (am == 0 || g.jcur) {
                corrector_failed = true;
                break;
            }
            // Only a matrix formed before this attempt earns another try at the same step size. If
            // the matrix is already current, the step itself has to shrink.
            g.iweval = am;  // an older matrix: form a new one and correct again
        }

        if (corrector_failed) {
            // The time is restored from its saved value and the prediction is undone before h
            // changes, because rescale expects the unpredicted history.
            g.t = told;
            pascal(g, yh, -1.0);
            g.rmax = 2.0;
            if (std::fabs(g.h) <= g.hmin * 1.00001) {
                g.kflag = -3;
                finish();
                return;
            }
            g.iweval = am;
            rescale(g, yh, 0.25);
            continue;
        }

        // Error test.
        const double d = wnorm(n, error, ymax);
        // Each pr is the inverse of the step factor its order would allow, so the smallest wins.
        // The huge start value rules out an order that is not evaluated.
        double pr1 = 1.0e20, pr2 = 1.0e20, pr3 = 1.0e20;
        if (d > g.e) {
            ++nfail;
            g.kflag = -nfail;
            g.t = told;
            pascal(g, yh, -1.0);
            g.rmax = 2.0;
            if (std::fabs(g.h) <= g.hmin * 1.00001) {
                g.kflag = -1;
                finish();
                return;
            }
            if (nfail <= 2) {
                // Order selection without the higher order.
                pr2 = 1.2 * std::pow(d / g.e, 0.5 / (g.nq + 1)) + 1.2e-6;
            } else if (nfail < 7) {
                // From the third to the sixth failure the higher history columns are no longer
                // relied on: h drops tenfold, though not below hmin, the first derivative is
                // recomputed from y and the order returns to 1. A seventh failure gives up.
                rh = std::max(0.1, g.hmin / std::fabs(g.h));
                g.h *= rh;
                for (int i = 0; i < n; ++i) save1[i] = yh[i];
                fcn(n, save1, save2, context);
                ++g.nfe;
                for (int i = 0; i < n; ++i) yh[n + i] = g.h * save2[i];
                g.iweval = am;
                g.idoub = 10;
                if (g.nq != 1) {
                    g.nq = 1;
                    g.l = 2;
                    set_coefficients(g);
                }
                continue;
            } else {
                g.kflag = -2;
                finish();
                return;
            }
        } else {
            // Success.
            g.kflag = 0;
            ++g.nstep;
            // Recorded before any rescaling below, so dgear can report the step actually taken and
            // not the one planned next.
            g.hused = g.h;
            for (int j = 0; j < g.l; ++j) {
                double* c = yh + j * n;
                for (int i = 0; i < n; ++i) c[i] += g.el[j] * error[i];
            }
            if (g.idoub != 1) {
                --g.idoub;
                // Keeps this correction one step before the next selection. Its difference from
                // the following correction then estimates the error at the next higher order.
                // After a rescale at order 1, idoub = 3, so the second step saves and the third
                // selects.
                if (g.idoub == 1 && g.l != lmax)
                    for (int i = 0; i < n; ++i) ylast[i] = error[i];
                finish();
                return;
            }
            pr2 = 1.2 * std::pow(d / g.e, 0.5 / (g.nq + 1)) + 1.2e-6;
            if (g.l != lmax) {
                for (int i = 0; i < n; ++i) save2[i] = error[i] - ylast[i];
                const double dup = wnorm(n, save2, ymax);
                pr3 = 1.4 * std::pow(dup / g.eup, 0.5 / (g.nq + 2)) + 1.4e-6;
            }
        }
        // Order and step selection (after a success or one of the first two error-test failures).
        if (g.nq > 1) {
            const double dlow = wnorm(n, yh + g.nq * n, ymax);
            pr1 = 1.3 * std::pow(dlow / g.edn, 0.5 / g.nq) + 1.3e-6;
        }
        int newq = g.nq;
        if (pr2 <= pr3 || pr3 >= pr1) {
            if (pr2 > pr1) {
                newq = g.nq - 1;
                rh = 1.0 / pr1;
                // Lowering the order after a rejected step must not also enlarge the step.
                if (g.kflag != 0 && rh > 1.0) rh = 1.0;
            } else {
                rh = 1.0 / pr2;
            }
            // A gain below 10 percent is not worth rescaling and perhaps forming a new matrix, so
            // the question is put off for ten steps.
            if (g.kflag == 0 && rh < 1.1) {
                g.idoub = 10;
                finish();
                return;
            }
        } else {
            newq = g.l;
            rh = 1.0 / pr3;
            if (rh < 1.1) {
                g.idoub = 10;
                finish();
                return;
            }
            double* c = yh + newq * n;
            // Raising the order needs one more history column, estimated from the correction. This
            // uses the old el and l, so it has to come before set_coefficients.
            for (int i = 0; i < n; ++i) c[i] = error[i] * g.el[g.l - 1] / g.l;
        }
        if (newq != g.nq) {
            g.nq = newq;
            g.l = g.nq + 1;
            set_coefficients(g);
        }
        rescale(g, yh, rh);
        if (g.kflag == 0) {
            g.rmax = 10.0;
            finish();
            return;
        }
        // A rejected step retries at once.
    }
}

void dgear(int n, GearFcn fcn, GearJac fcnj, double& x, double& h, double* y, double xend, double tol,
           int meth, int miter, int& index, int* iwk, double* wk, int& ier, int context) {
    GearState& g = gear;
    ier = 0;
    bool note33 = false;
    auto report = [&]() {
        if (note33) {
            int w = 33;
            uertst(w, "DGEAR ");
            ier = std::max(ier, 33);
        }
        if (ier != 0 && ier != 33) uertst(ier, "DGEAR ");
    };
    if (miter < -2 || miter > 3 || meth < 1 || meth > 2 || tol <= 0.0 || n <= 0 || index < -1 || index > 3 ||
        (index == 1 && h * (xend - x) <= 0.0)) {
        // The first call needs a non-zero h that points from x towards xend. Bad arguments return
        // before the stored state or any output but ier is changed.
        ier = 135;
        report();
        return;
    }
    const int lmax = max_order(meth) + 1;
    // wk and the global gear carry the history from call to call, so a caller must leave both
    // untouched until its integration ends. Two integrations cannot be interleaved.
    double* ymax = wk;
    double* error = wk + n;
    double* save1 = wk + 2 * n;
    double* save2 = wk + 3 * n;
    double* yh = wk + 4 * n;
    double* scale = yh + lmax * n;
    double* pw = scale + n;
    // Method 3 needs only n values and no row scales, so the diagonal takes the place of scale, in
    // line with dgear_work_size.
    if (miter == 3) pw = scale;
    g.miter = miter;
    g.meth = meth;
    g.mf = 10 * meth + std::abs(miter);
    // Clears the lower bandwidth for non-band methods, so the caller has to set it again before
    // going back to a negative miter.
    if (miter >= 0) dband.ml = -1;

    bool interpolate = false;
    bool start_steps = true;
    if (index == 1) {
        g.n = n;
        g.eps = tol;
        for (int i = 0; i < n; ++i) {
            // Errors are relative to the largest magnitude seen so far, but a component that
            // starts at zero is measured against 1.
            ymax[i] = y[i] == 0.0 ? 1.0 : std::fabs(y[i]);
            yh[i] = y[i];
        }
        g.t = x;
        g.h = h;
        // The initial step also serves as the minimum, so a failure on the first step comes
        // straight back here and the minimum is cut below.
        g.hmin = std::fabs(h);
        g.hmax = 10.0 * std::fabs(xend - x);
        g.ncut = 0;
        g.jstart = 0;
        g.nfe = g.nje = 0;
    } else if (index == 0 || index == 2) {
        g.hmax = 10.0 * std::fabs(xend - g.xlast);
        // Multiplying by h makes the test work in both directions of integration. If the last step
        // already passed xend, the answer is interpolated without a new step.
        if ((g.t - xend) * g.h >= 0.0) {
            start_steps = false;
            interpolate = true;
        }
    } else if (index == -1) {
        if ((g.t - xend) * g.h >= 0.0) {
            dgrin(xend, yh, n, n, y);
            x = xend;
            ier = 136;
            g.xlast = x;
            report();
            return;
        }
        g.n = n;
        g.eps = tol;
        g.h = h;
        g.jstart = -1;
    }

    bool interpolated = false;
    while (start_steps) {
        if (g.t + g.h == g.t) note33 = true;
        dgrst(fcn, fcnj, yh, ymax, error, save1, save2, pw, scale, iwk, context);
        if (g.kflag == 0) {
            g.jstart = g.nq;
            for (int i = 0; i < n; ++i) ymax[i] = std::max(ymax[i], std::fabs(yh[i]));
            const double ru = g.uround / g.eps;
            // Since ymax has just been raised to at least |y|, the norm cannot exceed n. The test
            // therefore fires only when eps is smaller than the rounding unit.
            if (wnorm(n, yh, ymax) * ru * ru > n) {
                ier = 134;
                break;
            }
            if (index == 3) break;
            if (index == 2) {
                if ((g.t - xend) * g.h >= 0.0 ||
                    std::fabs(g.t - xend) <= std::max(10.0 * std::fabs(g.t), g.hmax) * g.uround)
                    break;
                if ((g.t + g.h - xend) * g.h > 0.0) {
                    // Index 2 must not step past xend, so the next step is trimmed to end just
                    // short of it. The value -1 makes dgrst rescale the history to the new h.
                    g.h = (1.0 - 4.0 * g.uround) * (xend - g.t);
                    g.jstart = -1;
                }
                continue;
            }
            if ((g.t - xend) * g.h < 0.0) continue;
            interpolate = true;
            break;
        }
        if (g.kflag == -2) {
            ier = 134;
            break;
        }
        // Failure at the minimum step: cut it and go on, ten times at most.
        if (g.ncut >= 10) {
            ier = g.kflag == -1 ? 132 : 133;
            break;
        }
        ++g.ncut;
        // dgrst recorded the failed step size in g.hold, so on re-entry it can rescale the history
        // to the smaller h. Ten cuts allow a minimum of 1e-10 times the initial step.
        g.hmin *= 0.1;
        g.h *= 0.1;
        g.jstart = -1;
        ier = std::max(ier, g.kflag == -1 ? 66 : 67);
    }
    if (interpolate) {
        dgrin(xend, yh, n, n, y);
        x = xend;
        interpolated = true;
    } else {
        x = g.t;
    }
    if (!interpolated)
        for (int i = 0; i < n; ++i) y[i] = yh[i];
    h = g.kflag == 0 ? g.hused : g.h;
    // After success index becomes 0, ready for a normal continuation, so a caller using index 2 or
    // 3 has to set it again before each call. A terminal error leaves index unchanged.
    if (ier <= 128) index = g.kflag;
    g.xlast = x;
    report();
}

void ugetio(int iopt, int& nin, int& nout) {
    if (iopt == 1) {
        nin = io_in;
        nout = io_out;
    } else if (iopt == 2) {
        io_in = nin;
    } else if (iopt == 3) {
        io_out = nout;
    }
}

void uertst(int& ier, const char* name) {
    const std::string nm = name;
    // A value below -32 prints nothing and stores the name, which then prefixes the next message
    // that gets through to the end.
    if (ier < -32) {
        page_name = nm;
        return;
    }
    if (nm == "UERSET" && ier >= -32 && ier <= 32) {
        // Exchanges the print level: ier brings the new one in and takes the old one out. Values
        // outside 0 to 4 select 4.
        const int prev = print_level;
        print_level = (ier > 4 || ier < 0) ? 4 : ier;
        ier = prev;
        return;
    }
    std::string head;
    int need = 0;
    if (ier >= 129 && ier <= 999) {
        head = " !!! TERMINAL ERROR" + std::string(10, ' ') + "(IER = " + i_field(ier, 3);
        need = 1;
    } else if (ier >= 65 && ier <= 128) {
        // Codes 65 to 128 are silent at every print level, including the 66 and 67 dgear sets
        // after cutting its minimum step. A stored page name survives this return.
        return;
    } else if (ier >= 33 && ier <= 64) {
        head = " !!! WARNING ERROR" + std::string(11, ' ') + "(IER = " + i_field(ier, 3);
        need = 3;
    } else {
        head = " !!! UNDEFINED ERROR" + std::string(9, ' ') + "(IER = " + i_field(ier, 5);
        need = 4;
    }
    // Terminal errors print from level 1, warnings from level 3 and undefined codes only at level
    // 4. Level 0 suppresses them all.
    if (print_level >= need) {
        std::string line = head + ") FROM ROUTINE ";
        if (!page_name.empty()) line += page_name + "=";
        line += nm;
        int nin = 0, nout = 0;
        ugetio(1, nin, nout);
        rt::write_line(nout, line);
    }
    page_name.clear();
}

}  // namespace tnw
