// Kinetic biodegradation: the node loop, the reaction system's numbering, rates, right-hand side
// and Jacobian, and the checks of its input.
#include "velmora/chemistry/nit1.h"

#include <cmath>
#include <vector>

#include "tnwcommon/error/error.h"
#include "tnwcommon/strings/stringhelpersmod.h"
#include "velmora/chemistry/dgear.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Work storage of the node loop and of the Jacobian, grown once and reused.
std::vector<double> yf, wk, d2x_dtds;
std::vector<int> iwk;

// Grows v when needed but never shrinks it, and zeroes only the first n entries. A resize can move
// the storage, so data() pointers must be taken after this call.
template <class T>
void fit(std::vector<T>& v, std::size_t n) {
    if (v.size() < n) v.resize(n);
    std::fill(v.begin(), v.begin() + n, T{});
}

// indexy is 1-based and holds -1 for a species outside the system, so conc and slot may only be
// given species that pass in_system.
double conc(const double* y, int i) {
    return y[vd::indexy(i) - 1];
}
double& slot(double* y, int i) {
    return y[vd::indexy(i) - 1];
}
bool in_system(int i) {
    return vd::phase(i) >= 1 && vd::phase(i) <= 4;
}

// The early return leaves bactspec unread when calckap is off.
double total_biomass(const double* y) {
    double btot = 0.0;
    if (!vd::calckap) return btot;
    for (int i = 1; i <= vd::nspeciesmob; ++i)
        if (vd::bactspec(i)) btot += conc(y, i);
    return btot;
}

void gear_fcn(int n, const double* y, double* f, int zone) {
    fcn(n, y, f, zone);
}
void gear_jac(int n, const double* y, double* pd, int zone) {
    fcnj(n, y, pd, zone);
}

[[noreturn]] void biogeo_error(const std::string& what) {
    input_error("Biogeochemistry input of " + vd::prefix + "o.gen: " + what);
}

}  // namespace

// Stops the run on input the solver cannot index: every species that reacts, exchanges or counts
// as biomass needs a phase of 1 to 4, because conc and slot look it up through indexy.
void check_biogeo_input() {
    using stringhelpersmod::tostring_i4;
    using stringhelpersmod::tostring_r8;
    if (vd::meth != 1 && vd::meth != 2) biogeo_error("meth must be 1 or 2, read " + tostring_i4(vd::meth));
    if (vd::miter < -2 || vd::miter > 3)
        biogeo_error("miter must lie in -2..3, read " + tostring_i4(vd::miter));
    // Written as a negated comparison so that a NaN is rejected too.
    if (!(vd::tol > 0.0)) biogeo_error("tol must be positive, read " + tostring_r8(vd::tol));
    const int ns = vd::nspeciesmob;
    auto need = [&](int i, const char* role) {
        if (i >= 1 && i <= ns && !in_system(i))
            biogeo_error("species " + tostring_i4(i) + " (" + role + ") reacts but has phase " +
                         tostring_i4(vd::phase(i)) + ", not 1-4");
    };
    for (int j = 1; j <= vd::nreac; ++j) {
        need(vd::bacterium(j), "bacterium");
        for (int i = 1; i <= ns; ++i) {
            if (std::fabs(vd::yieldinit(j, i)) > 1.0e-40) need(i, "yield");
            // The same cutoff as in bacgrowth and fcnj, so a species whose concentration they read
            // for a Monod or inhibition term has been checked here.
            if (vd::dmonod(j, i) > 1.0e-30) need(i, "Monod constant");
            if (vd::dinhibit(j, i) > 1.0e-30) need(i, "inhibition constant");
        }
    }
    for (int i = 1; i <= ns; ++i) {
        if (vd::bactspec.allocated() && vd::bactspec(i)) need(i, "biomass");
        if (vd::exspec(i) > 0) {
            need(i, "exchange");
            need(vd::exspec(i), "exchange partner");
        }
    }
}

// Numbers the reacting species consecutively in species order. Phases 1, 5, 3 give indexy 1, -1, 2
// and ngl = 2.
void comp_index() {
    int k = 0;
    for (int i = 1; i <= vd::nspeciesmob; ++i) vd::indexy(i) = in_system(i) ? ++k : -1;
    vd::ngl = k;
}

