// A small layered block mesh set straight into the global model state for the per-step updates:
// nx by ny columns of nzl element layers, element-wise conductivities, and the element search
// that the centroid routines use.
#pragma once

#include <string>

#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "velmora/bc/bc_data.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

namespace tnw::testing {

inline void update_mesh(int nx, int ny, int nzl, double k = 1.0) {
    // Every update switched off and every count at its start value, as before a model is read.
    for (bool* p : {&vd::atmospheric_bc,
                    &vd::channelsexist,
                    &vd::domineplan,
                    &vd::evapotranspiration,
                    &vd::existbc_reservoirspillway,
                    &vd::first_timestep,
                    &vd::fractures,
                    &vd::goperm_dstar,
                    &vd::goperm_por,
                    &vd::gotvtopo,
                    &vd::gotvtopoevenvertlyr,
                    &vd::gotvtopofixvertlyr,
                    &vd::gotvtopoupdatezone,
                    &vd::k_reduction_by_impedance,
                    &vd::k_variable,
                    &vd::kxterms,
                    &vd::overland_flow,
                    &vd::overwriteelemk,
                    &vd::overwriteelemkzonalonly,
                    &vd::overwriteelempor,
                    &vd::overwriteelemporzonalonly,
                    &vd::overwriteelemstor,
                    &vd::overwriteelemstorzonalonly,
                    &vd::por_variable,
                    &vd::saturated,
                    &vd::soil_frost_k_ratio,
                    &vd::stor_variable,
                    &vd::time_dependent_k,
                    &vd::time_varying_k_temp_raster,
                    &vd::timevaryinglairaster,
                    &vd::tort_variable,
                    &vd::transport,
                    &vd::tv_et_update,
                    &vd::upliftexists,
                    &vd::yvert,
                    &vd::zmod})
        *p = false;
    vd::update_iprop_nd = true;
    for (double* p : {&vd::cur_time, &vd::delta, &vd::deltaprev, &vd::perm_dstar, &vd::perm_por,
                      &vd::sim_time, &vd::tol, &vd::tvtopofixthick, &vd::tvtopominlyrthick})
        *p = 0.0;
    for (int* p : {&vd::et,
                   &vd::idbg,
                   &vd::igen,
                   &vd::kred_nzone,
                   &vd::ne,
                   &vd::ne2d,
                   &vd::nfe,
                   &vd::nn,
                   &vd::nolfe,
                   &vd::ntopond,
                   &vd::ntvjsn,
                   &vd::ntvktempraster,
                   &vd::ntvtopo,
                   &vd::num_perm_elems,
                   &vd::num_soilfrost_elems,
                   &vd::num_zmod_nodes,
                   &vd::nunk,
                   &vd::nx,
                   &vd::nz,
                   &vd::nzones_etprop,
                   &vd::nzones_prop,
                   &vd::raster_retry_timeout,
                   &vd::status,
                   &vd::total_tvfriction,
                   &vd::tv_et_icache,
                   &vd::tv_et_npanel,
                   &vd::tv_pm_icache,
                   &vd::tv_pm_npanel,
                   &vd::tvk_nzone,
                   &vd::tvtopofixlyrbot,
                   &vd::tvtopofixlyrtop,
                   &vd::tvwallkcount})
        *p = 0;
    vd::nln = 8;
    bc_data::nbc = 0;  // no boundary condition
    Grid g;
    g.nx = nx;
    g.ny = ny;
    g.nzl = nzl;
    block_grid(g);
    vd::ne2d = nx * ny;
    vd::ntopond = (nx + 1) * (ny + 1);
    vd::k_variable = true;
    for (auto* a : {&vd::kxx, &vd::kyy, &vd::kzz, &vd::kxx0, &vd::kyy0, &vd::kzz0}) {
        a->allocate(vd::ne);
        a->fill(k);
    }
    vd::elev = vd::z;
    vd::nunk = vd::nn;
    vd::hold.allocate(vd::nn);
    vd::hold.fill(0.0);
    vd::hnew = vd::hold;
    elementsearchmod::initelementsearch(vd::ne, vd::ne2d, vd::nln, vd::nz, vd::in, vd::x, vd::y, vd::z);
}

// Sizes the permafrost list for n entries of nint intervals each (elements, times, flags and
// initial conductivities left for the caller) and the elements' frozen flags.
inline void permafrost_list(int n, int nint) {
    vd::num_perm_elems = n;
    vd::jperm.allocate(n);
    vd::nintperm.allocate(n);
    vd::nintperm.fill(nint);
    vd::tonperm.allocate(n, nint);
    vd::toffperm.allocate(n, nint);
    vd::perm_flag.allocate(n, nint);
    vd::perm_k_init.allocate(3, n);
    vd::permafrost_3d_element.allocate(vd::ne);
}

// Sizes the soil-frost list for n entries of nint intervals each, with conductivity ratios.
inline void soilfrost_list(int n, int nint) {
    vd::num_soilfrost_elems = n;
    vd::jsoilfrost.allocate(n);
    vd::nintsoilfrost.allocate(n);
    vd::nintsoilfrost.fill(nint);
    vd::ton_soilfrost.allocate(n, nint);
    vd::toff_soilfrost.allocate(n, nint);
    vd::k_soilfrost.allocate(n, nint);
    vd::soil_frost_k_ratio = true;
    for (auto* a : {&vd::soilfrost_kxx_init, &vd::soilfrost_kyy_init, &vd::soilfrost_kzz_init})
        a->allocate(n);
}

}  // namespace tnw::testing
