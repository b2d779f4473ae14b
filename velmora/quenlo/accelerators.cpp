// The five accelerator steps of the solver package: CG, ORTHOMIN, CGS, CGSTAB and restarted
// GMRES. Each call performs one iteration on the reduced black system with the incomplete-LU
// solve as preconditioner; vectors live in the work arrays of quenlo12.
#include <cmath>
#include <limits>

#include "rt/format.h"
#include "rt/units.h"
#include "velmora/quenlo/blas.h"
#include "velmora/quenlo/fused.h"
#include "velmora/quenlo/quenlo1.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/quenlo/sweep_layout.h"
#include "velmora/quenlo/w0solv_steps.h"

namespace tnw::w0solv_detail {

namespace {

using namespace quenlo_blas;
using quenlo_fused::each4;
using quenlo_fused::lane;
using quenlo_fused::Sum4;

// Smallest positive normal double, signed like d: guards the divisions of ORTHOMIN and CGSTAB.
constexpr double tiny = std::numeric_limits<double>::min();
inline double sgn(double d) {
    return d >= 0.0 ? tiny : -tiny;
}

// z := M^-1 r, on the sweep layout of the factor when it holds the current factor.
inline void precond(const Solve& s, const double* r, double* z) {
    using namespace quenlo12;
    if (quenlo_sweep::ready(s.nblack, mnfill)) {
        quenlo_sweep::apply(s.nblack, r, z);
    } else {
        w0lu(s.nblack, s.nja, iaf, jaf, idiagf, af, r, z, s.iprint);
    }
}
// w := S v
inline void matv(Solve& s, const double* v, double* w) {
    int nred = 0;
    w0matv(s.neq, s.nblack, nred, s.nja, *s.ia, *s.ja, *s.a, quenlo12::iblata, quenlo12::iredta, v, w, s.x,
           s.iprint);
}

inline void header(const Solve& s, const char* text, bool screen) {
    if (s.iprint <= 3) return;
    rt::write_line(s.iunit, text);
    if (screen) rt::write_line(rt::stdout_unit, text);
}

inline double norm2(int n, const double* v) {
    return std::sqrt(ddot(n, v, v));
}

}  // namespace

int w0cg(Solve& s, int j) {
    header(s, "W0CG: Conjugate Gradient Acceleration iteration", false);
    const int n = s.nblack;
    double* z = s.adx;
    double* p = quenlo12::w0solv_aq.column(1);
    double* q = quenlo12::w0solv_vq.column(1);
    double* res = s.res;
    double* sol = s.sol;
    precond(s, res, z);
    const double rho = quenlo_fused::dot(n, res, z);
    if (j == 1) {
        dcopy(n, z, p);
    } else {
        const double beta = rho / s.rho_old;
        for (int i = 0; i < n; ++i) p[i] = beta * p[i] + z[i];
    }
    matv(s, p, q);
    const double alpha = rho / quenlo_fused::dot(n, p, q);
    // res := res - alpha q, sol := sol + alpha p and the residual norms in one pass.
    Sum4 rr;
    double m = 0.0;
    each4(n, [&](int i, int l) {
        const double r = res[i] - alpha * q[i];
        res[i] = r;
        sol[i] += alpha * p[i];
        lane(rr, l) += r * r;
        quenlo_fused::max_abs(m, r);
    });
    s.alpha = alpha;
    s.rho_old = rho;
    s.rnorm = std::sqrt(rr.value());
    s.rmax = m;
    s.have_rmax = true;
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
    double* res = s.res;
    double* sol = s.sol;
    Sum4 rr;
    double m = 0.0;
    each4(n, [&](int i, int l) {
        const double r = res[i] - alpha * qk[i];
        res[i] = r;
        sol[i] += alpha * vk[i];
        lane(rr, l) += r * r;
        quenlo_fused::max_abs(m, r);
    });
    s.alpha = alpha;
    s.rnorm = std::sqrt(rr.value());
    s.rmax = m;
    s.have_rmax = true;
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
    double* res = s.res;
    double* sol = s.sol;
    const double rho = quenlo_fused::dot(n, rt_, res);
    const double beta = rho / s.rho_old;
    s.rho_old = rho;
    // u := res + beta q;  p := u + beta (q + beta p)
    for (int i = 0; i < n; ++i) {
        const double ui = res[i] + beta * q[i];
        u[i] = ui;
        p[i] = beta * (beta * p[i] + q[i]) + ui;
    }
    precond(s, p, ph);
    matv(s, ph, vh);
    const double alpha = rho / quenlo_fused::dot(n, rt_, vh);
    // q := u - alpha vh;  w := u + q
    for (int i = 0; i < n; ++i) {
        const double qi = u[i] - alpha * vh[i];
        q[i] = qi;
        w[i] = u[i] + qi;
    }
    double* uh = ph;
    double* t = vh;
    precond(s, w, uh);
    dscal(n, alpha, uh);
    matv(s, uh, t);
    Sum4 rr;
    double m = 0.0;
    each4(n, [&](int i, int l) {
        const double r = res[i] - t[i];
        res[i] = r;
        sol[i] += uh[i];
        lane(rr, l) += r * r;
        quenlo_fused::max_abs(m, r);
    });
    s.alpha = alpha;
    s.rnorm = std::sqrt(rr.value());
    s.rmax = m;
    s.have_rmax = true;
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
    double* res = s.res;
    double* sol = s.sol;
    double rho;
    if (j == 1) {
        s.rho_old = 1.0;
        s.alpha = 1.0;
        s.omega = 1.0;
        dcopy(n, res, rt_);
        for (int i = 0; i < n; ++i) p[i] = v[i] = 0.0;
        rho = quenlo_fused::dot(n, rt_, res);
    } else {
        rho = s.rho_next;
    }
    const double beta = (rho / (s.rho_old + sgn(s.rho_old))) * (s.alpha / (s.omega + sgn(s.omega)));
    s.rho_old = rho;
    // p := res + beta (p - omega v)
    const double omega0 = s.omega;
    for (int i = 0; i < n; ++i) p[i] = res[i] + beta * (p[i] - omega0 * v[i]);
    precond(s, p, ph);
    matv(s, ph, v);
    const double d = quenlo_fused::dot(n, rt_, v);
    const double alpha = rho / (d + sgn(d));
    s.alpha = alpha;
    // s := res - alpha v, formed in place of res: res is not needed again before it becomes
    // s - omega t.
    double* sv = res;
    for (int i = 0; i < n; ++i) sv[i] -= alpha * v[i];
    precond(s, sv, sh);
    matv(s, sh, t);
    Sum4 tt4, ts4;
    each4(n, [&](int i, int l) {
        lane(tt4, l) += t[i] * t[i];
        lane(ts4, l) += t[i] * sv[i];
    });
    const double tt = tt4.value();
    const double omega = ts4.value() / (tt + sgn(tt));
    s.omega = omega;
    // sol := sol + alpha ph + omega sh, res := s - omega t, the residual norms and the next
    // (shadow residual, res) in one pass.
    Sum4 rr, rho4;
    double m = 0.0;
    each4(n, [&](int i, int l) {
        sol[i] = (sol[i] + alpha * ph[i]) + omega * sh[i];
        const double r = sv[i] - omega * t[i];
        res[i] = r;
        lane(rr, l) += r * r;
        lane(rho4, l) += rt_[i] * r;
        quenlo_fused::max_abs(m, r);
    });
    s.rnorm = std::sqrt(rr.value());
    s.rmax = m;
    s.have_rmax = true;
    s.rho_next = rho4.value();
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