// Multiplies vmax and biomass by one factor per limiting or inhibiting species. With vmax 2,
// biomass 3 and a single Monod species at c = km, the rate is 2 * 3 * 0.5 = 3. iskip leaves out
// both factors of one species, which fcnj needs for a derivative at zero concentration; 0 skips
// none.
void bacgrowth(double& rate, double btot, int j, int iskip, int, const double* y) {
    rate = vd::vmax(j) * conc(y, vd::bacterium(j));
    // Crowding factor: growth is halved when the total biomass equals dmaxkap.
    if (vd::calckap && vd::vmax(j) > 0.0) rate = rate * vd::dmaxkap / (btot + vd::dmaxkap);
    for (int i = 1; i <= vd::nspeciesmob; ++i) {
        if (i == iskip) continue;
        const double km = vd::dmonod(j, i);
        const double ki = vd::dinhibit(j, i);
        if (km <= 1.0e-30 && ki <= 1.0e-30) continue;
        const double c = conc(y, i);
        // Below the cutoff the linear form c / km takes over. It joins the Monod curve at zero and
        // has no pole at c = -km when the integrator tries a negative concentration.
        if (km > 1.0e-30) rate *= c >= 1.0e-40 ? c / (km + c) : c / km;
        if (ki > 1.0e-30) rate *= c >= 1.0e-30 ? ki / (ki + c) : 1.0 - c / ki;
    }
}

// Sums the reaction rates first, then transport and phase exchange. A change to any term here
// needs the matching derivative in fcnj.
void fcn(int n, const double* y, double* f, int zone) {
    for (int r = 0; r < n; ++r) f[r] = 0.0;
    const double btot = total_biomass(y);
    const int ns = vd::nspeciesmob;
    for (int j = 1; j <= vd::nreac; ++j) {
        // fcnj skips the reaction on the same test, where it also guards a division by the
        // biomass.
        if (conc(y, vd::bacterium(j)) <= 1.0e-50) continue;
        double r = 0.0;
        bacgrowth(r, btot, j, 0, n, y);
        for (int i = 1; i <= ns; ++i)
            if (std::fabs(vd::yield(j, i)) > 1.0e-40) slot(f, i) += vd::yield(j, i) * r;
        // Growth adds the full rate to the biomass on top of any yield entry the bacterium has.
        if (vd::growth(j)) slot(f, vd::bacterium(j)) += r;
    }
    auto V = [&](int p) { return vd::volume(p, zone); };
    for (int i = 1; i <= ns; ++i) {
        const int p = vd::phase(i);
        const int k = vd::exspec(i);
        const double e = vd::exchc(i);
        // Added before the exchange test so that species without a partner receive it as well. It
        // does not depend on y, hence has no term in fcnj.
        if (p == 1) slot(f, i) += vd::cexch_dt(i);
        if (k <= 0 || p < 1 || p > 4) continue;
        double d = 0.0;
        switch (p) {
            case 1:
            case 2:
                d = (conc(y, k) - conc(y, i)) * e;
                break;
            case 3:
                // Dividing by bulk density times dblkd makes the value comparable with the
                // partner's: 6 with a product of 2 counts as 3.
                d = (conc(y, k) - conc(y, i) / (vd::bdens(zone) * vd::dblkd(i))) * e;
                break;
            case 4:
                // Exchange of phase 4 runs one way: it needs some of the species left and a
                // partner below csat, and a partner above csat returns nothing.
                if (!(conc(y, i) > 0.0)) continue;
                d = (conc(y, k) - vd::csat(i)) * e;
                if (!(d < -1.0e-40)) continue;
                break;
        }
        // Each side is divided by its own phase volume, so what one gains the other loses. Partner
        // 5, own value 3 and e = 0.1 give d = 0.2.
        slot(f, i) += d / V(p);
        slot(f, k) -= d / V(vd::phase(k));
    }
}

