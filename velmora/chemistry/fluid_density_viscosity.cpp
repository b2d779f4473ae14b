// Density and dynamic viscosity of the pore fluid at a node from its temperature and dissolved
// salts, the pure-water laws against temperature, and the initial salt mass fraction of a target
// density.
#include "velmora/chemistry/fluid_density_viscosity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "rt/format.h"
#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/chemistry/power.h"
#include "velmora/chemistry/vopo.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// A designated species takes part in the laws only when its flag admits it.
bool flagged(int s) {
    // The bounds test comes before the array read, so species number 0 (not designated) and
    // numbers past the end of the flag array count as not flagged instead of being read out of
    // range.
    return s > 0 && s <= vd::affects_fluid_props.ubound() && vd::affects_fluid_props(s) != 0;
}

double flagged_value(std::string_view selector, int s, int node) {
    return flagged(s) ? fluid_species_value(selector, s, node) : 0.0;
}

bool reads_state(std::string_view selector) {
    // Any other selector keeps the temperature at its 25 degree default; without this test
    // fluid_species_value would hand back 0 and the laws would be evaluated at 0 degrees.
    return selector == "new" || selector == "old";
}

// The user viscosity laws; false when the model chose neither form.
bool user_viscosity(double x, double& mu) {
    // The polynomial form wins when both forms are switched on.
    if (vd::viscosity_function_poly) {
        const rt::Array<double>& a = vd::visc_coeff;
        double p = 0.0;
        // Horner's scheme from the highest coefficient down, giving a(1) + a(2) x + ... + a(7)
        // x^6, so seven coefficients must be present. With a(1) = 1, a(2) = 0.5, the rest 0 and x
        // = 0.2, p is 1.1 and mu is 1.1 visc.
        for (int k = 7; k >= 1; --k) p = p * x + a(k);
        mu = vd::visc * p;
        return true;
    }
    if (vd::viscosity_function_exp) {
        mu = vd::visc * std::exp(vd::visc_expn * x);
        return true;
    }
    // mu is left untouched here, so callers must test the result before using it.
    return false;
}

// "<what> <value> because of too elevated <cause> <amount> on node <n> " in the error text.
[[noreturn]] void negative_property(const char* what, double value, const char* cause, double amount,
                                    int node) {
    std::string err_string =
        rt::fmt("(a,g12.5,a,g12.5,a,1x,i0,1x)", what, value, cause, amount, " on node ", node);
    if (err_string.size() > 150) err_string.resize(150);
    input_error(err_string);
}

}  // namespace

double fluid_species_value(std::string_view selector, int species, int node) {
    if (species < 1) return 0.0;
    // The index is formed in 64 bits because species count times unknowns can exceed an int.
    // Species 3 of node 5 with 1000 unknowns sits at 2 * 1000 + 5 = 2005.
    const std::int64_t k = static_cast<std::int64_t>(species - 1) * vd::nunk + node;
    if (selector == "new") return vd::cnew(k);
    if (selector == "old") return vd::cold(k);
    return 0.0;
}

