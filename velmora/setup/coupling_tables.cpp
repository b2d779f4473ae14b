// Element coupling tables of the 3-D assemblies: the tetrahedra of the tetrahedral option, the
// local node couplings jloop with their row length nlnj, and the edge tables of the block element.
#include "velmora/setup/coupling_tables.h"

#include <algorithm>

#include "tnwcommon/error/error.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/setup/tetra_split.h"

namespace tnw {

namespace vd = vr_data;

namespace {

// Lumping tables of the finite-difference scheme: the four nodes each local node couples with.
constexpr int block_rows[8][4] = {{1, 2, 4, 5}, {1, 2, 3, 6}, {2, 3, 4, 7}, {1, 3, 4, 8},
                                  {1, 5, 6, 8}, {2, 5, 6, 7}, {3, 6, 7, 8}, {4, 5, 7, 8}};
constexpr int prism_rows[6][4] = {{1, 2, 3, 4}, {1, 2, 3, 5}, {1, 2, 3, 6},
                                  {1, 4, 5, 6}, {2, 4, 5, 6}, {3, 4, 5, 6}};
// Partner nodes of the cross terms of the block element in the xy, xz and yz planes.
constexpr int edge_xy[8][3] = {{3, 5, 7}, {4, 6, 8}, {1, 5, 7}, {2, 6, 8},
                               {1, 3, 7}, {2, 4, 8}, {1, 3, 5}, {2, 4, 6}};
constexpr int edge_xz[8][3] = {{4, 6, 7}, {3, 5, 8}, {2, 5, 8}, {1, 6, 7},
                               {2, 3, 8}, {1, 4, 7}, {1, 4, 6}, {2, 3, 5}};
constexpr int edge_yz[8][3] = {{2, 7, 8}, {1, 7, 8}, {4, 5, 6}, {3, 5, 6},
                               {3, 4, 6}, {3, 4, 5}, {1, 2, 8}, {1, 2, 7}};

void set_edges(rt::Array2<int>& a, const int (&rows)[8][3]) {
    if (!a.allocated() || a.size() != 24) check_alloc(a.allocate(8, 3), "Element edge tables");
    for (int i = 1; i <= 8; ++i)
        for (int k = 1; k <= 3; ++k) a(i, k) = rows[i - 1][k - 1];
}

}  // namespace

void tetrahedra_setup() {
    if (!vd::tetra) return;
    if (!vd::tetramesh) {
        tetrae();
        return;
    }
    vd::netet = vd::ne;
    int status = 0;
    for (rt::Array<double>* a : {&vd::vxtet, &vd::vytet, &vd::vztet}) {
        status = a->allocate(vd::netet);
        if (status != 0) break;
    }
    check_alloc(status, "Tetrahedra arrays");
    if (vd::dual_continuum) {
        for (rt::Array<float>* a : {&vd::vxtetd, &vd::vytetd, &vd::vztetd}) {
            status = a->allocate(vd::netet);
            if (status != 0) break;
        }
        check_alloc(status, "Tetrahedra arrays");
    }
}

void coupling_tables() {
    if (!vd::jloop.allocated() || vd::jloop.size() != 64)
        check_alloc(vd::jloop.allocate(8, 8), "Element coupling table");
    vd::jloop.fill(0);
    const int nln = std::min(vd::nln, 8);
    for (int i = 1; i <= nln; ++i) {
        if (vd::finite_diff) {
            vd::nlnj = 4;
            if (nln == 8)
                for (int k = 1; k <= 4; ++k) vd::jloop(i, k) = block_rows[i - 1][k - 1];
            else if (nln == 6)
                for (int k = 1; k <= 4; ++k) vd::jloop(i, k) = prism_rows[i - 1][k - 1];
        } else if (vd::tetra) {
            vd::nlnj = 4;
            for (int k = 1; k <= 4; ++k) vd::jloop(i, k) = k;
        } else {
            vd::nlnj = nln;
            for (int k = 1; k <= nln; ++k) vd::jloop(i, k) = k;
        }
    }
    set_edges(vd::iconxy, edge_xy);
    set_edges(vd::iconxz, edge_xz);
    set_edges(vd::iconyz, edge_yz);
}

}  // namespace tnw