// Builds the derivatives of fcn by the chain rule: d collects the derivatives of one reaction's
// rate by every unknown, then is added to each affected row scaled by its yield. Exchange terms
// follow directly.
void fcnj(int n, const double* y, double* pd, int zone) {
    fit(d2x_dtds, static_cast<std::size_t>(n));
    double* d = d2x_dtds.data();
    auto P = [&](int r, int c) -> double& { return pd[(c - 1) * n + (r - 1)]; };
    for (int k = 0; k < n * n; ++k) pd[k] = 0.0;
    const double btot = total_biomass(y);
    const int ns = vd::nspeciesmob;
    for (int j = 1; j <= vd::nreac; ++j) {
        const int bj = vd::bacterium(j);
        const double b = conc(y, bj);
        if (b <= 1.0e-50) continue;
        for (int k = 0; k < n; ++k) d[k] = 0.0;
        double r = 0.0;
        bacgrowth(r, btot, j, 0, n, y);
        if (vd::calckap && vd::vmax(j) > 0.0) {
            // These assignments overwrite d, so they must precede the Monod and inhibition terms,
            // which add to it.
            for (int i = 1; i <= ns; ++i)
                if (vd::bactspec(i) && i != bj) slot(d, i) = -r / (btot + vd::dmaxkap);
            // Equals r / b - r / (btot + dmaxkap). With b = 1, btot = 3, dmaxkap = 2 and r = 10
            // both forms give 8.
            slot(d, bj) = (btot - b + vd::dmaxkap) * r / (b * (btot + vd::dmaxkap));
        } else {
            slot(d, bj) = r / b;
        }
        for (int i = 1; i <= ns; ++i) {
            const double km = vd::dmonod(j, i);
            const double ki = vd::dinhibit(j, i);
            if (km <= 1.0e-30 && ki <= 1.0e-30) continue;
            const double c = conc(y, i);
            if (km > 1.0e-30) {
                if (c > 1.0e-40) {
                    // The rate times the relative derivative of c / (km + c): r = 6, km = 1 and c
                    // = 2 give 1.
                    slot(d, i) += r * km / c / (km + c);
                } else if (c < -1.0e-40) {
                    slot(d, i) += r / c;
                } else {
                    // Near zero r / c is unusable, so the rate is formed again without species i
                    // and multiplied by the slope 1 / km.
                    double rs = 0.0;
                    bacgrowth(rs, btot, j, i, n, y);
                    slot(d, i) += rs / km;
                }
            }
            // The negative branch differentiates the linear form 1 - c / ki that bacgrowth uses
            // there.
            if (ki > 1.0e-30) slot(d, i) += c < 0.0 ? -r / (ki - c) : -r / (ki + c);
        }
        if (vd::growth(j)) {
            const int rb = vd::indexy(bj);
            for (int k = 1; k <= n; ++k)
                if (d[k - 1] != 0.0) P(rb, k) += d[k - 1];
        }
        for (int i = 1; i <= ns; ++i) {
            const double yi = vd::yield(j, i);
            if (std::fabs(yi) <= 1.0e-40) continue;
            const int ri = vd::indexy(i);
            for (int k = 1; k <= n; ++k)
                if (d[k - 1] != 0.0) P(ri, k) += yi * d[k - 1];
        }
    }
    auto V = [&](int p) { return vd::volume(p, zone); };
    for (int i = 1; i <= ns; ++i) {
        const int k = vd::exspec(i);
        const int p = vd::phase(i);
        if (k <= 0 || p < 1 || p > 4) continue;
        const double e = vd::exchc(i);
        const double a = e / V(p);
        const double b = e / V(vd::phase(k));
        const int I = vd::indexy(i), K = vd::indexy(k);
        if (p == 1 || p == 2) {
            P(I, I) -= a, P(I, K) += a, P(K, I) += b, P(K, K) -= b;
        } else if (p == 3) {
            const double s = vd::bdens(zone) * vd::dblkd(i);
            P(I, I) -= a / s, P(I, K) += a, P(K, I) += b / s, P(K, K) -= b;
        } else if (conc(y, i) > 0.0) {
            if ((conc(y, k) - vd::csat(i)) * e >= -1.0e-40) {
                P(I, K) += 1.0e-20, P(K, K) -= 1.0e-20;
            } else {
                P(I, K) += e / V(4), P(K, K) -= b;
            }
        }
    }
}

