// Equilibrium speciation with kinetic reactions: the node loop with its activity loops and the
// mineral switches, the Davies activity coefficients, and the residuals and Jacobian of a node.
#include "velmora/chemistry/chemistry.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "rt/array.h"
#include "rt/listio.h"
#include "rt/text.h"
#include "rt/units.h"
#include "velmora/chemistry/newt.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Work arrays of the node loop, grown once and reused.
std::vector<double> cspec, lnkgw, cmin0, rkin;
std::vector<int> minstat;
// Amount of each kinetic species at the start of its kinetic step, (kinetic species, node).
rt::Array2<double> kinetic_start;
bool kinetic_start_kept = false;

template <class T>
void fit(std::vector<T>& v, int n) {
    if (static_cast<int>(v.size()) < n) v.resize(n);
    std::fill(v.begin(), v.begin() + n, T{});
}

// The extended logarithm and its slope.
double ext_log(double x) {
    return x > 1.0e-60 ? std::log(x) : x * 1.0e60 + vd::dln1em60m1;
}

double rate_of(int q, int n, const double* x) {
    double total = 0.0;
    for (int r = 1; r <= vd::maxkreac; ++r) {
        double rate = 0.0;
        dckin(rate, q, r, n, x);
        rkin[r - 1] = rate;
        total += rate;
    }
    return total;
}

// Saturation index of reaction e at the concentrations c; warns of vanishing species.
double saturation_index(int e, const double* c, int stage) {
    double si = 0.0;
    for (int j = 1; j <= vd::ncspec; ++j) {
        if (vd::areac(e, j) == 0) continue;
        if (c[j - 1] <= 1.0e-60)
            rt::write_list(rt::stdout_unit, " WARNING concentration of ", vd::cname(j), " = ", c[j - 1],
                           stage == 1 ? " in chemistry NEWTcall 1" : " in chemistry NEWTcall 2");
        si += vd::areac(e, j) * (ext_log(c[j - 1]) + vd::activity(j));
    }
    return si;
}

void switch_off(int e, int m, double amount) {
    vd::temprconst(e) = ext_log(amount);
    for (int j = 1; j <= vd::ncspec; ++j) vd::tempareac(e, j) = 0;
    vd::tempareac(e, m) = 1;
}

// Newton solves with the activity loop: at most ten, until the ionic strength changes by at most
// tolerance relative to iref.
void solve_with_activity(int node, int stage, double tolerance, double& iref) {
    const int n = vd::ncspec;
    for (int call = 1;; ++call) {
        bool check = false;
        int its = 0;
        newt(cspec.data(), n, check, vd::maxits, vd::tolf, vd::tolx, its);
        if (its >= vd::maxits) {
            const char* text =
                stage == 1 ? " No convergence in NEWT 1. after " : " No convergence in NEWT 2. after ";
            if (vd::ilst > 0) rt::write_list(vd::ilst, text, its, " iterations -- NODE ", node);
            rt::write_list(rt::stdout_unit, text, its, " iterations -- NODE ", node);
        }
        if (check) {
            if (vd::ilst > 0)
                rt::write_list(vd::ilst, " Convergence to a LOCAL minimum in NEWT", ", cell : ", node);
            rt::write_list(rt::stdout_unit, " Convergence to a LOCAL minimum in NEWT", ", cell : ", node);
        }
        if (!vd::activ || iref <= 0.0) return;
        double ionic = 0.0;
        calcactivity(cspec.data(), ionic);
        vd::chemc(node + vd::nn * vd::ncspec) = ionic;
        if (std::fabs(1.0 - ionic / iref) <= tolerance) return;
        if (call == 10) {
            rt::write_list(
                rt::stdout_unit,
                stage == 1 ? " No convergence in activity loop 1" : " No convergence in activity loop 2",
                " Activity old =", iref, " new =", ionic);
            return;
        }
        iref = ionic;
    }
}

// The largest total among the components that species j takes part in (0 when none holds any).
double largest_total(int j) {
    double t = 0.0;
    for (int k = 1; k <= vd::nckomp; ++k)
        if (vd::akomp(k, j) != 0.0) t = std::max(t, std::fabs(vd::ckomp(k)));
    return t;
}

// Whether species j is the mineral of a reaction switched off before the solve (its equation
// holds it at its amount).
bool pinned_mineral(int j) {
    for (int e = 1; e <= vd::ncequa; ++e)
        if (vd::disspec(e) == j && cmin0[e - 1] <= 0.0 && minstat[e - 1] == 0) return true;
    return false;
}

