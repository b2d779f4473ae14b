// The fatal small diagonal of the first time step names the row, its node and the node's
// coordinates, on every factorisation path: serial and drop-tolerance on the serial analysis,
// and the threaded factor of the level-ordered layout.
#include <gtest/gtest.h>

#include <string>

#include "support/childprocess.h"
#include "velmora/model/vr_data/vr_data.h"
#include "velmora/quenlo/quenlo12.h"
#include "velmora/solver/threaded_fixtures.h"

namespace tnw {
namespace {

using testing::Mesh;
using testing::Values;

class SmallDiagonal : public testing::ThreadedSystem {
  protected:
    // The brick grid (node (i, j, k) at x = i, y = j, z = k) analysed serially, with values.
    void prepare_serial() {
        reset();
        testing::make_mesh(Mesh::bricks);
        vr_data::nblock = vr_data::numthread = 1;
        vr_data::solvertype = 1;
        vr_data::drtype = 0;
        precondmod::setup_iaja();
        testing::fill_values(Values::poisson);
    }
    // Row i loses its diagonal and every coupling to a row factorised before it: the pivot is
    // zero whatever the factorisation eliminates into it, while later couplings keep the row
    // non-empty.
    static void zero_diagonal(int i) {
        using namespace vr_data;
        const auto& order = quenlo12::iatorb;
        for (int q = ia(i); q < ia(i + 1); ++q)
            if (order(ja(q)) <= order(i)) r(q) = 0.0;
    }
};

TEST_F(SmallDiagonal, FatalMessageNamesTheRowNodeAndCoordinatesOnEveryFactorPath) {
    // Node (5, 2, 2) of the 24 x 4 x 3 grid.
    const int node = 5 + 24 + 96;
    const std::string expected =
        "Fatally small diagonal in preconditioner at first timestep. Row 125 (porous-medium node 125) at x = "
        "5, "
        "y = 2, z = 2.";
    struct Path {
        const char* what;
        int threads;
        int drtype;
    };
    for (const Path p : {Path{"serial", 1, 0}, Path{"drop tolerance", 1, 1}, Path{"threaded", 4, 0}}) {
        SCOPED_TRACE(p.what);
        if (p.threads > 1) {
            prepare(Mesh::bricks, Values::poisson, p.threads);
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_TRUE(quenlo12::tid_layout_built);
        } else {
            prepare_serial();
        }
        zero_diagonal(node);
        vr_data::drtype = p.drtype;
        vr_data::thresh = 0.05;  // a drop tolerance that keeps the fill inside the pattern's room
        bool small = false;
        precondmod::iluc(small);
        ASSERT_TRUE(small);
        EXPECT_EQ(quenlo12::small_diagonal_equation, node);

        const testing::ChildResult r = testing::run_in_child([] {
            vr_data::first_timestep = true;
            precondmod::fatal_small_diagonal_first_step();
        });
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
        vr_data::drtype = 0;
    }
    // A factorisation that succeeds leaves nothing to name.
    prepare_serial();
    bool small = true;
    precondmod::iluc(small);
    EXPECT_FALSE(small);
    EXPECT_EQ(precondmod::small_diagonal_place(), "");
}

}  // namespace
}  // namespace tnw
