// Initial temperature, density and silica state: temperature from a profile, the salt mass fraction
// of a target density, the reactive-silica arrays and dissolved silica in equilibrium with quartz.
#include "velmora/setup/initial_thermal_state.h"

#include <cstdint>
#include <string>

#include "rt/listio.h"
#include "rt/units.h"
#include "tnwcommon/error/error.h"
#include "velmora/chemistry/fluid_density_viscosity.h"
#include "velmora/chemistry/quartz_dissolution.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Species blocks lie one after another, each nunk long: with nunk = 100, species 2 at unknown 5 is
// entry 105. The product is formed in 64 bits because species times unknowns can exceed an int.
double& old_conc(int s, int i) {
    return vd::cold(static_cast<std::int64_t>(s - 1) * vd::nunk + i);
}

void progress(const char* line) {
    rt::write_list(rt::stdout_unit, line);
    if (vd::ilst > 0) rt::write_list(vd::ilst, line);
}

// A switch that reads or writes a species needs that species: without it the positions would lie
// before the start of the concentrations.
void need_species(int s, const char* switch_name, const char* species) {
    if (s < 1) input_error(std::string(switch_name) + " is on but the model has no " + species + " species.");
}

}  // namespace

void initial_temperature() {
    // The blank line is also written when only the silica equilibrium is on, whose own messages
    // come from initial_silica_equilibrium.
    if (vd::temperature_profile || vd::initial_silica_equilibrium) progress(" ");
    if (vd::temperature_profile) {
        need_species(vd::itemperature, "The initial temperature profile", "temperature");
        progress("    Assigning initial temperature...");
        for (int i = 1; i <= vd::nn; ++i) old_conc(vd::itemperature, i) = vd::init_temperature(i);
        // The profile holds one value per porous-medium node; an overland unknown of its own
        // starts at the value of its porous-medium node.
        if (vd::overland_flow && vd::olf_scheme == 1)
            for (int u = vd::olf_s; u <= vd::olf_e; ++u)
                old_conc(vd::itemperature, u) = vd::init_temperature(vd::link_olf2pm(u - vd::olf_s + 1));
    }
    // With both switches on, the background value replaces the profile on nodes 1..nn, while
    // overland unknowns set above keep their profile temperature.
    if (vd::use_background_temperature) {
        need_species(vd::itemperature, "The background temperature", "temperature");
        for (int i = 1; i <= vd::nn; ++i) old_conc(vd::itemperature, i) = vd::background_temperature;
    }
}

// Works from the temperatures already in cold, so a profile or background temperature has to be
// assigned before this call.
void initial_density_equilibrium() {
    if (!vd::initial_density_equilibrium) return;
    need_species(vd::ismfraction, "The initial density equilibrium", "salt mass fraction");
    need_species(vd::itemperature, "The initial density equilibrium", "temperature");
    progress("*** Calculating initial density equilibrium...");
    for (int i = 1; i <= vd::nn; ++i)
        calc_initial_density_equilibrium(old_conc(vd::ismfraction, i), vd::rho_target,
                                         old_conc(vd::itemperature, i));
}