// A start of 0 up to 1e-60 lies on the linear branch of the extended logarithm, whose slope of
// 1e60 leaves Newton steps of 1e-60 times the residual: such a species would never move. Each one
// that can form (a component it belongs to holds a positive total) starts instead from
// kStartLift times the largest of those totals. A negative start is left as it is (no amount is
// made up for it); when the solve cannot move it, warn_unmoved says so.
constexpr double kStartLift = 1.0e-10;
void lift_degenerate_starts() {
    for (int j = 1; j <= vd::ncspec; ++j) {
        if (cspec[j - 1] > 1.0e-60 || cspec[j - 1] < 0.0 || pinned_mineral(j)) continue;
        const double total = largest_total(j);
        if (total > 0.0) cspec[j - 1] = kStartLift * total;
    }
}

// After a solve: a species at or below 1e-60 in a mass-action law that the solve left unmet, while
// a component it belongs to holds a positive total, is one the solve could not move.
void warn_unmoved(int node) {
    if (vd::ncequa == 0) return;
    std::vector<double> f(static_cast<std::size_t>(vd::ncspec));
    funcv(vd::ncspec, cspec.data(), f.data());
    for (int j = 1; j <= vd::ncspec; ++j) {
        if (cspec[j - 1] > 1.0e-60 || largest_total(j) <= 0.0) continue;
        for (int e = 1; e <= vd::ncequa; ++e) {
            if (vd::tempareac(e, j) == 0 || std::fabs(f[vd::nckomp + e - 1]) <= vd::tolf) continue;
            const char* text = " WARNING equilibrium solve cannot move ";
            const std::string name = rt::rtrim(vd::cname(j));
            if (vd::ilst > 0) rt::write_list(vd::ilst, text, name, " from ", cspec[j - 1], " in node ", node);
            rt::write_list(rt::stdout_unit, text, name, " from ", cspec[j - 1], " in node ", node);
            break;
        }
    }
}

}  // namespace

void chemistry_new_step() {
    kinetic_start_kept = false;
}

void dckin(double& rate, int q, int r, int n, const double* x) {
    rate = vd::rckin(q, r);
    for (int i = 1; i <= n; ++i) {
        const double e = vd::reack(q, i, r);
        if (std::fabs(e) > 1.0e-60) rate *= std::pow(std::exp(vd::activity(i)) * x[i - 1], e);
    }
}

void funcv(int n, const double* x, double* f) {
    fit(rkin, vd::maxkreac);
    for (int k = 1; k <= vd::nckomp; ++k) {
        double s = 0.0;
        for (int j = 1; j <= n; ++j) s += vd::akomp(k, j) * x[j - 1];
        f[k - 1] = s - vd::ckomp(k);
    }
    for (int e = 1; e <= vd::ncequa; ++e) {
        double s = 0.0;
        for (int j = 1; j <= n; ++j) {
            const int a = vd::tempareac(e, j);
            if (a != 0) s += a * (ext_log(x[j - 1]) + vd::activity(j));
        }
        f[vd::nckomp + e - 1] = s - vd::temprconst(e);
    }
    for (int q = 1; q <= vd::nkspec; ++q) {
        const int ks = vd::kinetspec(q);
        const int p = vd::nckomp + vd::ncequa + q;
        if (vd::dt <= 1.0e-40) {
            f[p - 1] = x[ks - 1] - vd::cxalt(q);
            continue;
        }
        const double rq = rate_of(q, n, x);
        const int d = vd::idepend(q);
        if (d > 0 && x[d - 1] < 1.0e-30 && rq <= 0.0) {
            f[p - 1] = x[ks - 1] - vd::cxalt(q);
            continue;
        }
        f[p - 1] = (x[ks - 1] - vd::cxalt(q)) / vd::dt - rq;
        for (int k = 1; k <= vd::nckomp; ++k)
            if (std::fabs(vd::stoech(q, k)) > 1.0e-60) f[k - 1] -= vd::stoech(q, k) * rq * vd::dt;
    }
}

