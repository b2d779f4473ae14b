// Global state for the tests of the sparse system: a row of brick elements, a listing unit and
// a reset of everything the pattern build and the solves read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "rt/units.h"
#include "support/tempdir.h"
#include "velmora/model/vr_data/modelrun.h"
#include "velmora/model/vr_data/numbering.h"
#include "velmora/model/vr_data/solver.h"

namespace tnw::testing {

// nb bricks in a row along x, two nodes wide and high: node (i, j, k) is i + (j-1)(nb+1) +
// (k-1) 2 (nb+1); local nodes 1-4 are the bottom face, 5-8 the top face above them.
inline void brick_row(int nb) {
    using namespace vr_data;
    const int nx = nb + 1;
    auto node = [&](int i, int j, int k) { return i + (j - 1) * nx + (k - 1) * 2 * nx; };
    nn = nunk = 4 * nx;
    ne = nb;
    nln = 8;
    nja = 64 * nb;
    in.allocate(8, nb);
    for (int e = 1; e <= nb; ++e) {
        const int corner[4][2] = {{e, 1}, {e + 1, 1}, {e + 1, 2}, {e, 2}};
        for (int a = 0; a < 4; ++a) {
            in(a + 1, e) = node(corner[a][0], corner[a][1], 1);
            in(a + 5, e) = node(corner[a][0], corner[a][1], 2);
        }
    }
}

// Values of a strictly diagonally dominant M-matrix on the built pattern, right-hand side gb(i) = i.
inline void fill_mmatrix() {
    using namespace vr_data;
    for (int i = 1; i <= nunk; ++i) {
        r(ia(i)) = ia(i + 1) - ia(i);
        for (int q = ia(i) + 1; q < ia(i + 1); ++q) r(q) = -1.0;
        gb(i) = i;
    }
}

class SolverState : public ::testing::Test {
  protected:
    static constexpr int listing_unit = 1250;
    void SetUp() override {
        reset();
        rt::open(listing_unit, "listing.txt", {.status = rt::OpenStatus::replace});
    }
    void TearDown() override { rt::close(listing_unit); }
    std::string listing() {
        rt::flush(listing_unit);
        return dir_.read("listing.txt");
    }
    // Everything the pattern build, the preconditioner and the solve read, back to its start.
    void reset() {
        using namespace vr_data;
        nunk = nn = ne = nja = 0;
        nln = 8;
        tetra = tetramesh = finite_diff = dual_continuum = cutoffwallpm = usewallleakage = false;
        overland_flow = olf_wall = false;
        olf_scheme = frac_scheme = chancplscheme = wellcplscheme = tilecplscheme = 0;
        nolfe = nfe = channe = wellne = tilene = 0;
        wallnodestartpm = 0;
        wallnodeendpm = -1;
        for (auto* a : {&ia, &ja, &iadpiv, &lorder}) a->deallocate();
        r.deallocate();
        gb.deallocate();
        symm = level = redblk = drtype = imilu = 0;
        thresh = 0.0;
        mindia = 1.0e-20;
        iaccel = 3;
        north = 5;
        ischek = 0;
        rstall = 0.0;
        resdivtol = 1.0e10;
        ierror = 0;
        solvertype = numthread = nblock = 1;
        solver_iteration = 0;
        wctime_iluc = wctime_solver = 0.0;
        reduce_delta = 0;
        ilst = listing_unit;
    }

  private:
    TempDir dir_;
};

}  // namespace tnw::testing
