// A small layered block mesh in the global model state and a temporary working folder, for the
// boundary-condition tests: nx x ny nodes per sheet, `sheets` sheets 1 m apart, unit blocks, node
// i + (j - 1) nx + (k - 1) nx ny at (i - 1, j - 1, k - 1). Every node is its own unknown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "noflowconditions.h"
#include "support/bcwriter.h"
#include "support/tempdir.h"
#include "velmora/bc/bc_data.h"
#include "velmora/bc/read_bc.h"
#include "velmora/model/vr_data/vr_data.h"

namespace tnw::testing {

inline int meshnode(int nx, int ny, int i, int j, int k) {
    return i + (j - 1) * nx + (k - 1) * nx * ny;
}

inline void makeblockmesh(int nx, int ny, int sheets) {
    using namespace vr_data;
    blockel = true;
    tetramesh = false;
    yvert = false;
    nln = 8;
    nz = sheets;
    nn = nx * ny * sheets;
    ne2d = (nx - 1) * (ny - 1);
    ne = ne2d * (sheets - 1);
    nunk = nn;
    x.allocate(nn);
    y.allocate(nn);
    z.allocate(nn);
    elev.allocate(nn);
    for (int k = 1; k <= sheets; ++k)
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                const int n = meshnode(nx, ny, i, j, k);
                x(n) = i - 1;
                y(n) = j - 1;
                z(n) = k - 1;
                elev(n) = k - 1;
            }
    in.allocate(8, ne);
    int e = 0;
    for (int k = 1; k < sheets; ++k)
        for (int j = 1; j < ny; ++j)
            for (int i = 1; i < nx; ++i) {
                ++e;
                const int b[4] = {meshnode(nx, ny, i, j, k), meshnode(nx, ny, i + 1, j, k),
                                  meshnode(nx, ny, i + 1, j + 1, k), meshnode(nx, ny, i, j + 1, k)};
                for (int p = 0; p < 4; ++p) {
                    in(p + 1, e) = b[p];
                    in(p + 5, e) = b[p] + nx * ny;
                }
            }
    meshaabb = {0.0, nx - 1.0, 0.0, ny - 1.0, 0.0, sheets - 1.0};
    link_pm2olf.allocate(nn);
}

// Gives the top sheet's nodes overland unknowns nn + 1, nn + 2, ... (all, or those listed).
inline void addoverland(int nx, int ny, int sheets, const std::vector<int>& only = {}) {
    using namespace vr_data;
    overland_flow = true;
    olf_scheme = 1;
    link_pm2olf.allocate(nn);
    int u = nn;
    for (int n = nx * ny * (sheets - 1) + 1; n <= nn; ++n) {
        bool take = only.empty();
        for (int m : only) take = take || m == n;
        if (take) link_pm2olf(n) = ++u;
    }
    nnolf = u - nn;
    nunk = u;
}

// A flow condition of the given type on set `set` with the constant value 1 over (0, 10].
inline BcCondition condition(const std::string& name, int type, const std::string& set) {
    BcCondition c;
    c.name = name;
    c.type = type;
    c.setname = set;
    c.times = {0.0, 10.0};
    c.values = {1.0, 1.0};
    if (bc_data::istwovaluetype(type)) c.values2 = {0.0, 0.0};
    return c;
}

// A working folder with prefix "run" and a 3 x 3 x 2 block mesh (18 nodes, 4 elements).
class BcTest : public ::testing::Test {
  protected:
    void SetUp() override {
        noflowconditions();
        vr_data::prefix = "run";
        // No surface domain and no transport unless a test adds them.
        vr_data::overland_flow = vr_data::olf_wall = vr_data::transport = false;
        vr_data::olf_scheme = vr_data::nolfe = vr_data::nnolf = 0;
        for (auto* a : {&vr_data::ipm_olf_elem_map, &vr_data::iolf_id_elem, &vr_data::iolf_3d_elem_map})
            a->deallocate();
        makeblockmesh(3, 3, 2);
    }
    // Writes the file and reads it.
    void readfile(const BcFile& f) {
        writebcfileforprefix("run", f);
        read_bc();
    }
    TempDir dir;
};

}  // namespace tnw::testing
