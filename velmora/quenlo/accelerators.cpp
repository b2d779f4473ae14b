// The five accelerator steps of the solver package: CG, ORTHOMIN, CGS, CGSTAB and restarted
// GMRES. Each call performs one iteration on the reduced black system with the incomplete-LU
// solve as preconditioner; vectors live in the work arrays of quenlo12.
#include <cmath>
#include <limits>

#include "rt/format.h"
#include "rt/units.h"
#include "velmora/quenlo/blas.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/quenlo/w0solv_steps.h"

namespace tnw::w0solv_detail {

namespace {

using namespace quenlo_blas;

// Smallest positive normal double, signed like d: guards the divisions of ORTHOMIN and CGSTAB.
constexpr double tiny = std::numeric_limits<double>::min();
inline double sgn(double d) { return d >= 0.0 ? tiny : -tiny; }

// z := M^-1 r
inline void precond(const Solve& s, const double* r, double* z) {
    using namespace quenlo12;
    w0lu(s.nblack, s.nja, iaf, jaf, idiagf, af, r, z, s.iprint);
}
// w := S v
inline void matv(Solve& s, const double* v, double* w) {
    int nred = 0;
    w0matv(s.neq, s.nblack, nred, s.nja, *s.ia, *s.ja, *s.a, quenlo12::iblata, quenlo12::iredta, v, w, s.x, s.iprint);
}

inline void header(const Solve& s, const char* text, bool screen) {
    if (s.iprint <= 3) return;
    rt::write_line(s.iunit, text);
    if (screen) rt::write_line(rt::stdout_unit, text);
}

inline double norm2(int n, const double* v) { return std::sqrt(ddot(n, v, v)); }

}  // namespace

int w0cg(Solve& s, int j) {
    header(s, "W0CG: Conjugate Gradient Acceleration iteration", false);
    const int n = s.nblack;
    double* z = s.adx;
    double* p = quenlo12::w0solv_aq.column(1);
    double* q = quenlo12::w0solv_vq.column(1);
    precond(s, s.res, z);
    const double rho = ddot(n, s.res, z);
    if (j == 1) {
        dcopy(n, z, p);
    } else {
        const double beta = rho / s.rho_old;
        dscal(n, beta, p);
        daxpy(n, 1.0, z, p);
    }
    matv(s, p, q);
    const double alpha = rho / ddot(n, p, q);
    daxpy(n, -alpha, q, s.res);
    daxpy(n, alpha, p, s.sol);
    s.alpha = alpha;
    s.rho_old = rho;
    s.rnorm = norm2(n, s.res);
    return 0;
}

int w0orth(Solve& s, int j, int icyc) {
    header(s, "W0ORTH: OrthoMin Acceleration iteration", false);
    const int n = s.nblack;
    const int k = icyc;
    auto& vq = quenlo12::w0solv_vq;
    auto& aq = quenlo12::w0solv_aq;
    auto& aqaq = quenlo12::w0solv_aqaq;
    double* vk = vq.column(k);
    double* qk = aq.column(k);
    double* w = s.adx;
    precond(s, s.res, vk);
    matv(s, vk, w);
    dcopy(n, w, qk);
    for (int i = 1; i < k; ++i) {
        const double beta = -ddot(n, w, aq.column(i)) / (aqaq(i) + sgn(aqaq(i)));
        daxpy(n, beta, vq.column(i), vk);
        daxpy(n, beta, aq.column(i), qk);
    }
    const double num = ddot(n, s.res, qk);
    aqaq(k) = ddot(n, qk, qk);
    const double alpha = num / (aqaq(k) + sgn(aqaq(k)));
    daxpy(n, -alpha, qk, s.res);
    daxpy(n, alpha, vk, s.sol);
    s.alpha = alpha;
    s.rnorm = norm2(n, s.res);
    (void)j;
    return 0;
}

int w0cgs(Solve& s, int j) {
    header(s, "W0CGS: CG-Squared iteration", true);
    const int n = s.nblack;
    auto& vq = quenlo12::w0solv_vq;
    auto& aq = quenlo12::w0solv_aq;
    double* rt_ = vq.column(1);  // shadow residual
    double* p = vq.column(2);
    double* q = vq.column(3);
    double* u = aq.column(1);
    double* ph = aq.column(2);  // later uh
    double* vh = aq.column(3);  // later t
    double* w = s.adx;
    if (j == 1) {
        dcopy(n, s.res, rt_);
        for (int i = 0; i < n; ++i) p[i] = q[i] = 0.0;
        s.rho_old = 1.0;
    }
    const double rho = ddot(n, rt_, s.res);
    const double beta = rho / s.rho_old;
    s.rho_old = rho;
    // u := res + beta q;  p := u + beta (q + beta p)
    dcopy(n, s.res, u);
    daxpy(n, beta, q, u);
    dscal(n, beta, p);
    daxpy(n, 1.0, q, p);
    dscal(n, beta, p);
    daxpy(n, 1.0, u, p);
    precond(s, p, ph);
    matv(s, ph, vh);
    const double alpha = rho / ddot(n, rt_, vh);
    // q := u - alpha vh;  w := u + q
    dcopy(n, u, q);
    daxpy(n, -alpha, vh, q);
    dcopy(n, u, w);
    daxpy(n, 1.0, q, w);
    double* uh = ph;
    double* t = vh;
    precond(s, w, uh);
    dscal(n, alpha, uh);
    matv(s, uh, t);
    daxpy(n, -1.0, t, s.res);
    daxpy(n, 1.0, uh, s.sol);
    s.alpha = alpha;
    s.rnorm = norm2(n, s.res);
    return 0;
}

int w0cstb(Solve& s, int j) {
    header(s, "W0CSTB: CGStab Acceleration", true);
    const int n = s.nblack;
    auto& vq = quenlo12::w0solv_vq;
    auto& aq = quenlo12::w0solv_aq;
    double* rt_ = vq.column(1);  // shadow residual
    double* p = vq.column(2);
    double* v = vq.column(3);
    double* t = aq.column(2);
    double* ph = aq.column(3);
    double* sh = s.adx;
    if (j == 1) {
        s.rho_old = 1.0;
        s.alpha = 1.0;
        s.omega = 1.0;
        dcopy(n, s.res, rt_);
        for (int i = 0; i < n; ++i) p[i] = v[i] = 0.0;
    }
    const double rho = ddot(n, rt_, s.res);
    const double beta = (rho / (s.rho_old + sgn(s.rho_old))) * (s.alpha / (s.omega + sgn(s.omega)));
    s.rho_old = rho;
    // p := res + beta (p - omega v)
    daxpy(n, -s.omega, v, p);
    dscal(n, beta, p);
    daxpy(n, 1.0, s.res, p);
    precond(s, p, ph);
    matv(s, ph, v);
    const double d = ddot(n, rt_, v);
    s.alpha = rho / (d + sgn(d));
    // s := res - alpha v, formed in place of res: res is not needed again before it becomes
    // s - omega t.
    double* sv = s.res;
    daxpy(n, -s.alpha, v, sv);
    precond(s, sv, sh);
    matv(s, sh, t);
    const double tt = ddot(n, t, t);
    s.omega = ddot(n, t, sv) / (tt + sgn(tt));
    daxpy(n, s.alpha, ph, s.sol);
    daxpy(n, s.omega, sh, s.sol);
    daxpy(n, -s.omega, t, s.res);
    s.rnorm = norm2(n, s.res);
    return 0;
}

namespace {

// Adds column k of the Hessenberg matrix to its QR factor: the earlier rotations are applied
// to it and a new rotation zeroes its subdiagonal entry. Returns 16 for a zero pivot.
int w0heqr(int k) {
    auto& h = quenlo12::w0solv_ph;
    auto& r = quenlo12::w0solv_phfac;
    auto& pq = quenlo12::w0solv_pq;
    for (int i = 1; i <= k + 1; ++i) r(i, k) = h(i, k);
    for (int i = 1; i < k; ++i) {
        const double c = pq(2 * i - 1), sn = pq(2 * i);
        const double t1 = r(i, k), t2 = r(i + 1, k);
        r(i, k) = c * t1 - sn * t2;
        r(i + 1, k) = sn * t1 + c * t2;
    }
    const double t1 = r(k, k), t2 = r(k + 1, k);
    double c, sn;
    if (t2 == 0.0) {
        c = 1.0;
        sn = 0.0;
    } else if (std::abs(t2) >= std::abs(t1)) {
        const double t = t1 / t2;
        sn = -1.0 / std::sqrt(1.0 + t * t);
        c = -sn * t;
    } else {
        const double t = t2 / t1;
        c = 1.0 / std::sqrt(1.0 + t * t);
        sn = -c * t;
    }
    pq(2 * k - 1) = c;
    pq(2 * k) = sn;
    r(k, k) = c * t1 - sn * t2;
    r(k + 1, k) = 0.0;
    return r(k, k) == 0.0 ? 16 : 0;
}

// Least-squares solution of the cycle: g = beta0 e1 rotated by the k rotations into aqaq, then
// y(1..k) by back substitution in place; g(k+1) stays as the residual estimate.
void w0hels(int k, double beta0) {
    auto& r = quenlo12::w0solv_phfac;
    auto& pq = quenlo12::w0solv_pq;
    auto& g = quenlo12::w0solv_aqaq;
    g(1) = beta0;
    for (int i = 2; i <= k + 1; ++i) g(i) = 0.0;
    for (int i = 1; i <= k; ++i) {
        const double c = pq(2 * i - 1), sn = pq(2 * i);
        const double g1 = g(i), g2 = g(i + 1);
        g(i) = c * g1 - sn * g2;
        g(i + 1) = sn * g1 + c * g2;
    }
    for (int i = k; i >= 1; --i) {
        double t = g(i);
        for (int m = i + 1; m <= k; ++m) t -= r(i, m) * g(m);
        g(i) = t / r(i, i);
    }
}

}  // namespace

int w0gmrs(Solve& s, int j, int icyc) {
    if (s.iprint > 3) {
        rt::write_line(s.iunit, "W0GMRS: GMRes Iteration");
        rt::write_line(rt::stdout_unit, "W0GMRS: GMRes Iteration");
    }
    using namespace quenlo12;
    const int n = s.nblack;
    const int k = icyc;
    auto& vq = w0solv_vq;
    double* xold = w0solv_xold.data();
    double* xblack = w0solv_xblack.data();
    if (j == 1 || k == 1) {
        // xold holds the iterate at the start of the cycle: every correction formed in the cycle
        // covers the whole cycle and is applied to it, so no correction is counted twice.
        dcopy(n, s.sol, xold);
    }
    if (k == 1) {
        s.beta0 = s.rnorm;
        double* v1 = vq.column(1);
        dcopy(n, s.res, v1);
        dscal(n, 1.0 / s.rnorm, v1);
        w0solv_ph.fill(0.0);
        w0solv_phfac.fill(0.0);
    }
    double* z = s.adx;
    double* w = vq.column(k + 1);
    precond(s, vq.column(k), z);
    matv(s, z, w);
    for (int i = 1; i <= k; ++i) w0solv_ph(i, k) = ddot(n, w, vq.column(i));
    for (int i = 1; i <= k; ++i) daxpy(n, -w0solv_ph(i, k), vq.column(i), w);
    const double hk = norm2(n, w);
    w0solv_ph(k + 1, k) = hk;
    dscal(n, 1.0 / hk, w);

    if (w0heqr(k) != 0) {
        if (s.iprint >= -1) {
            std::string line = rt::fmt("(a,i6)", "W0GMRS: Error in DHEQR QR decomposition routine. #", k);
            rt::write_line(s.iunit, line);
            rt::write_line(rt::stdout_unit, line);
        }
        return 16;
    }
    w0hels(k, s.beta0);

    const double rprev = s.rnorm;
    s.rnorm = std::abs(w0solv_aqaq(k + 1));
    const double rel = std::abs(s.rnorm - rprev) / (tiny + rprev);
    const bool small = s.rnorm < s.rinit2 * s.rgmres;
    const bool form = k == s.north || (s.ischek > 0 && k % s.ischek == 0) || small || s.itotal == s.itmax;
    if (!form) return 0;

    // Correction of the cycle: adx = sum y(i) v_i, preconditioned into xblack.
    double* adx = s.adx;
    for (int i = 0; i < n; ++i) adx[i] = 0.0;
    for (int i = 1; i <= k; ++i) daxpy(n, w0solv_aqaq(i), vq.column(i), adx);
    precond(s, adx, xblack);
    const bool upd = rel >= s.rstall;

    auto apply = [&]() {
        dcopy(n, xold, s.sol);
        daxpy(n, 1.0, xblack, s.sol);
    };
    if (k == s.north) {
        const int* bl = iblata.data();
        for (int i = 0; i < n; ++i) s.x[bl[i] - 1] = xold[i] + xblack[i];
    }
    if (s.itotal == s.itmax) {
        apply();
        return 0;
    }
    if (small || upd || k == s.north) {
        apply();
    } else {
        return 0;
    }
    if (small || k < s.north) return 0;

    // End of a cycle: restart from the true residual of the new iterate.
    int badrow = 0;
    return refresh(s, false, badrow);
}

}  // namespace tnw::w0solv_detail