void silica_setup() {
    if (vd::isilica <= 0) return;
    const int nn = vd::nn;
    rt::Array<int> counter;
    check_alloc(counter.allocate(nn), "counter work array");
    vd::nodal_por.fill(0.0);

    // Porosity is averaged over the elements meeting at a node, each counting equally whatever its
    // volume: 0.2 and 0.4 give 0.3.
    for (int e = 1; e <= vd::ne; ++e)
        for (int j = 1; j <= vd::nln; ++j) {
            const int n = vd::in(j, e);
            vd::nodal_por(n) += vd::el_por(e);
            counter(n) += 1;
        }
    for (int i = 1; i <= nn; ++i) vd::nodal_surfarea_old(i) = vd::nodal_surfarea(i) = vd::init_surf_area;
    const double q = vd::init_qz_percent;
    for (int i = 1; i <= nn; ++i) {
        // Dividing without a test relies on every node belonging to at least one element.
        vd::nodal_por(i) = vd::nodal_por(i) / counter(i);
        vd::nodal_por_old(i) = vd::init_nodal_por(i) = vd::nodal_por(i);
        // Despite its name, q is used as a fraction of the solids from 0 to 1. Porosity, quartz
        // and other solids then add up to 1: porosity 0.3 and q = 0.8 give 0.3 + 0.56 + 0.14.
        vd::qz_fraction(i) = vd::qz_fraction_old(i) = q * (1.0 - vd::nodal_por(i));
        vd::other_fraction(i) = (1.0 - vd::nodal_por(i)) * (1.0 - q);
    }
    for (int e = 1; e <= vd::ne; ++e) {
        vd::init_el_kxx(e) = vd::el_kxx(e);
        vd::init_el_kyy(e) = vd::el_kyy(e);
        vd::init_el_kzz(e) = vd::el_kzz(e);
    }

    if (!vd::fractures) return;
    vd::nodal_ap.fill(0.0);
    // The counter still holds the element counts of the porosity pass, which would distort the
    // aperture means.
    counter.fill(0);
    for (int k = 1; k <= vd::nfe; ++k)
        for (int j = 1; j <= vd::fracnln; ++j) {
            const int n = vd::inf(j, k);
            // A zero entry marks a slot without a node and must not be used as an index.
            if (n == 0) continue;
            counter(n) += 1;
            vd::nodal_ap(n) += vd::ap(k);
        }
    for (int i = 1; i <= nn; ++i)
        if (counter(i) > 0) vd::nodal_ap(i) = vd::nodal_ap(i) / counter(i);
    // Fracture nodes are those a fracture element touches: fracnode also marks the overland nodes,
    // which have no aperture.
    for (int i = 1; i <= nn; ++i) {
        if (counter(i) > 0) {
            const double a = vd::constant_material ? vd::init_surf_areaf : init_active_surface_area_fm(i);
            vd::nodal_init_surf_areaf(i) = vd::nodal_surfareaf_old(i) = vd::nodal_surfareaf(i) = a;
            // Uses the porous-medium porosity of the same node, so the averaging loop above must
            // have finished.
            vd::qz_fractionf(i) = (1.0 - vd::nodal_por(i)) * vd::init_qz_percent;
            vd::nodal_ap_old(i) = vd::init_nodal_ap(i) = vd::nodal_ap(i);
        } else {
            vd::nodal_init_surf_areaf(i) = vd::nodal_surfareaf_old(i) = vd::nodal_surfareaf(i) = 0.0;
            vd::qz_fractionf(i) = 0.0;
            // Nodes without a fracture get a tiny positive aperture instead of zero, so a quotient
            // with it as divisor stays finite.
            vd::nodal_ap(i) = vd::nodal_ap_old(i) = vd::init_nodal_ap(i) = 1.0e-35;
        }
    }
}

void initial_silica_equilibrium() {
    if (!vd::initial_silica_equilibrium) return;
    need_species(vd::isilica, "The initial silica equilibrium", "reactive silica");
    need_species(vd::itemperature, "The initial silica equilibrium", "temperature");
    // The density is refreshed from the old concentrations before the silica loop overwrites the
    // silica among them.
    if (vd::density) {
        progress("    Updating fluid density...");
        for (int i = 1; i <= vd::nn; ++i) vd::rhof_old(i) = fluid_density("old", i);
    }
    progress("    Calculating initial silica equilibrium...");
    for (int i = 1; i <= vd::nn; ++i) {
        const double gamma = activity_coeff_silica("old", i);
        const double s = qz_solubility("old", i);
        // Dividing by the activity coefficient makes gamma times the concentration equal the
        // solubility: s = 0.5 and gamma = 1.25 give 0.4.
        old_conc(vd::isilica, i) = s / gamma;
    }
}

}  // namespace tnw