// Integrates each node's reactions on their own from t - dt to t, starting from cold and storing
// the result in cnew.
void nit1(double& t, double& dt) {
    check_biogeo_input();
    const int ns = vd::nspeciesmob;
    const int nu = vd::nunk;
    fit(yf, static_cast<std::size_t>(ns));
    fit(iwk, static_cast<std::size_t>(ns));
    fit(wk, static_cast<std::size_t>(dgear_work_size(ns, vd::meth, vd::miter)));
    vd::dt = dt;
    // The starting step grows by half per call up to hdtmax; each node then works on its own copy
    // h.
    vd::hdt = std::min(1.5 * vd::hdt, vd::hdtmax);
    auto V1 = [](int p) { return vd::volume(p, 1); };
    // Converts yields from the biomass's phase volume to the species' own, once, for later calls
    // to reuse: -2 with volumes 0.1 and 0.4 becomes -0.5.
    if (vd::first_timestep) {
        for (int j = 1; j <= vd::nreac; ++j)
            for (int i = 1; i <= ns; ++i)
                if (in_system(i) && in_system(vd::bacterium(j)))
                    vd::yield(j, i) =
                        vd::yieldinit(j, i) * V1(vd::phase(vd::bacterium(j))) / V1(vd::phase(i));
    }
    // Values lie species by species with stride nu: for nu = 100, species 2 at node 5 is entry
    // 105.
    auto cold = [&](int i, int v) { return vd::cold((i - 1) * nu + v); };
    for (int v = 1; v <= vd::nn; ++v) {
        if (vd::icc(v)) continue;
        double x = t - dt;
        double h = vd::hdt;
        int index = 1;
        comp_index();
        // The transport change rate: after the solve cexch holds the pore volume over the step
        // times the concentration change, so the rate is cexch over the pore volume.
        const double voids = vd::nodal_3d_volume_voids.allocated() && v <= vd::nodal_3d_volume_voids.size()
                                 ? vd::nodal_3d_volume_voids(v)
                                 : 0.0;
        for (int i = 1; i <= ns; ++i) {
            if (vd::indexy(i) > 0) yf[vd::indexy(i) - 1] = cold(i, v);
            vd::cexch_dt(i) = vd::phase(i) == 1 && voids > 0.0 ? vd::cexch((i - 1) * nu + v) / voids : 0.0;
        }
        if (vd::napl_interaction) {
            // Each csat is csatmax times the species' weighted share: weights 1 and 3 with csatmax
            // 8 give the first 2. Taken from cold, it stays fixed during the node's integration,
            // as fcnj assumes.
            double s = 0.0;
            for (int i = 1; i <= ns; ++i)
                if (vd::phase(i) == 4) s += vd::cmolfac(i) * cold(i, v);
            for (int i = 1; i <= ns; ++i) {
                if (vd::phase(i) != 4) continue;
                // Weights summing to 0 leave no solubility: nothing dissolves.
                vd::csat(i) = s != 0.0 ? vd::csatmax(i) * cold(i, v) * vd::cmolfac(i) / s : 0.0;
            }
        }
        dgear(vd::ngl, gear_fcn, gear_jac, x, h, yf.data(), t, vd::tol, vd::meth, vd::miter, index,
              iwk.data(), wk.data(), vd::ier, 1);
        if (vd::ier > 128)
            fatalerror("Error in DGEAR, ier: " + stringhelpersmod::tostring_i4(vd::ier) + ", node: " +
                       stringhelpersmod::tostring_i4(v) + ", time: " + stringhelpersmod::tostring_r8(t));
        // Species outside the system are not written, so their cnew stays as it was.
        for (int i = 1; i <= ns; ++i)
            if (vd::indexy(i) > 0) vd::cnew((i - 1) * nu + v) = yf[vd::indexy(i) - 1];
    }
}

}  // namespace tnw
