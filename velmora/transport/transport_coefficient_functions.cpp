// Sorption, decay, immobile-zone, thermal, zoned-source and colloid-mass coefficients of one
// species in one 3-D element, and the set-up check of the transport properties they read.
#include "velmora/transport/transport_coefficient_functions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "rt/text.h"
#include "tnwcommon/error/error.h"
#include "velmora/chemistry/thermal_properties.h"
#include "velmora/flow/thread_sums.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/transport/kd_scaling.h"

namespace tnw {

namespace {

// The decay law's offset from deg C to K, in the single precision it is given in.
constexpr double kelvin_offset = static_cast<double>(273.15f);

// Returns K c^n, which is the local slope of the isotherm and not the sorbed amount;
// getsorbedconcentration integrates it. For n of 0 or less c is floored, as a negative power grows
// without bound towards c = 0: K = 2, n = -0.5 and a floor of 0.0001 give at most 200. For a
// fractional n above 0 the caller must not pass a negative c, because pow would return NaN.
double freundlich(int isp, int k, double c) {
    using namespace vr_data;
    const double n = freundlich_exp(isp, k);
    if (n > 0.0) return freundlich_coeff(isp, k) * std::pow(c, n);
    return freundlich_coeff(isp, k) * std::pow(std::max(c, freundlich_cmin), n);
}

}  // namespace

// Gives the slope dS/dc at c for a nonlinear isotherm and the constant dkd otherwise.
// processing_3d selects the domain whose flags apply, so it must be set before the call. Langmuir
// is tested first and wins if both flags are on.
void getdistributioncoefficient(int isp, int k, double c, double& kd) {
    using namespace vr_data;
    if (processing_3d == 1) {
        if (langmuir_pm(isp)) {
            const double a = langmuir_affinity(isp, k);
            const double d = 1.0 + a * c;
            // Derivative of S = capacity * a c / (1 + a c). With capacity 6, a = 0.5 and c = 2, d
            // is 2 and kd = 3 / 4 = 0.75, whereas the secant S / c there is 1.5.
            kd = langmuir_capacity(isp, k) * a / (d * d);
            return;
        }
        if (freundlich_pm(isp)) {
            kd = freundlich(isp, k, c);
            return;
        }
    } else if (processing_3d == 3 && freundlich_dual(isp)) {
        kd = freundlich(isp, k, c);
        return;
    }
    kd = dkd(isp, k);
}

// Must name the same cases as getdistributioncoefficient: getsorbedconcentration treats whatever
// is nonlinear and not Langmuir as Freundlich.
bool nonlinearsorption(int isp) {
    using namespace vr_data;
    if (processing_3d == 1) return langmuir_pm(isp) || freundlich_pm(isp);
    return processing_3d == 3 && freundlich_dual(isp);
}

void getsorbedconcentration(int isp, int k, double c, double& sorbed) {
    using namespace vr_data;
    const bool nonlinear = nonlinearsorption(isp);
    // At or below zero a nonlinear isotherm continues as a straight line with its slope at 0, so
    // small negative concentrations give a finite sorbed value and S(0) = 0.
    if (!nonlinear || c <= 0.0) {
        double kd = 0.0;
        getdistributioncoefficient(isp, k, nonlinear ? 0.0 : c, kd);
        sorbed = kd * c;
        return;
    }
    if (processing_3d == 1 && langmuir_pm(isp)) {
        const double a = langmuir_affinity(isp, k);
        sorbed = langmuir_capacity(isp, k) * a * c / (1.0 + a * c);
        return;
    }
    // Freundlich: the slope K c^n integrated from 0. Where the exponent is not positive the slope
    // is K cmin^n up to the floor cmin and K c^n beyond it:
    // S = K cmin^(n+1) (1 + ((c / cmin)^(n+1) - 1) / (n+1)), ln(c / cmin) in place of the fraction
    // at n = -1.
    const double kf = freundlich_coeff(isp, k), n = freundlich_exp(isp, k), p = n + 1.0;
    if (n > 0.0) {
        // With K = 2, n = 1 and c = 3 this gives 2 * 9 / 2 = 9.
        sorbed = kf * std::pow(c, p) / p;
        return;
    }
    const double m = freundlich_cmin;
    if (c <= m) {
        sorbed = kf * std::pow(m, n) * c;
        return;
    }
    const double l = std::log(c / m);
    // expm1 keeps its digits when p is close to 0, where a power minus 1 would lose them. With K =
    // 1, n = -0.5, cmin = 0.01 and c = 0.04, p is 0.5 and the bracket 1 + 1 / 0.5 = 3, so S = 10 *
    // 0.01 * 3 = 0.3: 0.1 up to the floor and 0.2 beyond it.
    sorbed = kf * std::pow(m, n) * m * (1.0 + (p == 0.0 ? l : std::expm1(p * l) / p));
}

// The secant S / c, so that ks * c gives back the sorbed concentration exactly where the slope
// would not. At c of 0 or less the slope at 0 stands in, which is the limit of S / c and avoids
// the division by zero.
void getsorptionsecant(int isp, int k, double c, double& ks) {
    const bool nonlinear = nonlinearsorption(isp);
    if (!nonlinear || c <= 0.0) {
        getdistributioncoefficient(isp, k, nonlinear ? 0.0 : c, ks);
        return;
    }
    double sorbed = 0.0;
    getsorbedconcentration(isp, k, c, sorbed);
    ks = sorbed / c;
}

// The saturation factor is capped at 1, so decay never exceeds k0. With k0 = 0.2, reference
// saturation 0.5 and exponent 2, s = 0.25 gives 0.2 * 0.25 = 0.05 and s = 0.8 gives 0.2. Domains
// other than 1 and 3 get 0.
void decaywithsaturation(int isp, int k, double s, double& ks) {
    using namespace vr_data;
    ks = 0.0;
    if (processing_3d != 1 && processing_3d != 3) return;
    const double k0 = nonlin_decay_coeff(isp, k);
    if (k0 > 0.0)
        ks = k0 * std::min(1.0, std::pow(s / nonlin_decay_ref_sat(isp, k), nonlin_decay_exp(isp, k)));
}

void decaywithtemperature(int isp, int k, double t, double& kt) {
    using namespace vr_data;
    kt = 0.0;
    double tref = 0.0, e = 0.0;
    if (processing_3d == 1) {
        tref = nonlin_decay_ref_temp(isp);
        e = nonlin_decay_act_energy(isp);
    } else if (processing_3d == 3) {
        tref = nonlin_decay_ref_temp_dual(isp);
        e = nonlin_decay_act_energy_dual(isp);
    } else {
        return;
    }
    // A reference temperature that is not positive, or is NaN, switches the law off.
    if (!(tref > 0.0)) return;
    const double tk = t + kelvin_offset;
    // Arrhenius form. t comes in deg C but tref must be in K, and since no gas constant appears
    // here, e must be in K too. At tk = tref the factor is 1; with e = 5000, tref = 293.15 and t =
    // 30 it is exp(0.563), about 1.76.
    kt = nonlin_decay_coeff_temp(isp, k) * std::exp(e * (tk - tref) / (tk * tref));
}

void getdecaycoefficient(int isp, int k, double s, double t, double& lambda) {
    using namespace vr_data;
    double ks = 0.0, kt = 0.0;
    decaywithsaturation(isp, k, s, ks);
    decaywithtemperature(isp, k, t, kt);
    // Each law carries its own rate coefficient. Dividing by nonlin_decay_coeff leaves the bare
    // saturation factor times kt: ks = 0.05, kt = 0.3 and a coefficient of 0.2 give 0.075. The
    // divisor cannot be 0 here, as ks is positive only when it is. Without a positive rate from
    // either law clambda applies.
    if (ks > 0.0 && kt > 0.0)
        lambda = ks * kt / nonlin_decay_coeff(isp, k);
    else if (ks > 0.0)
        lambda = ks;
    else if (kt > 0.0)
        lambda = kt;
    else
        lambda = clambda(isp, k);
}

// Domain 1 alone has an immobile zone. porim is indexed by element when it varies in space and by
// property zone otherwise; getmasstransfercoeff does the same with dmtc.
double getimmobileporosity(int domain, int e) {
    using namespace vr_data;
    if (domain != 1) return 0.0;
    return porim(porim_variable ? e : iprop(e));
}

double getmasstransfercoeff(int domain, int e) {
    using namespace vr_data;
    if (domain != 1) return 0.0;
    return dmtc(dmtc_variable ? e : iprop(e));
}

// Each property is evaluated at both temperatures and then averaged, not evaluated at a mean
// temperature. w_old must be 1 - twc for a true average: twc = 0.75 with 0.60 new and 0.56 old
// gives 0.59. Properties without temperature dependence keep their constants.
void compute_thermal_prop(int zone, double w_old, double t_old, double t_new, double& kl, double& cl,
                          double& ks) {
    using namespace vr_data;
    const double w = twc;
    kl = k_l;
    cl = c_l;
    ks = k_s(zone);
    if (temperature_dependent_kl)
        kl = w * thermal_conductivity_liquid(t_new) + w_old * thermal_conductivity_liquid(t_old);
    if (temperature_dependent_cl) cl = w * heat_capacity_water(t_new) + w_old * heat_capacity_water(t_old);
    if (temperature_dependent_ks(zone))
        ks = w * thermal_conductivity_solid(k_s1(zone), t_s1(zone), t_new) +
             w_old * thermal_conductivity_solid(k_s1(zone), t_s1(zone), t_old);
}

void update_heat_source() {
    using namespace vr_data;
    if (exponential_q) heat_source = heat_q_zero * std::exp(heat_constant * sim_time);
}

// With exponential_q, partition is left untouched, and so is strength for a species other than
// temperature; the caller must give both a value beforehand.
void compute_gterm(int isp, int zone, double& strength, double& partition) {
    using namespace vr_data;
    if (exponential_q) {
        // Formed here from the time alone: the stored heat_source is set serially, once per step.
        if (is_temperature(isp)) strength = heat_q_zero * std::exp(heat_constant * sim_time);
        return;
    }
    for (int p = 1; p <= npanels_bc0(zone); ++p) {
        // The start is excluded and the end included, unlike zone_panel_inclusive: at a time equal
        // to the first start no panel applies yet.
        if (ton_bc0(zone, p) < sim_time && sim_time <= toff_bc0(zone, p)) {
            strength = mass_bc0(zone, p, isp);
            partition = partition_coeff_bc0(zone, p, isp);
            return;
        }
    }
    strength = 0.0;
    partition = -1.0;
}

void compute_g1term(int isp, int zone, double& term, double& rate) {
    using namespace vr_data;
    for (int p = 1; p <= npanels_bc_fost(zone); ++p) {
        if (ton_bc_fost(zone, p) < sim_time && sim_time <= toff_bc_fost(zone, p)) {
            rate = kmt(zone, p, isp);
            // The term already contains the rate: a maximum of 100 and a kmt of 0.02 give a term
            // of 2.
            term = cmax_bc_fost(zone, p, isp) * rate;
            return;
        }
    }
    term = 0.0;
    rate = 0.0;
}

// Adds one element's sorbed colloid mass to the species' total. share is the weight given to each
// node alike, and initial selects both the old concentrations and the matching initial total.
void getelemcolloidsolid(int isp, int n, const int* nodes, int zone, double share, bool initial) {
    using namespace vr_data;
    const rt::Array2<double>* c = nullptr;
    double* sum = nullptr;
    if (processing_3d == 1) {
        c = initial ? &csolid_old : &csolid;
        sum = initial ? &massi_solidpm(isp) : &mass_solidpm(isp);
    } else if (processing_3d == 3) {
        c = initial ? &csolid_dual_old : &csolid_dual;
        sum = initial ? &massi_soliddual(isp) : &mass_soliddual(isp);
    } else {
        return;
    }
    const double f = bdens(zone) * share;
    // Summed locally first, so the total shared between threads is touched once per call.
    double m = 0.0;
    for (int i = 0; i < n; ++i) m += f * (*c)(nodes[i], isp);
    thread_sums::add(*sum, m);
}

namespace {

// Findings beyond this many are counted, not listed.
constexpr std::size_t max_listed = 40;

// The findings of the check, each a line of the one input error it ends with.
struct PropertyFindings {
    // Holds at most max_listed entries, while count goes on rising; the difference is reported as
    // the number left out.
    std::vector<std::string> lines;
    std::size_t count = 0;
    // Notes value when it is negative or not a number; printed with enough digits to tell a
    // small negative value from 0.
    void check(double value, const std::string& item, const std::string& where) {
        // A NaN fails this comparison too, so it is noted along with the negative values.
        if (value >= 0.0) return;
        if (count++ >= max_listed) return;
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.9g", value);
        lines.push_back("Transport property " + item + " of " + where + " is " +
                        (std::isnan(value) ? std::string("not a number") : std::string(buf)) +
                        "; it must be 0 or more.");
    }
    void zones(const rt::Array<double>& a, const char* item) {
        // Property arrays that were not allocated have nothing to check.
        if (!a.allocated()) return;
        for (std::int64_t z = a.lbound(); z <= a.ubound(); ++z)
            check(a(z), item, "zone " + std::to_string(z));
    }
};

}  // namespace

// Gathers the findings of all properties before stopping, so one run shows the user as many bad
// values as the list can hold.
void check_transport_properties() {
    using namespace vr_data;
    PropertyFindings out;
    out.zones(al, "longitudinal dispersivity (al)");
    out.zones(at, "transverse dispersivity (at)");
    out.zones(atv, "vertical transverse dispersivity (atv)");
    out.zones(bdens, "bulk density (bdens)");
    out.zones(k_s, "solid thermal conductivity (k_s)");
    out.zones(k_s1, "reference solid thermal conductivity (k_s1)");
    out.check(k_l, "fluid thermal conductivity (k_l)", "the model");
    if (diffrac.allocated())
        for (std::int64_t s = diffrac.lbound(); s <= diffrac.ubound(); ++s)
            out.check(diffrac(s), "diffusion coefficient (diffrac)", "species " + std::to_string(s));
    for (const auto* d : {&dstarx, &dstary, &dstarz}) {
        if (!d->allocated()) continue;
        const char* name = d == &dstarx ? "dstarx" : d == &dstary ? "dstary" : "dstarz";
        for (std::int64_t s = d->lbound(1); s <= d->ubound(1); ++s)
            for (std::int64_t z = d->lbound(2); z <= d->ubound(2); ++z)
            // gcc 12 at -O2 takes the move of the sum's short string out of its local buffer for a copy
            // past that buffer's end (a known false positive of its inlined std::string code).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#if !defined(__clang__)  // a warning of gcc only
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
                out.check((*d)(s, z), std::string("effective diffusion coefficient (") + name + ")",
                          "species " + std::to_string(s) + " in zone " + std::to_string(z));
#pragma GCC diagnostic pop
    }
    if (out.count == 0) return;
    std::string text = "Transport properties without physical meaning:";
    for (const std::string& line : out.lines) text += "\n" + line;
    // With 43 findings, 40 are listed and the text ends with "3 more".
    if (out.count > out.lines.size())
        text += "\n... and " + std::to_string(out.count - out.lines.size()) + " more.";
    input_error(text);
}

// Without transport neither the properties nor the kd scaling tables are examined.
void check_transport_input() {
    if (!vr_data::transport) return;
    check_transport_properties();
    check_kd_scaling_tables();
}

}  // namespace tnw
