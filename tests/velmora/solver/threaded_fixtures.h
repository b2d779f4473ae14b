// Meshes, systems and the layout checks for the tests of the parallel ordering and the threaded
// solve: a structured brick grid (7-point stencil), a layered prism slab, the brick grid with a
// dual continuum and overland unknowns; Poisson-like and upwind values on the built pattern.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "velmora/model/vr_data/vr_data.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/solver/mesh_fixtures.h"
#include "velmora/solver/parallel_ordering.h"
#include "velmora/solver/precondmod.h"
#include "velmora/solver/w1solveparallelmod.h"

namespace tnw::testing {

enum class Mesh { bricks, prisms, dual_overland, column };
enum class Values { poisson, upwind };

// Domain switches of the colouring and the pattern back to a plain porous medium.
inline void plain_domains() {
    using namespace vr_data;
    fractures = channelsexist = wellsexist = tilesexist = false;
    dual_continuum = overland_flow = olf_wall = false;
    olf_scheme = frac_scheme = 0;
    nolfe = nfe = 0;
    wallelemidmaxpm = 0;
    color_input = false;
    quenlo12::max_gb_array = 0;
}

// nx x ny x nz nodes of unit bricks, node (i, j, k) = i + (j-1) nx + (k-1) nx ny, the sheets
// along z; with finite_diff the 7-point stencil.
inline void brick_grid(int nx, int ny, int nz) {
    using namespace vr_data;
    plain_domains();
    vr_data::nx = nx;
    vr_data::ny = ny;
    vr_data::nz = nz;
    blockel = true;
    finite_diff = true;
    nln = 8;
    nn = nunk = nx * ny * nz;
    nja = 27 * nunk;
    ne = (nx - 1) * (ny - 1) * (nz - 1);
    x.allocate(nn);
    y.allocate(nn);
    z.allocate(nn);
    auto node = [&](int i, int j, int k) { return i + (j - 1) * nx + (k - 1) * nx * ny; };
    for (int k = 1; k <= nz; ++k)
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) {
                x(node(i, j, k)) = i;
                y(node(i, j, k)) = j;
                z(node(i, j, k)) = k;
            }
    in.allocate(8, ne);
    int e = 0;
    for (int k = 1; k < nz; ++k)
        for (int j = 1; j < ny; ++j)
            for (int i = 1; i < nx; ++i) {
                ++e;
                const int c[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
                for (int a = 0; a < 4; ++a) {
                    in(a + 1, e) = node(c[a][0], c[a][1], k);
                    in(a + 5, e) = node(c[a][0], c[a][1], k + 1);
                }
            }
}

// Prisms: each cell of an nx x ny node grid split into two triangles, nz sheets; every node
// couples with every node of its elements.
inline void prism_slab(int nx, int ny, int nz) {
    using namespace vr_data;
    brick_grid(nx, ny, nz);
    blockel = false;
    finite_diff = false;
    vr_data::nx = 0;
    nln = 6;
    ne = 2 * (nx - 1) * (ny - 1) * (nz - 1);
    in.allocate(8, ne);
    auto node = [&](int i, int j, int k) { return i + (j - 1) * nx + (k - 1) * nx * ny; };
    int e = 0;
    for (int k = 1; k < nz; ++k)
        for (int j = 1; j < ny; ++j)
            for (int i = 1; i < nx; ++i) {
                const int tri[2][3][2] = {{{i, j}, {i + 1, j}, {i, j + 1}},
                                          {{i + 1, j}, {i + 1, j + 1}, {i, j + 1}}};
                for (const auto& t : tri) {
                    ++e;
                    for (int a = 0; a < 3; ++a) {
                        in(a + 1, e) = node(t[a][0], t[a][1], k);
                        in(a + 4, e) = node(t[a][0], t[a][1], k + 1);
                    }
                }
            }
}

// The brick grid with a dual unknown under every node (nn + n) and an overland unknown over
// every top node (2 nn + its position in the top sheet).
inline void dual_overland_grid(int nx, int ny, int nz) {
    using namespace vr_data;
    brick_grid(nx, ny, nz);
    const int npl = nx * ny;
    nunk = 2 * nn + npl;
    nja = 27 * nunk;
    dual_continuum = true;
    iprop_dual.allocate(ne);
    iprop_dual.fill(1);
    link_pm2d.allocate(nunk);
    for (int n = 1; n <= nn; ++n) link_pm2d(n) = nn + n;
    overland_flow = true;
    olf_scheme = 1;
    link_pm2olf.allocate(nunk);
    for (int q = 1; q <= npl; ++q) link_pm2olf((nz - 1) * npl + q) = 2 * nn + q;
    nolfe = (nx - 1) * (ny - 1);
    inolf.allocate(4, nolfe);
    iolf_3d_elem_map.allocate(nolfe);
    for (int f = 1; f <= nolfe; ++f) {
        const int e = ne - nolfe + f;  // the element under the face
        for (int a = 1; a <= 4; ++a) inolf(a, f) = in(a + 4, e);
        iolf_3d_elem_map(f) = e;
    }
}

inline void make_mesh(Mesh m) {
    switch (m) {
        case Mesh::bricks:
            brick_grid(24, 4, 3);
            break;
        case Mesh::prisms:
            prism_slab(24, 3, 4);
            break;
        case Mesh::dual_overland:
            dual_overland_grid(24, 3, 3);
            break;
        case Mesh::column:
            // A column of 2 x 2 nodes per sheet with the 27-point coupling of blocks.
            brick_grid(2, 2, 401);
            vr_data::finite_diff = false;
            break;
    }
}

// Matrix values on the built pattern: off-diagonal -1 (Poisson) or -1 - 0.8 towards lower
// unknown numbers (upwind), a diagonal just above the sum of the off-diagonal magnitudes; a
// right-hand side of varying sign.
inline void fill_values(Values v) {
    using namespace vr_data;
    for (int i = 1; i <= nunk; ++i) {
        double sum = 0.0;
        for (int q = ia(i) + 1; q < ia(i + 1); ++q) {
            r(q) = -1.0 - (v == Values::upwind && ja(q) < i ? 0.8 : 0.0);
            sum -= r(q);
        }
        r(ia(i)) = sum + 0.05;
        gb(i) = std::sin(0.37 * i) + 0.2;
    }
}

// Builds the pattern (with the serial analysis) and then the ordering of one attempt for
// nthreads threads, called directly so that groups and color keep what it left; the retries of
// setup_iaja are tested on their own.
inline void build_ordering(int nthreads, GroupList& groups, rt::Array<int>& color) {
    using namespace vr_data;
    nblock = 1;
    drtype = 0;
    precondmod::setup_iaja();
    nblock = numthread = nthreads;
    solvertype = nthreads > 1 ? 2 : 1;
    color.allocate(nunk);
    block_node = nunk / nthreads;
    remain_node = nunk % nthreads;
    allocate_attempt_layout(nthreads);
    bool failed = true;
    w1anly_multicolor_private(nthreads, color, groups, failed);
    ASSERT_FALSE(failed);
    ASSERT_EQ(ierror, 0);
    ASSERT_TRUE(quenlo12::tid_layout_built);
}

// The solver state with one system laid out for the threaded solve: pattern, ordering for
// nthreads, values, and their scaling and factor as the entry of the run computes them.
class ThreadedSystem : public SolverState {
  protected:
    void prepare(Mesh m, Values v, int nthreads) {
        reset();
        make_mesh(m);
        GroupList g;
        rt::Array<int> color;
        build_ordering(nthreads, g, color);
        fill_values(v);
        bool small = true;
        precondmod::iluc(small);
        ASSERT_FALSE(small);
    }
};

}  // namespace tnw::testing
