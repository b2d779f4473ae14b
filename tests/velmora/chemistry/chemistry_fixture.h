// A chemical system and a kinetic reaction system at one porous-medium node for the tests of the
// reaction modules and of the transport-chemistry iteration: every table sized and zeroed.
#pragma once

#include <algorithm>
#include <string>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

namespace vdc = vr_data;

// One porous-medium node, nmob phase-1 mobile species, the chemical system sized by its counts;
// every table zero, water-phase volumes 1, the Newton settings set.
inline void one_node(int nmob, int ncspec, int nckomp, int ncequa, int nkspec = 0, int maxkreac = 1) {
    vdc::nunk = vdc::nn = 1;
    vdc::nspeciesmob = nmob;
    vdc::ncspec = ncspec;
    vdc::nckomp = nckomp;
    vdc::ncequa = ncequa;
    vdc::nkspec = nkspec;
    vdc::maxkreac = maxkreac;
    vdc::cnew.allocate(nmob), vdc::cnew.fill(0.0);
    vdc::cold.allocate(nmob), vdc::cold.fill(0.0);
    vdc::icc.allocate(1), vdc::icc.fill(0);
    vdc::phase.allocate(nmob), vdc::phase.fill(1);
    vdc::volume.allocate(4, 1), vdc::volume.fill(1.0);
    vdc::cname.allocate(ncspec);
    for (int j = 1; j <= ncspec; ++j) vdc::cname(j) = "species" + std::to_string(j);
    vdc::icharge.allocate(ncspec), vdc::icharge.fill(0);
    vdc::chemc.allocate(ncspec + 1), vdc::chemc.fill(0.0);
    vdc::akomp.allocate(std::max(nckomp, 1), ncspec), vdc::akomp.fill(0.0);
    vdc::ckomp.allocate(std::max(nckomp, 1)), vdc::ckomp.fill(0.0);
    vdc::compcompinit.allocate(std::max(nckomp, 1), nmob), vdc::compcompinit.fill(0.0);
    vdc::compcomp.allocate(std::max(nckomp, 1), nmob), vdc::compcomp.fill(0.0);
    vdc::bspeccompinit.allocate(nmob, ncspec), vdc::bspeccompinit.fill(0.0);
    vdc::bspeccomp.allocate(nmob, ncspec), vdc::bspeccomp.fill(0.0);
    const int ne = std::max(ncequa, 1);
    vdc::rconst0.allocate(ne), vdc::rconst0.fill(0.0);
    vdc::dh0.allocate(ne), vdc::dh0.fill(0.0);
    vdc::t0.allocate(ne), vdc::t0.fill(298.15);
    vdc::temprconst.allocate(ne), vdc::temprconst.fill(0.0);
    vdc::disspec.allocate(ne), vdc::disspec.fill(0);
    vdc::areac.allocate(ne, ncspec), vdc::areac.fill(0);
    vdc::tempareac.allocate(ne, ncspec), vdc::tempareac.fill(0);
    vdc::activity.allocate(ncspec), vdc::activity.fill(0.0);
    const int nk = std::max(nkspec, 1);
    vdc::kkomp.allocate(nk), vdc::kkomp.fill(0);
    vdc::kinetspec.allocate(nk), vdc::kinetspec.fill(0);
    vdc::idepend.allocate(nk), vdc::idepend.fill(0);
    vdc::rckin0.allocate(nk, maxkreac), vdc::rckin0.fill(0.0);
    vdc::rckin.allocate(nk, maxkreac), vdc::rckin.fill(0.0);
    vdc::reack.allocate(nk, ncspec, maxkreac), vdc::reack.fill(0.0);
    vdc::stoech.allocate(std::max(nk, nmob), std::max(nckomp, 1)), vdc::stoech.fill(0.0);
    vdc::cxalt.allocate(nk), vdc::cxalt.fill(0.0);
    vdc::gwtemp = 0.0;
    vdc::maxits = 100;
    vdc::tolf = 1.0e-12;
    vdc::tolx = 1.0e-14;
    vdc::first_timestep = false;
    vdc::dt = 1.0;
    vdc::ilst = 0;
}

// Mobile species are the chemical species one to one; component k totals the mobile species
// given in its row.
inline void identity_tables() {
    for (int s = 1; s <= vdc::nspeciesmob; ++s) vdc::bspeccomp(s, s) = vdc::bspeccompinit(s, s) = 1.0;
}

