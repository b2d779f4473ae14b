// Fracture and overland elements set straight into the global model state: nodes at given
// coordinates (unknown k is node k), one 3-D element below, one zone of each kind, and the
// switches of a plain unsaturated transient run.
#pragma once

#include <array>
#include <vector>

#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

namespace vd = vr_data;

struct Point {
    double x, y, z;
};

// Nodes at the points, elevation = z, heads 0, unknowns = nodes; unit-square tables in the
// finite-element form; element 1 of each 2-D domain over the first n nodes.
inline void flow2d_model(const std::vector<Point>& pts) {
    const int nn = static_cast<int>(pts.size());
    vd::nn = nn;
    vd::nunk = nn;
    for (auto* a : {&vd::x, &vd::y, &vd::z, &vd::elev, &vd::hnew, &vd::hold, &vd::viscf, &vd::rhof,
                    &vd::rhof_old, &vd::nodal_depth, &vd::a_olf_flux, &vd::bottom_leakage_area,
                    &vd::frac_leakage_area, &vd::nodal_ice_sat})
        a->allocate(nn);
    for (auto* a : {&vd::cnew, &vd::cold}) a->allocate(nn);
    vd::ic.allocate(nn);
    vd::hydgrf_node_is.allocate(nn);
    for (int k = 1; k <= nn; ++k) {
        vd::x(k) = pts[k - 1].x;
        vd::y(k) = pts[k - 1].y;
        vd::z(k) = vd::elev(k) = pts[k - 1].z;
    }
    vd::yvert = vd::density = vd::axisym = vd::steady_state = vd::saturated = false;
    vd::do_mass_balance = vd::upstream = vd::rem_neg_c = vd::ifdm_olf = false;
    vd::quasi_steady_gw = vd::linear_sw_slope = vd::fluid_pressure = vd::impmat = false;
    vd::dual_continuum = vd::freezing_thawing = vd::k_variable = vd::cutoffwallpm = false;
    vd::existbc_reservoirspillway = vd::rillstoragebyelement = false;
    vd::olf_scheme = vd::frac_scheme = 0;
    vd::num_perm_elems = 0;
    vd::frack_depth_table = vd::frack_depth_table_perc = vd::fpor_perm = false;
    vd::tw = 1.0;
    vd::delta = 1.0;
    vd::epsilon = 1e-6;
    vd::epsinv = 1e6;
    vd::visc = 1e-3;
    vd::rho = 1000.0;
    vd::grav = 9.81;
    vd::upwfactor = 1.0;
    // Unit-square tables (integrals of the bilinear shape-function derivatives).
    const double x4[4][4] = {{2, -2, -1, 1}, {-2, 2, 1, -1}, {-1, 1, 2, -2}, {1, -1, -2, 2}};
    const double y4[4][4] = {{2, 1, -1, -2}, {1, 2, -2, -1}, {-1, -2, 2, 1}, {-2, -1, 1, 2}};
    vd::edll.allocate(4, 4);
    vd::edtt.allocate(4, 4);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            vd::edll(i, j) = x4[i - 1][j - 1] / 6.0;
            vd::edtt(i, j) = y4[i - 1][j - 1] / 6.0;
        }
    // One 3-D element of zone 1 below or beside every 2-D element.
    vd::ne = 1;
    vd::ne2d = 1;
    vd::iprop.allocate(1);
    vd::iprop(1) = 1;
    vd::inactive.allocate(1);
    vd::iprop_dual.allocate(1);
    vd::permafrost_3d_element.allocate(1);
    for (auto* a : {&vd::kxx, &vd::kyy, &vd::kzz}) {
        a->allocate(2);
        a->fill(1.0);
    }
    // Overland element 1, zone 1, over 3-D element 1; friction 1.
    vd::nolfe = 1;
    vd::iolf_id_elem.allocate(1);
    vd::iolf_id_elem(1) = 1;
    vd::iolf_3d_elem_map.allocate(1);
    vd::iolf_3d_elem_map(1) = 1;
    for (auto* a : {&vd::obstsh, &vd::rillsh, &vd::olf_couple_length}) {
        a->allocate(1);
        a->fill(0.0);
    }
    vd::olf_couple_length(1) = 1.0;
    vd::xyfrictionsave.allocate(1, 2);
    vd::xyfrictionsave.fill(1.0);
    vd::min_depth = 0.0;
    vd::max_flow_depth = 1e10;
    vd::min_elem_eslope = 1e-12;
    // Fracture element 1, zone 1, aperture 1, between 3-D elements 1 and 0.
    vd::nfe = 1;
    vd::ifrac_id_elem.allocate(1);
    vd::ifrac_id_elem(1) = 1;
    vd::ap.allocate(1);
    vd::ap(1) = 1.0;
    vd::ifrac_3d_elem_map.allocate(1, 2);
    vd::ifrac_3d_elem_map(1, 1) = 1;
    vd::ifrac_3d_elem_map(1, 2) = 0;
    vd::permafrost_frac_element.allocate(1);
    for (auto* a : {&vd::frack, &vd::stfrac, &vd::fzpor, &vd::frac_couple_k, &vd::frac_couple_length}) {
        a->allocate(1);
        a->fill(1.0);
    }
    vd::stfrac(1) = 0.0;
    vd::fracyes.allocate(1);
    vd::fracyes(1) = 0;
    for (auto* a : {&vd::x1_, &vd::x2_, &vd::x3_}) {
        a->allocate(1);
        a->fill(0.0);
    }
}

// Pseudo-soil relations in fracture zone 1 and porous-medium zone 1 with transition head trans.
inline void pseudo_soil_zones(double trans) {
    vd::fprops_unsat_type.allocate(1);
    vd::fprops_unsat_type(1) = 1;
    vd::trans_pressf.allocate(1);
    vd::trans_pressf(1) = trans;
    vd::mprops_unsat_type.allocate(1);
    vd::mprops_unsat_type(1) = 1;
    vd::trans_press.allocate(1);
    vd::trans_press(1) = trans;
}

}  // namespace tnw::testing
