// Model state for the 3-D element routines on a mesh set by the mesh fixtures: the coupling table
// as the set-up builds it, one or more material zones (van Genuchten by default), nodal state with
// unknowns equal to node numbers, and a call of the element that keeps every output.
#pragma once

#include <vector>

#include "velmora/flow/assembly_element_3d.h"
#include "velmora/flow/block_influence_coefficients.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

namespace tnw::testing {

// The set-up's coupling table for the current nln, finite_diff and tetra.
inline void set_jloop() {
    vd::jloop.allocate(8, 8);
    constexpr int block[8][4] = {{1, 2, 4, 5}, {1, 2, 3, 6}, {2, 3, 4, 7}, {1, 3, 4, 8},
                                 {1, 5, 6, 8}, {2, 5, 6, 7}, {3, 6, 7, 8}, {4, 5, 7, 8}};
    constexpr int prism[6][4] = {{1, 2, 3, 4}, {1, 2, 3, 5}, {1, 2, 3, 6},
                                 {1, 4, 5, 6}, {2, 4, 5, 6}, {3, 4, 5, 6}};
    for (int i = 1; i <= vd::nln; ++i) {
        if (vd::finite_diff) {
            vd::nlnj = 4;
            for (int k = 1; k <= 4; ++k)
                vd::jloop(i, k) = vd::nln == 8 ? block[i - 1][k - 1] : vd::nln == 6 ? prism[i - 1][k - 1] : 0;
        } else if (vd::tetra) {
            vd::nlnj = 4;
            for (int k = 1; k <= 4; ++k) vd::jloop(i, k) = k;
        } else {
            vd::nlnj = vd::nln;
            for (int k = 1; k <= vd::nln; ++k) vd::jloop(i, k) = k;
        }
    }
}

template <class T>
void sized(rt::Array<T>& a, int n, T v) {
    a.allocate(n);
    a.fill(v);
}

// Zones 1..nzone: K = 1, no storage, van Genuchten (alpha 1.5, n 1.6, swr 0.1, krwmin 1e-9),
// nunk unknowns (default nn) with zero heads, elevation = z.
inline void element_model(int nzone = 1, int nunk = 0) {
    if (nunk == 0) nunk = vd::nn;
    vd::saturated = true;
    vd::tw = 1.0;
    vd::delta = 1.0;
    vd::processing_3d = 1;
    vd::steady_state = vd::density = vd::fluid_pressure = vd::do_mass_balance = vd::nodelay_compaction =
        false;
    vd::kxterms = vd::k_variable = vd::stor_variable = vd::rem_neg_c = vd::useinflcoeffthreshold = false;
    vd::upstream = false;
    vd::uwharmonic = false;
    vd::epsilon = 1e-6;
    vd::epsinv = 1e6;
    vd::isilica = 0;
    for (auto* a : {&vd::kxx, &vd::kyy, &vd::kzz}) sized(*a, nzone, 1.0);
    for (auto* a : {&vd::kxy, &vd::kyz, &vd::kzx, &vd::stor}) sized(*a, nzone, 0.0);
    sized<std::uint8_t>(vd::relk_xy, nzone, 0);
    sized(vd::mprops_unsat_type, nzone, 3);
    sized(vd::unsat_functype, nzone, 0);
    sized(vd::trans_press, nzone, -1.0);
    vd::pseudo_soil_min_sat = 0.001;
    sized(vd::swr, nzone, 0.1);
    sized(vd::swrmin, nzone, 0.9);
    sized(vd::alpha, nzone, 1.5);
    sized(vd::beta, nzone, 1.6);
    sized(vd::gamma, nzone, 1.0 - 1.0 / 1.6);
    sized(vd::expn, nzone, 1.0);
    sized(vd::aentry, nzone, -0.2);
    sized(vd::pore_connect, nzone, 0.5);
    sized(vd::krwmin, nzone, 1e-9);
    sized(vd::hnew, nunk, 0.0);
    sized(vd::hold, nunk, 0.0);
    sized<std::uint8_t>(vd::ic, nunk, 0);
    sized<std::uint8_t>(vd::sat_solve, nunk, 0);
    vd::elev = vd::z;
    set_jloop();
    vd::finite_diff ? coeffd() : coeffe();
}

struct ElementCall {
    int n = 0;
    IVec8 unk, nodes, dual;
    Mat8 a;
    Vec8 b, storage, volume, diag, dualc, dualq, wallc, wallq;
    Mat8x2 dualdq, walldq;
    double vdt = 0.0;
};

// Local nodes of element (or tetrahedron) iel as the assembly pass takes them.
inline ElementCall element_nodes(int iel) {
    ElementCall c;
    const bool split = vd::tetra && !vd::tetramesh;
    c.n = split ? 4 : vd::nln;
    for (int k = 1; k <= c.n; ++k) {
        c.nodes(k) = split ? vd::intet(k, iel) : vd::in(k, iel);
        c.unk(k) = c.nodes(k);
        c.dual(k) = vd::dual_continuum ? vd::nn + c.nodes(k) : 0;
    }
    return c;
}

inline ElementCall run_element(int iel) {
    ElementCall c = element_nodes(iel);
    assembly_element_3d(iel, c.unk, c.a, c.b, c.storage, c.volume, c.vdt, c.diag, c.dualc, c.dualq, c.dual,
                        c.dualdq, c.nodes, c.wallc, c.wallq, c.walldq);
    return c;
}

}  // namespace tnw::testing