void fdjac(int n, const double* x, double* jac) {
    fit(rkin, vd::maxkreac);
    auto J = [&](int r, int c) -> double& { return jac[(c - 1) * n + (r - 1)]; };
    for (int i = 0; i < n * n; ++i) jac[i] = 0.0;
    for (int k = 1; k <= vd::nckomp; ++k)
        for (int j = 1; j <= n; ++j) J(k, j) = vd::akomp(k, j);
    for (int e = 1; e <= vd::ncequa; ++e) {
        for (int i = 1; i <= n; ++i) {
            const int a = vd::tempareac(e, i);
            if (a != 0) J(vd::nckomp + e, i) = x[i - 1] > 1.0e-60 ? a / x[i - 1] : a * 1.0e60;
        }
    }
    for (int q = 1; q <= vd::nkspec; ++q) {
        const int ks = vd::kinetspec(q);
        const int p = vd::nckomp + vd::ncequa + q;
        if (vd::dt <= 1.0e-40) {
            J(p, ks) = 1.0;
            continue;
        }
        const double rq = rate_of(q, n, x);
        const int d = vd::idepend(q);
        if (d > 0 && x[d - 1] < 1.0e-15 && rq <= 0.0) {
            J(p, ks) = 1.0;
            continue;
        }
        for (int r = 1; r <= vd::maxkreac; ++r) {
            for (int i = 1; i <= n; ++i) {
                const double e = vd::reack(q, i, r);
                if (std::fabs(e) <= 1.0e-60 || std::fabs(x[i - 1]) <= 1.0e-60) continue;
                const double w = rkin[r - 1] * e / x[i - 1];
                J(p, i) -= w;
                for (int k = 1; k <= vd::nckomp; ++k)
                    if (std::fabs(vd::stoech(q, k)) > 1.0e-60) J(k, i) -= vd::stoech(q, k) * w * vd::dt;
            }
        }
        J(p, ks) += 1.0 / vd::dt;
    }
}

void calcactivity(const double* conc, double& ionic) {
    const int n = vd::ncspec;
    if (!vd::activ) {
        for (int j = 1; j <= n; ++j) vd::activity(j) = 0.0;
        return;
    }
    if (n <= 0) {
        ionic = -1.0;
        return;
    }
    double s = 0.0;
    for (int j = 1; j <= n; ++j) {
        const double z = vd::icharge(j);
        s += z * z * std::fabs(conc[j - 1]);
    }
    if (s <= 0.0) {
        ionic = -1.0;
        for (int j = 1; j <= n; ++j) vd::activity(j) = 0.0;
        return;
    }
    ionic = 0.5 * s;
    const double r = std::sqrt(ionic);
    const double g = -0.5115 * vd::dln10 * (r / (1.0 + r) - 0.2 * ionic);
    for (int j = 1; j <= n; ++j) {
        const double z = vd::icharge(j);
        vd::activity(j) = z * z * g;
    }
}