double fluid_density(std::string_view selector, int node) {
    // Relative concentration: linear between the reference and the densest fluid.
    if (vd::irelconc > 0 && flagged(vd::irelconc)) {
        const double c = fluid_species_value(selector, vd::irelconc, node);
        // With rho 1000, rhomax 1200 and cmax 1, c = 0.5 gives 1100. The line is not clamped, so c
        // above cmax extrapolates beyond rhomax.
        return vd::rho + (vd::rhomax - vd::rho) / vd::cmax * c;
    }

    double t = 25.0;
    if (vd::itemperature > 0 && flagged(vd::itemperature) && reads_state(selector))
        t = fluid_species_value(selector, vd::itemperature, node);
    const double rho_t = fluid_density_temperature(t);

    // With neither a mass fraction nor ions in the model, temperature alone sets the density. A
    // mass fraction species whose flag is off goes on to the ion laws below.
    if (vd::ismfraction + vd::isalt == 0) return rho_t;

    if (vd::ismfraction > 0 && flagged(vd::ismfraction)) {
        const double w = fluid_species_value(selector, vd::ismfraction, node);
        if (vd::linear_expansion)
            return vd::rho * (1.0 - (t - vd::t_ref) * vd::beta_temp + (w - vd::smf_ref) * vd::beta_smf);
        // Linear mixing between water at this temperature and the value 1695 at w = 1: rho_t = 997
        // and w = 0.035 give 997 + 0.035 * 698 = 1021.43.
        return rho_t + w * (1695.0 - rho_t);
    }

    // Ions in the order Na, K, Ca, Mg, Cl, SO4, HCO3, CO3; negative values count as 0.
    const int ions[8] = {vd::isodium,   vd::ipotassium, vd::icalcium,           vd::imagnesium,
                         vd::ichloride, vd::isulphate,  vd::ihydrogencarbonate, vd::icarbonate};
    double c[8];
    for (int k = 0; k < 8; ++k) c[k] = std::max(0.0, flagged_value(selector, ions[k], node));

    if (vd::use_pitzer) {
        double d = 0.0;
        vopo(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], 0, d);
        // The temperature is not passed to vopo, so it enters only through rho_t; the constant is
        // taken off so that just the salt's excess is added. A returned d of 1.02 adds 1020 -
        // 997.045 = 22.955.
        return rho_t + (1000.0 * d - 997.044920921326);
    }

    double s = 0.0;
    for (double v : c) s += v;
    // The guard avoids the logarithm of 0 for salt-free water. A sum of 10 gives l = 0.9506 and
    // adds 9.506; beyond a sum of about 955000 l turns negative, which is how the density can drop
    // below 0.
    const double l = s > 0.0 ? 1.1415 - 0.0829 * std::log(s) : 0.0;
    const double density = rho_t + l * s;
    if (density < 0.0)
        negative_property("Negative density ", density, " because of too elevated salinity ", s, node);
    return density;
}

double fluid_viscosity(std::string_view selector, int node) {
    if (vd::const_visc) return vd::visc;
    double mu = 0.0;

    // User law of the viscosity species; a species the flags leave out, or a law without a form,
    // leaves the viscosity to the branches below, as the density does.
    if (vd::ivisc > 0 && flagged(vd::ivisc)) {
        if (user_viscosity(fluid_species_value(selector, vd::ivisc, node), mu)) return mu;
    }

    if (vd::irelconc > 0 && flagged(vd::irelconc)) {
        const double c = fluid_species_value(selector, vd::irelconc, node);
        // The built-in cubic gives visc at c = 0 and 1.9859 visc at c = 1. With the salt function
        // switched on, the user law replaces it, and if no form is chosen the temperature law
        // below applies.
        if (!vd::viscosity_salt_function)
            return vd::visc * (1.0 + 0.4819 * c - 0.2774 * c * c + 0.7814 * c * c * c);
        if (user_viscosity(c, mu)) return mu;
    }

    double t = 25.0;
    if (vd::itemperature > 0 && flagged(vd::itemperature) && reads_state(selector))
        t = fluid_species_value(selector, vd::itemperature, node);
    const double mu_t = fluid_viscosity_temperature(t);

    if (vd::ismfraction > 0 && flagged(vd::ismfraction)) {
        const double w = fluid_species_value(selector, vd::ismfraction, node);
        // A mass fraction of 0.035 raises the pure-water viscosity by the factor 1.0616.
        if (!vd::viscosity_salt_function) return mu_t * (1.0 + 1.85 * w - 4.1 * w * w + 44.5 * w * w * w);
        if (user_viscosity(w, mu)) return mu;
    }

    if (vd::isalt != 0) {
        // Na, Ca, Mg and Cl whatever their flags, as molar concentrations in mol per liter.
        const int ions[4] = {vd::isodium, vd::icalcium, vd::imagnesium, vd::ichloride};
        const double molar_mass[4] = {22.98977, 40.078, 24.305, 35.453};
        double x[4], m[4];
        // The unit conversions read the stored density, so rhof must be filled for this node
        // before the viscosity is asked for; update_fluid_properties and the property tables both
        // keep that order.
        const double rho_f = vd::rhof(node);
        for (int k = 0; k < 4; ++k) {
            x[k] = std::max(0.0, fluid_species_value(selector, ions[k], node));
            switch (vd::conc_unit) {
                case 1:
                    // Chloride at 19.345 g per kg of solution and a density of 1025 gives 19.829 g
                    // per liter, or 0.5593 mol per liter.
                    m[k] = 0.001 * x[k] * rho_f / molar_mass[k];
                    break;
                case 2:
                    m[k] = x[k] / molar_mass[k];
                    break;
                case 3:
                    m[k] = 0.001 * x[k] * rho_f;
                    break;
                case 4:
                    // The denominator is the mass of a kilogram of water plus this one ion; the
                    // other ions are not counted. Chloride at 0.5 mol per kg of water and a
                    // density of 1000 gives 500 / 1017.73 = 0.4913.
                    m[k] = rho_f * x[k] / (1000.0 + molar_mass[k] * x[k]);
                    break;
                case 5:
                    m[k] = x[k];
                    break;
                default:
                    // An unlisted unit drops the ion effect, leaving the pure-water viscosity.
                    m[k] = 0.0;
                    break;
            }
        }
        // Chloride has the sole negative coefficient, so only a very large chloride value can make
        // the result negative; hence the wording of the error.
        const double v = mu_t * (1.0 + 0.085 * m[0] + 0.298 * m[1] + 0.385 * m[2] - 0.005 * m[3]);
        if (v < 0.0)
            negative_property("Negative viscosity ", v, " because of too elevated  chloride concentration ",
                              x[3], node);
        return v;
    }
    return mu_t;
}

