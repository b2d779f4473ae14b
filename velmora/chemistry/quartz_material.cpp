// Quartz dissolution and precipitation as they change the rock: the rate constant, and the quartz
// fraction, porosity, aperture, surface areas and conductivity that follow a reaction step.
#include "velmora/chemistry/quartz_material.h"

#include <algorithm>
#include <cmath>

#include "velmora/chemistry/fluid_density_viscosity.h"
#include "velmora/chemistry/power.h"
#include "velmora/chemistry/quartz_dissolution.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Molar volume of quartz, m3/mol.
constexpr double molar_volume_qz = 0.0600843 / 2650.0;
constexpr double lower_bound = 1.0e-35;

// Indices of 0 or below mean an absent species; the tests run in this order so that the flag array
// is read only when allocated and in range.
bool flagged(int species) {
    return species > 0 && vd::affects_fluid_props.allocated() && species <= vd::affects_fluid_props.size() &&
           vd::affects_fluid_props(species) != 0;
}

// The factor shared by the quartz fraction and the aperture: molar volume times step times rate,
// converted by the fluid density and the salt content.
double reaction_factor(double r, int node) {
    const double rho_f = vd::density ? fluid_density("new", node) : vd::rho;
    const double rho_t = vd::itemperature > 0 && flagged(vd::itemperature)
                             ? fluid_density_temperature(fluid_species_value("new", vd::itemperature, node))
                             : vd::rho;
    double s = 0.0;
    for (int sp : {vd::isodium, vd::ipotassium, vd::icalcium, vd::imagnesium, vd::ichloride, vd::isulphate,
                   vd::ihydrogencarbonate, vd::icarbonate})
        if (sp > 0 && flagged(sp)) s += fluid_species_value("new", sp, node);
    s = std::max(0.0, 0.001 * s);
    // Dividing by 1 + s / rho_t takes the salt out of the solution's mass: with both densities
    // 1000 and s 250, the effective density is 800.
    return molar_volume_qz * vd::delta * r * rho_f / (1.0 + s / rho_t);
}

}  // namespace

double k_plus_corrected(std::string_view selector, int node) {
    const double t = fluid_species_value(selector, vd::itemperature, node);
    const double tk = t + 273.15;
    auto ion = [&](int sp) { return std::max(0.0, 0.001 * fluid_species_value(selector, sp, node)); };
    const double na = ion(vd::isodium), ca = ion(vd::icalcium), mg = ion(vd::imagnesium);
    double m_na = 0.0, m_mg = 0.0, m_ca = 0.0;
    double rho = vd::rho;
    const bool have_density = selected_fluid_density(selector, node, rho);
    if (have_density) {
        m_na = na / (0.02298977 * rho);
        m_mg = mg / (0.024305 * rho);
        m_ca = ca / (0.040078 * rho);
    }
    // Each th_ is the share of one cation and 1 / d is what remains, so the weights sum to 1.
    // Without cations, or when no density was selected, d is 1 and only b counts.
    const double d = 1.0 + 60.25595861 * m_na + 5011.872336 * m_mg + 2238.721139 * m_ca;
    const double th_na = 60.25595861 * m_na / d;
    const double th_mg = 5011.872336 * m_mg / d;
    const double th_ca = 2238.721139 * m_ca / d;
    // Below its threshold each exponent keeps the value the formula has there (sodium: -0.00028 /
    // 0.00013 - 6.35 = -8.5038), so the curve stays continuous and a zero molality is never
    // divided by.
    const double p_na = m_na > 0.00013 ? -0.00028 / m_na - 6.35 : -8.503846154;
    const double p_mg = m_mg > 0.000125 ? -0.00022 / m_mg - 6.8 : -8.56;
    const double p_ca = m_ca > 0.00077 ? -1.3e-6 / (m_ca * m_ca) - 6.35 : -8.542612582;
    const double a = std::exp(-9020.49456364861 * (1.0 / tk - 0.002113494663425975));
    const double b = 4.3e-14 * std::exp(-9020.49456364861 * (1.0 / tk - 0.0033540164346805303));
    return (power(10.0, p_ca) * th_ca + power(10.0, p_na) * th_na + power(10.0, p_mg) * th_mg) * a +
           (1.0 - th_na - th_mg - th_ca) * b;
}

double new_qz_fraction(double r, int node) {
    const double x = vd::qz_fraction(node) - reaction_factor(r, node);
    if (x < lower_bound) return lower_bound;
    // The cap leaves room for the critical porosity: with 0.05 and other solids 0.35, quartz stops
    // at 0.60.
    return std::min(x, 1.0 - vd::critical_porosity - vd::other_fraction(node));
}

// Reads the stored quartz fraction, so the result of new_qz_fraction must be stored before this
// call.
double new_porosity(int node) {
    const double p = 1.0 - vd::qz_fraction(node) - vd::other_fraction(node);
    if (p <= vd::critical_porosity) return vd::critical_porosity;
    return std::min(p, 1.0);
}

double new_aperture(double r, int node) {
    return std::max(lower_bound, (1.0 + reaction_factor(r, node)) * vd::nodal_ap(node));
}

// Uses the stored porosity and quartz fraction, so both must be updated first. Precipitation
// scales the initial area by the porosity ratio alone; dissolution also by the quartz left
// relative to the initial quartz, (1 - phi0) * init_qz_percent, which makes init_qz_percent a
// fraction of the solid. A zero rate keeps the present area.
double new_active_surface_area_pm(double r, int node) {
    const double phi0 = vd::init_nodal_por(node);
    const double phi = vd::nodal_por(node);
    constexpr double two_thirds = 2.0 / 3.0;
    if (std::isnan(r)) return 0.0;
    if (r < 0.0) return vd::init_surf_area * power(phi / phi0, two_thirds);
    if (r == 0.0) return vd::nodal_surfarea(node);
    return vd::init_surf_area *
           power(phi / phi0 * vd::qz_fraction(node) / ((1.0 - phi0) * vd::init_qz_percent), two_thirds);
}

double new_active_surface_area_fm(int node) {
    return vd::nodal_ap(node) / vd::init_nodal_ap(node) * vd::nodal_init_surf_areaf(node);
}

double new_hydraulic_conductivity(double k_init, int e) {
    double phi0 = 0.0;
    for (int k = 1; k <= vd::nln; ++k) phi0 += vd::init_nodal_por(vd::in(k, e));
    phi0 /= vd::nln;
    if (vd::el_por(e) <= vd::critical_porosity) return 0.0;
    // x is 1 at the element's mean initial porosity and returns k_init. Above it the inner base
    // turns negative and power negates the result, so conductivity rises past k_init: x = 1.1
    // gives about 1.43 k_init.
    const double x = (vd::el_por(e) - vd::critical_porosity) / (phi0 - vd::critical_porosity);
    return k_init * (1.0 - power(1.0 - power(x, 1.58), 0.46));
}

}  // namespace tnw