void chemistry() {
    const int ns = vd::ncspec;
    const int nm = vd::nspeciesmob;
    const int nu = vd::nunk;
    fit(cspec, ns);
    fit(lnkgw, vd::ncequa);
    fit(cmin0, vd::ncequa);
    fit(minstat, vd::ncequa);
    fit(rkin, vd::maxkreac);
    vd::activ = true;
    vd::dln10 = 2.302585092994046;
    vd::dln1em60m1 = -139.15510557964274;
    auto V = [](int p) { return vd::volume(p, 1); };
    if (vd::first_timestep) {
        for (int k = 1; k <= vd::nckomp; ++k)
            for (int s = 1; s <= nm; ++s)
                if (std::fabs(vd::compcompinit(k, s)) > 1.0e-40)
                    vd::compcomp(k, s) = vd::compcompinit(k, s) * V(vd::phase(s)) / V(1);
        for (int s = 1; s <= nm; ++s)
            for (int j = 1; j <= ns; ++j)
                if (std::fabs(vd::bspeccompinit(s, j)) > 1.0e-40)
                    vd::bspeccomp(s, j) = vd::bspeccompinit(s, j) * V(1) / V(vd::phase(s));
    }
    for (int e = 1; e <= vd::ncequa; ++e) {
        lnkgw[e - 1] =
            vd::gwtemp > 0.0
                ? vd::dln10 * (vd::rconst0(e) - vd::dh0(e) / 4.5821 * (1.0 / vd::t0(e) - 1.0 / vd::gwtemp))
                : vd::dln10 * vd::rconst0(e);
    }
    for (int k = 1; k <= vd::nkspec; ++k)
        for (int r = 1; r <= vd::maxkreac; ++r) vd::rckin(k, r) = vd::rckin0(k, r);

    // The initial equilibration (first step, zero time step) works on the old concentrations;
    // every other call on the new ones, which the transport of the step produced.
    const bool initial = vd::first_timestep && vd::dt <= 1.0e-40;
    rt::Array<double>& c = initial ? vd::cold : vd::cnew;
    auto C = [&](int node, int s) -> double& { return c((s - 1) * nu + node); };
    // A kinetic step starts from the amount of the step's first round in every round.
    const bool kinetic_step = vd::dt > 1.0e-40 && vd::nkspec > 0;
    const bool record_start = kinetic_step && !kinetic_start_kept;
    if (record_start && (kinetic_start.size(1) != vd::nkspec || kinetic_start.size(2) != vd::nn))
        kinetic_start.allocate(vd::nkspec, vd::nn);

    const int N = vd::nn;
    for (int node = 1; node <= N; ++node) {
        if (vd::icc(node)) continue;
        for (int j = 1; j <= ns; ++j) cspec[j - 1] = vd::chemc(node + N * (j - 1));
        for (int k = 1; k <= vd::nkspec; ++k) {
            const int s = vd::kkomp(k);
            double amount = C(node, s) * V(vd::phase(s)) / V(1);
            if (record_start) kinetic_start(k, node) = amount;
            if (kinetic_step) amount = kinetic_start(k, node);
            vd::cxalt(k) = amount;
        }
        for (int k = 1; k <= vd::nckomp; ++k) {
            double s = 0.0;
            for (int m = 1; m <= nm; ++m) s += vd::compcomp(k, m) * C(node, m);
            vd::ckomp(k) = s;
        }
        if (vd::ncequa > 0) {
            for (int e = 1; e <= vd::ncequa; ++e) {
                for (int j = 1; j <= ns; ++j) vd::tempareac(e, j) = vd::areac(e, j);
                vd::temprconst(e) = lnkgw[e - 1];
            }
        }
        double iref = 0.0;
        calcactivity(cspec.data(), iref);
        vd::chemc(node + N * ns) = iref;
        for (int e = 1; e <= vd::ncequa; ++e) {
            const int m = vd::disspec(e);
            if (m == 0 || cspec[m - 1] > 1.0e-30) {
                cmin0[e - 1] = 1.0;
                continue;
            }
            cmin0[e - 1] = cspec[m - 1];
            const double si = saturation_index(e, cspec.data(), 1);
            if (si <= lnkgw[e - 1]) {
                minstat[e - 1] = 0;
                switch_off(e, m, cspec[m - 1]);
            } else {
                minstat[e - 1] = -1;
            }
        }
        for (int j = 0; j < ns; ++j) cspec[j] *= 0.8;
        lift_degenerate_starts();
        solve_with_activity(node, 1, 0.001, iref);

        bool switched = false;
        for (int e = 1; e <= vd::ncequa; ++e) {
            if (cmin0[e - 1] > 0.0) continue;
            const int m = vd::disspec(e);
            if (minstat[e - 1] == -1 && cspec[m - 1] < cmin0[e - 1]) {
                switch_off(e, m, cmin0[e - 1]);
                rt::write_list(rt::stdout_unit, "      Switching off reaction ", e, " in node ", node);
                switched = true;
            } else if (minstat[e - 1] == 0) {
                const double si = saturation_index(e, cspec.data(), 2);
                if (si > lnkgw[e - 1]) {
                    vd::temprconst(e) = lnkgw[e - 1];
                    for (int j = 1; j <= ns; ++j) vd::tempareac(e, j) = vd::areac(e, j);
                    rt::write_list(rt::stdout_unit, "      Switching on reaction ", e, " in node ", node);
                    switched = true;
                }
            }
        }
        if (switched) {
            rt::write_list(rt::stdout_unit, "      Recalculating Equilibrium");
            solve_with_activity(node, 2, 0.01, iref);
        }
        warn_unmoved(node);

        for (int j = 1; j <= ns; ++j) vd::chemc(node + N * (j - 1)) = cspec[j - 1];
        for (int s = 1; s <= nm; ++s) {
            bool any = false;
            double sum = 0.0;
            for (int j = 1; j <= ns; ++j) {
                if (std::fabs(vd::bspeccomp(s, j)) > 1.0e-60) {
                    any = true;
                    sum += vd::bspeccomp(s, j) * cspec[j - 1];
                }
            }
            if (any) C(node, s) = sum;
        }
    }
    if (record_start) kinetic_start_kept = true;
}

}  // namespace tnw