double fluid_density_temperature(double t) {
    if (vd::linear_expansion) return vd::rho * (1.0 - (t - vd::t_ref) * vd::beta_temp);
    const double d = t - 3.9863;
    // The squared term vanishes at 3.9863 degrees, where the density peaks at 1000; at 25 degrees
    // it is about 997.08.
    return 1000.0 * (1.0 - (t + 288.9414) / (508929.2 * (t + 68.12963)) * d * d);
}

double fluid_viscosity_temperature(double t) {
    // The three fits do not join exactly: at 40 degrees this one gives 6.566e-4 and the next about
    // 6.539e-4, so the viscosity has a small step there.
    if (t <= 40.0) return 0.001787 * std::exp((-0.03288 + 1.962e-4 * t) * t);
    if (t > 40.0 && t <= 100.0) return 0.001 * power(1.0 + 0.015512 * (t - 20.0), -1.572);
    if (t > 100.0) return 2.414e-5 * power(10.0, 247.8 / (t + 273.15 - 140.0));
    // Reached only by a NaN, which fails every comparison above.
    return 0.0;
}

void calc_initial_density_equilibrium(double& w, double rho_target, double t) {
    const double a = rho_target / std::exp(-0.0008678102926337033 * (t - 300.0));
    // The exponential first scales the target to t = 300. Then a = 716 gives w = 0 and a = 991
    // gives w = 1, with a = 850 in between giving 0.568. The result is not clamped, so targets
    // outside that range give fractions below 0 or above 1.
    w = 991.0 / a * (716.0 - a) / (-275.0);
}

void update_fluid_properties() {
    namespace vd = vr_data;
    const char* line = "    Updating fluid properties...";
    rt::write_list(rt::stdout_unit, " ");
    rt::write_list(rt::stdout_unit, line);
    if (vd::ilst > 0) {
        rt::write_list(vd::ilst, " ");
        rt::write_list(vd::ilst, line);
    }
    if (vd::irelconc == 0) {
        // On the very first pass the old density is also taken from the current concentrations, so
        // both time levels start out equal.
        if (vd::first_iteration && vd::first_timestep) {
            for (int i = 1; i <= vd::nunk; ++i) vd::rhof_old(i) = fluid_density("new", i);
        }
        for (int i = 1; i <= vd::nunk; ++i) vd::rhof(i) = fluid_density("new", i);
    }
    if (!vd::const_visc) {
        // Must follow the density loop, because the ion law of the viscosity reads rhof.
        for (int i = 1; i <= vd::nunk; ++i) vd::viscf(i) = fluid_viscosity("new", i);
    }
}

}  // namespace tnw