// Species A, B and a third species C built from one A and one B: components A (A + C) and B
// (B + C), mobile species the chemical species one to one. With charges the complex holds A+ and
// B-. The one reaction is C = K A B (complex, log10 K = log10k) or A B = K with C its mineral.
inline void two_component_system(double log10k, bool mineral, bool charged = false) {
    one_node(3, 3, 2, 1);
    identity_tables();
    vdc::compcomp(1, 1) = vdc::compcomp(1, 3) = vdc::compcompinit(1, 1) = vdc::compcompinit(1, 3) = 1.0;
    vdc::compcomp(2, 2) = vdc::compcomp(2, 3) = vdc::compcompinit(2, 2) = vdc::compcompinit(2, 3) = 1.0;
    vdc::akomp(1, 1) = vdc::akomp(1, 3) = 1.0;
    vdc::akomp(2, 2) = vdc::akomp(2, 3) = 1.0;
    if (mineral) {
        vdc::areac(1, 1) = vdc::areac(1, 2) = 1;
        vdc::disspec(1) = 3;
    } else {
        vdc::areac(1, 1) = vdc::areac(1, 2) = -1, vdc::areac(1, 3) = 1;
    }
    if (charged) vdc::icharge(1) = 1, vdc::icharge(2) = -1;
    vdc::rconst0(1) = log10k;
}

// One node, ns phase-1 species, nreac reactions without terms, unit phase volumes, no exchange.
inline void batch(int ns, int nreac) {
    vdc::nn = vdc::nunk = 1;
    vdc::nspeciesmob = ns;
    vdc::nreac = nreac;
    vdc::bacterium.allocate(nreac), vdc::bacterium.fill(1);
    vdc::growth.allocate(nreac), vdc::growth.fill(0);
    vdc::vmax.allocate(nreac), vdc::vmax.fill(0.0);
    for (auto* a : {&vdc::yieldinit, &vdc::yield, &vdc::dmonod, &vdc::dinhibit})
        a->allocate(nreac, ns), a->fill(0.0);
    vdc::bactspec.allocate(ns), vdc::bactspec.fill(0);
    vdc::indexy.allocate(ns), vdc::indexy.fill(0);
    vdc::phase.allocate(ns), vdc::phase.fill(1);
    vdc::exspec.allocate(ns), vdc::exspec.fill(0);
    vdc::cmolfac.allocate(ns), vdc::cmolfac.fill(0);
    for (auto* a : {&vdc::cexch_dt, &vdc::exchc, &vdc::dblkd, &vdc::csat, &vdc::csatmax, &vdc::cold,
                    &vdc::cnew, &vdc::cexch})
        a->allocate(ns), a->fill(0.0);
    vdc::volume.allocate(4, 1), vdc::volume.fill(1.0);
    vdc::bdens.allocate(1), vdc::bdens.fill(1.0);
    vdc::icc.allocate(1), vdc::icc.fill(0);
    vdc::nodal_3d_volume_voids.allocate(1), vdc::nodal_3d_volume_voids.fill(1.0);
    vdc::calckap = vdc::napl_interaction = false;
    vdc::meth = 2, vdc::miter = 1, vdc::tol = 1.0e-8;
    vdc::hdt = 1.0e-7, vdc::hdtmax = 1.0e-6;
    vdc::first_timestep = true;
}

// Every fluid-property law and species selector back at its model-file default (pure water at the
// reference density and viscosity, no salt, temperature or user law), so that a test of the laws
// starts from the same state whatever ran before it.
inline void fluid_laws_default() {
    vdc::itemperature = vdc::irelconc = vdc::ismfraction = vdc::ivisc = vdc::isalt = 0;
    vdc::isodium = vdc::ipotassium = vdc::icalcium = vdc::imagnesium = vdc::ichloride = 0;
    vdc::isulphate = vdc::ihydrogencarbonate = vdc::icarbonate = 0;
    vdc::conc_unit = 0;
    vdc::use_pitzer = vdc::const_visc = vdc::linear_expansion = false;
    vdc::viscosity_salt_function = vdc::viscosity_function_exp = vdc::viscosity_function_poly = false;
    vdc::visc_expn = vdc::t_ref = vdc::smf_ref = vdc::beta_smf = vdc::beta_temp = 0.0;
    vdc::cmax = vdc::rhomax = 0.0;
    vdc::visc_coeff.deallocate();
    vdc::first_iteration = true;
    vdc::first_timestep = false;
}

}  // namespace tnw::testing
