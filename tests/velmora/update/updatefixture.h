// A small layered block mesh set straight into the global model state for the per-step updates:
// nx by ny columns of nzl element layers, element-wise conductivities, and the element search
// that the centroid routines use.
#pragma once

#include <string>

#include "tnwcommon/elementsearch/elementsearchmod.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/meshfixture.h"

namespace tnw::testing {

inline void update_mesh(int nx, int ny, int nzl, double k = 1.0) {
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
    for (auto* a : {&vd::soilfrost_kxx_init, &vd::soilfrost_kyy_init, &vd::soilfrost_kzz_init}) a->allocate(n);
}

}  // namespace tnw::testing
