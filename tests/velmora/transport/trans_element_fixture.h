// Model state for the 3-D transport element on a mesh of the mesh fixtures: one or more species
// and zones with every transport switch off, unknowns equal to node numbers (the dual continuum's
// behind them), a call of the element that keeps every output, and the residual A c - b of the
// element systems summed over the mesh.
#pragma once

#include <algorithm>
#include <vector>

#include "velmora/flow/element_fixture.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"
#include "velmora/transport/assembly_element_trans.h"
#include "velmora/transport/nodalmassstoragemod.h"
#include "velmora/transport/temperatureprofile1dmod.h"
#include "velmora/transport/transport_coefficients.h"

namespace tnw::testing {

template <class T>
void sized2(rt::Array2<T>& a, int n1, int n2, T v) {
    a.allocate(n1, n2);
    a.fill(v);
}

inline int zone_count() {
    int z = 1;
    for (int e = 1; e <= vd::ne; ++e) z = std::max(z, vd::iprop(e));
    return z;
}

// Transport of nsp species on the current mesh (after element_model): porosity by zone as the
// mesh set it, saturation 1, no flow, no dispersion or diffusion, no sorption or decay, twc 1,
// delta 1. With dual, unknowns nn + k belong to the dual continuum of node k.
inline void transport_model(int nsp = 1, bool dual = false) {
    const int nz = std::max(zone_count(), 2), ne = vd::ne, nn = vd::nn;
    const int nunk = dual ? 2 * nn : nn;
    vd::nunk = nunk;
    vd::nspeciesmob = vd::nsptot = nsp;
    vd::twc = 1.0;
    vd::delta = 1.0;
    vd::processing_3d = 1;
    vd::first_timestep = vd::do_mass_balance = false;
    vd::cvolume = vd::upstrvel = vd::flux_limiter = vd::axisym = vd::mean_age = false;
    vd::evapotranspiration = vd::dual_continuum = vd::dual_porosity = vd::isotope_fractionation = false;
    vd::simulate_redox_capacity = vd::rem_neg_c = vd::xterms = vd::kd_rand = vd::clambda_variable = false;
    vd::tort_variable = vd::backward = vd::tracecontsource = vd::biogeo_module = vd::chem_equil_module =
        false;
    vd::density = vd::exponential_q = vd::do_flux_volume_calc = vd::flux_volume_calc = false;
    vd::porim_variable = vd::dmtc_variable = vd::gerke_correction = vd::mech_heat_dispersion = false;
    vd::dissolve = vd::output_peclet = vd::cutoffwallpm = false;
    vd::constant_rhoc_b = true;
    vd::temperature_dependent_kl = vd::temperature_dependent_cl = false;
    vd::max_nkdsc = 0;
    vd::age_isp = 0;
    vd::irelconc = 0;
    vd::sim_time = 1.0;
    vd::almax = vd::betmax = vd::gammax = 0.0;
    solute_temp_profile.enabled = solute_temp_profile_dual.enabled = false;
    nodalmassstoragemod::nodalmsobscount = 0;
    vd::finite_diff ? coeffd_trans() : coeffe_trans();
    sized(vd::cnew, nunk * nsp, 0.0);
    sized(vd::cold, nunk * nsp, 0.0);
    sized(vd::cexch, nunk * nsp, 0.0);
    sized(vd::cimnew, nunk * nsp, 0.0);
    sized(vd::cimold, nunk * nsp, 0.0);
    sized(vd::redox_capacity_nodal, nunk * nsp, 0.0);
    sized(vd::redox_capacity_nodal_old, nunk * nsp, 0.0);
    for (auto* a :
         {&vd::vaim, &vd::vbim, &vd::vcim, &vd::vfim, &vd::varedox, &vd::vbredox, &vd::vcredox, &vd::vfredox})
        sized(*a, nunk, 0.0);
    for (auto* a : {&vd::pm_a21, &vd::pm_a22, &vd::pm_f2, &vd::dual_a21, &vd::dual_a22, &vd::dual_f2})
        sized(*a, nn, 0.0);
    sized(vd::nodtyp_t, nunk, 0);
    sized(vd::satpm_nod, nunk, 1.0);
    sized(vd::hnew, nunk, 0.0);
    for (auto* a :
         {&vd::vx, &vd::vy, &vd::vz, &vd::vxd, &vd::vyd, &vd::vzd, &vd::vxtet, &vd::vytet, &vd::vztet})
        sized(*a, ne, 0.0);
    for (auto* a : {&vd::satpm, &vd::satpm_old, &vd::satpmd, &vd::satpmd_old}) sized(*a, ne, 1.0);
    sized(vd::el_por, ne, 0.25);
    sized<std::uint8_t>(vd::fvolelems, ne, 0);
    sized(vd::iprop_dual, ne, 0);
    for (auto* a :
         {&vd::al,     &vd::at,     &vd::atv,           &vd::bdens,   &vd::tort,         &vd::porim,
          &vd::dmtc,   &vd::trexch, &vd::xkk,           &vd::alphak,  &vd::xkxw,         &vd::k_s,
          &vd::rhoc_b, &vd::c_s,    &vd::k_dry,         &vd::k_c_fit, &vd::k_c_fit_min1, &vd::k_sat_min_dry,
          &vd::flexch, &vd::kkint,  &vd::trans_pressint})
        sized(*a, nz, 0.0);
    vd::tort.fill(1.0);
    sized(vd::kb_relation, nz, 0);
    sized(vd::dprops_int_unsat_type, nz, 0);
    sized<std::uint8_t>(vd::temperature_dependent_ks, nz, 0);
    sized<std::uint8_t>(vd::zoned_zero_source, nz, 0);
    sized<std::uint8_t>(vd::zoned_first_source, nz, 0);
    sized(vd::npanels_bc0, nz, 0);
    sized(vd::npanels_bc_fost, nz, 0);
    sized2(vd::tortratio, nz, 2, 1.0);
    for (auto* a : {&vd::is_temperature, &vd::is_reactive_silica, &vd::is_colloid, &vd::do_dstar,
                    &vd::freundlich_pm, &vd::freundlich_dual, &vd::langmuir_pm})
        sized<std::uint8_t>(*a, nsp, 0);
    sized(vd::npa, nsp, 0);
    sized(vd::nkdsc, nsp, 0);
    sized(vd::kd_scaling_species, nsp, 0);
    for (auto* a :
         {&vd::diffrac, &vd::sat_thresh_bc0, &vd::nonlin_decay_ref_temp, &vd::nonlin_decay_act_energy,
          &vd::nonlin_decay_ref_temp_dual, &vd::nonlin_decay_act_energy_dual, &vd::mass_solidpm,
          &vd::massi_solidpm, &vd::mass_soliddual, &vd::massi_soliddual})
        sized(*a, nsp, 0.0);
    for (auto* a : {&vd::dkd,
                    &vd::clambda,
                    &vd::nonlin_decay_coeff,
                    &vd::nonlin_decay_ref_sat,
                    &vd::nonlin_decay_exp,
                    &vd::nonlin_decay_coeff_temp,
                    &vd::dstarx,
                    &vd::dstary,
                    &vd::dstarz,
                    &vd::freundlich_coeff,
                    &vd::freundlich_exp,
                    &vd::langmuir_capacity,
                    &vd::langmuir_affinity,
                    &vd::redox_stochio,
                    &vd::redox_rate,
                    &vd::redox_limit,
                    &vd::colloid_retention,
                    &vd::colloid_detach,
                    &vd::colloid_exch,
                    &vd::colloid_transfer,
                    &vd::colloid_decaysolid})
        sized2(*a, nsp, nz, 0.0);
    sized2(vd::kparen, nsp, nsp, 0);
    sized2(vd::aparen, nsp, nsp, 0.0);
    for (auto* a : {&vd::csolid, &vd::csolid_old, &vd::csolid_dual, &vd::csolid_dual_old})
        sized2(*a, nn, nsp, 0.0);
}

// One prism over the plan triangle p (z from 0 to 1), one tetrahedron with corners p (tetramesh),
// both with zone 1 of porosity 0.3 and no further model state.
inline void single_prism(const double p[3][2]) {
    prism_grid(Grid{1, 1, 1, 1.0, 1.0, 1.0}, {}, 0.3f);
    vd::nn = 6;
    vd::ne = 1;
    for (auto* a : {&vd::x, &vd::y, &vd::z}) a->allocate(6);
    vd::in.allocate(6, 1);
    set_zones_and_porosity({}, 0.3f);
    for (int k = 0; k < 6; ++k) {
        vd::x(k + 1) = p[k % 3][0];
        vd::y(k + 1) = p[k % 3][1];
        vd::z(k + 1) = k < 3 ? 0.0 : 1.0;
        vd::in(k + 1, 1) = k + 1;
    }
}

inline void single_tetrahedron(const double p[4][3]) {
    reset_switches();
    vd::nln = 4;
    vd::ne = 1;
    vd::nn = 4;
    vd::tetra = vd::tetramesh = true;
    for (auto* a : {&vd::x, &vd::y, &vd::z}) a->allocate(4);
    vd::in.allocate(4, 1);
    for (int i = 1; i <= 4; ++i) {
        vd::x(i) = p[i - 1][0];
        vd::y(i) = p[i - 1][1];
        vd::z(i) = p[i - 1][2];
        vd::in(i, 1) = i;
    }
    set_zones_and_porosity({}, 0.3f);
}

// A zero-order source of strength g0 with partition kappa in zone 1, one panel (0, 10], nodes
// drier than thresh left out.
inline void zero_source_panel(double g0, double kappa, double thresh) {
    vd::zoned_zero_source(1) = 1;
    vd::npanels_bc0(1) = 1;
    sized2(vd::ton_bc0, 2, 1, 0.0);
    sized2(vd::toff_bc0, 2, 1, 10.0);
    vd::mass_bc0.allocate(2, 1, 1);
    vd::partition_coeff_bc0.allocate(2, 1, 1);
    vd::mass_bc0(1, 1, 1) = g0;
    vd::partition_coeff_bc0(1, 1, 1) = kappa;
    vd::sat_thresh_bc0(1) = thresh;
}

// Element call with every output kept.
struct TransCall {
    int n = 0, e = 0;
    IVec8 unk, nodes, dual;
    Mat8 a;
    Vec8 b, g, xd;
    Mat8x2 x, xa;
    double sc = 0, pe[3] = {-1, -1, -1}, cr[3] = {-1, -1, -1};
    vr_data::transportelemparams rec;
};

// Whether two element matrices are the same bit for bit.
inline bool same_bits(const Mat8& x, const Mat8& y) {
    for (int k = 0; k < 64; ++k)
        if (x.v[k] != y.v[k]) return false;
    return true;
}

// Element iel of the pass: nodes, unknowns, partners and the element whose properties apply.
inline TransCall trans_nodes(int iel) {
    TransCall c;
    const bool split = vd::tetra && !vd::tetramesh;
    c.n = split ? 4 : vd::nln;
    c.e = split ? (iel - 1) / (vd::nln == 8 ? 6 : 3) + 1 : iel;
    for (int k = 1; k <= c.n; ++k) {
        c.nodes(k) = split ? vd::intet(k, iel) : vd::in(k, iel);
        const bool dual = vd::processing_3d == 3;
        c.unk(k) = dual ? vd::nn + c.nodes(k) : c.nodes(k);
        c.dual(k) = vd::nunk > vd::nn ? vd::nn + c.nodes(k) : 0;
    }
    return c;
}

inline TransCall run_trans(int isp, int iel, double fv = 1.0) {
    TransCall c = trans_nodes(iel);
    assembly_element_trans(isp, iel, c.n, c.unk, c.a, c.b, c.sc, c.pe, c.cr, c.g, c.e, c.nodes, c.dual, c.x,
                           c.xa, c.xd, fv, c.rec);
    return c;
}

// Number of elements of the pass (tetrahedra of the split included).
inline int trans_element_count() {
    return vd::tetra && !vd::tetramesh ? vd::netet : vd::ne;
}

// Residual A c - b per unknown of the element systems of species isp summed over the mesh, with
// c the species' cnew.
inline std::vector<double> residual(int isp) {
    std::vector<double> r(static_cast<size_t>(vd::nunk), 0.0);
    const int off = (isp - 1) * vd::nunk;
    for (int el = 1; el <= trans_element_count(); ++el) {
        const TransCall c = run_trans(isp, el);
        for (int i = 1; i <= c.n; ++i) {
            double s = -c.b(i);
            for (int j = 1; j <= c.n; ++j) s += c.a(i, j) * vd::cnew(off + c.unk(j));
            r[static_cast<size_t>(c.unk(i) - 1)] += s;
        }
    }
    return r;
}

// Sets cnew and cold of species isp at every porous-medium unknown to f(node).
template <class F>
void set_conc(int isp, F f) {
    for (int k = 1; k <= vd::nn; ++k) {
        const int p = (isp - 1) * vd::nunk + k;
        vd::cnew(p) = vd::cold(p) = f(k);
    }
}

}  // namespace tnw::testing
